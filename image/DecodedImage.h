#pragma once

#include <cstdint>
#include <string>

#include "image/Image8.h"
#include "support/Limits.h"

// True when a picture of this size is above the toolkit's pixel cap. Sizes from file headers go up
// to 2^32 - 1 each, so the product is never formed before it is known to fit.
inline bool ExceedsPixelCap(uint64_t width, uint64_t height) {
    const uint64_t cap = static_cast<uint64_t>(Limits::kMaxImagePixels);
    return width != 0 && height > cap / width;
}

// What a reader of a compressed format hands back: the picture in the image on success, or one
// short reason a person can act on ("truncated PNG file", "image too large: ...") on failure.
// On failure the image holds no pixels.
struct DecodeResult {
    bool ok = false;
    std::string error;
};

// Gives the image a freshly decoded owned buffer of the given layout (1 channel: grey, 3:
// interleaved RGB), releasing what it held.
inline void AdoptPixels(CImage8* image, int32_t width, int32_t height, int32_t channels, uint8_t* pixels) {
    image->ReleasePixels();
    image->width = width;
    image->height = height;
    image->bytesPerPixel = channels;
    image->type = channels == 1 ? CImage8::eGrayScale : CImage8::eRGBInterleaved;
    image->pixels = pixels;
    image->ownsPixels = true;
}
