#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/Image16.h"
#include "image/Image8.h"
#include "processing/ImageProcessor.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"

namespace {

const char kImageMismatch[] = "error: input and output image do not match for ImageProcessor::Canny\n";
const char kListType[] = "error: input image must be of type eGrayScale for ImageProcessor::Canny (list)\n";

std::vector<uint8_t> Bytes(const CImage8& image) {
    return std::vector<uint8_t>(image.pixels, image.pixels + size_t(image.width) * size_t(image.height) *
                                                                 size_t(image.bytesPerPixel));
}

// A grey image given row by row.
void SetRows(CImage8& image, const std::vector<std::vector<int>>& rows) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            image.pixels[y * image.width + x] = uint8_t(rows[y][x]);
        }
    }
}

// Every row of the image holds the same profile.
void SetColumns(CImage8& image, const std::vector<int>& profile) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            image.pixels[y * image.width + x] = uint8_t(profile[x]);
        }
    }
}

// Smooth random blobs: enough structure for long edges, weak and strong.
void FillBlobs(CImage8& image, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<float> field(size_t(image.width) * size_t(image.height), 0.0f);
    for (int blob = 0; blob < 12; ++blob) {
        const float cx = float(random() % unsigned(image.width));
        const float cy = float(random() % unsigned(image.height));
        const float radius = 3.0f + float(random() % 12u);
        const float level = float(int(random() % 200u) - 100);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const float d2 = (float(x) - cx) * (float(x) - cx) + (float(y) - cy) * (float(y) - cy);
                if (d2 < radius * radius) {
                    field[size_t(y) * size_t(image.width) + size_t(x)] +=
                        level * (1.0f - d2 / (radius * radius));
                }
            }
        }
    }
    for (size_t i = 0; i < field.size(); ++i) {
        const int v = 128 + int(field[i]) + int(random() % 9u) - 4;
        image.pixels[i] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

std::vector<uint8_t> EdgeImage(const CImage8& input, int low, int high) {
    CImage8 output(input.width, input.height, CImage8::eGrayScale, false);
    ImageProcessor::Canny(&input, &output, low, high);
    return Bytes(output);
}

struct EdgeLists {
    CDynamicArray<Vec2f> points{1};
    CDynamicArray<Vec2f> directions{1};
};

void ListEdges(const CImage8& input, int low, int high, EdgeLists* lists) {
    ImageProcessor::Canny(&input, &lists->points, &lists->directions, low, high);
}

// Magnitudes |gx| + |gy| of the Sobel gradients.
std::vector<int> Magnitudes(const CImage8& input) {
    CImage16 gx(input.width, input.height, false), gy(input.width, input.height, false);
    ImageProcessor::SobelX(&input, &gx, false);
    ImageProcessor::SobelY(&input, &gy, false);
    std::vector<int> m(size_t(input.width) * size_t(input.height));
    for (size_t i = 0; i < m.size(); ++i) {
        m[i] = std::abs(gx.pixels[i]) + std::abs(gy.pixels[i]);
    }
    return m;
}

// A vertical step from 0 to 255 at column k: the magnitude is a plateau two pixels wide (columns
// k - 1 and k), both survive, and the refinement puts both points halfway between them.
TEST(Canny, VerticalStepGivesTwoColumnsAndPointsBetweenThem) {
    const int w = 10, h = 8;
    for (int k : {2, 5}) {
        CImage8 step(w, h, CImage8::eGrayScale, false);
        std::vector<int> profile(w);
        for (int x = 0; x < w; ++x) {
            profile[x] = x >= k ? 255 : 0;
        }
        SetColumns(step, profile);

        const std::vector<uint8_t> edges = EdgeImage(step, 50, 200);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool edge = y >= 1 && y <= h - 2 && (x == k - 1 || x == k);
                EXPECT_EQ(edges[y * w + x], edge ? 255 : 0) << k << " " << x << "," << y;
            }
        }

        // Rows 2 .. h - 3 and columns 2 .. w - 3 only: for k = 2, column 1 is not listed.
        EdgeLists lists;
        ListEdges(step, 50, 200, &lists);
        std::vector<int> columns;
        for (int x : {k - 1, k}) {
            if (x >= 2 && x <= w - 3) {
                columns.push_back(x);
            }
        }
        ASSERT_EQ(lists.points.count, int(columns.size()) * (h - 4));
        ASSERT_EQ(lists.directions.count, lists.points.count);
        int n = 0;
        for (int y = 2; y <= h - 3; ++y) {
            for (size_t c = 0; c < columns.size(); ++c, ++n) {
                EXPECT_EQ(lists.points.items[n].x, float(k) - 0.5f);  // t = +-0.5 from either side
                EXPECT_EQ(lists.points.items[n].y, float(y));
                EXPECT_EQ(lists.directions.items[n].x, 1.0f);
                EXPECT_EQ(lists.directions.items[n].y, 0.0f);
            }
        }
    }
}

