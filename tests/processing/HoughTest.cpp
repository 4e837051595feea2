#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "image/Image8.h"
#include "processing/CpuFeatures.h"
#include "processing/HoughPath.h"
#include "processing/ImageDrawing.h"
#include "processing/ImageProcessor.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"
#include "support/Vec3f.h"
#include "tests/processing/HoughTestPoints.h"
#include "tests/processing/reference/ReferenceImageProcessor.h"

namespace {

struct Circle {
    float x, y, r;
    int votes;
    bool operator==(const Circle& o) const { return x == o.x && y == o.y && r == o.r && votes == o.votes; }
};

std::ostream& operator<<(std::ostream& os, const Circle& c) {
    return os << "(" << c.x << ", " << c.y << ", " << c.r << ": " << c.votes << ")";
}

struct Points {
    CDynamicArray<Vec2f> points{4};
    CDynamicArray<Vec2f> directions{4};
    void Add(float x, float y, float dx, float dy, int times = 1) {
        for (int i = 0; i < times; ++i) {
            points.AddElement(Vec2f{x, y});
            directions.AddElement(Vec2f{dx, dy});
        }
    }
};

struct Result {
    CDynamicArray<Vec3f> circles{1};
    CDynamicArray<int32_t> votes{1};
    std::vector<Circle> List() const {
        std::vector<Circle> list;
        for (int i = 0; i < circles.count; ++i) {
            list.push_back({circles.items[i].x, circles.items[i].y, circles.items[i].z, votes.items[i]});
        }
        return list;
    }
};

std::vector<Circle> Hough(const Points& p, int width, int height, int rmin, int rmax, int count, int minVotes,
                          CImage8* image = nullptr) {
    Result result;
    ImageProcessor::HoughTransformCircles(&p.points, &p.directions, width, height, rmin, rmax, count,
                                          minVotes, &result.circles, &result.votes, image);
    return result.List();
}

// A point at (20, 20) with direction (1, 0) has the angle 180 degrees. At radius 10 its votes fall
// on X = trunc(20.5 -+ 10 cos k) = 10 and 30 for k = 177 .. 183, and on
// Y = trunc(20.5 +- 10 sin k): 21 / 19 for k = 177, 19 / 21 for k = 183 and 20 otherwise.
// So (10, 20) and (30, 20) get 5 votes each; equal counts go by the smaller X first.
TEST(HoughTransformCircles, OnePointVotesAlongItsGradientLine) {
    Points p;
    p.Add(20.0f, 20.0f, 1.0f, 0.0f);
    const std::vector<Circle> expected = {{10, 20, 10, 5}, {30, 20, 10, 5}};
    EXPECT_EQ(Hough(p, 40, 40, 10, 10, 5, 1), expected);
    // The side cells hold one vote each: they qualify only as long as the boxes spare them.
    EXPECT_EQ(Hough(p, 40, 40, 10, 10, 5, 6), std::vector<Circle>());
    // With two radius planes the smaller radius wins the tie, and its box also clears the other
    // plane around it.
    EXPECT_EQ(Hough(p, 40, 40, 10, 11, 5, 1), expected);
}

// Within a plane X is the slow index: two peaks at the same X come before one at a larger X.
TEST(HoughTransformCircles, EqualPeaksInIndexOrder) {
    Points p;
    p.Add(20.0f, 20.0f, 1.0f, 0.0f);
    p.Add(20.0f, 40.0f, 1.0f, 0.0f);
    const std::vector<Circle> expected = {{10, 20, 10, 5}, {10, 40, 10, 5}, {30, 20, 10, 5}, {30, 40, 10, 5}};
    EXPECT_EQ(Hough(p, 60, 60, 10, 10, 10, 1), expected);
}

// A doubled point at (20, 20) gives 10-vote peaks at X = 10 and 30; a second point gives 5-vote
// peaks 5 or 6 columns further right.
TEST(HoughTransformCircles, SuppressionClearsAnElevenCellBox) {
    Points near;
    near.Add(20.0f, 20.0f, 1.0f, 0.0f, 2);
    near.Add(25.0f, 20.0f, 1.0f, 0.0f);
    EXPECT_EQ(Hough(near, 60, 40, 10, 10, 10, 1), std::vector<Circle>({{10, 20, 10, 10}, {30, 20, 10, 10}}));

    Points far;
    far.Add(20.0f, 20.0f, 1.0f, 0.0f, 2);
    far.Add(26.0f, 20.0f, 1.0f, 0.0f);
    EXPECT_EQ(Hough(far, 60, 40, 10, 10, 10, 1),
              std::vector<Circle>({{10, 20, 10, 10}, {30, 20, 10, 10}, {16, 20, 10, 5}, {36, 20, 10, 5}}));
}

// A vertical direction (0, 1) has the angle 270 degrees. The doubled point at (20, 1) puts its
// first peak at Y = trunc(1.5 - 10) = -8, row 2 of its accumulator column. The point at (19, 39)
// puts a peak at Y = trunc(39.5 + 10) = 49, the last row of the column before: the first box is
// cut off at the top of its column and must not reach it.
TEST(HoughTransformCircles, BoxStopsAtTheEndOfItsColumn) {
    Points p;
    p.Add(20.0f, 1.0f, 0.0f, 1.0f, 2);
    p.Add(19.0f, 39.0f, 0.0f, 1.0f);
    const std::vector<Circle> expected = {
        {20, -8, 10, 10}, {20, 11, 10, 10}, {19, 29, 10, 5}, {19, 49, 10, 5}};
    EXPECT_EQ(Hough(p, 40, 40, 10, 10, 10, 1), expected);
}

TEST(HoughTransformCircles, CountsAndMinimumVotes) {
    Points p;
    p.Add(20.0f, 20.0f, 1.0f, 0.0f);
    EXPECT_EQ(Hough(p, 40, 40, 8, 12, 1, 1).size(), 1u);
    EXPECT_TRUE(Hough(p, 40, 40, 8, 12, 0, 1).empty());
    EXPECT_TRUE(Hough(p, 40, 40, 8, 12, -3, 1).empty());

    // An empty accumulator with a minimum of 0: the first cell in index order qualifies.
    Points none;
    EXPECT_TRUE(Hough(none, 40, 30, 5, 9, 3, 1).empty());
    EXPECT_EQ(Hough(none, 40, 30, 5, 9, 1, 0), std::vector<Circle>({{-9, -9, 5, 0}}));
    EXPECT_EQ(Hough(none, 40, 30, 5, 9, 1, std::numeric_limits<int>::min()),
              std::vector<Circle>({{-9, -9, 5, 0}}));

    // rmin = rmax: every circle has that radius.
    Points many;
    std::mt19937 random(4);
    for (int i = 0; i < 60; ++i) {
        const float angle = float(random() % 360u) * 0.0174533f;
        many.Add(float(5 + random() % 50u), float(5 + random() % 40u), std::cos(angle), std::sin(angle));
    }
    for (const Circle& c : Hough(many, 60, 50, 7, 7, 20, 1)) {
        EXPECT_EQ(c.r, 7.0f);
    }
}

TEST(HoughTransformCircles, RangeErrorKeepsThePreviousResult) {
    Points p;
    p.Add(20.0f, 20.0f, 1.0f, 0.0f);
    Result result;
    ImageProcessor::HoughTransformCircles(&p.points, &p.directions, 40, 40, 10, 10, 5, 1, &result.circles,
                                          &result.votes, nullptr);
    const std::vector<Circle> before = result.List();
    ASSERT_EQ(before.size(), 2u);
    testing::internal::CaptureStdout();
    ImageProcessor::HoughTransformCircles(&p.points, &p.directions, 40, 40, 12, -3, 5, 1, &result.circles,
                                          &result.votes, nullptr);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "error: rmin (12) may not be greater than rmax (-3) for ImageProcessor::HoughTransformCircles\n");
    EXPECT_EQ(result.List(), before);
}

