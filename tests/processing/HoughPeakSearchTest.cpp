// The bounded peak search of the circle Hough transform: the bound its exactness rests on, checked
// by brute force, and which path serves which inputs, each compared with the plain reference.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "processing/CpuFeatures.h"
#include "processing/HoughPath.h"
#include "processing/HoughPeakSearch.h"
#include "processing/HoughVotes.h"
#include "processing/ImageProcessor.h"
#include "tests/processing/HoughTestPoints.h"
#include "tests/processing/reference/ReferenceImageProcessor.h"

namespace {

// Every fan at every radius 1 .. 120, for every third degree and sub-pixel positions on a 1/8 grid,
// anywhere and around image column and row 0 (where truncation toward zero makes cells two units
// wide): the most of its 7 votes that share a cell never exceeds MostVotesPerCell. The votes are
// cast as the transform casts them, from one-degree tables filled as it fills them.
TEST(HoughPeakSearchTest, MostVotesPerCellBoundsEveryFan) {
    const HoughTesting::DegreeTables degreeTables;
    const float* const cosine = degreeTables.cosine;
    const float* const sine = degreeTables.sine;
    for (int r = 1; r <= 120; ++r) {
        const int ordinary = HoughPeakSearch::MostVotesPerCell(r, false);
        const int wide = HoughPeakSearch::MostVotesPerCell(r, true);
        int mostOrdinary = 0, mostWide = 0;
        for (int a = 0; a <= 360; a += 3) {
            for (int sub = 0; sub < 64; ++sub) {
                for (int around = 0; around < 2; ++around) {
                    // around 1: the middle vote of side 0 lands within a unit of the origin.
                    const float fx = float(sub % 8) / 8.0f, fy = float(sub / 8) / 8.0f;
                    const float rf = float(r);
                    const float xf = around == 0 ? 300.0f + fx : fx - 0.5f - rf * cosine[a + 10];
                    const float yf = around == 0 ? 200.0f + fy : fy - 0.5f - rf * sine[a + 10];
                    for (int side = 0; side < 2; ++side) {
                        int32_t x[7], y[7];
                        for (int k = 0; k < 7; ++k) {
                            HoughVotes::Centre(xf, yf, cosine[a - 3 + k + 10], sine[a - 3 + k + 10], rf, side,
                                               &x[k], &y[k]);
                        }
                        for (int k = 0; k < 7; ++k) {
                            int same = 0;
                            for (int j = 0; j < 7; ++j) {
                                same += x[j] == x[k] && y[j] == y[k] ? 1 : 0;
                            }
                            if (x[k] == 0 || y[k] == 0) {
                                mostWide = same > mostWide ? same : mostWide;
                            } else {
                                mostOrdinary = same > mostOrdinary ? same : mostOrdinary;
                            }
                        }
                    }
                }
            }
        }
        SCOPED_TRACE(testing::Message() << "radius " << r);
        EXPECT_LE(mostOrdinary, ordinary);
        EXPECT_LE(mostWide, wide);
    }
    // Where the fan's votes at one radius lie over 1.5 units apart, the bound lets one vote per
    // cell, so a large radius gives strong bounds.
    EXPECT_EQ(1, HoughPeakSearch::MostVotesPerCell(100, false));
    EXPECT_EQ(7, HoughPeakSearch::MostVotesPerCell(0, true));
}

// The bounds that Start leaves, cell by cell, against a count made from the votes themselves: every
// vote of every fan cast as the transform casts it, the fan's box the coarse cells from its least to
// its greatest vote in each coordinate, and each coarse cell's bound the fans whose box meets it times
// MostVotesPerCell (the two-unit one in the coarse column or row of image column or row 0). Point
// counts that leave padding fans; boxes of one to a few coarse cells, and of more than 14 at a radius
// of 2600; votes around image column and row 0. The padding fans (at the origin, as the transform pads)
// lie away from every point's.
TEST(HoughPeakSearchTest, StartBoundsCountTheFansWhoseVotesSpanEachCoarseCell) {
    if (!HoughPeakSearch::Available()) {
        GTEST_SKIP() << "no bounded search in this build";
    }
    const HoughTesting::DegreeTables degreeTables;
    const float* const cosine = degreeTables.cosine;
    const float* const sine = degreeTables.sine;
    struct Case {
        const char* name;
        int rmin, rmax, width, height, points;
    };
    const Case cases[] = {
        {"radii 20 - 80", 20, 80, 400, 300, 29},
        {"radii 3 - 13, one group", 3, 13, 200, 150, 11},
        {"radius 2600, wide boxes", 2600, 2606, 64, 48, 5},
    };
    for (const bool vectorPaths : {true, false}) {
        CpuFeatures::SetVectorPathsEnabled(vectorPaths);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (vectorPaths ? ", vector paths" : ", portable"));
            const int padded = (c.points + 7) & ~7;
            std::vector<float> x(padded, 0.5f), y(padded, 0.5f);
            std::vector<int32_t> degrees(padded, 180);
            uint32_t seed = 12345;
            auto next = [&seed](uint32_t range) {
                seed = seed * 1664525u + 1013904223u;
                return (seed >> 8) % range;
            };
            // Where the radii fit in the frame, the first two points vote around image column 0 and row 0;
            // the others lie anywhere but at the origin.
            const bool nearZero = c.rmin + 1 < c.height;
            for (int i = 0; i < c.points; ++i) {
                x[i] = float(16 + next(uint32_t(c.width - 16))) + 0.5f;
                y[i] = float(16 + next(uint32_t(c.height - 16))) + 0.5f;
                degrees[i] = int32_t(next(361));
                if (nearZero && i < 2) {
                    (i == 0 ? x[i] : y[i]) = float(c.rmin) + 0.25f;
                    degrees[i] = i == 0 ? 180 : 270;
                }
            }
            const HoughPeakSearch::VotingPoints points = {x.data(), y.data(), degrees.data(), c.points};
            const HoughPeakSearch::AngleTables tables = {cosine + 10, sine + 10};
            const int64_t columns = c.width + 2 * int64_t(c.rmax), rows = c.height + 2 * int64_t(c.rmax);
            HoughPeakSearch::CBoundedSearch* search =
                HoughPeakSearch::Start(points, tables, columns, rows, c.rmin, c.rmax, 1, true, 1);
            ASSERT_NE(nullptr, search);
            const int32_t coarseColumns = int32_t(columns >> 4) + 2, coarseRows = int32_t(rows >> 4) + 2;
            const int groups = (c.rmax - c.rmin + 11) / 11;
            const int32_t zeroCell = c.rmax >> 4;
            std::vector<int32_t> fans(size_t(groups) * coarseColumns * coarseRows, 0);
            int32_t widest = 0;
            for (int i = 0; i < c.points; ++i) {
                for (int g = 0; g < groups; ++g) {
                    const int first = c.rmin + 11 * g;
                    const int last = first + 10 < c.rmax ? first + 10 : c.rmax;
                    for (int side = 0; side < 2; ++side) {
                        int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
                        for (int r = first; r <= last; ++r) {
                            for (int a = degrees[i] - 3; a <= degrees[i] + 3; ++a) {
                                int32_t vx, vy;
                                HoughVotes::Centre(x[i], y[i], cosine[a + 10], sine[a + 10], float(r), side,
                                                   &vx, &vy);
                                x0 = vx < x0 ? vx : x0;
                                x1 = vx > x1 ? vx : x1;
                                y0 = vy < y0 ? vy : y0;
                                y1 = vy > y1 ? vy : y1;
                            }
                        }
                        const int32_t cx0 = (x0 + c.rmax) >> 4, cx1 = (x1 + c.rmax) >> 4;
                        const int32_t cy0 = (y0 + c.rmax) >> 4, cy1 = (y1 + c.rmax) >> 4;
                        widest = cx1 - cx0 > widest ? cx1 - cx0 : widest;
                        widest = cy1 - cy0 > widest ? cy1 - cy0 : widest;
                        for (int32_t cx = cx0; cx <= cx1; ++cx) {
                            for (int32_t cy = cy0; cy <= cy1; ++cy) {
                                ++fans[(size_t(g) * coarseColumns + cx) * coarseRows + cy];
                            }
                        }
                    }
                }
            }
            int mismatches = 0;
            for (int g = 0; g < groups; ++g) {
                for (int32_t cx = 0; cx < coarseColumns; ++cx) {
                    for (int32_t cy = 0; cy < coarseRows; ++cy) {
                        const int most = HoughPeakSearch::MostVotesPerCell(c.rmin + 11 * g,
                                                                           cx == zeroCell || cy == zeroCell);
                        const int32_t expected =
                            fans[(size_t(g) * coarseColumns + cx) * coarseRows + cy] * most;
                        const int32_t bound = HoughPeakSearch::StartBound(search, g, cx, cy);
                        if (bound != expected && ++mismatches <= 3) {
                            ADD_FAILURE() << "group " << g << ", coarse cell (" << cx << ", " << cy
                                          << "): bound " << bound << ", expected " << expected;
                        }
                    }
                }
            }
            EXPECT_EQ(0, mismatches);
            HoughPeakSearch::Release(search);
            // The boxes the case is there for.
            EXPECT_LE(c.rmin < 2000 ? 1 : 15, widest);
        }
    }
    CpuFeatures::SetVectorPathsEnabled(true);
}