// Profile 0 0 0 0 10 60 160 200 210 ...: the magnitudes 4 * (I(x + 1) - I(x - 1)) peak at x = 5
// (600 against 240 and 560). Along the row v(-2 .. 2) = 0 10 60 160 200, so D = -100, N = -80 and
// t = 0.4: the vertex of the parabola through the central differences 60, 150, 140.
TEST(Canny, RefinementMovesToTheParabolaVertex) {
    const std::vector<int> profile = {0, 0, 0, 0, 10, 60, 160, 200, 210, 210, 210, 210, 210};
    CImage8 image(int(profile.size()), 7, CImage8::eGrayScale, false);
    SetColumns(image, profile);
    const std::vector<uint8_t> edges = EdgeImage(image, 100, 200);
    for (int y = 1; y <= 5; ++y) {
        for (int x = 0; x < image.width; ++x) {
            EXPECT_EQ(edges[y * image.width + x], x == 5 ? 255 : 0) << x << "," << y;
        }
    }
    EdgeLists lists;
    ListEdges(image, 100, 200, &lists);
    ASSERT_EQ(lists.points.count, 3);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(lists.points.items[n].x, 5.0f + float(-80 * 0.5 / -100));
        EXPECT_EQ(lists.points.items[n].y, float(n + 2));
        EXPECT_EQ(lists.directions.items[n].x, 1.0f);  // (160 - 10, 0) normalised
        EXPECT_EQ(lists.directions.items[n].y, 0.0f);
    }
}

// Fixtures around the centre (2, 2) whose gradient lies on or next to a sector border. Each is
// built so that the neighbours of one sector suppress the centre and those of the other do not.
TEST(Canny, SectorBordersLieAtSlopesOneHalfAndTwo) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> rows;
        int gx, gy;
        bool survives;
    };
    const Case cases[] = {
        // |gx| = 2|gy|: diagonal, compared with (1, 1) and (3, 3), not with (1, 2) and (3, 2).
        {"gx = 2 gy",
         {{80, 80, 0, 80, 200},
          {40, 240, 80, 240, 160},
          {120, 80, 40, 80, 200},
          {240, 80, 200, 240, 120},
          {80, 200, 80, 200, 120}},
         160,
         80,
         true},
        // |gx| > 2|gy|: horizontal, suppressed by a left or right neighbour.
        {"gx > 2 gy",
         {{0, 80, 120, 120, 200},
          {40, 0, 0, 40, 0},
          {200, 0, 0, 120, 120},
          {40, 40, 0, 200, 160},
          {80, 160, 40, 120, 160}},
         440,
         200,
         false},
        // |gy| = 2|gx|: vertical, compared with (2, 1) and (2, 3), not with the diagonal.
        {"gy = 2 gx",
         {{200, 200, 40, 40, 200},
          {200, 40, 40, 40, 0},
          {120, 200, 0, 240, 120},
          {160, 80, 80, 80, 240},
          {40, 80, 80, 160, 200}},
         80,
         160,
         true},
        // |gy| < 2|gx|: diagonal, suppressed by a diagonal neighbour.
        {"gy < 2 gx",
         {{200, 240, 120, 40, 240},
          {240, 80, 40, 80, 120},
          {200, 120, 200, 240, 40},
          {0, 120, 200, 80, 160},
          {240, 240, 160, 240, 40}},
         200,
         360,
         false},
    };
    for (const Case& c : cases) {
        CImage8 image(5, 5, CImage8::eGrayScale, false);
        SetRows(image, c.rows);
        CImage16 gx(5, 5, false), gy(5, 5, false);
        ImageProcessor::SobelX(&image, &gx, false);
        ImageProcessor::SobelY(&image, &gy, false);
        ASSERT_EQ(gx.pixels[12], c.gx) << c.name;
        ASSERT_EQ(gy.pixels[12], c.gy) << c.name;

        const int m = c.gx + c.gy;  // the centre is strong whenever it survives
        const std::vector<uint8_t> edges = EdgeImage(image, 1, m);
        EXPECT_EQ(edges[12], c.survives ? 255 : 0) << c.name;
        EdgeLists lists;
        ListEdges(image, 1, m, &lists);
        EXPECT_EQ(lists.points.count, c.survives ? 1 : 0) << c.name;
    }
}

