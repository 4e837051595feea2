/*
 * Checks how ImageProcessor's operations deal with the replaceable entry points, the Optimized_
 * function pointers. The fixture points each of them at a small recorder that stores its arguments
 * in the global seen and returns the global answer. A test sets answer, calls the operations and
 * then reads seen to learn what was handed over. Both globals and the pointers outlive a single
 * test, so SetUp resets them and TearDown clears the pointers again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "image/Image16.h"
#include "image/Image8.h"
#include "processing/ImageProcessor.h"
#include "processing/PerformanceLib.h"

namespace {

// What the entry points below saw, and what they answer.
struct Seen {
    int calls = 0;
    const void* a = nullptr;
    const void* b = nullptr;
    const void* c = nullptr;
    int64_t x = 0;
    int64_t y = 0;
};
Seen seen;
int32_t answer = 0;

int32_t Smooth(const CImage8* input, CImage8* output) {
    // The right-hand side is built before the assignment, so the old count is carried on while the
    // other fields are replaced. Fields an operation does not use are set to null or 0, so nothing
    // from an earlier call lingers.
    seen = {seen.calls + 1, input, output, nullptr, 0, 0};
    return answer;
}
int32_t Sobel(const CImage8* input, CImage16* output, bool absoluteValue) {
    // The flag is stored as 1 or 0 in x, which lets the tests compare it like a threshold.
    seen = {seen.calls + 1, input, output, nullptr, absoluteValue, 0};
    return answer;
}
int32_t CannyImage(const CImage8* input, CImage8* output, int32_t low, int32_t high) {
    seen = {seen.calls + 1, input, output, nullptr, low, high};
    return answer;
}
int32_t CannyList(const CImage8* input, CDynamicArray<Vec2f>* points, CDynamicArray<Vec2f>* directions,
                  int32_t low, int32_t high) {
    seen = {seen.calls + 1, input, points, directions, low, high};
    return answer;
}
int32_t Convert(const CImage8* input, CImage8* output, bool fastGray, const RegionOfInterest* region) {
    seen = {seen.calls + 1, input, output, region, fastGray, 0};
    return answer;
}

class Hooks : public testing::Test {
protected:
    void SetUp() override {
        seen = Seen();
        // Zero means declined, so a test that wants its calls accepted has to set another value
        // itself.
        answer = 0;
        Optimized_GaussianSmooth3x3 = Smooth;
        Optimized_SobelX = Sobel;
        Optimized_SobelY = Sobel;
        Optimized_Canny = CannyImage;
        Optimized_Canny_List = CannyList;
        Optimized_ConvertImage = Convert;
    }
    void TearDown() override {
        // The pointers are global, so without this the recorders would still be installed for
        // later tests in the same process.
        Optimized_GaussianSmooth3x3 = nullptr;
        Optimized_SobelX = nullptr;
        Optimized_SobelY = nullptr;
        Optimized_Canny = nullptr;
        Optimized_Canny_List = nullptr;
        Optimized_ConvertImage = nullptr;
    }
};

// Each operation hands its own arguments over unchanged (thresholds before they are adjusted)
// and, on a non-zero answer, does nothing at all: no check, no message, no work.
TEST_F(Hooks, AcceptedCallsEndTheOperation) {
    answer = 1;
    CImage8 grey(6, 6, CImage8::eGrayScale, false);
    // The arguments are chosen to be unsuitable: the sizes differ and the Sobel filters get a
    // colour image. An operation that went on to its own checks would print a message and fail the
    // test.
    CImage8 other(5, 6, CImage8::eGrayScale, false);
    CImage8 colour(6, 6, CImage8::eRGBInterleaved, false);
    CImage16 gradient(5, 6, false);
    CDynamicArray<Vec2f> points(2), directions(2);
    points.AddElement(Vec2f{1, 2});
    // Fills all 5 * 6 = 30 pixels, so that work done on this output would show at the end.
    memset(other.pixels, 7, 30);
    const RegionOfInterest region = {0, 0, 1, 1};

    testing::internal::CaptureStdout();
    ImageProcessor::GaussianSmooth3x3(&grey, &other);
    EXPECT_EQ(seen.a, &grey);
    EXPECT_EQ(seen.b, &other);
    ImageProcessor::SobelX(&colour, &gradient, true);
    EXPECT_EQ(seen.a, &colour);
    EXPECT_EQ(seen.b, &gradient);
    EXPECT_EQ(seen.x, 1);
    ImageProcessor::SobelY(&colour, &gradient, false);
    EXPECT_EQ(seen.x, 0);
    // Thresholds of 0 and -5 must arrive exactly as passed, which shows that the entry point is
    // asked before they are adjusted.
    ImageProcessor::Canny(&grey, &other, 0, -5);
    EXPECT_EQ(seen.b, &other);
    EXPECT_EQ(seen.x, 0);
    EXPECT_EQ(seen.y, -5);
    ImageProcessor::Canny(&colour, &points, &directions, -1, 300);
    EXPECT_EQ(seen.a, &colour);
    EXPECT_EQ(seen.b, &points);
    EXPECT_EQ(seen.c, &directions);
    EXPECT_EQ(seen.x, -1);
    EXPECT_EQ(seen.y, 300);
    ImageProcessor::ConvertImage(&colour, &other, true, &region);
    EXPECT_EQ(seen.b, &other);
    EXPECT_EQ(seen.c, &region);
    EXPECT_EQ(seen.x, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // One call for each of the six operations above; the output pixel and the single list element
    // are still as they were set.
    EXPECT_EQ(seen.calls, 6);
    EXPECT_EQ(other.pixels[7], 7);
    EXPECT_EQ(points.count, 1);
}

// A zero answer is not remembered: the entry point is asked again on every call, and the
// operation runs in full each time.
TEST_F(Hooks, DeclinedCallsRunTheOperation) {
    CImage8 input(5, 5, CImage8::eGrayScale, false);
    CImage8 output(5, 5, CImage8::eGrayScale, false);
    memset(input.pixels, 0, 25);
    input.pixels[12] = 255;
    for (int call = 1; call <= 3; ++call) {
        // Cleared in each round, so the 64 found below must come from this call and not from an
        // earlier one. It is the lone centre pixel's own share, (4 * 255 + 8) >> 4.
        memset(output.pixels, 0, 25);
        ImageProcessor::GaussianSmooth3x3(&input, &output);
        EXPECT_EQ(seen.calls, call);
        EXPECT_EQ(output.pixels[12], 64);
    }
    CImage8 narrower(4, 5, CImage8::eGrayScale, false);
    testing::internal::CaptureStdout();
    ImageProcessor::GaussianSmooth3x3(&input, &narrower);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "error: input and output image do not match for ImageProcessor::GaussianSmooth3x3\n");
    // The refused call was counted too, so the entry point is asked even when the sizes do not
    // match, and the operation's own check follows once it has declined.
    EXPECT_EQ(seen.calls, 4);
}

}  // namespace
