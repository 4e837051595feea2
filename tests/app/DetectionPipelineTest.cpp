/*
 * Tests circle detection and the edge image directly on image objects, without a window. Workspace
 * owns the images and lists and lends them to DetectCircles, which leaves the edge points, the
 * circles with their votes and the coloured result in them. The tests draw a scene into frame, run
 * the detection and compare lists and result with the known geometry. Many run it twice on the
 * same Workspace, because the objects are reused from frame to frame and nothing old may show up
 * in the new result.
 */
#include "app/DetectionPipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TestScenes.h"
#include "app/DetectionObjects.h"
#include "image/Image8.h"
#include "support/DynamicArray.h"

namespace {

using TestScenes::Rgb;

const int kWidth = 320;
const int kHeight = 240;
const double kRingX = 160;
const double kRingY = 120;
// Lies within the default search range of 105 to 115, and the ring fits into the height: 120 - 110
// = 10 and 120 + 110 = 230.
const double kRingRadius = 110;

// The working objects as the demo makes them, for a frame of the given type.
class Workspace {
public:
    // The frame alone takes the given type; the result is in colour even for a grey frame, so that
    // the outline can be red. The lists start with room for 50 circles and 10000 edge points.
    Workspace(int width, int height, CImage8::ImageType type)
        : frame(width, height, type, false),
          smoothed(width, height, CImage8::eGrayScale, false),
          gray(width, height, CImage8::eGrayScale, false),
          result(width, height, CImage8::eRGBInterleaved, false),
          circles(50),
          votes(50),
          points(10000),
          directions(10000) {}

    DetectionObjects Objects() {
        // Hands out pointers to the members, valid as long as this Workspace lives. The four
        // images have the same pointer type, so a swapped order would still compile; note that
        // result and gray come before smoothed here, unlike in the declarations below.
        return {&frame,      &result,  &gray,  &smoothed,   &points,
                &directions, &circles, &votes, frame.width, frame.height};
    }

    void Detect(int low, int high, int minRadius, int maxRadius, int count) {
        DetectCircles(Objects(), low, high, minRadius, maxRadius, count);
    }
    // The same values as the start positions of the demo's sliders.
    void DetectWithDefaults() { Detect(50, 200, 105, 115, 1); }

    // The result image should be the frame as colour: true when it is, pixel for pixel.
    bool ResultShowsPlainFrame() const {
        for (int i = 0; i < frame.width * frame.height; i++) {
            for (int c = 0; c < 3; c++) {
                const uint8_t expected =
                    frame.type == CImage8::eGrayScale ? frame.pixels[i] : frame.pixels[3 * i + c];
                if (result.pixels[3 * i + c] != expected) {
                    return false;
                }
            }
        }
        return true;
    }

