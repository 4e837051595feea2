#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzFiles.h"
#include "fuzz/ReaderChecks.h"
#include "image/ImageDecoder.h"

// The content-sniffing decoder on arbitrary bytes, read from a file named fileName as users read
// them. Every input must end in a picture of the size its fields say or in a refusal with a
// reason, without a crash or a leak. The targets that call it differ in their corpora.
inline int FuzzDecoder(const char* fileName, const uint8_t* data, size_t size) {
    const std::string path = FuzzFiles::WriteFile(fileName, data, size);
    if (path.empty()) {
        return 0;
    }
    CWrappingImage wrapped;
    const DecodeResult result = ImageDecoder::ReadImage(path.c_str(), &wrapped.image);
    if (result.ok != result.error.empty()) {
        abort();  // a success carries no reason, a failure always one
    }
    CheckReadResult(wrapped.image, result.ok);
    return 0;
}
