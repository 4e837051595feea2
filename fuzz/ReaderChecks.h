#pragma once

#include <cstdlib>

#include "image/Image8.h"

// What every reader promises, checked after each read: a success leaves an owned buffer of the
// size the header fields describe, a failure leaves no buffer. Every pixel byte is read so that a
// buffer shorter than its fields claim shows up under AddressSanitizer.
inline void CheckReadResult(const CImage8& image, bool ok) {
    if (!ok) {
        if (image.pixels != nullptr) {
            abort();  // a failed read must not leave pixels behind
        }
        return;
    }
    if (image.pixels == nullptr || !image.ownsPixels || image.width <= 0 || image.height <= 0) {
        abort();
    }
    const bool grey = image.type == CImage8::eGrayScale && image.bytesPerPixel == 1;
    const bool colour = image.type == CImage8::eRGBInterleaved && image.bytesPerPixel == 3;
    if (!grey && !colour) {
        abort();
    }
    const size_t bytes = size_t(image.bytesPerPixel) * size_t(image.width) * size_t(image.height);
    volatile unsigned sum = 0;
    for (size_t i = 0; i < bytes; ++i) {
        sum = sum + image.pixels[i];
    }
}

// An image that wraps a caller's buffer: a reader must release it without freeing the buffer.
struct CWrappingImage {
    unsigned char buffer[7] = {};
    CImage8 image;
    CWrappingImage() : image(3, 2, CImage8::eGrayScale, true) { image.pixels = buffer; }
};
