// ReadBmpFile on arbitrary bytes, read from a file as users read them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzFiles.h"
#include "fuzz/ReaderChecks.h"
#include "image/Image8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzFiles::WriteFile("input.bmp", data, size);
    if (path.empty()) {
        return 0;
    }
    CWrappingImage wrapped;
    CheckReadResult(wrapped.image, wrapped.image.ReadBmpFile(path.c_str()));
    // A second read into the same record replaces the first picture.
    CheckReadResult(wrapped.image, wrapped.image.ReadBmpFile(path.c_str()));
    return 0;
}
