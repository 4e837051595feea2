#pragma once

#include <cstddef>
#include <cstdint>

#include "image/DecodedImage.h"
#include "image/Image8.h"

// Reading an image file of any format the toolkit knows, chosen by the file's first bytes rather
// than by its name: BMP and binary PGM/PPM through CImage8's readers, PNG and JPEG through libpng
// and libjpeg-turbo (or the Windows Imaging Component in Windows builds).
namespace ImageDecoder {

enum Format : int32_t { eUnknownFormat = 0, eBmpFormat, ePnmFormat, ePngFormat, eJpegFormat };

// The format whose signature the bytes start with; eUnknownFormat for anything else.
Format SniffFormat(const uint8_t* bytes, size_t count);

// The format of the file's first bytes; eUnknownFormat also when it cannot be read.
Format SniffFile(const char* path);

// A short name of the format for messages: "BMP", "PNM", "PNG", "JPEG".
const char* FormatName(Format format);

// Reads the file into the image. Refused with a reason: a file that is not regular (a folder, a
// device, a pipe), an unknown format, a picture above Limits::kMaxImagePixels (before its pixels
// are decoded), a truncated or corrupt file. A failed read leaves the image without pixels.
DecodeResult ReadImage(const char* path, CImage8* image);

}  // namespace ImageDecoder