TEST(Canny, ThresholdsOfZeroOrBelowActAsOne) {
    CImage8 image(40, 30, CImage8::eGrayScale, false);
    FillBlobs(image, 7);
    const std::vector<uint8_t> reference = EdgeImage(image, 1, 1);
    const int pairs[][2] = {{0, 0}, {0, 1}, {1, 0}, {-5, -100}, {-2147483647 - 1, 0}};
    for (const auto& p : pairs) {
        EXPECT_EQ(EdgeImage(image, p[0], p[1]), reference) << p[0] << " " << p[1];
    }
    // Negative thresholds must not let the zero-gradient frame take part.
    const std::vector<uint8_t> edges = EdgeImage(image, -5, -5);
    for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(edges[x], 0);
        EXPECT_EQ(edges[29 * 40 + x], 0);
    }
    EdgeLists one, negative;
    ListEdges(image, 1, 1, &one);
    ListEdges(image, -5, -7, &negative);
    ASSERT_EQ(one.points.count, negative.points.count);
    EXPECT_EQ(0, memcmp(one.points.items, negative.points.items, sizeof(Vec2f) * size_t(one.points.count)));
}

TEST(Canny, HighNotAboveLowThresholdsTheLocalMaximaAtLow) {
    CImage8 image(40, 30, CImage8::eGrayScale, false);
    FillBlobs(image, 11);
    const std::vector<uint8_t> plain = EdgeImage(image, 60, 60);
    EXPECT_EQ(EdgeImage(image, 60, 10), plain);
    EXPECT_EQ(EdgeImage(image, 60, 1), plain);
}

// Accepted weak pixels (m < high) whose accepted neighbours all lie diagonally from them.
int DiagonalOnlyLinks(const std::vector<uint8_t>& edges, const std::vector<int>& m, int high, int w, int h) {
    int n = 0;
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            const int i = y * w + x;
            if (edges[i] != 255 || m[i] >= high) {
                continue;
            }
            const bool side = edges[i - 1] || edges[i + 1] || edges[i - w] || edges[i + w];
            const bool corner = edges[i - w - 1] || edges[i - w + 1] || edges[i + w - 1] || edges[i + w + 1];
            n += corner && !side;
        }
    }
    return n;
}

