#pragma once

#include "image/Image8.h"

// Benchmark scenes: one ring of radius about 110 among other flat-shaded shapes, the kind of picture
// the demo is made for. Frames larger than 640 x 480 repeat a 640 x 480 picture as tiles, so the
// number of edge points grows with the number of pixels.
namespace BenchScene {

// Fills an interleaved RGB image with the scene. Deterministic: same size, same pixels.
void Draw(CImage8* image);

// Fills an interleaved RGB image with the demo's own scene, data/geometric_scene.bmp (read from the
// working directory), repeated as tiles from the top left; where that file cannot be read, with the
// drawn scene instead. Returns the name of what it used.
const char* MakeFrame(CImage8* image);

// Writes an interleaved RGB image as an uncompressed 24-bit BMP; false when the file cannot be written.
bool WriteBmp(const CImage8& image, const char* path);

}  // namespace BenchScene
