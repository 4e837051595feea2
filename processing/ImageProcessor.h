#pragma once

#include <cstdint>

#include "image/Image16.h"
#include "image/Image8.h"
#include "processing/RegionOfInterest.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"
#include "support/Vec3f.h"

// The image operations. A rejected call prints one "error: ..." line on standard output and
// leaves its outputs untouched; no operation returns a result. A record without pixels (one whose
// buffer could not be had, support/Allocation.h) is rejected with
// "error: image has no pixels for ImageProcessor::<operation>".
namespace ImageProcessor {

// Prints that line for operation and returns true when either buffer is null.
bool RefuseWithoutPixels(const void* first, const void* second, const char* operation);

// Copy, clear and conversion.
void CopyImage(const CImage8* input, CImage8* output, const RegionOfInterest* region = nullptr,
               bool sameSize = false);
void CopyFrame(const CImage8* input, CImage8* output);
void ClearImage(CImage8* image, const RegionOfInterest* region = nullptr);
void ConvertImage(const CImage8* input, CImage8* output, bool fastGray = false,
                  const RegionOfInterest* region = nullptr);

// Smoothing and gradients.
void GaussianSmooth3x3(const CImage8* input, CImage8* output);
void SobelX(const CImage8* input, CImage16* output, bool absoluteValue = false);
void SobelY(const CImage8* input, CImage16* output, bool absoluteValue = false);
void ClearFrame(CImage16* image);

// Canny edge detection: an edge image (255 on edges, 0 elsewhere), or lists of sub-pixel edge
// points with their unit gradient directions.
void Canny(const CImage8* input, CImage8* output, int lowThreshold, int highThreshold);
void Canny(const CImage8* input, CDynamicArray<Vec2f>* points, CDynamicArray<Vec2f>* directions,
           int lowThreshold, int highThreshold);

// Circle Hough transform over edge points and directions; every circle found is drawn into
// image when one is given.
void HoughTransformCircles(const CDynamicArray<Vec2f>* points, const CDynamicArray<Vec2f>* directions,
                           int width, int height, int minRadius, int maxRadius, int circlesToExtract,
                           int minVotes, CDynamicArray<Vec3f>* circles, CDynamicArray<int32_t>* votes,
                           CImage8* image = nullptr);

}  // namespace ImageProcessor
