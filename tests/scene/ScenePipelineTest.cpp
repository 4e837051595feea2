#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "image/Image8.h"
#include "processing/ImageProcessor.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"
#include "support/Vec3f.h"

namespace {

// The demo's pipeline up to the circle list, on the bundled scene.
class ScenePipeline : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame.ReadImageFile(TOOLKIT_SCENE_FILE));
        ASSERT_EQ(frame.width, 640);
        ASSERT_EQ(frame.height, 480);
        ASSERT_EQ(frame.type, CImage8::eRGBInterleaved);
        CImage8 grey(frame.width, frame.height, CImage8::eGrayScale, false);
        CImage8 smooth(frame.width, frame.height, CImage8::eGrayScale, false);
        ImageProcessor::ConvertImage(&frame, &grey, true);
        ImageProcessor::GaussianSmooth3x3(&grey, &smooth);
        ImageProcessor::Canny(&smooth, &points, &directions, 50, 200);
        ASSERT_GT(points.count, 0);
    }

    void FindCircles(int minRadius, int maxRadius, int count) {
        ImageProcessor::HoughTransformCircles(&points, &directions, frame.width, frame.height, minRadius,
                                              maxRadius, count, 1, &circles, &votes, nullptr);
    }

    CImage8 frame;
    CDynamicArray<Vec2f> points{10000};
    CDynamicArray<Vec2f> directions{10000};
    CDynamicArray<Vec3f> circles{50};
    CDynamicArray<int32_t> votes{50};
};

bool Near(const Vec3f& found, float x, float y, float r, float tolerance) {
    return std::fabs(found.x - x) <= tolerance && std::fabs(found.y - y) <= tolerance &&
           std::fabs(found.z - r) <= tolerance;
}

// The demo's defaults (radius 105 to 115, one circle) find the ring, and it is the only circle in
// that range: a second pick has less than half its votes.
TEST_F(ScenePipeline, RingStandsOutInItsRange) {
    FindCircles(105, 115, 2);
    ASSERT_GE(circles.count, 1);
    const Vec3f ring = circles.items[0];
    EXPECT_TRUE(Near(ring, 320, 240, 110, 2)) << ring.x << ", " << ring.y << " r " << ring.z;
    if (circles.count == 2) {
        EXPECT_LT(votes.items[1] * 2, votes.items[0]) << "second pick at " << circles.items[1].x << ", "
                                                      << circles.items[1].y << " r " << circles.items[1].z;
    }
    FindCircles(105, 115, 1);
    ASSERT_EQ(circles.count, 1);
    EXPECT_TRUE(Near(circles.items[0], ring.x, ring.y, ring.z, 0)) << "one circle asked: the same first pick";
}

// With the sliders opened up, the scene's smaller circles are found too.
TEST_F(ScenePipeline, WiderRangeFindsTheOtherCircles) {
    FindCircles(20, 80, 10);
    ASSERT_EQ(circles.count, 10);
    struct Expected {
        float x, y, r;
    };
    // Outlined circles are 4-pixel strokes: their two edges lie 2 pixels either side of the radius.
    const Expected scene[] = {{90, 100, 60}, {560, 90, 45}, {100, 370, 70}, {560, 420, 30}, {470, 130, 22}};
    for (const Expected& e : scene) {
        bool found = false;
        for (int i = 0; i < circles.count; ++i) {
            found = found || Near(circles.items[i], e.x, e.y, e.r, 3);
        }
        EXPECT_TRUE(found) << "no circle near " << e.x << ", " << e.y << " r " << e.r;
    }
}

}  // namespace