using HoughTesting::Points;

struct PathCase {
    const char* name;
    int minRadius;
    int maxRadius;
    int circles;
    int minVotes;
    HoughPath::EPath path;
    // The fewest and the most picks the bounded search makes itself before the path above takes over.
    int searchPicks = 0;
    int mostSearchPicks = INT_MAX;
};

// The path each kind of input takes, with the vector kernels and without, and the circles, vote
// counts and drawing of the reference on every one of them.
TEST(HoughPeakSearchTest, EachPathServesItsInputsAsTheReference) {
    // Two rings of the same radius 4 centres apart, so that the box cleared around the first pick
    // reaches into coarse cells counted only for the second; a weaker third ring; scattered points.
    auto addRings = [](Points* p) {
        p->Ring(150.3f, 120.2f, 110.0f, 700, 300, 240);
        p->Ring(154.3f, 120.2f, 110.0f, 400, 300, 240);
        p->Ring(190.0f, 130.0f, 105.0f, 250, 300, 240);
        p->Scatter(500, 300, 240);
    };
    Points rings;
    addRings(&rings);
    // Points everywhere and no strong circle: the bounds cannot single out a few coarse cells.
    Points noise;
    noise.Scatter(6000, 300, 240);
    // The rings among dense noise: the search picks the rings, then the noise defeats its bounds and
    // the sweep must go on from those picks.
    Points ringsInNoise;
    addRings(&ringsInNoise);
    ringsInNoise.Scatter(20000, 300, 240);
    // A pile of 20,000 copies of one point, whose cells pass 65535 votes (more than the search's 16-bit
    // counts hold without saturating), among scattered points.
    Points pile;
    for (int i = 0; i < 20000; ++i) {
        pile.Add(150.25f, 120.75f, 0.6f, 0.8f);
    }
    pile.Scatter(3000, 300, 240);
    // A point on the frame's edge, whose votes may land outside the accumulator.
    Points edge;
    addRings(&edge);
    edge.Add(-1.4f, 100.0f, 1.0f, 0.0f);

    // A frame wider than the bounded search takes on, with a small ring (of a radius whose bounds
    // are not the loosest, so that the sweep rather than the full accumulator takes over).
    const int wideWidth = 70000, wideHeight = 40;
    Points wide;
    wide.Ring(35000.3f, 20.2f, 15.0f, 90, wideWidth, wideHeight);
    wide.Scatter(300, wideWidth, wideHeight);

    struct Input {
        const Points* points;
        PathCase c;
        int width = 300;
        int height = 240;
    };
    const Input inputs[] = {
        {&rings, {"rings", 100, 118, 4, 1, HoughPath::eBoundedSearch}},
        {&rings, {"rings, vote floor", 100, 118, 4, 100, HoughPath::eBoundedSearch}},
        // Few coarse cells reach the vote floor: the search cannot run out of regions, however many
        // circles are asked for.
        {&rings,
         {"rings, vote floor, more circles than there are", 100, 118, 50, 100, HoughPath::eBoundedSearch}},
        {&noise, {"noise", 20, 70, 6, 1, HoughPath::eGaveUpToSweep}},
        {&pile, {"pile whose cells pass 16 bits", 18, 22, 2, 1, HoughPath::eBoundedSearch}},
        // The room kept for each later pick shrinks with the regions this small frame allows: with the
        // room of the largest frames, 12 circles would give up before the first pick.
        {&ringsInNoise,
         {"rings in noise, picks before the give-up", 100, 118, 12, 1, HoughPath::eGaveUpToSweep, 1}},
        // Without the rule on the regions left, the search would make 41 picks before it runs out of regions.
        {&rings,
         {"rings, more circles than regions left for", 100, 118, 50, 1, HoughPath::eGaveUpToSweep, 0, 0}},
        {&noise,
         {"noise, more circles than the sweep keeps cells for", 20, 30, 1000, 1, HoughPath::eGaveUpToFull}},
        {&noise, {"few planes of small radii, loosest bounds", 10, 20, 6, 1, HoughPath::eFullAccumulator}},
        {&rings, {"rings, cells without votes qualify", 100, 118, 2, 0, HoughPath::eFullAccumulator}},
        {&edge, {"point on the edge", 100, 118, 2, 1, HoughPath::eFullAccumulator}},
        {&rings, {"negative minimum radius", -2, 5, 2, 1, HoughPath::eFullAccumulator}},
        {&rings, {"no circle to extract", 100, 118, 0, 1, HoughPath::eNone}},
        {&rings, {"radii in the wrong order", 118, 100, 2, 1, HoughPath::eNone}},
        {&wide,
         {"frame wider than the bounded search takes on", 15, 15, 3, 1, HoughPath::ePlaneSweep},
         wideWidth,
         wideHeight},
    };
    for (const bool vectorPaths : {true, false}) {
        CpuFeatures::SetVectorPathsEnabled(vectorPaths);
        for (const Input& input : inputs) {
            const PathCase& c = input.c;
            const int width = input.width, height = input.height;
            SCOPED_TRACE(testing::Message() << c.name << (vectorPaths ? ", vector paths" : ", portable"));
            CDynamicArray<Vec3f> ourCircles(1), referenceCircles(1);
            CDynamicArray<int32_t> ourVotes(1), referenceVotes(1);
            CImage8 ourImage(width, height, CImage8::eRGBInterleaved, false);
            CImage8 referenceImage(width, height, CImage8::eRGBInterleaved, false);
            const size_t bytes = size_t(3) * width * height;
            memset(ourImage.pixels, 40, bytes);
            memset(referenceImage.pixels, 40, bytes);
            testing::internal::CaptureStdout();
            ImageProcessor::HoughTransformCircles(&input.points->points, &input.points->directions, width,
                                                  height, c.minRadius, c.maxRadius, c.circles, c.minVotes,
                                                  &ourCircles, &ourVotes, &ourImage);
            const std::string ourOutput = testing::internal::GetCapturedStdout();
            const HoughPath::Report report = HoughPath::Last();
            testing::internal::CaptureStdout();
            ReferenceImageProcessor::HoughTransformCircles(
                &input.points->points, &input.points->directions, width, height, c.minRadius, c.maxRadius,
                c.circles, c.minVotes, &referenceCircles, &referenceVotes, &referenceImage);
            EXPECT_EQ(ourOutput, testing::internal::GetCapturedStdout());
            EXPECT_EQ(c.path, report.path);
            EXPECT_LE(c.searchPicks, report.searchPicks);
            EXPECT_GE(c.mostSearchPicks, report.searchPicks);
            EXPECT_EQ(vectorPaths && CpuFeatures::HasAvx2(), report.vectorKernels);
            ASSERT_EQ(referenceCircles.count, ourCircles.count);
            EXPECT_EQ(0, memcmp(ourCircles.items, referenceCircles.items,
                                sizeof(Vec3f) * size_t(ourCircles.count)));
            ASSERT_EQ(referenceVotes.count, ourVotes.count);
            EXPECT_EQ(0,
                      memcmp(ourVotes.items, referenceVotes.items, sizeof(int32_t) * size_t(ourVotes.count)));
            EXPECT_EQ(0, memcmp(ourImage.pixels, referenceImage.pixels, bytes));
        }
    }
    CpuFeatures::SetVectorPathsEnabled(true);
}