TEST(HoughTransformCircles, RefusesAnAccumulatorTooLargeToAddress) {
    Points p;
    p.Add(20.0f, 20.0f, 1.0f, 0.0f);
    Result result;
    result.circles.AddElement(Vec3f{1, 2, 3});
    result.votes.AddElement(4);
    testing::internal::CaptureStdout();
    ImageProcessor::HoughTransformCircles(&p.points, &p.directions, 2147483647, 2147483647, 0, 1073741823, 5,
                                          1, &result.circles, &result.votes, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "error: accumulator too large for ImageProcessor::HoughTransformCircles\n");
    EXPECT_EQ(result.List(), std::vector<Circle>({{1, 2, 3, 4}}));
}

TEST(HoughTransformCircles, DirectionsWithoutAngleCastNoVotes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Points plain, withNan;
    plain.Add(20.0f, 20.0f, 1.0f, 0.0f);
    withNan.Add(21.0f, 22.0f, nan, nan);
    withNan.Add(20.0f, 20.0f, 1.0f, 0.0f);
    withNan.Add(5.0f, 30.0f, nan, 0.5f);
    EXPECT_EQ(Hough(withNan, 40, 40, 10, 10, 5, 1), Hough(plain, 40, 40, 10, 10, 5, 1));
    Points onlyNan;
    onlyNan.Add(21.0f, 22.0f, nan, nan);
    EXPECT_TRUE(Hough(onlyNan, 40, 40, 10, 10, 5, 1).empty());
}

