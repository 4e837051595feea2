/*
 * Creates and removes folders and switches the working directory through the error_code overloads,
 * so a filesystem failure shows as an empty path or an unset entered flag instead of an exception.
 * Each destructor undoes only what its constructor managed to do.
 */
#include "TempDirectory.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>

TempDirectory::TempDirectory() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        base = std::filesystem::current_path(error);
    }
    // create_directory reports whether it made the folder, so a name another process took first is
    // skipped and the next one tried.
    std::random_device device;
    std::mt19937_64 random(
        device() ^ static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // If no attempt succeeds, path stays empty, and the destructor then removes nothing.
    for (int attempt = 0; attempt < 100; attempt++) {
        const std::filesystem::path candidate = base / ("hough_demo_test_" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate, error) && !error) {
            path = candidate.string();
            return;
        }
    }
}

TempDirectory::~TempDirectory() {
    if (!path.empty()) {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& folder) : entered(false) {
    std::error_code error;
    previous = std::filesystem::current_path(error).string();
    // Without a known previous folder there would be no way back, so the directory is not changed
    // at all.
    if (error || folder.empty()) {
        return;
    }
    std::filesystem::current_path(folder, error);
    // Set only after the change succeeded; the destructor relies on it before restoring previous.
    entered = !error;
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    if (entered) {
        std::error_code error;
        std::filesystem::current_path(previous, error);
    }
}
