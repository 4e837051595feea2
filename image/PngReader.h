#pragma once

#include <cstdio>

#include "image/DecodedImage.h"
#include "image/Image8.h"

// PNG through libpng: every colour type and bit depth becomes grey or interleaved RGB with 8 bits
// per channel. 16-bit samples are scaled to 8 bits (v * 255 / 65535, rounded), palettes and low
// bit depths are expanded, and alpha (an alpha channel or a tRNS colour) is flattened over white.
// The file is read from its current position.
DecodeResult ReadPngStream(FILE* file, CImage8* image);