// 7000 copies of one point give its peak cells 35000 votes: the counter stops at 32767.
TEST(HoughTransformCircles, FullCellsSaturate) {
    Points p;
    p.Add(20.0f, 20.0f, 1.0f, 0.0f, 7000);
    const std::vector<Circle> found = Hough(p, 40, 40, 10, 10, 2, 1);
    EXPECT_EQ(found, std::vector<Circle>({{10, 20, 10, 32767}, {30, 20, 10, 32767}}));
}

// Points outside the image, or a negative rmin, would vote outside the accumulator: those votes
// are skipped and all others land where they belong.
TEST(HoughTransformCircles, OutOfRangeVotesAreSkipped) {
    const float inf = std::numeric_limits<float>::infinity();
    Points p;
    p.Add(20.0f, 20.0f, 1.0f, 0.0f);
    p.Add(-1000.0f, 20.0f, 1.0f, 0.0f);
    p.Add(20.0f, 1.0e9f, 0.0f, 1.0f);
    p.Add(inf, -inf, 1.0f, 0.0f);
    p.Add(std::numeric_limits<float>::quiet_NaN(), 3.0f, 1.0f, 0.0f);
    p.Add(39.4f, 39.4f, 1.0f, 1.0f);  // inside, near the corner
    Points inside;
    inside.Add(20.0f, 20.0f, 1.0f, 0.0f);
    inside.Add(39.4f, 39.4f, 1.0f, 1.0f);
    EXPECT_EQ(Hough(p, 40, 40, 10, 10, 8, 1), Hough(inside, 40, 40, 10, 10, 8, 1));

    // Negative radii mirror the votes; the ones that fall outside are dropped.
    Points one;
    one.Add(2.0f, 2.0f, 1.0f, 0.0f);
    const std::vector<Circle> mirrored = Hough(one, 10, 10, -6, 6, 40, 1);
    EXPECT_FALSE(mirrored.empty());
    for (const Circle& c : mirrored) {
        EXPECT_GE(c.x, -6.0f);
        EXPECT_LE(c.x, 15.0f);
        EXPECT_GE(c.r, -6.0f);
        EXPECT_LE(c.r, 6.0f);
    }
    // A range with no accumulator column at all finds nothing.
    EXPECT_TRUE(Hough(one, 4, 4, -9, -3, 5, 0).empty());
}

