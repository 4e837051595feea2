#pragma once

#include <cstdio>

#include "image/DecodedImage.h"
#include "image/Image8.h"

// JPEG through libjpeg-turbo: baseline and progressive files, grey stays grey, colour becomes
// interleaved RGB. CMYK and YCCK files are converted to RGB without colour management (Adobe's
// inverted samples when the file carries an Adobe marker). A file that ends early or whose
// entropy-coded data is corrupt is refused rather than shown with grey blocks.
// The file is read from its current position.
DecodeResult ReadJpegStream(FILE* file, CImage8* image);
