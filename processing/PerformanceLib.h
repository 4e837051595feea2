#pragma once

#include <cstdint>

#include "image/Image16.h"
#include "image/Image8.h"
#include "processing/RegionOfInterest.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"

// Entry points of the optional acceleration library. Each returns non-zero when it has done the
// operation's whole work. Null until the loader resolves them before main; read-only afterwards.
typedef int32_t (*OptimizedGaussianSmooth3x3Function)(const CImage8* input, CImage8* output);
typedef int32_t (*OptimizedSobelFunction)(const CImage8* input, CImage16* output, bool absoluteValue);
typedef int32_t (*OptimizedCannyFunction)(const CImage8* input, CImage8* output, int32_t lowThreshold,
                                          int32_t highThreshold);
typedef int32_t (*OptimizedCannyListFunction)(const CImage8* input, CDynamicArray<Vec2f>* points,
                                              CDynamicArray<Vec2f>* directions, int32_t lowThreshold,
                                              int32_t highThreshold);
typedef int32_t (*OptimizedConvertImageFunction)(const CImage8* input, CImage8* output, bool fastGray,
                                                 const RegionOfInterest* region);
// The entry points that nothing here calls are resolved and kept under this plain type.
typedef int32_t (*OptimizedFunction)();

extern OptimizedGaussianSmooth3x3Function Optimized_GaussianSmooth3x3;
extern OptimizedSobelFunction Optimized_SobelX;
extern OptimizedSobelFunction Optimized_SobelY;
extern OptimizedCannyFunction Optimized_Canny;
extern OptimizedCannyListFunction Optimized_Canny_List;
extern OptimizedConvertImageFunction Optimized_ConvertImage;
