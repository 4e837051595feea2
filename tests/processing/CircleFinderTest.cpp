/*
 * Checks the circle finder on pictures whose circles are known exactly. Most tests paint
 * anti-aliased discs into a scene of doubles, round it once to 8 bits, run the finder on it, and
 * match the found circles to the painted ones by disc overlap or by tolerances on centre and
 * radius. Others build the pixels or the edge list by hand, to reach colour input, the edge-list
 * entry point, refused arguments and degenerate images. Two tests demand byte-identical results,
 * between the vector and portable code paths and between concurrent threads. Random input has
 * fixed seeds, so a failing picture can be produced again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "image/Image8.h"
#include "processing/CircleFinder.h"
#include "processing/CpuFeatures.h"
#include "processing/ImageProcessor.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"

namespace {

using CircleFinder::Circle;
using CircleFinder::Options;

// The area of the unit pixel square [x0, x0 + 1] x [y0, y0 + 1] inside the circle, by integrating
// the exact vertical chord over 256 columns: the error is far below 1e-4 of a pixel.
double Coverage(double x0, double y0, double cx, double cy, double r) {
    // Each column contributes its clipped height divided by 256, so a pixel wholly inside the
    // circle sums to 1 and one wholly outside to 0. The result can therefore be used directly as a
    // blending weight.
    const int kColumns = 256;
    double area = 0.0;
    for (int i = 0; i < kColumns; ++i) {
        const double x = x0 + (i + 0.5) / kColumns;
        const double dx = x - cx;
        // A column beyond the circle's left or right end has no chord, and the square root below
        // would get a negative argument.
        if (std::fabs(dx) >= r) {
            continue;
        }
        const double h = std::sqrt(r * r - dx * dx);
        // The chord is clipped to the pixel's own rows. When it passes entirely above or below the
        // pixel, hi falls below lo, and the max in the next line turns that negative length into
        // 0.
        const double lo = std::max(y0, cy - h), hi = std::min(y0 + 1.0, cy + h);
        area += std::max(0.0, hi - lo) / kColumns;
    }
    return area;
}

// A grey image of layered discs: each disc paints its level over what lies below, weighted by the
// exact share of every pixel it covers. Pixel (x, y) covers [x - 0.5, x + 0.5] x [y - 0.5, y + 0.5].
struct Disc {
    // Centre and radius in pixels, with whole numbers at pixel centres. The level matters when a
    // disc is painted; lists of expected discs carry one too, but the comparison reads just x, y
    // and r.
    double x, y, r;
    double level;
};

// Values stay unrounded doubles, row by row, until Fill. Layers and noise can thus be stacked
// without adding up rounding errors that would shift the edges the tests measure to hundredths of
// a pixel.
class CScene {
public:
    CScene(int w, int h, double background)
        : width(w), height(h), values(size_t(w) * size_t(h), background) {}

    // The order of calls matters, because a later disc covers an earlier one. Returning the scene
    // lets calls be chained in painting order.
    CScene& Add(const Disc& d) {
        // The box around the disc gets a margin of a pixel and is clipped to the image, so a disc
        // may hang over the frame. A disc at x = 20 with radius 45 would start at column -26 and
        // is painted from column 0.
        const int x0 = std::max(0, int(std::floor(d.x - d.r)) - 1),
                  x1 = std::min(width - 1, int(d.x + d.r) + 1);
        const int y0 = std::max(0, int(std::floor(d.y - d.r)) - 1),
                  y1 = std::min(height - 1, int(d.y + d.r) + 1);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const double c = Coverage(x - 0.5, y - 0.5, d.x, d.y, d.r);
                double& v = values[size_t(y) * size_t(width) + size_t(x)];
                // A weighted mean of what lies below and the disc: over a ground of 60, a disc of
                // level 200 covering a quarter of the pixel gives 0.75 * 60 + 0.25 * 200 = 95.
                v = (1.0 - c) * v + c * d.level;
            }
        }
        return *this;
    }

    // A ring: the disc, then its hole in the given level.
    CScene& Ring(double x, double y, double outer, double inner, double level, double hole) {
        return Add({x, y, outer, level}).Add({x, y, inner, hole});
    }

    // Call this after the last Add: a disc painted later would wipe out the noise beneath it. The
    // sum may leave 0 .. 255, which Fill clamps.
    CScene& Noise(double sigma, uint32_t seed) {
        std::mt19937 random(seed);
        std::normal_distribution<double> normal(0.0, sigma);
        for (double& v : values) {
            v += normal(random);
        }
        return *this;
    }

    // The image must be grey and have the scene's width and height, since values are copied by
    // flat index. Adding 0.5 before the floor rounds to nearest, so 94.5 becomes 95; clamping
    // comes before the cast, so -3 becomes 0 and 260 becomes 255 instead of wrapping.
    void Fill(CImage8* image) const {
        for (size_t i = 0; i < values.size(); ++i) {
            image->pixels[i] = uint8_t(std::min(255.0, std::max(0.0, std::floor(values[i] + 0.5))));
        }
    }

    int width, height;
    std::vector<double> values;
};

struct Found {
    bool ok = false;
    std::vector<Circle> circles;
};

// Runs the finder on a freshly rendered copy of the scene. The circles are copied into a vector
// because the array they arrive in ends with this function; their order is kept, which the
// score-order check relies on.
Found Find(const CScene& scene, const Options& options = Options()) {
    CImage8 image(scene.width, scene.height, CImage8::eGrayScale, false);
    scene.Fill(&image);
    CDynamicArray<Circle> circles(4);
    Found found;
    found.ok = CircleFinder::FindCircles(&image, options, &circles);
    found.circles.assign(circles.items, circles.items + circles.count);
    return found;
}

// The found circle that overlaps the expected disc most, or nullptr below minJaccard.
const Circle* Best(const std::vector<Circle>& circles, double x, double y, double r,
                   float minJaccard = 0.9f) {
    // Only the geometry is of interest here; score, support and polarity are fillers. For
    // concentric discs the overlap is the ratio of the areas, so the default 0.9 accepts a radius
    // from about 5 percent too small to 5 percent too large.
    const Circle expected = {float(x), float(y), float(r), 0.0f, 0, CircleFinder::eAnyPolarity};
    const Circle* best = nullptr;
    float bestJaccard = minJaccard;
    for (const Circle& c : circles) {
        const float j = CircleFinder::DiscJaccard(c, expected);
        // Starting from minJaccard makes the threshold and the search for the maximum one test. On
        // a tie the later circle wins. The returned pointer refers into the caller's vector and is
        // valid just as long as that vector is unchanged.
        if (j >= bestJaccard) {
            bestJaccard = j;
            best = &c;
        }
    }
    return best;
}

TEST(CircleFinderTest, FindsAnAntiAliasedDiscWithinFiveHundredthsOfAPixel) {
    struct Case {
        double x, y, r;
    };
    // The centres and radii are fractional, so that rounding to whole pixels anywhere in the
    // finder would exceed the tolerance of 0.05.
    for (const Case& c : {Case{100.3, 80.7, 30.4}, Case{60.55, 52.2, 10.3}, Case{150.2, 120.9, 70.65}}) {
        SCOPED_TRACE(c.r);
        const Found found = Find(CScene(300, 240, 60.0).Add({c.x, c.y, c.r, 200.0}));
        ASSERT_TRUE(found.ok);
        ASSERT_EQ(found.circles.size(), 1u);
        const Circle& circle = found.circles[0];
        EXPECT_NEAR(circle.x, c.x, 0.05);
        EXPECT_NEAR(circle.y, c.y, 0.05);
        EXPECT_NEAR(circle.radius, c.r, 0.05);
        EXPECT_EQ(circle.polarity, CircleFinder::eBrightOnDark);
        EXPECT_GT(circle.score, 0.95f);
        EXPECT_LE(circle.score, 1.0f);
        // The circumference is about 6.28 * r, so this asks for support along roughly 80 percent
        // of the rim: more than 152 where r = 30.4 and the rim is 191 pixels long.
        EXPECT_GT(circle.support, int32_t(5.0 * c.r));
    }
}

TEST(CircleFinderTest, FindsBothCirclesOfAConcentricPairWithTheirPolarities) {
    // A bright disc with a dark disc inside: the outer edge is bright on dark, the inner dark on bright.
    const Found found =
        Find(CScene(200, 200, 40.0).Add({100.4, 99.6, 60.0, 210.0}).Add({100.4, 99.6, 25.0, 90.0}));
    ASSERT_TRUE(found.ok);
    ASSERT_EQ(found.circles.size(), 2u);
    // The two discs overlap by 25 * 25 / (60 * 60) = 0.17, far below the 0.9 that Best needs, so
    // neither lookup can return the other circle.
    const Circle* outer = Best(found.circles, 100.4, 99.6, 60.0);
    const Circle* inner = Best(found.circles, 100.4, 99.6, 25.0);
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(outer->polarity, CircleFinder::eBrightOnDark);
    EXPECT_EQ(inner->polarity, CircleFinder::eDarkOnBright);
    EXPECT_NEAR(inner->radius, 25.0, 0.1);
    EXPECT_NEAR(outer->radius, 60.0, 0.1);
}

TEST(CircleFinderTest, PolarityOptionKeepsOnlyThatKind) {
    CScene scene(240, 120, 128.0);
    // On the ground of 128 the left disc is 102 levels brighter and the right one 108 darker.
    // Contrast is nearly equal, so polarity is what decides which one remains.
    scene.Add({60, 60, 30, 230.0}).Add({180, 60, 30, 20.0});
    for (CircleFinder::Polarity polarity : {CircleFinder::eBrightOnDark, CircleFinder::eDarkOnBright}) {
        Options options;
        options.polarity = polarity;
        const Found found = Find(scene, options);
        ASSERT_TRUE(found.ok);
        ASSERT_EQ(found.circles.size(), 1u);
        EXPECT_EQ(found.circles[0].polarity, polarity);
        EXPECT_NEAR(found.circles[0].x, polarity == CircleFinder::eBrightOnDark ? 60.0 : 180.0, 0.1);
    }
    // Default options must find both, which shows that the single results above come from the
    // filter and not from a disc that could not be detected.
    const Found both = Find(scene);
    EXPECT_EQ(both.circles.size(), 2u);
}

TEST(CircleFinderTest, HalfACircleScoresAboutHalf) {
    // The disc's right half has the disc's own level around it, so only the left half has an edge.
    CScene full(200, 200, 50.0), half(200, 200, 50.0);
    full.Add({100, 100, 50, 200.0});
    half.Add({100, 100, 50, 200.0});
    // Columns from 101 on take the disc's level, which removes the rim right of the centre at x =
    // 100. What remains there is a straight vertical edge above and below the disc, which must not
    // count towards the circle.
    for (int y = 0; y < 200; ++y) {
        for (int x = 101; x < 200; ++x) {
            half.values[size_t(y) * 200 + size_t(x)] = 200.0;
        }
    }
    Options options;
    options.sensitivity = 0.8f;
    const Found a = Find(full, options), b = Find(half, options);
    const Circle* whole = Best(a.circles, 100, 100, 50);
    const Circle* part = Best(b.circles, 100, 100, 50);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(part, nullptr);
    // The comparison is relative to the full disc under the same options, so the test does not
    // depend on the absolute scale of scores or support.
    EXPECT_NEAR(part->score / whole->score, 0.5, 0.06);
    EXPECT_NEAR(part->support / double(whole->support), 0.5, 0.08);
}

// Scenes with the circles they hold; every one must be found (Jaccard 0.9), and nothing else.
struct SceneCase {
    // Also becomes part of the test's name, so it must be unique within the list.
    const char* name;
    int width, height;
    double background;
    std::vector<Disc> discs;  // painted in order
    // Kept apart from the painted discs because a covering disc changes what is visible; the
    // levels in here are ignored.
    std::vector<Disc> expected;
    double noise;
};

class CircleFinderSceneTest : public ::testing::TestWithParam<SceneCase> {};

TEST_P(CircleFinderSceneTest, FindsEveryCircleAndNothingElse) {
    const SceneCase& c = GetParam();
    CScene scene(c.width, c.height, c.background);
    for (const Disc& d : c.discs) {
        scene.Add(d);
    }
    if (c.noise > 0.0) {
        scene.Noise(c.noise, 7);
    }
    const Found found = Find(scene);
    ASSERT_TRUE(found.ok);
    for (const Disc& e : c.expected) {
        EXPECT_NE(Best(found.circles, e.x, e.y, e.r), nullptr)
            << "missing " << e.x << ", " << e.y << ", " << e.r;
    }
    // Together with the lookups above this rules out extra circles: the expected discs of a scene
    // differ too much for one found circle to match two of them, so equal counts leave none over.
    EXPECT_EQ(found.circles.size(), c.expected.size());
    for (size_t i = 1; i < found.circles.size(); ++i) {
        // Results must come best first; equal scores are allowed.
        EXPECT_GE(found.circles[i - 1].score, found.circles[i].score);
    }
}

// In the touching scene the centres are 70 apart, exactly 40 + 30. The level of kB differs from
// the one painted there, which has no effect on the match.
const Disc kA = {80, 80, 40, 200};
const Disc kB = {150, 80, 30, 200};

INSTANTIATE_TEST_SUITE_P(
    Scenes, CircleFinderSceneTest,
    ::testing::Values(
        SceneCase{"touching", 240, 160, 50, {{80, 80, 40, 200}, {150, 80, 30, 120}}, {kA, kB}, 0},
        // The upper disc hides a quarter of the lower one's rim.
        SceneCase{
            "overlapping", 240, 160, 50, {{80, 80, 40, 200}, {130, 80, 30, 120}}, {kA, {130, 80, 30, 0}}, 0},
        SceneCase{"leaving the frame",
                  200,
                  150,
                  40,
                  {{20, 75, 45, 220}, {170, 130, 40, 220}},
                  {{20, 75, 45, 0}, {170, 130, 40, 0}},
                  0},
        SceneCase{"small beside large",
                  320,
                  240,
                  30,
                  {{150, 120, 100, 200}, {290, 30, 5, 200}, {290, 200, 7, 90}},
                  {{150, 120, 100, 0}, {290, 30, 5, 0}, {290, 200, 7, 0}},
                  0},
        // A ring: two edges, both found.
        SceneCase{"ring",
                  200,
                  200,
                  30,
                  {{100, 100, 70, 200}, {100, 100, 50, 30}},
                  {{100, 100, 70, 0}, {100, 100, 50, 0}},
                  0},
        SceneCase{"dark discs on a bright ground",
                  240,
                  160,
                  220,
                  {{70, 80, 35, 20}, {170, 80, 25, 80}},
                  {{70, 80, 35, 0}, {170, 80, 25, 0}},
                  0},
        SceneCase{"low contrast", 200, 150, 120, {{100, 75, 40, 135}}, {{100, 75, 40, 0}}, 1.0},
        SceneCase{"noise sigma 20",
                  240,
                  160,
                  60,
                  {{80, 80, 40, 160}, {170, 80, 25, 160}},
                  {{80, 80, 40, 0}, {170, 80, 25, 0}},
                  20.0}),
    [](const ::testing::TestParamInfo<SceneCase>& info) {
        std::string name = info.param.name;
        // GoogleTest accepts only letters, digits and underscores in parameterised test names, so
        // "noise sigma 20" is registered as noise_sigma_20.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(CircleFinderTest, UsesTheEdgeListOfTheCannyListVariant) {
    CScene scene(200, 200, 40.0);
    scene.Add({100.5, 98.25, 45.0, 210.0});
    CImage8 image(200, 200, CImage8::eGrayScale, false), smooth(200, 200, CImage8::eGrayScale, false);
    scene.Fill(&image);
    // The edges are taken from the smoothed copy while the finder gets the original picture along
    // with them. The tolerances below are wider than for the finder's own edges.
    ImageProcessor::GaussianSmooth3x3(&image, &smooth);
    CDynamicArray<Vec2f> points(64), directions(64);
    ImageProcessor::Canny(&smooth, &points, &directions, 50, 200);
    CDynamicArray<Circle> circles(4);
    // Points and directions are parallel lists: entry n of one belongs to entry n of the other.
    ASSERT_TRUE(CircleFinder::FindCircles(&image, &points, &directions, Options(), &circles));
    ASSERT_EQ(circles.count, 1);
    EXPECT_NEAR(circles.items[0].x, 100.5, 0.2);
    EXPECT_NEAR(circles.items[0].y, 98.25, 0.2);
    EXPECT_NEAR(circles.items[0].radius, 45.0, 0.3);
}

TEST(CircleFinderTest, ColourImagesUseLuminance) {
    // Red on blue: the same fast grey ((R + 2G + B) / 4: 64 and 64) but a clear luminance step
    // (0.299 * 255 = 76 against 0.114 * 255 = 29).
    CImage8 image(160, 120, CImage8::eRGBInterleaved, false);
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            const double c = Coverage(x - 0.5, y - 0.5, 80.0, 60.0, 35.0);
            uint8_t* p = image.pixels + 3 * (size_t(y) * 160 + size_t(x));
            // Red fades in as blue fades out, so red plus blue stays at about 255 across the rim.
            // A half-covered pixel gets 128 of both, and a grey that weighs red and blue equally
            // would see almost no edge.
            p[0] = uint8_t(std::lround(255.0 * c));
            p[1] = 0;
            p[2] = uint8_t(std::lround(255.0 * (1.0 - c)));
        }
    }
    CDynamicArray<Circle> circles(4);
    ASSERT_TRUE(CircleFinder::FindCircles(&image, Options(), &circles));
    ASSERT_EQ(circles.count, 1);
    EXPECT_NEAR(circles.items[0].radius, 35.0, 0.1);
    // Red inside has luminance 76 against 29 for the blue around it, so the disc counts as the
    // bright side.
    EXPECT_EQ(circles.items[0].polarity, CircleFinder::eBrightOnDark);
}

TEST(CircleFinderTest, VectorPathsFindTheSameCirclesAsThePortableLoops) {
    // A noisy colour picture of an odd width, so that the vector loops leave a tail.
    const int w = 203, h = 150;
    CImage8 image(w, h, CImage8::eRGBInterleaved, false);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> noise(-20, 20);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double a = Coverage(x - 0.5, y - 0.5, 70.0, 70.0, 40.0);
            const double b = Coverage(x - 0.5, y - 0.5, 150.0, 80.0, 25.5);
            // The channels disagree on purpose: inside the first disc red rises from 60 to 210
            // while blue falls from 120 to 40. The luminance still rises, from about 84 to 132,
            // and to about 167 in the second disc.
            const double level[3] = {60 + 150 * a + 40 * b, 90 + 20 * a + 120 * b, 120 - 80 * a};
            uint8_t* p = image.pixels + 3 * (size_t(y) * size_t(w) + size_t(x));
            for (int c = 0; c < 3; ++c) {
                p[c] = uint8_t(std::min(255.0, std::max(0.0, level[c] + noise(random))));
            }
        }
    }
    // Both discs are brighter than the ground, so the inverted picture holds two dark ones.
    CImage8 inverted(w, h, CImage8::eRGBInterleaved, false);
    // Runs over all three channels as one flat array of 3 * w * h bytes.
    for (size_t i = 0; i < 3 * size_t(w) * size_t(h); ++i) {
        inverted.pixels[i] = uint8_t(255 - image.pixels[i]);
    }
    const struct {
        CircleFinder::Polarity polarity;
        const CImage8* picture;
    } cases[] = {{CircleFinder::eAnyPolarity, &image},
                 {CircleFinder::eBrightOnDark, &image},
                 {CircleFinder::eDarkOnBright, &inverted}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.polarity));
        Options options;
        options.polarity = c.polarity;
        CDynamicArray<Circle> portable(4), vector(4);
        CpuFeatures::SetVectorPathsEnabled(false);
        const bool portableOk = CircleFinder::FindCircles(c.picture, options, &portable);
        // Switched back on before the first assertion, because a failing ASSERT returns at once
        // and would leave the vector paths off for the tests that follow.
        CpuFeatures::SetVectorPathsEnabled(true);
        ASSERT_TRUE(portableOk);
        ASSERT_TRUE(CircleFinder::FindCircles(c.picture, options, &vector));
        // Requiring two circles first keeps the comparison from passing on two empty results. The
        // memcmp then demands the same circles in the same order, equal to the last bit.
        ASSERT_EQ(portable.count, 2);
        ASSERT_EQ(vector.count, portable.count);
        EXPECT_EQ(memcmp(vector.items, portable.items, sizeof(Circle) * size_t(portable.count)), 0);
    }
}

TEST(CircleFinderTest, MaxCirclesKeepsTheBest) {
    CScene scene(300, 100, 20.0);
    scene.Add({50, 50, 30, 200}).Add({150, 50, 30, 200}).Add({250, 50, 30, 200});
    // The middle disc's right half has the disc's own level around it: its score is the lowest.
    for (int y = 0; y < 100; ++y) {
        // The middle disc reaches from 120 to 180 and the right one starts at 220, so stopping at
        // column 200 leaves the third disc's rim intact.
        for (int x = 150; x < 200; ++x) {
            scene.values[size_t(y) * 300 + size_t(x)] = 200.0;
        }
    }
    Options options;
    options.sensitivity = 0.8f;
    const Found all = Find(scene, options);
    ASSERT_EQ(all.circles.size(), 3u);
    options.maxCircles = 2;
    const Found two = Find(scene, options);
    ASSERT_EQ(two.circles.size(), 2u);
    for (const Circle& c : two.circles) {
        // The complete discs lie about 100 pixels from x = 150 and the damaged one close to 0, so
        // 50 separates them clearly.
        EXPECT_GT(std::fabs(c.x - 150.0f), 50.0f);
    }
}

TEST(CircleFinderTest, RadiusRangeLimitsTheCircles) {
    CScene scene(300, 200, 30.0);
    scene.Add({80, 100, 20, 200}).Add({200, 100, 60, 200});
    Options options;
    // The range excludes the disc of radius 20 and holds the one of radius 60, though both are
    // equally bright and complete.
    options.minRadius = 30.0f;
    options.maxRadius = 80.0f;
    const Found found = Find(scene, options);
    ASSERT_EQ(found.circles.size(), 1u);
    EXPECT_NEAR(found.circles[0].radius, 60.0f, 0.1f);
}

// Images and options at the limits: a clear answer, quickly.
TEST(CircleFinderTest, LimitsGiveAClearResult) {
    CDynamicArray<Circle> circles(4);
    // A marker entry: a refused call must leave it in place, while an accepted call that finds
    // nothing must clear it.
    circles.AddElement(Circle{1, 2, 3, 0.5f, 4, CircleFinder::eBrightOnDark});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CircleFinder::FindCircles(nullptr, Options(), &circles));
    EXPECT_EQ(circles.count, 1);
    // A header without pixels behind it, so the size of 8192 * 2048 = 2^24 pixels has to be
    // refused before any pixel is read.
    CImage8 huge(8192, 2048, CImage8::eGrayScale, true);
    EXPECT_FALSE(CircleFinder::FindCircles(&huge, Options(), &circles));
    CImage8 small(64, 64, CImage8::eGrayScale, false);
    memset(small.pixels, 100, 64 * 64);
    Options backwards;
    backwards.minRadius = 30.0f;
    backwards.maxRadius = 10.0f;
    EXPECT_FALSE(CircleFinder::FindCircles(&small, backwards, &circles));
    Options nan;
    nan.sensitivity = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(CircleFinder::FindCircles(&small, nan, &circles));
    CDynamicArray<Vec2f> points(4), directions(4);
    // One point but no direction: lists of unequal length are refused.
    points.AddElement(Vec2f{10, 10});
    EXPECT_FALSE(CircleFinder::FindCircles(&small, &points, &directions, Options(), &circles));
    const std::string out = testing::internal::GetCapturedStdout();
    // Five refused calls, one line of output each. The next check asks that the text starts with
    // the error prefix.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5);
    EXPECT_EQ(out.rfind("error: ", 0), 0u);
    EXPECT_NE(out.find("error: image too large for CircleFinder::FindCircles\n"), std::string::npos);
    EXPECT_EQ(circles.count, 1);

    // Accepted calls that find nothing.
    testing::internal::CaptureStdout();
    CImage8 empty(0, 0, CImage8::eGrayScale, false), one(1, 1, CImage8::eRGBPlanar, false);
    // A planar colour image of one pixel holds three bytes, one in each plane.
    one.pixels[0] = one.pixels[1] = one.pixels[2] = 7;
    EXPECT_TRUE(CircleFinder::FindCircles(&empty, Options(), &circles));
    EXPECT_EQ(circles.count, 0);
    EXPECT_TRUE(CircleFinder::FindCircles(&one, Options(), &circles));
    EXPECT_EQ(circles.count, 0);
    EXPECT_TRUE(CircleFinder::FindCircles(&small, Options(), &circles));  // constant
    EXPECT_EQ(circles.count, 0);
    Options wide;
    // A range reaching beyond what is possible on both sides is accepted, unlike the reversed one
    // above.
    wide.minRadius = -5.0f;
    wide.maxRadius = 1e9f;
    EXPECT_TRUE(CircleFinder::FindCircles(&small, wide, &circles));
    EXPECT_EQ(circles.count, 0);
    CDynamicArray<Vec2f> nanPoints(4), nanDirections(4);
    // The lengths match this time, but the first entry has a zero direction and the second a NaN
    // coordinate. Such entries must not cause an error or a circle.
    nanPoints.AddElement(Vec2f{10, 10});
    nanDirections.AddElement(Vec2f{0.0f, 0.0f});
    nanPoints.AddElement(Vec2f{std::numeric_limits<float>::quiet_NaN(), 3});
    nanDirections.AddElement(Vec2f{1.0f, 0.0f});
    EXPECT_TRUE(CircleFinder::FindCircles(&small, &nanPoints, &nanDirections, Options(), &circles));
    EXPECT_EQ(circles.count, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(CircleFinderTest, AnImageOfEdgesEverywhereEnds) {
    // A one-pixel checkerboard and random pixels: every pixel is an edge or next to one.
    for (int kind = 0; kind < 2; ++kind) {
        CImage8 image(320, 240, CImage8::eGrayScale, false);
        std::mt19937 random(3);
        for (int i = 0; i < 320 * 240; ++i) {
            // The parity of column plus row picks 0 or 255, so direct neighbours in the
            // checkerboard differ by the full range.
            image.pixels[i] =
                kind == 0 ? uint8_t((((i % 320) + (i / 320)) & 1) * 255) : uint8_t(random() & 255);
        }
        CDynamicArray<Circle> circles(4);
        EXPECT_TRUE(CircleFinder::FindCircles(&image, Options(), &circles));
        EXPECT_LE(circles.count, 50);
    }
}

TEST(CircleFinderTest, ThreadsShareNothing) {
    CScene scene(320, 240, 40.0);
    scene.Add({100, 100, 40, 200}).Add({220, 140, 25, 10}).Noise(8.0, 11);
    CImage8 image(320, 240, CImage8::eGrayScale, false);
    scene.Fill(&image);
    CDynamicArray<Circle> expected(4);
    // The reference is computed before any thread starts, and its count is checked so that the
    // threads are not compared against an empty result.
    ASSERT_TRUE(CircleFinder::FindCircles(&image, Options(), &expected));
    ASSERT_EQ(expected.count, 2);
    const int kThreads = 8;
    // One int per thread: distinct elements can be written concurrently without a lock, which the
    // packed bits of a vector<bool> would not allow.
    std::vector<int> same(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The loop variable t is captured by value because it changes while the threads run. The
        // rest is captured by reference and outlives them, since they are joined below.
        threads.emplace_back([&, t] {
            for (int run = 0; run < 3; ++run) {
                CDynamicArray<Circle> circles(4);
                CircleFinder::FindCircles(&image, Options(), &circles);
                same[size_t(t)] +=
                    circles.count == expected.count &&
                    memcmp(circles.items, expected.items, sizeof(Circle) * size_t(expected.count)) == 0;
            }
        });
    }
    // Joining comes before the counters are read; without it the reads below would race with the
    // threads' writes.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(same[size_t(t)], 3);
    }
}

TEST(CircleFinderTest, DiscJaccardOfKnownPairs) {
    const Circle a = {0, 0, 10, 0, 0, CircleFinder::eAnyPolarity};
    // The same circle is altered step by step, so the later cases build on the earlier changes.
    Circle b = a;
    EXPECT_FLOAT_EQ(CircleFinder::DiscJaccard(a, b), 1.0f);
    b.radius = 5;  // inside: 25 / 100
    EXPECT_FLOAT_EQ(CircleFinder::DiscJaccard(a, b), 0.25f);
    b.radius = 10;
    b.x = 20;  // touching
    EXPECT_FLOAT_EQ(CircleFinder::DiscJaccard(a, b), 0.0f);
    // Two unit discs at distance 1: the lens is 2 pi / 3 - sqrt(3) / 2.
    const Circle u = {0, 0, 1, 0, 0, CircleFinder::eAnyPolarity},
                 v = {1, 0, 1, 0, 0, CircleFinder::eAnyPolarity};
    const double pi = 3.14159265358979323846;
    const double lens = 2.0 * pi / 3.0 - std::sqrt(3.0) / 2.0;
    // Jaccard is intersection over union, and the union is both areas less the lens: 1.2284 /
    // (6.2832 - 1.2284), or about 0.243.
    EXPECT_NEAR(CircleFinder::DiscJaccard(u, v), lens / (2.0 * pi - lens), 1e-6);
}

}  // namespace
