/*
 * Keeps one temporary folder per process and works on its files through an open directory
 * descriptor. The path and descriptor are shared state: PrivateFolder sets them on first use,
 * writing and running go through it first, and an exit handler empties the folder and resets the
 * descriptor.
 */
#include "fuzz/FuzzFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace FuzzFiles {
namespace {

std::string folder;
// Negative means no folder is open; otherwise `folder` holds its path.
int folderFd = -1;

// Everything in the folder was made by this process: mkdtemp made it empty and private.
void RemoveFolder() {
    if (folderFd < 0) {
        return;
    }
    // Names are gathered before deleting, because readdir need not give a consistent listing while
    // entries are being removed.
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    for (const std::string& name : names) {
        unlinkat(folderFd, name.c_str(), 0);
    }
    close(folderFd);
    folderFd = -1;
    rmdir(folder.c_str());
}

}  // namespace

const std::string& PrivateFolder() {
    if (folderFd >= 0) {
        return folder;
    }
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/toolkit-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    if (mkdtemp(path.data()) == nullptr) {
        fprintf(stderr, "fuzz: cannot make a private folder from %s\n", pattern.c_str());
        abort();
    }
    folder = path.data();
    folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        fprintf(stderr, "fuzz: cannot open %s\n", folder.c_str());
        abort();
    }
    // Reached only by the call that made the folder; later calls return at the top.
    atexit(RemoveFolder);
    return folder;
}

// Two adjacent dots are refused anywhere, so "a..b" fails while "a.b" passes.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name.find('/') == std::string::npos &&
           name.find("..") == std::string::npos;
}

std::string WriteFile(const std::string& name, const uint8_t* data, size_t size) {
    if (!IsPlainName(name)) {
        return std::string();
    }
    PrivateFolder();
    // O_NOFOLLOW: the folder holds only regular files of ours, but a link is never followed out of it.
    unlinkat(folderFd, name.c_str(), 0);
    int fd = openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::string();
    }
    size_t done = 0;
    // write may take fewer bytes than asked: if 6 of 10 go out, the next call starts at offset 6
    // with 4 left. Size 0 skips the loop and leaves an empty file, which still counts as success.
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            close(fd);
            unlinkat(folderFd, name.c_str(), 0);
            return std::string();
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
    return folder + "/" + name;
}

void RemoveFile(const std::string& name) {
    // With no folder yet there is nothing to remove, so none is made.
    if (IsPlainName(name) && folderFd >= 0) {
        unlinkat(folderFd, name.c_str(), 0);
    }
}

void RunInFolder(void (*fn)(void*), void* context) {
    PrivateFolder();
    // A descriptor, unlike a relative path, still leads back after the directory changes.
    int previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous < 0 || fchdir(folderFd) != 0) {
        fprintf(stderr, "fuzz: cannot enter %s\n", folder.c_str());
        abort();
    }
    fn(context);
    if (fchdir(previous) != 0) {
        fprintf(stderr, "fuzz: cannot return to the previous directory\n");
        abort();
    }
    close(previous);
}

}  // namespace FuzzFiles
