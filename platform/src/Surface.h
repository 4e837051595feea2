// Pixels in memory as the stand-in's text renderer draws into them and its X11 screen reads them.
#pragma once

#include <cstdint>

namespace platform {

// Rows of `stride` bytes, `bytesPerPixel` bytes a pixel, the three colour channels at the given byte
// offsets within a pixel (3-byte RGB and 4-byte BGRX both fit).
template <typename Byte>
struct BasicSurface {
    Byte* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int bytesPerPixel = 3;
    int redOffset = 0;
    int greenOffset = 1;
    int blueOffset = 2;
};

using Surface = BasicSurface<uint8_t>;            // drawn into
using SurfaceView = BasicSurface<const uint8_t>;  // only read

// A rectangle in surface pixels; right and bottom are exclusive.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

}  // namespace platform
