#pragma once

#include <cstdint>

#include "support/Limits.h"

// An 8-bit image: grey, interleaved RGB or planar RGB. Row 0 is the top row; rows follow each
// other without gaps. The record may own its pixel buffer or wrap one that the caller keeps alive.
class CImage8 {
public:
    enum ImageType : int32_t { eGrayScale = 0, eRGBInterleaved = 1, eRGBPlanar = 2 };

    // The largest number of pixels a record allocates for, and that the file readers accept.
    static constexpr int64_t kMaxPixels = Limits::kMaxImagePixels;

    CImage8();
    // A negative width or height is taken as 0. An owning record gets a buffer of
    // bytesPerPixel * width * height + 1 bytes whose contents are undefined. When that buffer
    // cannot be had (more than kMaxPixels pixels, or no memory), the record is without pixels
    // (support/Allocation.h).
    CImage8(int width, int height, ImageType type, bool headerOnly);
    // The other image's format, not its pixel values.
    CImage8(const CImage8& other, bool headerOnly);
    ~CImage8();

    CImage8(const CImage8&) = delete;
    CImage8& operator=(const CImage8&) = delete;

    void ReleasePixels();
    bool HasSameFormat(const CImage8& other) const;

    // File reading: true when the image now holds the file's picture. Nothing is printed. Only
    // regular files are read; anything else (a FIFO, a device, a folder) is refused without
    // waiting on it.
    bool ReadImageFile(const char* fileName);
    bool ReadBmpFile(const char* fileName);
    bool ReadPnmFile(const char* fileName);

    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;
    uint8_t* pixels;
    ImageType type;
    bool ownsPixels;

private:
    void AllocatePixels();
};