// Transforms on several threads at once: the angle tables are filled once, the plane sweep's kept
// buffers are per thread, and each thread gets what the transform gives on its own.
TEST(HoughPeakSearchTest, TransformsOnSeveralThreadsGiveTheirOwnResults) {
    const int width = 300, height = 240;
    const int kThreads = 4;
    std::vector<Points> inputs(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        inputs[size_t(t)].Ring(120.0f + 10.0f * float(t), 110.0f, 60.0f + 5.0f * float(t), 400, width,
                               height);
        inputs[size_t(t)].Scatter(3000 + 500 * t, width, height);
    }
    struct Result {
        CDynamicArray<Vec3f> circles{1};
        CDynamicArray<int32_t> votes{1};
        HoughPath::EPath path = HoughPath::eNone;
    };
    auto run = [&](int t, Result* r) {
        ImageProcessor::HoughTransformCircles(&inputs[size_t(t)].points, &inputs[size_t(t)].directions, width,
                                              height, 40, 90, 5, 1, &r->circles, &r->votes, nullptr);
        r->path = HoughPath::Last().path;
    };
    std::vector<Result> alone(kThreads), together(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        run(t, &alone[size_t(t)]);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(run, t, &together[size_t(t)]);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        const Result& a = alone[size_t(t)];
        const Result& b = together[size_t(t)];
        EXPECT_EQ(a.path, b.path);
        ASSERT_EQ(a.circles.count, b.circles.count);
        EXPECT_EQ(0, memcmp(a.circles.items, b.circles.items, sizeof(Vec3f) * size_t(a.circles.count)));
        ASSERT_EQ(a.votes.count, b.votes.count);
        EXPECT_EQ(0, memcmp(a.votes.items, b.votes.items, sizeof(int32_t) * size_t(a.votes.count)));
    }
}

