/*
 * Declares a table of global function pointers through which image operations can be handed to an
 * optional library. A caller has to test a pointer for null before using it, and a zero result
 * means the operation is still the caller's to do. The pointers with full signatures come first;
 * the rest share one plain type that carries no argument list. Since the table is filled before
 * main and then just read, threads can call through it without locking.
 */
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
// One type serves both directions. The output is 16-bit because a signed derivative does not fit
// in a byte: with the usual 3 x 3 weights 1, 2, 1 a step from 0 to 255 gives 4 * 255 = 1020.
typedef int32_t (*OptimizedSobelFunction)(const CImage8* input, CImage16* output, bool absoluteValue);
typedef int32_t (*OptimizedCannyFunction)(const CImage8* input, CImage8* output, int32_t lowThreshold,
                                          int32_t highThreshold);
// Point i and direction i describe the same edge pixel, so the two lists must grow together.
typedef int32_t (*OptimizedCannyListFunction)(const CImage8* input, CDynamicArray<Vec2f>* points,
                                              CDynamicArray<Vec2f>* directions, int32_t lowThreshold,
                                              int32_t highThreshold);
typedef int32_t (*OptimizedConvertImageFunction)(const CImage8* input, CImage8* output, bool fastGray,
                                                 const RegionOfInterest* region);
// The entry points that nothing here calls are resolved and kept under this plain type.
typedef int32_t (*OptimizedFunction)();

// The compiler cannot check these types against the library's exports, so a signature changed on
// one side alone makes the call undefined. Code that itself runs before main may still find null,
// as static objects in different source files have no fixed construction order.
extern OptimizedGaussianSmooth3x3Function Optimized_GaussianSmooth3x3;
extern OptimizedSobelFunction Optimized_SobelX;
extern OptimizedSobelFunction Optimized_SobelY;
extern OptimizedCannyFunction Optimized_Canny;
extern OptimizedCannyListFunction Optimized_Canny_List;
extern OptimizedConvertImageFunction Optimized_ConvertImage;

// The entry points that nothing here calls, in the order the loader resolves them.
extern OptimizedFunction Optimized_GaussianSmooth5x5;
// Before calling one of these, give it a typedef with its real parameters; a call through the
// plain type would pass no arguments.
extern OptimizedFunction Optimized_PrewittX;
extern OptimizedFunction Optimized_PrewittY;
extern OptimizedFunction Optimized_CalculateGradientImageSobel;
extern OptimizedFunction Optimized_CalculateGradientImagePrewitt;
extern OptimizedFunction Optimized_Laplace1;
extern OptimizedFunction Optimized_Laplace2;
extern OptimizedFunction Optimized_Erode3x3;
extern OptimizedFunction Optimized_Dilate3x3;
extern OptimizedFunction Optimized_ThresholdBinarize;
extern OptimizedFunction Optimized_ThresholdBinarizeInverse;
extern OptimizedFunction Optimized_ThresholdFilter;
extern OptimizedFunction Optimized_ThresholdFilterInverse;
extern OptimizedFunction Optimized_CalculateHSVImage;
extern OptimizedFunction Optimized_ApplyAffinePointOperation;
extern OptimizedFunction Optimized_Amplify;
extern OptimizedFunction Optimized_Invert;
extern OptimizedFunction Optimized_FilterHSV2;
extern OptimizedFunction Optimized_Or;
extern OptimizedFunction Optimized_Xor;
extern OptimizedFunction Optimized_And;
extern OptimizedFunction Optimized_Add;
extern OptimizedFunction Optimized_AddWithSaturation;
extern OptimizedFunction Optimized_Subtract;
extern OptimizedFunction Optimized_SubtractWithSaturation;
extern OptimizedFunction Optimized_AbsoluteDifference;
extern OptimizedFunction Optimized_Average;
extern OptimizedFunction Optimized_Max;
extern OptimizedFunction Optimized_Min;
extern OptimizedFunction Optimized_MaxValue;
extern OptimizedFunction Optimized_MaxValue_Short;
extern OptimizedFunction Optimized_MaxValue_Int;
extern OptimizedFunction Optimized_MinValue;
extern OptimizedFunction Optimized_MinValue_Short;
extern OptimizedFunction Optimized_MinValue_Int;
extern OptimizedFunction Optimized_MinMaxValue;
extern OptimizedFunction Optimized_MinMaxValue_Short;
extern OptimizedFunction Optimized_MinMaxValue_Int;
extern OptimizedFunction Optimized_CalculateHarrisInterestPoints;
extern OptimizedFunction Optimized_NearestNeighbor_TrainGPU;
extern OptimizedFunction Optimized_NearestNeighbor_ClassifyGPU;
extern OptimizedFunction Optimized_NearestNeighbor_ClassifyBundleGPU;
extern OptimizedFunction Optimized_NearestNeighbor_CleanupGPU;
