#pragma once

#include <string>

#include "image/Image8.h"

// Writes a grey or interleaved RGB image as a PNG file: 8 bits per channel, no interlace, the
// pixel data in stored (uncompressed) deflate blocks. Needs no library, so every build writes
// the same bytes. False, with a reason, when the file cannot be written.
bool WritePngFile(const std::string& path, const CImage8& image, std::string* error);