    CImage8 frame;
    CImage8 smoothed;
    CImage8 gray;
    CImage8 result;
    CDynamicArray<Vec3f> circles;
    CDynamicArray<int32_t> votes;
    CDynamicArray<Vec2f> points;
    CDynamicArray<Vec2f> directions;
};

// A light background with one dark ring of radius 110 and two smaller shapes away from it.
void DrawRingScene(CImage8* frame) {
    // Fill comes first because it covers the whole image. The disc's centre is about 158 from the
    // ring's centre, so its edge stays some 133 away, and the nearest corner of the rectangle
    // about 139; both are clear of the ring's radius of 110.
    TestScenes::Fill(frame, Rgb{200, 190, 180});
    TestScenes::DrawRing(frame, kRingX, kRingY, kRingRadius, 2.0, Rgb{40, 50, 60});
    TestScenes::DrawDisc(frame, 290, 210, 25, Rgb{20, 120, 220});
    TestScenes::DrawRectangle(frame, 5, 190, 40, 230, Rgb{90, 30, 30});
}

class DetectionPipelineTest : public testing::TestWithParam<CImage8::ImageType> {};

TEST_P(DetectionPipelineTest, DefaultsDrawOneRedCircleOnTheRing) {
    Workspace w(kWidth, kHeight, GetParam());
    DrawRingScene(&w.frame);
    w.DetectWithDefaults();

    ASSERT_EQ(1, w.circles.count);
    ASSERT_EQ(1, w.votes.count);
    EXPECT_NEAR(kRingX, w.circles.items[0].x, 1.5);
    EXPECT_NEAR(kRingY, w.circles.items[0].y, 1.5);
    // The circle is stored as centre x, centre y and radius in z.
    EXPECT_NEAR(kRingRadius, w.circles.items[0].z, 3.0);
    EXPECT_GT(w.votes.items[0], 0);

    // The only change to the colour frame is one red outline along the circle found.
    const std::vector<TestScenes::PixelPosition> red =
        TestScenes::FindRed(w.result.pixels, kWidth, kHeight, 3 * kWidth);
    ASSERT_GT(red.size(), 600u);
    const TestScenes::CircleFit fit = TestScenes::FitCircle(red);
    // Compared with the circle found and not with the ring drawn, so the tolerance can be tighter:
    // the outline has to follow the detected values.
    EXPECT_NEAR(w.circles.items[0].x, fit.cx, 0.5);
    EXPECT_NEAR(w.circles.items[0].y, fit.cy, 0.5);
    EXPECT_NEAR(w.circles.items[0].z, fit.radius, 0.5);
    EXPECT_LT(fit.maxResidual, 1.0);
    int changedOffCircle = 0;
    for (int i = 0; i < kWidth * kHeight; i++) {
        const uint8_t* r = w.result.pixels + 3 * i;
        const bool isRed = r[0] == 255 && r[1] == 0 && r[2] == 0;
        // The loop ends at once for a red pixel, so the outline itself is not counted as a change.
        for (int c = 0; c < 3 && !isRed; c++) {
            const uint8_t f =
                GetParam() == CImage8::eGrayScale ? w.frame.pixels[i] : w.frame.pixels[3 * i + c];
            changedOffCircle += r[c] != f;
        }
    }
    EXPECT_EQ(0, changedOffCircle);

    // Circles of earlier frames never accumulate: a second frame draws the same single outline.
    std::vector<uint8_t> first(w.result.pixels, w.result.pixels + 3 * kWidth * kHeight);
    w.DetectWithDefaults();
    EXPECT_EQ(0, memcmp(first.data(), w.result.pixels, first.size()));
}

INSTANTIATE_TEST_SUITE_P(FrameTypes, DetectionPipelineTest,
                         testing::Values(CImage8::eRGBInterleaved, CImage8::eGrayScale),
                         [](const testing::TestParamInfo<CImage8::ImageType>& info) {
                             // Becomes the last part of the test's name, so it must be unique and
                             // consist of letters, digits or underscores.
                             return std::string(info.param == CImage8::eGrayScale ? "Grey" : "Colour");
                         });

TEST(DetectionPipeline, UniformFrameFindsNoEdgesAndNoCircle) {
    Workspace w(kWidth, kHeight, CImage8::eRGBInterleaved);
    TestScenes::Fill(&w.frame, Rgb{120, 60, 30});
    w.DetectWithDefaults();
    EXPECT_EQ(0, w.points.count);
    EXPECT_EQ(0, w.directions.count);
    EXPECT_EQ(0, w.circles.count);
    EXPECT_TRUE(w.ResultShowsPlainFrame());
}

TEST(DetectionPipeline, CircleCountZeroDrawsNothing) {
    Workspace w(kWidth, kHeight, CImage8::eRGBInterleaved);
    DrawRingScene(&w.frame);
    // This first run puts a circle into the list and onto the result, so the checks below show
    // that both were cleared.
    w.DetectWithDefaults();
    ASSERT_EQ(1, w.circles.count);
    w.Detect(50, 200, 105, 115, 0);
    // The edge points are still found; a count of zero affects just the circles.
    EXPECT_GT(w.points.count, 0);
    EXPECT_EQ(0, w.circles.count);
    EXPECT_TRUE(w.ResultShowsPlainFrame());
}

TEST(DetectionPipeline, MinRadiusAboveMaxRadiusReportsEveryFrameAndDrawsNothing) {
    Workspace w(kWidth, kHeight, CImage8::eRGBInterleaved);
    DrawRingScene(&w.frame);
    w.DetectWithDefaults();
    ASSERT_EQ(1, w.circles.count);
    const Vec3f previous = w.circles.items[0];

    testing::internal::CaptureStdout();
    // Called twice to show that the message comes with each call and not just the first time.
    w.Detect(50, 200, 120, 110, 1);
    w.Detect(50, 200, 120, 110, 1);
    fflush(stdout);
    const std::string line =
        "error: rmin (120) may not be greater than rmax (110) for ImageProcessor::HoughTransformCircles\n";
    EXPECT_EQ(line + line, testing::internal::GetCapturedStdout());
    EXPECT_TRUE(w.ResultShowsPlainFrame());
    // The circle search returned at once: the lists keep the previous frame's circle.
    ASSERT_EQ(1, w.circles.count);
    EXPECT_EQ(previous.x, w.circles.items[0].x);
    EXPECT_EQ(previous.z, w.circles.items[0].z);
}

TEST(DetectionPipeline, EdgeViewIsTwoValuedAndLeavesDetectionAlone) {
    Workspace w(kWidth, kHeight, CImage8::eRGBInterleaved);
    DrawRingScene(&w.frame);
    w.DetectWithDefaults();
    ASSERT_EQ(1, w.circles.count);
    const Vec3f before = w.circles.items[0];
    std::vector<uint8_t> result(w.result.pixels, w.result.pixels + 3 * kWidth * kHeight);

    // Works in place on the smoothed image that the run above left behind, so it has to come after
    // a detection. The thresholds must be those of that run for the edge counts to be comparable
    // below.
    MakeEdgeImage(&w.smoothed, 50, 200);
    int edgePixels = 0;
    int otherValues = 0;
    for (int i = 0; i < kWidth * kHeight; i++) {
        edgePixels += w.smoothed.pixels[i] == 255;
        otherValues += w.smoothed.pixels[i] != 255 && w.smoothed.pixels[i] != 0;
    }
    EXPECT_EQ(0, otherValues);
    // Roughly both edges of the ring, the disc and the rectangle.
    EXPECT_GT(edgePixels, 1000);
    // The list variant found the same edge pixels as the edge image shows.
    EXPECT_EQ(w.points.count, edgePixels);

    // smoothed now holds the edge image. The detection has to rebuild it from the frame, which is
    // why circle and result must come out identical.
    w.DetectWithDefaults();
    ASSERT_EQ(1, w.circles.count);
    EXPECT_EQ(before.x, w.circles.items[0].x);
    EXPECT_EQ(before.y, w.circles.items[0].y);
    EXPECT_EQ(before.z, w.circles.items[0].z);
    EXPECT_EQ(0, memcmp(result.data(), w.result.pixels, result.size()));
}

TEST(DetectionPipeline, ArraysStopGrowingOnceTheyHoldTheLargestFrame) {
    // A fine checkerboard has more edge points than the initial capacity holds.
    Workspace w(200, 150, CImage8::eRGBInterleaved);
    for (int y = 0; y < w.frame.height; y++) {
        for (int x = 0; x < w.frame.width; x++) {
            // Squares of 3 x 3 pixels: (4, 0) gives 1 + 0, odd, so 230; (4, 3) gives 1 + 1, even,
            // so 20.
            const int v = ((x / 3) + (y / 3)) % 2 ? 230 : 20;
            TestScenes::DrawRectangle(&w.frame, x, y, x, y, Rgb{v, v, v});
        }
    }
    w.Detect(50, 200, 10, 12, 30);
    // Proves that the points list had to grow in the first run; otherwise the constant capacity
    // below would show nothing.
    ASSERT_GT(w.points.count, 10000);
    const int32_t capacities[4] = {w.points.capacity, w.directions.capacity, w.circles.capacity,
                                   w.votes.capacity};
    const Vec2f* items = w.points.items;
    for (int frame = 0; frame < 20; frame++) {
        w.Detect(50, 200, 10, 12, 30);
    }
    EXPECT_EQ(capacities[0], w.points.capacity);
    EXPECT_EQ(capacities[1], w.directions.capacity);
    EXPECT_EQ(capacities[2], w.circles.capacity);
    EXPECT_EQ(capacities[3], w.votes.capacity);
    // The same address means that the points were not moved to another block, which equal
    // capacities alone would not tell.
    EXPECT_EQ(items, w.points.items);
}

}  // namespace
