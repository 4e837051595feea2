#pragma once

#include <cstddef>
#include <cstdint>

// The one checked helper for buffer sizes made of a width, a height and a channel count: false
// when a dimension is negative or the product would overflow size_t (32 bits on 32-bit Windows).
// Every size read from outside goes through it before anything is allocated.
inline bool CheckedBufferSize(int64_t channels, int64_t width, int64_t height, size_t* bytes) {
    if (channels < 0 || width < 0 || height < 0) {
        return false;
    }
    const uint64_t limit = static_cast<uint64_t>(SIZE_MAX / 2);  // also fits ptrdiff_t
    const uint64_t c = static_cast<uint64_t>(channels);
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t h = static_cast<uint64_t>(height);
    if (w != 0 && c > limit / w) {
        return false;
    }
    const uint64_t cw = c * w;
    if (h != 0 && cw > limit / h) {
        return false;
    }
    *bytes = static_cast<size_t>(cw * h);
    return true;
}
