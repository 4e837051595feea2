#pragma once

#include <string>

#include "image/Image8.h"

// Writes a grey or interleaved RGB image as a PNG file: 8 bits per channel, no interlace,
// compressed with zlib where the build has it (Linux) and in stored deflate blocks otherwise
// (Windows), so that it needs no DLL there. False, with a reason, when the file cannot be written.
bool WritePngFile(const std::string& path, const CImage8& image, std::string* error);
