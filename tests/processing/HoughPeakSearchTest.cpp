// The bounded peak search of the circle Hough transform against a dense accumulator counted here,
// including suppression boxes that are cleared before the cells they touch are first counted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "processing/HoughPeakSearch.h"

namespace {

const int kWidth = 300, kHeight = 240, kRmin = 100, kRmax = 118;

struct Tables {
    float cosine[380];
    float sine[380];
    Tables() {
        for (int k = -10; k < 370; ++k) {
            const float alpha = float(k) * 0.017453292f;
            cosine[k + 10] = float(std::cos(double(alpha)));
            sine[k + 10] = float(std::sin(double(alpha)));
        }
    }
};

// Every cell of the accumulator, radius plane by plane, column by column.
struct Dense {
    int64_t columns = kWidth + 2 * kRmax, rows = kHeight + 2 * kRmax, planes = kRmax - kRmin + 1;
    std::vector<int32_t> cells = std::vector<int32_t>(size_t(columns * rows * planes), 0);

    int32_t& At(int64_t ri, int64_t x, int64_t y) { return cells[size_t((ri * columns + x) * rows + y)]; }

    HoughPeakSearch::Pick Best() {
        HoughPeakSearch::Pick best{0, 0, 0, 0};
        for (int64_t ri = 0; ri < planes; ++ri) {
            for (int64_t x = 0; x < columns; ++x) {
                for (int64_t y = 0; y < rows; ++y) {
                    const int32_t count = At(ri, x, y) < 32767 ? At(ri, x, y) : 32767;
                    if (count > best.count) {
                        best = HoughPeakSearch::Pick{count, ri, x, y};
                    }
                }
            }
        }
        return best;
    }

    void Clear(const HoughPeakSearch::Pick& box) {
        for (int64_t ri = box.ri - 5; ri <= box.ri + 5; ++ri) {
            for (int64_t x = box.sx - 5; x <= box.sx + 5; ++x) {
                for (int64_t y = box.sy - 5; y <= box.sy + 5; ++y) {
                    if (ri >= 0 && ri < planes && x >= 0 && x < columns && y >= 0 && y < rows) {
                        At(ri, x, y) = 0;
                    }
                }
            }
        }
    }
};

// Three rings of different strength, two of them 4 centres apart, and points with scattered
// directions; each point votes as the transform defines it.
struct Scene {
    std::vector<float> x, y;
    std::vector<int32_t> degrees;

    void Add(float px, float py, float dx, float dy) {
        float theta = float(std::atan2(double(dy), double(dx)));
        theta = theta + 3.1415927f;
        x.push_back(px + 0.5f);
        y.push_back(py + 0.5f);
        degrees.push_back(int32_t(theta * 57.295776f + 0.5f));
    }

    void Ring(float cx, float cy, float radius, int count) {
        for (int i = 0; i < count; ++i) {
            const float angle = float(i) * 6.2831853f / float(count);
            const float px = cx + radius * std::cos(angle), py = cy + radius * std::sin(angle);
            // Inside the image, as edge points are.
            if (px > 1.0f && px < kWidth - 2.0f && py > 1.0f && py < kHeight - 2.0f) {
                Add(px, py, std::cos(angle), std::sin(angle));
            }
        }
    }
};

TEST(HoughPeakSearchTest, PicksAsTheDenseAccumulatorWithBoxesClearedBeforeAndAfterCounting) {
    if (!HoughPeakSearch::Available()) {
        GTEST_SKIP() << "the search needs AVX2";
    }
    static const Tables tables;
    Scene scene;
    scene.Ring(150.3f, 120.2f, 110.0f, 700);
    scene.Ring(154.3f, 120.2f, 110.0f, 400);
    scene.Ring(190.0f, 130.0f, 105.0f, 250);
    for (int i = 0; i < 500; ++i) {
        const float angle = float(i) * 2.4f;
        scene.Add(10.0f + float(i % 280), 5.0f + float((i * 37) % 230), std::cos(angle), std::sin(angle));
    }
    const int32_t count = int32_t(scene.x.size());
    for (int i = 0; i < 8; ++i) {
        scene.x.push_back(0.5f);
        scene.y.push_back(0.5f);
        scene.degrees.push_back(180);
    }

    Dense dense;
    for (int32_t i = 0; i < count; ++i) {
        for (int k = scene.degrees[i] - 3; k <= scene.degrees[i] + 3; ++k) {
            const float c = tables.cosine[k + 10], s = tables.sine[k + 10];
            for (int r = kRmin; r <= kRmax; ++r) {
                const float rf = float(r);
                ++dense.At(r - kRmin, int(rf * c + scene.x[i]) + kRmax, int(rf * s + scene.y[i]) + kRmax);
                ++dense.At(r - kRmin, int(scene.x[i] - rf * c) + kRmax, int(scene.y[i] - rf * s) + kRmax);
            }
        }
    }

    const HoughPeakSearch::VotingPoints points = {scene.x.data(), scene.y.data(), scene.degrees.data(),
                                                  count};
    const HoughPeakSearch::AngleTables angles = {tables.cosine + 10, tables.sine + 10};
    HoughPeakSearch::CBoundedSearch* search =
        HoughPeakSearch::Start(points, angles, dense.columns, dense.rows, kRmin, kRmax, 1);
    ASSERT_NE(nullptr, search);
    // A box cleared before anything is counted: the cells it covers must stay cleared once counted.
    const HoughPeakSearch::Pick first = dense.Best();
    HoughPeakSearch::Suppress(search, first);
    dense.Clear(first);
    int found = 0;
    for (; found < 4; ++found) {
        SCOPED_TRACE(found);
        HoughPeakSearch::Pick pick;
        const HoughPeakSearch::Outcome outcome = HoughPeakSearch::Next(search, &pick);
        if (outcome == HoughPeakSearch::eGivenUp) {
            break;
        }
        ASSERT_EQ(HoughPeakSearch::eFound, outcome);
        const HoughPeakSearch::Pick expected = dense.Best();
        EXPECT_EQ(expected.count, pick.count);
        EXPECT_EQ(expected.ri, pick.ri);
        EXPECT_EQ(expected.sx, pick.sx);
        EXPECT_EQ(expected.sy, pick.sy);
        HoughPeakSearch::Suppress(search, pick);
        dense.Clear(pick);
    }
    EXPECT_GE(found, 2);
    HoughPeakSearch::Release(search);
}

}  // namespace
