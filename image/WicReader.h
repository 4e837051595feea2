#pragma once

#include "image/DecodedImage.h"
#include "image/Image8.h"

// PNG and JPEG in Windows builds, through the Windows Imaging Component: grey files stay grey,
// everything else becomes interleaved RGB with alpha flattened over white. Safe to call from
// several threads; each call initialises COM for its thread when the thread has not.
DecodeResult ReadWicFile(const char* path, CImage8* image);
