// The plane sweep of the circle Hough transform on its own, against the plain reference: its picks
// are the reference's circles and vote counts, in order, with the vector kernels and without, where
// counters fill up and where they cannot.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "processing/CpuFeatures.h"
#include "processing/GradientDegrees.h"
#include "processing/HoughPlaneSweep.h"
#include "tests/processing/HoughTestPoints.h"
#include "tests/processing/reference/ReferenceImageProcessor.h"

namespace {

using HoughTesting::Points;

struct SweepCase {
    const char* name;
    const Points* points;
    int width;
    int height;
    int minRadius;
    int maxRadius;
    int circles;
    int minVotes;
};

// The sweep's picks, as circles and vote counts the way the transform reports them.
void Sweep(const SweepCase& c, CDynamicArray<Vec3f>* circles, CDynamicArray<int32_t>* votes) {
    static const HoughTesting::DegreeTables degreeTables;
    const float* const cosine = degreeTables.cosine;
    const float* const sine = degreeTables.sine;
    const int32_t count = c.points->points.count;
    std::vector<int32_t> degrees(size_t(count) + 8, 180);
    GradientDegrees::OfList(c.points->directions.items, count, degrees.data());
    std::vector<float> x(size_t(count) + 8, 0.5f), y(size_t(count) + 8, 0.5f);
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (degrees[size_t(i)] >= 0) {
            x[size_t(n)] = c.points->points.items[i].x + 0.5f;
            y[size_t(n)] = c.points->points.items[i].y + 0.5f;
            degrees[size_t(n)] = degrees[size_t(i)];
            ++n;
        }
    }
    const HoughPeakSearch::VotingPoints voting = {x.data(), y.data(), degrees.data(), n};
    const HoughPeakSearch::AngleTables tables = {cosine + 10, sine + 10};
    std::vector<HoughPeakSearch::Pick> picks(size_t(c.circles));
    int32_t pickCount = -1;
    ASSERT_TRUE(HoughPlaneSweep::Run(voting, tables, int64_t(c.width) + 2 * c.maxRadius,
                                     int64_t(c.height) + 2 * c.maxRadius, c.minRadius, c.maxRadius,
                                     c.minVotes, c.circles, nullptr, 0, picks.data(), &pickCount));
    for (int32_t k = 0; k < pickCount; ++k) {
        const HoughPeakSearch::Pick& p = picks[size_t(k)];
        circles->AddElement(
            Vec3f{float(p.sx - c.maxRadius), float(p.sy - c.maxRadius), float(p.ri + c.minRadius)});
        votes->AddElement(p.count);
    }
}

TEST(HoughPlaneSweepTest, PicksTheReferenceCirclesWhetherCountersFillUpOrNot) {
    // Scattered points over a small frame: few votes per tile (marked tiles) and many (every
    // tile read), with many ties.
    Points few, many, sparse;
    few.Scatter(300, 300, 240);
    many.Scatter(6000, 300, 240);
    // Scattered points over a large frame and many circles: the later picks have few votes, as do
    // many cells of every plane, so that the cells kept are decided among ties.
    sparse.Scatter(1500, 640, 480);
    // One point 6000 times over: at small radii its 7 votes share a cell, which fills up.
    Points pile;
    for (int i = 0; i < 6000; ++i) {
        pile.Add(150.25f, 120.75f, 0.6f, 0.8f);
    }
    pile.Scatter(500, 300, 240);
    // A ring whose fans meet in one cell, from sides sorted into the buckets around it.
    Points ring;
    ring.RingMeetingInOneCell(100);
    // A plane of more than 2^16 tiles (2464 x 1064 cells, 308 x 266 tiles), whose tile indices
    // need more than 16 bits.
    Points wide;
    wide.Scatter(1500, 2400, 1000);
    const SweepCase cases[] = {
        {"few votes per tile", &few, 300, 240, 20, 70, 6, 1},
        {"many votes per tile", &many, 300, 240, 20, 70, 25, 1},
        {"picks among ties", &sparse, 640, 480, 30, 50, 40, 1},
        // Every pick has exactly the minimum of votes, so that the cells kept are decided among
        // ties at the floor, from plane to plane; and fewer cells than picks reach the minimum.
        {"picks that all tie at the minimum", &sparse, 640, 480, 30, 50, 40, 5},
        {"fewer cells than picks at the minimum", &few, 300, 240, 20, 70, 30, 6},
        {"a pile whose counters fill up", &pile, 300, 240, 3, 30, 4, 1},
        {"a ring whose fans meet in one cell", &ring, 640, 640, 295, 305, 3, 1},
        {"a plane of more than 2^16 tiles", &wide, 2400, 1000, 30, 32, 20, 1},
    };
    for (const bool vectorPaths : {true, false}) {
        CpuFeatures::SetVectorPathsEnabled(vectorPaths);
        for (const SweepCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (vectorPaths ? ", vector paths" : ", portable"));
            CDynamicArray<Vec3f> ourCircles(1), referenceCircles(1);
            CDynamicArray<int32_t> ourVotes(1), referenceVotes(1);
            Sweep(c, &ourCircles, &ourVotes);
            ReferenceImageProcessor::HoughTransformCircles(&c.points->points, &c.points->directions, c.width,
                                                           c.height, c.minRadius, c.maxRadius, c.circles,
                                                           c.minVotes, &referenceCircles, &referenceVotes);
            ASSERT_EQ(referenceCircles.count, ourCircles.count);
            for (int32_t k = 0; k < ourCircles.count; ++k) {
                SCOPED_TRACE(k);
                EXPECT_EQ(referenceCircles.items[k].x, ourCircles.items[k].x);
                EXPECT_EQ(referenceCircles.items[k].y, ourCircles.items[k].y);
                EXPECT_EQ(referenceCircles.items[k].z, ourCircles.items[k].z);
                EXPECT_EQ(referenceVotes.items[k], ourVotes.items[k]);
            }
            if (c.points == &pile || c.points == &ring) {
                // The case is about full counters: the first pick has one.
                ASSERT_GT(referenceVotes.count, 0);
                EXPECT_EQ(32767, referenceVotes.items[0]);
            }
        }
    }
    CpuFeatures::SetVectorPathsEnabled(true);
}

}  // namespace
