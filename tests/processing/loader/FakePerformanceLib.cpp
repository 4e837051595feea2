// A stand-in for the optional acceleration library, built in three shapes:
// FAKE_EXPORTS 0 exports none of the entry points, 1 only the six that the toolkit calls, 2 all 49.
// Every entry point returns FAKE_RESULT; the called ones first print what they received.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#if FAKE_EXPORTS == 0
// A library needs at least one symbol; this one is not an entry point.
FAKE_EXPORT int32_t FakeLibraryMarker() {
    return 0;
}
#else

FAKE_EXPORT int32_t Optimized_GaussianSmooth3x3(const void*, void*) {
    printf("library: Optimized_GaussianSmooth3x3\n");
    return FAKE_RESULT;
}

FAKE_EXPORT int32_t Optimized_SobelX(const void*, void*, bool absoluteValue) {
    printf("library: Optimized_SobelX %d\n", int(absoluteValue));
    return FAKE_RESULT;
}

FAKE_EXPORT int32_t Optimized_SobelY(const void*, void*, bool absoluteValue) {
    printf("library: Optimized_SobelY %d\n", int(absoluteValue));
    return FAKE_RESULT;
}

FAKE_EXPORT int32_t Optimized_Canny(const void*, void*, int32_t low, int32_t high) {
    printf("library: Optimized_Canny %d %d\n", int(low), int(high));
    return FAKE_RESULT;
}

FAKE_EXPORT int32_t Optimized_Canny_List(const void*, void*, void*, int32_t low, int32_t high) {
    printf("library: Optimized_Canny_List %d %d\n", int(low), int(high));
    return FAKE_RESULT;
}

// With FAKE_QLX_CRASH set, the first entry point the probe calls crashes before it prints.
FAKE_EXPORT int32_t Optimized_ConvertImage(const void*, void*, bool fastGray, const void* region) {
    if (getenv("FAKE_QLX_CRASH") != nullptr) {
        abort();
    }
    printf("library: Optimized_ConvertImage %d %s\n", int(fastGray), region == nullptr ? "null" : "region");
    return FAKE_RESULT;
}

#if FAKE_EXPORTS == 2
// The entry points that the toolkit resolves but never calls.
#define FAKE_ENTRY_POINT(name)   \
    FAKE_EXPORT int32_t name() { \
        return FAKE_RESULT;      \
    }
FAKE_ENTRY_POINT(Optimized_GaussianSmooth5x5)
FAKE_ENTRY_POINT(Optimized_PrewittX)
FAKE_ENTRY_POINT(Optimized_PrewittY)
FAKE_ENTRY_POINT(Optimized_CalculateGradientImageSobel)
FAKE_ENTRY_POINT(Optimized_CalculateGradientImagePrewitt)
FAKE_ENTRY_POINT(Optimized_Laplace1)
FAKE_ENTRY_POINT(Optimized_Laplace2)
FAKE_ENTRY_POINT(Optimized_Erode3x3)
FAKE_ENTRY_POINT(Optimized_Dilate3x3)
FAKE_ENTRY_POINT(Optimized_ThresholdBinarize)
FAKE_ENTRY_POINT(Optimized_ThresholdBinarizeInverse)
FAKE_ENTRY_POINT(Optimized_ThresholdFilter)
FAKE_ENTRY_POINT(Optimized_ThresholdFilterInverse)
FAKE_ENTRY_POINT(Optimized_CalculateHSVImage)
FAKE_ENTRY_POINT(Optimized_ApplyAffinePointOperation)
FAKE_ENTRY_POINT(Optimized_Amplify)
FAKE_ENTRY_POINT(Optimized_Invert)
FAKE_ENTRY_POINT(Optimized_FilterHSV2)
FAKE_ENTRY_POINT(Optimized_Or)
FAKE_ENTRY_POINT(Optimized_Xor)
FAKE_ENTRY_POINT(Optimized_And)
FAKE_ENTRY_POINT(Optimized_Add)
FAKE_ENTRY_POINT(Optimized_AddWithSaturation)
FAKE_ENTRY_POINT(Optimized_Subtract)
FAKE_ENTRY_POINT(Optimized_SubtractWithSaturation)
FAKE_ENTRY_POINT(Optimized_AbsoluteDifference)
FAKE_ENTRY_POINT(Optimized_Average)
FAKE_ENTRY_POINT(Optimized_Max)
FAKE_ENTRY_POINT(Optimized_Min)
FAKE_ENTRY_POINT(Optimized_MaxValue)
FAKE_ENTRY_POINT(Optimized_MaxValue_Short)
FAKE_ENTRY_POINT(Optimized_MaxValue_Int)
FAKE_ENTRY_POINT(Optimized_MinValue)
FAKE_ENTRY_POINT(Optimized_MinValue_Short)
FAKE_ENTRY_POINT(Optimized_MinValue_Int)
FAKE_ENTRY_POINT(Optimized_MinMaxValue)
FAKE_ENTRY_POINT(Optimized_MinMaxValue_Short)
FAKE_ENTRY_POINT(Optimized_MinMaxValue_Int)
FAKE_ENTRY_POINT(Optimized_CalculateHarrisInterestPoints)
FAKE_ENTRY_POINT(Optimized_NearestNeighbor_TrainGPU)
FAKE_ENTRY_POINT(Optimized_NearestNeighbor_ClassifyGPU)
FAKE_ENTRY_POINT(Optimized_NearestNeighbor_ClassifyBundleGPU)
FAKE_ENTRY_POINT(Optimized_NearestNeighbor_CleanupGPU)
#endif
#endif
