#pragma once

#include <cstdint>

// A single-channel signed 16-bit image, row-major, for gradients.
class CImage16 {
public:
    // A negative width or height is taken as 0. An owning record gets width * height values,
    // not cleared. Beyond Limits::kMaxImagePixels, or without memory, the record is without
    // pixels (support/Allocation.h).
    CImage16(int width, int height, bool headerOnly);
    ~CImage16();

    CImage16(const CImage16&) = delete;
    CImage16& operator=(const CImage16&) = delete;

    void ReleasePixels();

    int32_t width;
    int32_t height;
    int16_t* pixels;
    bool ownsPixels;
};
