#pragma once

#include "image/Image8.h"

// Benchmark scenes: one ring of radius about 110 among other flat-shaded shapes, the kind of picture
// the demo is made for. Frames larger than 640 x 480 repeat the 640 x 480 layout as tiles, so the
// number of edge points grows with the number of pixels.
namespace BenchScene {

// Fills an interleaved RGB image with the scene. Deterministic: same size, same pixels.
void Draw(CImage8* image);

// Writes an interleaved RGB image as an uncompressed 24-bit BMP; false when the file cannot be written.
bool WriteBmp(const CImage8& image, const char* path);

}  // namespace BenchScene
