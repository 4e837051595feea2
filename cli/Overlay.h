#pragma once

#include <string>
#include <vector>

#include "cli/CircleDetection.h"
#include "image/Image8.h"

// The picture as interleaved RGB with each circle drawn in red and its score written beside it,
// saved as a PNG file. False, with a reason, when the file cannot be written.
bool WriteOverlay(const CImage8& picture, const std::vector<FoundCircle>& circles, const std::string& path,
                  std::string* error);

// Draws text (digits, '.', '-') in a 5 x 7 pixel font, each font pixel a square of scale pixels,
// with its top left corner at (x, y); clipped to the image.
void DrawText(CImage8* image, int x, int y, const std::string& text, int scale, int r, int g, int b);