// Points close to the right and bottom edges take the checked voting path; in an image one pixel
// larger the same points vote without checks. Both must give the same circles.
TEST(HoughTransformCircles, CheckedAndUncheckedVotingAgree) {
    Points p;
    std::mt19937 random(8);
    for (int i = 0; i < 40; ++i) {
        const float angle = float(random() % 360u) * 0.0174533f;
        const float along = float(random() % 39u) + 0.25f;
        const float edge = 39.0f + float(random() % 5u) * 0.1f;  // 39.0 .. 39.4
        if (i % 2 == 0) {
            p.Add(edge, along, std::cos(angle), std::sin(angle));
        } else {
            p.Add(along, edge, std::cos(angle), std::sin(angle));
        }
    }
    const std::vector<Circle> checked = Hough(p, 40, 40, 3, 12, 30, 1);
    EXPECT_EQ(checked.size(), 30u);
    EXPECT_EQ(checked, Hough(p, 41, 41, 3, 12, 30, 1));
}

// The full accumulator counts without the test of a full counter where the bucket counts of its
// sorted sides bound every cell below the full count, and with it elsewhere: the circles and
// counts are the reference's either way, with the vector kernels and without.
TEST(HoughTransformCircles, FullAccumulatorCountsAsTheReferenceWhereCountersFillOrCannot) {
    // More points than could fill a cell if they all met in one (so only the bound lets the votes
    // skip the test), but scattered: no cell comes near the full count.
    HoughTesting::Points scattered, fewer;
    scattered.Scatter(6000, 640, 480);
    // Fewer, so that the votes reach only some of the tiles: they are marked rather than all read.
    fewer.Scatter(1500, 640, 480);
    // Points on a ring of radius 20, 92 times over, whose votes at radius 20 meet in the ring's
    // centre cell, which fills up. The sides are sorted by their votes at the middle radius 60, on
    // a circle of radius 40 around the centre: no bucket of the sort alone holds enough of them to
    // fill a cell, only the buckets within reach of the centre together.
    HoughTesting::Points ring;
    const float kDegree = 0.017453292f;
    for (int copy = 0; copy < 92; ++copy) {
        for (int d = 0; d < 360; ++d) {
            // Gradient angle d - 180 degrees (the transform's degree d): its vote at radius r
            // along degree d lies r away, towards the centre.
            ring.Add(50.25f - 20.0f * std::cos(float(d) * kDegree),
                     50.25f - 20.0f * std::sin(float(d) * kDegree), std::cos(float(d - 180) * kDegree),
                     std::sin(float(d - 180) * kDegree));
        }
    }
    const struct {
        const char* name;
        const HoughTesting::Points* points;
        int width, height, minRadius, maxRadius, circles, minVotes;
    } cases[] = {
        // Few planes of small radii: the full accumulator serves from the start.
        {"scattered points", &scattered, 640, 480, 10, 20, 20, 1},
        {"fewer scattered points", &fewer, 640, 480, 10, 20, 20, 1},
        // No minimum vote count: neither the search nor the sweep can serve.
        {"a ring whose votes meet in one cell", &ring, 100, 100, 20, 100, 3, 0},
    };
    for (const bool vectorPaths : {true, false}) {
        CpuFeatures::SetVectorPathsEnabled(vectorPaths);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (vectorPaths ? ", vector paths" : ", portable"));
            Result ours, reference;
            ImageProcessor::HoughTransformCircles(&c.points->points, &c.points->directions, c.width, c.height,
                                                  c.minRadius, c.maxRadius, c.circles, c.minVotes,
                                                  &ours.circles, &ours.votes, nullptr);
            EXPECT_EQ(HoughPath::eFullAccumulator, HoughPath::Last().path);
            ReferenceImageProcessor::HoughTransformCircles(&c.points->points, &c.points->directions, c.width,
                                                           c.height, c.minRadius, c.maxRadius, c.circles,
                                                           c.minVotes, &reference.circles, &reference.votes);
            ASSERT_EQ(c.circles, reference.circles.count);
            EXPECT_EQ(reference.List(), ours.List());
            // The ring is about a full counter: its first pick has one.
            if (c.points == &ring) {
                EXPECT_EQ(32767, reference.votes.items[0]);
            }
        }
    }
    CpuFeatures::SetVectorPathsEnabled(true);
}