// Hysteresis against an independent flood fill: the result is every local maximum with m >= low
// that is 8-connected, through local maxima, to one with m >= high.
TEST(Canny, HysteresisKeepsExactlyTheWeakPixelsConnectedToStrongOnes) {
    int diagonalOnly = 0;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        CImage8 image(48, 36, CImage8::eGrayScale, false);
        FillBlobs(image, seed);
        const int low = 40, high = 160;
        const int w = image.width, h = image.height;
        const std::vector<uint8_t> maxima = EdgeImage(image, low, low);
        const std::vector<int> m = Magnitudes(image);

        std::vector<uint8_t> expected(maxima.size(), 0);
        std::vector<int> queue;
        for (size_t i = 0; i < maxima.size(); ++i) {
            if (maxima[i] == 255 && m[i] >= high) {
                expected[i] = 255;
                queue.push_back(int(i));
            }
        }
        for (size_t head = 0; head < queue.size(); ++head) {
            const int x = queue[head] % w, y = queue[head] / w;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) {
                        continue;
                    }
                    const int j = ny * w + nx;
                    if (maxima[j] == 255 && expected[j] == 0) {
                        expected[j] = 255;
                        queue.push_back(j);
                    }
                }
            }
        }
        const std::vector<uint8_t> actual = EdgeImage(image, low, high);
        EXPECT_EQ(actual, expected) << seed;
        int strong = 0, dropped = 0;
        for (size_t i = 0; i < maxima.size(); ++i) {
            strong += (maxima[i] == 255 && m[i] >= high);
            dropped += (maxima[i] == 255 && expected[i] == 0);
        }
        EXPECT_GT(strong, 0) << seed;  // the fixture exercises both outcomes
        EXPECT_GT(dropped, 0) << seed;
        diagonalOnly += DiagonalOnlyLinks(actual, m, high, w, h);
    }
    // Some weak pixels are accepted through a corner alone.
    EXPECT_GT(diagonalOnly, 0);
}

TEST(Canny, InPlaceEqualsSeparateOutput) {
    CImage8 image(37, 29, CImage8::eGrayScale, false);
    FillBlobs(image, 3);
    const std::vector<uint8_t> separate = EdgeImage(image, 30, 120);
    ImageProcessor::Canny(&image, &image, 30, 120);
    EXPECT_EQ(Bytes(image), separate);
}

// The lists hold exactly the edge pixels of the image variant away from the two outermost rows
// and columns, in raster order.
TEST(Canny, ListsMatchTheEdgeImage) {
    CImage8 image(45, 33, CImage8::eGrayScale, false);
    FillBlobs(image, 5);
    const std::vector<uint8_t> edges = EdgeImage(image, 30, 120);
    EdgeLists lists;
    ListEdges(image, 30, 120, &lists);
    std::vector<std::pair<int, int>> expected;
    for (int y = 2; y < image.height - 2; ++y) {
        for (int x = 2; x < image.width - 2; ++x) {
            if (edges[y * image.width + x] == 255) {
                expected.push_back({x, y});
            }
        }
    }
    ASSERT_GT(expected.size(), 20u);
    ASSERT_EQ(lists.points.count, int(expected.size()));
    ASSERT_EQ(lists.directions.count, int(expected.size()));
    for (size_t n = 0; n < expected.size(); ++n) {
        const Vec2f p = lists.points.items[n];
        EXPECT_LT(std::fabs(p.x - float(expected[n].first)), 1.0f);
        EXPECT_LT(std::fabs(p.y - float(expected[n].second)), 1.0f);
        const Vec2f d = lists.directions.items[n];
        if (!std::isnan(d.x)) {
            EXPECT_NEAR(d.x * d.x + d.y * d.y, 1.0f, 1e-5f);
        }
    }
}

// The corner pixel (4, 4) of a lone bright pixel at (5, 5) has equal left and right, and equal
// upper and lower neighbours: no central-difference direction.
TEST(Canny, ZeroCentralDifferencesGiveNotANumberDirections) {
    CImage8 image(11, 11, CImage8::eGrayScale, false);
    memset(image.pixels, 0, 121);
    image.pixels[5 * 11 + 5] = 255;
    EdgeLists lists;
    ListEdges(image, 1, 1, &lists);
    bool found = false;
    for (int n = 0; n < lists.points.count; ++n) {
        if (lists.points.items[n].x == 4.0f && lists.points.items[n].y == 4.0f) {
            found = true;
            EXPECT_TRUE(std::isnan(lists.directions.items[n].x));
            EXPECT_TRUE(std::isnan(lists.directions.items[n].y));
        }
    }
    EXPECT_TRUE(found);
}

