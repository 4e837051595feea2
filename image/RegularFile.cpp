#include "image/RegularFile.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(_WIN32)
// The C runtime's own file descriptors: a console (CON), a printer port or a pipe opens without
// waiting and is told apart from a disk file by its type.
RegularFile OpenRegularFile(const char* name) {
    RegularFile result = {nullptr, 0};
    const int fd = _open(name, _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        return result;
    }
    struct _stat64 status;
    if (_fstat64(fd, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG || status.st_size < 0) {
        _close(fd);
        return result;
    }
    result.file = _fdopen(fd, "rb");
    if (result.file == nullptr) {
        _close(fd);
        return result;
    }
    result.size = uint64_t(status.st_size);
    return result;
}
#else
// O_NONBLOCK makes the open of a FIFO return at once; the type is then checked on what was opened,
// so nothing can be swapped in between. A regular file reads the same with or without the flag,
// which is cleared all the same.
RegularFile OpenRegularFile(const char* name) {
    RegularFile result = {nullptr, 0};
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return result;
    }
    struct stat status;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 || flags == -1 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return result;
    }
    result.file = fdopen(fd, "rb");
    if (result.file == nullptr) {
        close(fd);
        return result;
    }
    result.size = uint64_t(status.st_size);
    return result;
}
#endif
