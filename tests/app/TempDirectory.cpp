#include "TempDirectory.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

TempDirectory::TempDirectory() {
    std::error_code error;
    std::string base = std::filesystem::temp_directory_path(error).string();
    if (error || base.empty()) {
        base = "/tmp";
    }
    std::string pattern = base + "/hough_demo_test_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) {
        path = name.data();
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
    entered = !error && !folder.empty() && chdir(folder.c_str()) == 0;
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    if (entered) {
        (void)!chdir(previous.c_str());
    }
}
