/*
 * Manages the pixel buffer of a signed 16-bit image, which a release deletes only when ownsPixels
 * is set.
 */
#include "image/Image16.h"

#include "image/ImageSize.h"
#include "support/Allocation.h"
#include "support/Limits.h"

CImage16::CImage16(int width_, int height_, bool headerOnly)
    : width(width_ < 0 ? 0 : width_), height(height_ < 0 ? 0 : height_), pixels(nullptr), ownsPixels(false) {
    if (!headerOnly) {
        size_t bytes = 0;
        // Widened before multiplying, since 65536 x 65536 overflows 32 bits.
        if (int64_t(width) * height <= Limits::kMaxImagePixels &&
            CheckedBufferSize(sizeof(int16_t), width, height, &bytes)) {
            pixels = AllocateArray<int16_t>(bytes / sizeof(int16_t));
            ownsPixels = pixels != nullptr;
        }
    }
}

CImage16::~CImage16() {
    ReleasePixels();
}

void CImage16::ReleasePixels() {
    if (pixels == nullptr) {
        return;
    }
    if (ownsPixels) {
        delete[] pixels;
    }
    // Cleared so that the destructor finds nothing to delete after an explicit release.
    pixels = nullptr;
    ownsPixels = false;
}
