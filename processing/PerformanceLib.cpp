// The entry-point table of the optional acceleration library (the loader comes with it).
#include "processing/PerformanceLib.h"

OptimizedGaussianSmooth3x3Function Optimized_GaussianSmooth3x3 = nullptr;
OptimizedSobelFunction Optimized_SobelX = nullptr;
OptimizedSobelFunction Optimized_SobelY = nullptr;
OptimizedCannyFunction Optimized_Canny = nullptr;
OptimizedCannyListFunction Optimized_Canny_List = nullptr;
OptimizedConvertImageFunction Optimized_ConvertImage = nullptr;
