#pragma once

#include "image/Image8.h"
#include "support/Vec2f.h"

// Drawing into grey and interleaved images, clipped to the image. Planar images are not drawn into.
namespace ImageDrawing {

void PlotPixel(CImage8* image, int x, int y, int r, int g, int b);
void PlotBlendedPixel(CImage8* image, int x, int y, int r, int g, int b, float weight);

// thickness -1: filled disc; 1: one-pixel outline; any other value: a thick outline drawn with a
// round pen of radius thickness * 0.5.
void DrawCircle(CImage8* image, float cx, float cy, float radius, int r, int g, int b, int thickness,
                bool antiAliasing);
void DrawCircle(CImage8* image, const Vec2f& centre, float radius, int r, int g, int b, int thickness,
                bool antiAliasing);
void DrawCircleAA(CImage8* image, float cx, float cy, float radius, int r, int g, int b, int thickness);

}  // namespace ImageDrawing
