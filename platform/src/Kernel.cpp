// KERNEL32 over POSIX: dlopen for libraries, the monotonic clock for the performance counter.
#include <windows.h>

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A handle must be non-null and must not be taken for another module's; the address of this
// object stands for the executable itself, as the instance handle does on Windows.
char executableModule;

DWORD lastError = 0;

// The directory that holds the running executable, with a trailing slash, or "" if unknown.
std::string ExecutableDirectory() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) {
        return std::string();
    }
    path[n] = '\0';
    std::string s(path);
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

// The directories of the system's library search for this process, in its order: the elements of
// LD_LIBRARY_PATH, the executable's run path and the default directories. Only the absolute ones
// are kept: an empty or relative element stands for the current directory (or a folder below it),
// where a planted file would run inside the program.
std::vector<std::string> SystemLibraryDirectories() {
    std::vector<std::string> directories;
    void* self = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    if (self == nullptr) {
        return directories;
    }
    Dl_serinfo size;
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::vector<unsigned char> storage(size.dls_size);
        Dl_serinfo* info = reinterpret_cast<Dl_serinfo*>(storage.data());
        info->dls_size = size.dls_size;
        info->dls_cnt = size.dls_cnt;
        if (dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
            for (unsigned int i = 0; i < info->dls_cnt; ++i) {
                const char* name = info->dls_serpath[i].dls_name;
                if (name != nullptr && name[0] == '/') {
                    directories.push_back(name);
                }
            }
        }
    }
    dlclose(self);
    return directories;
}

// The file `name` in `directory` (with or without its trailing slash), if it is there and loads.
void* OpenIn(const std::string& directory, const std::string& name) {
    std::string path = directory;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return access(path.c_str(), F_OK) == 0 ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
}

}  // namespace

extern "C" {

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    if (moduleName == nullptr) {
        return reinterpret_cast<HMODULE>(&executableModule);
    }
    void* handle = dlopen(moduleName, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);  // RTLD_NOLOAD took a reference of its own
    }
    return reinterpret_cast<HMODULE>(handle);
}

// A bare file name is looked for in the executable's own directory first and then in the absolute
// directories of the system's library search, as Windows searches the application's directory and
// the system's; the current directory is never searched for a bare name, whatever the environment
// says. A name with a slash is taken as the path it is.
HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
    if (fileName == nullptr || *fileName == '\0') {
        lastError = 87;  // ERROR_INVALID_PARAMETER
        return nullptr;
    }
    std::string name(fileName);
    void* handle = nullptr;
    if (name.find('/') != std::string::npos) {
        handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    } else {
        std::string dir = ExecutableDirectory();
        if (!dir.empty()) {
            handle = OpenIn(dir, name);
        }
        if (handle == nullptr) {
            for (const std::string& directory : SystemLibraryDirectories()) {
                if ((handle = OpenIn(directory, name)) != nullptr) {
                    break;
                }
            }
        }
    }
    if (handle == nullptr) {
        lastError = 126;  // ERROR_MOD_NOT_FOUND
    }
    return reinterpret_cast<HMODULE>(handle);
}

// Only the flags the toolkit passes are known: none, which is LoadLibraryA, and
// LOAD_LIBRARY_SEARCH_DEFAULT_DIRS, the application's directory and then the system's search,
// which for a bare name is what LoadLibraryA does here already. Others are refused as an old
// Windows refuses flags it does not know.
HMODULE WINAPI LoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags) {
    if (file != nullptr || (flags != 0 && flags != LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) {
        lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    return LoadLibraryA(fileName);
}

// The executable's own path for a null module; other modules are not known by path here. A
// buffer too small gets the path cut short, terminated, and the result is its size, as on
// Windows.
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    if (module != nullptr && module != reinterpret_cast<HMODULE>(&executableModule)) {
        lastError = 126;  // ERROR_MOD_NOT_FOUND
        return 0;
    }
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) {
        lastError = 2;  // ERROR_FILE_NOT_FOUND
        return 0;
    }
    if (fileName == nullptr || size == 0) {
        lastError = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    if (DWORD(n) >= size) {
        memcpy(fileName, path, size - 1);
        fileName[size - 1] = '\0';
        lastError = ERROR_INSUFFICIENT_BUFFER;
        return size;
    }
    memcpy(fileName, path, size_t(n));
    fileName[n] = '\0';
    return DWORD(n);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
    if (module == nullptr || procName == nullptr) {
        return nullptr;
    }
    void* symbol = dlsym(reinterpret_cast<void*>(module), procName);
    if (symbol == nullptr) {
        lastError = 127;  // ERROR_PROC_NOT_FOUND
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    if (module == nullptr) {
        return FALSE;
    }
    return dlclose(reinterpret_cast<void*>(module)) == 0 ? TRUE : FALSE;
}

// The counter runs in nanoseconds of the monotonic clock.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
    timespec ts;
    if (count == nullptr || clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        return FALSE;
    }
    count->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (frequency == nullptr) {
        return FALSE;
    }
    frequency->QuadPart = 1000000000LL;
    return TRUE;
}

void WINAPI Sleep(DWORD milliseconds) {
    timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0) {
    }
}

DWORD WINAPI GetLastError() {
    return lastError;
}

void WINAPI SetLastError(DWORD errorCode) {
    lastError = errorCode;
}

}  // extern "C"