TEST(HoughTransformCircles, DrawsEveryCircleFoundInRed) {
    Points p;
    p.Add(20.0f, 20.0f, 1.0f, 0.0f);
    p.Add(20.0f, 40.0f, 1.0f, 0.0f);
    CImage8 image(60, 60, CImage8::eGrayScale, false);
    memset(image.pixels, 0, 3600);
    const std::vector<Circle> drawn = Hough(p, 60, 60, 10, 10, 3, 1, &image);
    EXPECT_EQ(drawn, Hough(p, 60, 60, 10, 10, 3, 1));
    CImage8 expected(60, 60, CImage8::eGrayScale, false);
    memset(expected.pixels, 0, 3600);
    for (const Circle& c : drawn) {
        ImageDrawing::DrawCircle(&expected, c.x, c.y, c.r, 255, 0, 0, 1, false);
    }
    EXPECT_EQ(0, memcmp(image.pixels, expected.pixels, 3600));
    EXPECT_EQ(image.pixels[20 * 60 + 20], 63);  // (10, 20, r 10) passes through (20, 20)
}

// End to end: discs drawn into a grey image, smoothed, Canny edge lists, circle search.
class HoughOnImages : public testing::TestWithParam<bool> {
protected:
    static void AddNoise(CImage8& image, unsigned seed) {
        std::mt19937 random(seed);
        for (int i = 0; i < image.width * image.height; ++i) {
            const int v = image.pixels[i] + int(random() % 41u) - 20;
            image.pixels[i] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }

    static std::vector<Circle> Detect(const CImage8& grey, int rmin, int rmax, int count) {
        CImage8 smoothed(grey.width, grey.height, CImage8::eGrayScale, false);
        ImageProcessor::GaussianSmooth3x3(&grey, &smoothed);
        Points edges;
        ImageProcessor::Canny(&smoothed, &edges.points, &edges.directions, 50, 200);
        EXPECT_GT(edges.points.count, 100);
        return Hough(edges, grey.width, grey.height, rmin, rmax, count, 1);
    }
};

TEST_P(HoughOnImages, FindsADisc) {
    CImage8 image(200, 160, CImage8::eGrayScale, false);
    memset(image.pixels, 40, 200 * 160);
    ImageDrawing::DrawCircleAA(&image, 93.0f, 77.0f, 41.0f, 220, 220, 220, -1);
    if (GetParam()) {
        AddNoise(image, 9);
    }
    const std::vector<Circle> found = Detect(image, 30, 50, 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].x, 93.0f, 1.0f);
    EXPECT_NEAR(found[0].y, 77.0f, 1.0f);
    EXPECT_NEAR(found[0].r, 41.0f, 1.0f);
}

TEST_P(HoughOnImages, FindsTwoDiscsInVoteOrder) {
    CImage8 image(260, 180, CImage8::eGrayScale, false);
    memset(image.pixels, 200, 260 * 180);
    ImageDrawing::DrawCircleAA(&image, 70.0f, 80.0f, 28.0f, 30, 30, 30, -1);
    ImageDrawing::DrawCircleAA(&image, 180.0f, 95.0f, 45.0f, 60, 60, 60, -1);
    if (GetParam()) {
        AddNoise(image, 10);
    }
    const std::vector<Circle> found = Detect(image, 20, 50, 2);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_GE(found[0].votes, found[1].votes);
    const Circle discs[2] = {{70, 80, 28, 0}, {180, 95, 45, 0}};
    for (const Circle& disc : discs) {
        int matches = 0;
        for (const Circle& c : found) {
            matches += std::fabs(c.x - disc.x) <= 1.0f && std::fabs(c.y - disc.y) <= 1.0f &&
                       std::fabs(c.r - disc.r) <= 1.0f;
        }
        EXPECT_EQ(matches, 1) << disc << " in " << found[0] << " " << found[1];
    }
}

INSTANTIATE_TEST_SUITE_P(Background, HoughOnImages, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Noisy" : "Plain";
                         });

}  // namespace
