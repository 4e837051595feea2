#include "image/Image16.h"

#include <new>

#include "image/ImageSize.h"

CImage16::CImage16(int width_, int height_, bool headerOnly)
    : width(width_ < 0 ? 0 : width_), height(height_ < 0 ? 0 : height_), pixels(nullptr), ownsPixels(false) {
    if (!headerOnly) {
        size_t bytes = 0;
        if (!CheckedBufferSize(sizeof(int16_t), width, height, &bytes)) {
            throw std::bad_alloc();
        }
        pixels = new int16_t[bytes / sizeof(int16_t)];
        ownsPixels = true;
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
    pixels = nullptr;
    ownsPixels = false;
}
