#pragma once

#include <string>
#include <vector>

#include "image/Image8.h"

// Small scenes drawn straight into image records, and what the tests read back from pictures.
namespace TestScenes {

struct Rgb {
    int r;
    int g;
    int b;
};

struct PixelPosition {
    int x;
    int y;
};

// Every pixel of an interleaved or grey image set to one colour (grey takes r).
void Fill(CImage8* image, Rgb colour);
// Pixels whose centre lies within halfWidth of the circle of radius radius around (cx, cy).
void DrawRing(CImage8* image, double cx, double cy, double radius, double halfWidth, Rgb colour);
void DrawDisc(CImage8* image, double cx, double cy, double radius, Rgb colour);
void DrawRectangle(CImage8* image, int left, int top, int right, int bottom, Rgb colour);

// A 24-bit bottom-up BMP with the classic 40-byte header.
bool WriteBmp24(const std::string& fileName, const CImage8& image);
// An 8-bit bottom-up BMP of a grey image, with a grey-ramp colour table (index = grey value).
bool WriteBmp8(const std::string& fileName, const CImage8& image);

// Pixels of an interleaved picture of the given stride (bytes per row) that are pure red.
std::vector<PixelPosition> FindRed(const unsigned char* pixels, int width, int height, int stride);

// Least-squares circle through points; maxResidual is the largest distance of a point from it.
struct CircleFit {
    double cx;
    double cy;
    double radius;
    double maxResidual;
};
CircleFit FitCircle(const std::vector<PixelPosition>& points);

}  // namespace TestScenes
