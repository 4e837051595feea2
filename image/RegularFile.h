#pragma once

#include <cstdint>
#include <cstdio>

// A file opened for binary reading, and how many bytes it holds.
struct RegularFile {
    FILE* file;
    uint64_t size;
};

// Opens name for reading in binary mode when it is a regular file; anything else (a FIFO, a
// device, a folder) is closed again and refused, and the open never waits on it: a FIFO without
// a writer or a terminal cannot block the caller. Null file on failure. The caller closes the
// file with fclose.
RegularFile OpenRegularFile(const char* name);
