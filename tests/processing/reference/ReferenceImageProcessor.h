#pragma once

#include <cstdint>

#include "image/Image16.h"
#include "image/Image8.h"
#include "processing/RegionOfInterest.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"
#include "support/Vec3f.h"

// The plain versions of the image operations, as they were before they were optimised. The
// optimised operations must give the same results bit for bit; the tests compare them. These keep
// no acceleration hooks.
namespace ReferenceImageProcessor {

void CopyImage(const CImage8* input, CImage8* output, const RegionOfInterest* region = nullptr,
               bool sameSize = false);
void CopyFrame(const CImage8* input, CImage8* output);
void ClearImage(CImage8* image, const RegionOfInterest* region = nullptr);
void ConvertImage(const CImage8* input, CImage8* output, bool fastGray = false,
                  const RegionOfInterest* region = nullptr);

void GaussianSmooth3x3(const CImage8* input, CImage8* output);
void SobelX(const CImage8* input, CImage16* output, bool absoluteValue = false);
void SobelY(const CImage8* input, CImage16* output, bool absoluteValue = false);
void ClearFrame(CImage16* image);

void Canny(const CImage8* input, CImage8* output, int lowThreshold, int highThreshold);
void Canny(const CImage8* input, CDynamicArray<Vec2f>* points, CDynamicArray<Vec2f>* directions,
           int lowThreshold, int highThreshold);

void HoughTransformCircles(const CDynamicArray<Vec2f>* points, const CDynamicArray<Vec2f>* directions,
                           int width, int height, int minRadius, int maxRadius, int circlesToExtract,
                           int minVotes, CDynamicArray<Vec3f>* circles, CDynamicArray<int32_t>* votes,
                           CImage8* image = nullptr);

}  // namespace ReferenceImageProcessor