// Every kept buffer (the search's counts, the sweep's plane, marks, cells and sides, the full
// accumulator's table of places) is made on many threads that then end together, in several
// rounds: the buffers must be released at each thread's end without touching another's. Under
// MinGW-w64, thread_local objects with destructors crashed here.
TEST(HoughPeakSearchTest, ManyThreadsEndingTogetherReleaseTheirKeptBuffers) {
    const int width = 300, height = 240;
    Points input;
    input.Ring(140.0f, 110.0f, 60.0f, 400, width, height);
    input.Scatter(3000, width, height);
    const int kThreads = 16, kRounds = 12;
    std::vector<HoughPath::EPath> paths(size_t(kThreads) * 2);
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                CDynamicArray<Vec3f> circles(1);
                CDynamicArray<int32_t> votes(1);
                ImageProcessor::HoughTransformCircles(&input.points, &input.directions, width, height, 40, 90,
                                                      5, 1, &circles, &votes, nullptr);
                paths[size_t(t) * 2] = HoughPath::Last().path;
                ImageProcessor::HoughTransformCircles(&input.points, &input.directions, width, height, 10, 20,
                                                      5, 1, &circles, &votes, nullptr);
                paths[size_t(t) * 2 + 1] = HoughPath::Last().path;
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(HoughPath::eGaveUpToSweep, paths[size_t(t) * 2]);
        EXPECT_EQ(HoughPath::eFullAccumulator, paths[size_t(t) * 2 + 1]);
    }
}

}  // namespace
