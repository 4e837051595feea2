// The JPEG reader, through the decoder, on arbitrary bytes; seeded with JPEG files.
#include <cstddef>
#include <cstdint>

#include "fuzz/DecoderTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzDecoder("input.jpg", data, size);
}
