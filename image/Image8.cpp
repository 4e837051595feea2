#include "image/Image8.h"

#include "image/ImageSize.h"
#include "support/Allocation.h"

CImage8::CImage8()
    : width(0), height(0), bytesPerPixel(0), pixels(nullptr), type(eGrayScale), ownsPixels(false) {}

CImage8::CImage8(int width_, int height_, ImageType type_, bool headerOnly)
    : width(width_ < 0 ? 0 : width_),
      height(height_ < 0 ? 0 : height_),
      bytesPerPixel(type_ == eGrayScale ? 1 : 3),
      pixels(nullptr),
      type(type_),
      ownsPixels(false) {
    if (!headerOnly) {
        AllocatePixels();
    }
}

CImage8::CImage8(const CImage8& other, bool headerOnly)
    : width(other.width),
      height(other.height),
      bytesPerPixel(other.bytesPerPixel),
      pixels(nullptr),
      type(other.type),
      ownsPixels(false) {
    if (!headerOnly) {
        AllocatePixels();
    }
}

CImage8::~CImage8() {
    ReleasePixels();
}

// One byte longer than the pixel data; the last byte belongs to no pixel. A size beyond the cap
// fails like an allocation that finds no memory: the record stays without pixels.
void CImage8::AllocatePixels() {
    size_t bytes = 0;
    if (int64_t(width) * height > kMaxPixels || !CheckedBufferSize(bytesPerPixel, width, height, &bytes)) {
        return;
    }
    pixels = AllocateArray<uint8_t>(bytes + 1);
    ownsPixels = pixels != nullptr;
}

void CImage8::ReleasePixels() {
    if (pixels == nullptr) {
        return;
    }
    if (ownsPixels) {
        delete[] pixels;
    }
    pixels = nullptr;
    ownsPixels = false;
}

bool CImage8::HasSameFormat(const CImage8& other) const {
    return width == other.width && height == other.height && type == other.type;
}