TEST(Canny, UniformAndSmallImagesGiveNoListEntries) {
    EdgeLists lists;
    lists.points.AddElement(Vec2f{1.0f, 2.0f});
    lists.directions.AddElement(Vec2f{1.0f, 0.0f});
    CImage8 uniform(12, 9, CImage8::eGrayScale, false);
    memset(uniform.pixels, 90, 108);
    EXPECT_EQ(EdgeImage(uniform, 10, 20), std::vector<uint8_t>(108, 0));
    ListEdges(uniform, 10, 20, &lists);
    EXPECT_EQ(lists.points.count, 0);
    EXPECT_EQ(lists.directions.count, 0);

    // Four rows: the step shows in the edge image but nothing can be listed.
    CImage8 low(10, 4, CImage8::eGrayScale, false);
    SetColumns(low, {0, 0, 0, 0, 0, 255, 255, 255, 255, 255});
    std::vector<uint8_t> edges = EdgeImage(low, 50, 100);
    EXPECT_EQ(edges[1 * 10 + 4], 255);
    ListEdges(low, 50, 100, &lists);
    EXPECT_EQ(lists.points.count, 0);
}

TEST(Canny, RejectedCallsLeaveTheirOutputs) {
    CImage8 grey(10, 8, CImage8::eGrayScale, false);
    FillBlobs(grey, 2);
    CImage8 colour(10, 8, CImage8::eRGBInterleaved, false);
    memset(colour.pixels, 5, 240);
    CImage8 smaller(10, 7, CImage8::eGrayScale, false);
    memset(smaller.pixels, 5, 70);

    testing::internal::CaptureStdout();
    ImageProcessor::Canny(&grey, &smaller, 10, 20);
    ImageProcessor::Canny(&grey, &colour, 10, 20);
    ImageProcessor::Canny(&colour, &colour, 10, 20);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string(kImageMismatch) + kImageMismatch + kImageMismatch);
    EXPECT_EQ(Bytes(smaller), std::vector<uint8_t>(70, 5));
    EXPECT_EQ(Bytes(colour), std::vector<uint8_t>(240, 5));

    EdgeLists lists;
    lists.points.AddElement(Vec2f{3.0f, 4.0f});
    lists.directions.AddElement(Vec2f{0.0f, 1.0f});
    testing::internal::CaptureStdout();
    ListEdges(colour, 10, 20, &lists);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kListType);
    ASSERT_EQ(lists.points.count, 1);
    EXPECT_EQ(lists.points.items[0].x, 3.0f);
    EXPECT_EQ(lists.directions.items[0].y, 1.0f);
}

// Work buffers whose size would overflow are refused before anything is read or allocated.
TEST(Canny, RefusesImagesTooLargeForItsWorkBuffers) {
    CImage8 huge(70000, 70000, CImage8::eGrayScale, true);  // header only: no pixels behind it
    CImage8 hugeOut(70000, 70000, CImage8::eGrayScale, true);
    EdgeLists lists;
    lists.points.AddElement(Vec2f{3.0f, 4.0f});
    lists.directions.AddElement(Vec2f{0.0f, 1.0f});
    testing::internal::CaptureStdout();
    ImageProcessor::Canny(&huge, &hugeOut, 10, 20);
    ImageProcessor::Canny(&huge, &lists.points, &lists.directions, 10, 20);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "error: image too large for ImageProcessor::Canny\n"
              "error: image too large for ImageProcessor::Canny (list)\n");
    EXPECT_EQ(lists.points.count, 1);
}

}  // namespace
