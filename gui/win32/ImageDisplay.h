#pragma once

#include <cstddef>
#include <cstdint>

#include "image/Image8.h"

// The display layout of an image widget: 3 bytes a pixel in the order blue, green, red, rows from
// the bottom up, each row padded to a multiple of 4 bytes (the row alignment of a DIB).

// Bytes in one display row of a picture `width` pixels wide.
size_t DisplayStride(int width);

// Writes the image into `out` (DisplayStride(width) * height bytes) in the display layout. A grey
// byte v gives v, v, v; any other type is read as (r, g, b) triples and gives b, g, r.
void ConvertToDisplayLayout(const CImage8& image, uint8_t* out);

// Draws the selection outline (blue) of the pixels x = left .. right - 1, y = top .. bottom - 1
// into a picture of w x h pixels in the display layout. Pixels outside the picture are skipped.
void DrawSelectionRectangle(uint8_t* pixels, int w, int h, int left, int top, int right, int bottom);
