// The optimised Canny edge detection and circle Hough transform against the plain reference, bit
// for bit: edge images, edge points and directions, circles, vote counts and drawings, with the
// vector paths on and off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "image/Image8.h"
#include "processing/CpuFeatures.h"
#include "processing/HoughPath.h"
#include "processing/ImageProcessor.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"
#include "support/Vec3f.h"
#include "tests/processing/reference/ReferenceImageProcessor.h"

namespace {

// Feeds the same images and point lists to ImageProcessor and to ReferenceImageProcessor and
// compares what comes back. The images are plain pixel vectors that Wrap lends to a CImage8
// without copying. The Canny test compares edge images and lists directly, while the Hough tests
// go through ExpectSameHough, which also compares the printed text. Points for the transform come
// from the reference Canny or are made by hand, so both transforms start from identical input.
struct GreyImage {
    std::string name;
    int width;
    int height;
    std::vector<uint8_t> pixels;
};

// Rings of the given radii around the centre, as a soft-edged band (so that sub-pixel positions
// vary), bright on dark or dark on bright.
GreyImage Rings(int width, int height, std::vector<double> radii, bool bright) {
    GreyImage image{"rings", width, height, std::vector<uint8_t>(size_t(width) * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double level = 0;
            for (double r : radii) {
                // The ring centre is (width / 2 - 0.3, height / 2 + 0.2), off the pixel grid. The
                // level is 1 up to 1.5 pixels from the radius and falls to 0 at 2.5. At a distance
                // of 2 it is 0.5, which gives the grey value 130 in both the bright and the dark
                // variant.
                const double d = std::fabs(std::hypot(x - width * 0.5 + 0.3, y - height * 0.5 - 0.2) - r);
                // Where bands overlap the stronger level wins, so the level stays within 0..1 for
                // any number of radii.
                level = std::fmax(level, std::fmin(1.0, std::fmax(0.0, 2.5 - d)));
            }
            // Levels 0..1 map to 30..230 or to 220..40, so the cast to a byte drops the fraction
            // but cannot overflow.
            const double v = bright ? 30 + 200 * level : 220 - 180 * level;
            image.pixels[size_t(y) * width + x] = uint8_t(v);
        }
    }
    return image;
}

GreyImage Noise(int width, int height, uint32_t seed) {
    GreyImage image{"noise", width, height, std::vector<uint8_t>(size_t(width) * height)};
    // The fixed seed gives the same pixels in each run, so a mismatch can be repeated.
    std::mt19937 random(seed);
    for (uint8_t& p : image.pixels) {
        p = uint8_t(random());
    }
    return image;
}

GreyImage Uniform(int width, int height, uint8_t value) {
    return GreyImage{"uniform", width, height, std::vector<uint8_t>(size_t(width) * height, value)};
}

// The demo's own input: the bundled scene, grey and smoothed as the pipeline does it.
GreyImage Scene() {
    CImage8 file;
    if (!file.ReadImageFile(TOOLKIT_SCENE_FILE)) {
        // ADD_FAILURE marks the test as failed without returning; the fatal assertions need a void
        // function. The small uniform image lets the caller carry on with the other images.
        ADD_FAILURE() << "cannot read " << TOOLKIT_SCENE_FILE;
        return Uniform(8, 8, 0);
    }
    CImage8 grey(file.width, file.height, CImage8::eGrayScale, false);
    CImage8 smoothed(file.width, file.height, CImage8::eGrayScale, false);
    ImageProcessor::ConvertImage(&file, &grey, true);
    ImageProcessor::GaussianSmooth3x3(&grey, &smoothed);
    GreyImage image{"scene", file.width, file.height, std::vector<uint8_t>(size_t(file.width) * file.height)};
    // The pixels are copied out because the CImage8 objects are destroyed on return.
    memcpy(image.pixels.data(), smoothed.pixels, image.pixels.size());
    return image;
}

// Besides the larger images the list holds sizes down to 1 x 1, where a 3 x 3 neighbourhood does
// not fit, and a uniform image without any gradient. Each call builds the list anew, scene file
// included, so a test owns its images.
std::vector<GreyImage> Images() {
    std::vector<GreyImage> images;
    images.push_back(Scene());
    images.push_back(Rings(240, 200, {60.0, 75.5}, true));
    images.push_back(Rings(97, 61, {20.0}, false));
    images.push_back(Noise(131, 77, 7));
    images.push_back(Noise(5, 5, 8));
    images.push_back(Noise(4, 9, 9));
    images.push_back(Noise(3, 3, 10));
    images.push_back(Noise(1, 1, 11));
    images.push_back(Uniform(64, 48, 128));
    return images;
}

struct Thresholds {
    int low;
    int high;
};

// Beside an ordinary pair these include equal thresholds, a low above the high, a negative low,
// and pairs whose high lies far above a single Sobel response of at most 1020.
const Thresholds kThresholds[] = {{50, 200}, {0, 0},     {1, 1},    {200, 50},
                                  {-5, 10},  {120, 120}, {0, 2000}, {3000, 4000}};

// Points the record at the image's own vector, so the image must outlive the use of the record,
// and resizing the vector would leave the pointer dangling. The image is taken as non-const
// because the record's pixels are writable.
void Wrap(GreyImage& image, CImage8* record) {
    record->width = image.width;
    record->height = image.height;
    record->bytesPerPixel = 1;
    record->type = CImage8::eGrayScale;
    record->pixels = image.pixels.data();
}

// Fits element types without padding, since padding bytes would be compared as well. The count is
// asserted first, so that memcmp cannot read past the shorter list. A failed assertion leaves only
// this helper, and the caller goes on to its next comparison.
template <typename T>
void ExpectSameList(const CDynamicArray<T>& ours, const CDynamicArray<T>& reference) {
    ASSERT_EQ(ours.count, reference.count);
    // Bitwise, so that not-a-number directions compare too.
    EXPECT_EQ(0, memcmp(ours.items, reference.items, sizeof(T) * size_t(ours.count)));
}

class DetectionAgainstReference : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { CpuFeatures::SetVectorPathsEnabled(GetParam()); }
    // Restores the switch for tests that run later in the same process, also after the run that
    // had it off.
    void TearDown() override { CpuFeatures::SetVectorPathsEnabled(true); }
};

TEST_P(DetectionAgainstReference, CannyGivesTheReferenceEdgesAndLists) {
    for (GreyImage& image : Images()) {
        CImage8 input(image.width, image.height, CImage8::eGrayScale, true);
        Wrap(image, &input);
        for (const Thresholds& t : kThresholds) {
            SCOPED_TRACE(testing::Message() << image.name << " " << image.width << "x" << image.height
                                            << " low " << t.low << " high " << t.high);
            CImage8 ours(image.width, image.height, CImage8::eGrayScale, false);
            CImage8 reference(image.width, image.height, CImage8::eGrayScale, false);
            // Both outputs start from the same value, so a pixel that neither version writes
            // compares equal instead of depending on what the memory held.
            memset(ours.pixels, 7, image.pixels.size());
            memset(reference.pixels, 7, image.pixels.size());
            ImageProcessor::Canny(&input, &ours, t.low, t.high);
            ReferenceImageProcessor::Canny(&input, &reference, t.low, t.high);
            ASSERT_EQ(0, memcmp(ours.pixels, reference.pixels, image.pixels.size()));

            // In place, on copies of the input.
            ImageProcessor::CopyImage(&input, &ours);
            // Each version gets a fresh copy of the input, as the call before has overwritten both
            // images with edges. Source and destination are then one image, so a version that
            // reads pixels after replacing them would give different edges.
            ImageProcessor::CopyImage(&input, &reference);
            ImageProcessor::Canny(&ours, &ours, t.low, t.high);
            ReferenceImageProcessor::Canny(&reference, &reference, t.low, t.high);
            ASSERT_EQ(0, memcmp(ours.pixels, reference.pixels, image.pixels.size()));

            // Lists that start out holding something and need to grow.
            CDynamicArray<Vec2f> ourPoints(1), ourDirections(1), referencePoints(1), referenceDirections(1);
            // The point lists start with one entry and the direction lists with none, so the
            // comparison also shows whether both versions treat earlier content alike.
            ourPoints.AddElement(Vec2f{9, 9});
            referencePoints.AddElement(Vec2f{9, 9});
            ImageProcessor::Canny(&input, &ourPoints, &ourDirections, t.low, t.high);
            ReferenceImageProcessor::Canny(&input, &referencePoints, &referenceDirections, t.low, t.high);
            ExpectSameList(ourPoints, referencePoints);
            ExpectSameList(ourDirections, referenceDirections);
        }
        // The pixels belong to the vector in image; with the pointer cleared, the record's
        // destructor has nothing of the vector's to release.
        input.pixels = nullptr;
    }
}

// Parameters of one transform, handed unchanged to both versions. The cases deliberately include
// ranges with the minimum above the maximum, negative radii, zero circles and vote minimums of
// zero or less.
struct HoughCase {
    int minRadius;
    int maxRadius;
    int circles;
    int minVotes;
};

// Compares one transform with the reference; paths collects the path that served it.
void ExpectSameHough(const CDynamicArray<Vec2f>& points, const CDynamicArray<Vec2f>& directions, int width,
                     int height, const HoughCase& c, std::set<HoughPath::EPath>* paths = nullptr) {
    SCOPED_TRACE(testing::Message() << width << "x" << height << " radii " << c.minRadius << ".."
                                    << c.maxRadius << " circles " << c.circles << " min votes " << c.minVotes
                                    << " points " << points.count);
    CDynamicArray<Vec3f> ourCircles(1), referenceCircles(1);
    CDynamicArray<int32_t> ourVotes(1), referenceVotes(1);
    CImage8 ourImage(width, height, CImage8::eRGBInterleaved, false);
    CImage8 referenceImage(width, height, CImage8::eRGBInterleaved, false);
    const size_t bytes = size_t(3) * width * height;
    // Both drawings start from the same grey, so the final comparison covers the drawn pixels and
    // the untouched background together.
    memset(ourImage.pixels, 40, bytes);
    memset(referenceImage.pixels, 40, bytes);
    // Only one capture of standard output can be active at a time, so the text of the first
    // transform is fetched before the second capture begins.
    testing::internal::CaptureStdout();
    ImageProcessor::HoughTransformCircles(&points, &directions, width, height, c.minRadius, c.maxRadius,
                                          c.circles, c.minVotes, &ourCircles, &ourVotes, &ourImage);
    const std::string ourOutput = testing::internal::GetCapturedStdout();
    if (paths != nullptr) {
        // Read right after our own transform, before a further one can replace the record of the
        // last path.
        paths->insert(HoughPath::Last().path);
    }
    testing::internal::CaptureStdout();
    ReferenceImageProcessor::HoughTransformCircles(&points, &directions, width, height, c.minRadius,
                                                   c.maxRadius, c.circles, c.minVotes, &referenceCircles,
                                                   &referenceVotes, &referenceImage);
    EXPECT_EQ(ourOutput, testing::internal::GetCapturedStdout());
    ExpectSameList(ourCircles, referenceCircles);
    ExpectSameList(ourVotes, referenceVotes);
    EXPECT_EQ(0, memcmp(ourImage.pixels, referenceImage.pixels, bytes));
}

TEST_P(DetectionAgainstReference, HoughGivesTheReferenceCirclesOnCannyPoints) {
    const HoughCase cases[] = {{105, 115, 1, 1}, {105, 115, 12, 1}, {85, 135, 3, 1},     {20, 20, 4, 1},
                               {0, 6, 5, 1},     {10, 40, 6, 30},   {105, 115, 0, 1},    {115, 105, 1, 1},
                               {30, 60, 2, 0},   {50, 52, 3, -7},   {105, 115, 2, 1000}, {150, 170, 3, 1}};
    // Collected over all images and cases of one run. The set is local to the test body, so the
    // checks at the end must hold with the vector paths on and again with them off.
    std::set<HoughPath::EPath> paths;
    for (GreyImage& image : Images()) {
        CImage8 input(image.width, image.height, CImage8::eGrayScale, true);
        Wrap(image, &input);
        CDynamicArray<Vec2f> points(16), directions(16);
        // The reference Canny supplies the points for both transforms, so a difference in our
        // Canny cannot show up here as a difference in the transform.
        ReferenceImageProcessor::Canny(&input, &points, &directions, 50, 200);
        input.pixels = nullptr;
        SCOPED_TRACE(image.name);
        for (const HoughCase& c : cases) {
            ExpectSameHough(points, directions, image.width, image.height, c, &paths);
        }
    }
    // Every path takes part, so that a change of a threshold cannot silently leave one untested.
    EXPECT_EQ(1u, paths.count(HoughPath::eBoundedSearch));
    EXPECT_EQ(1u, paths.count(HoughPath::eGaveUpToSweep));
    EXPECT_EQ(1u, paths.count(HoughPath::eFullAccumulator));
}

// 3000 identical points (whose cells reach the counter's limit) and an arc of 200 points of radius
// 20 beside them, in a 90 x 70 frame.
void AddPileAndArc(CDynamicArray<Vec2f>* points, CDynamicArray<Vec2f>* directions) {
    for (int i = 0; i < 3000; ++i) {
        // The direction has unit length (0.36 + 0.64 = 1), and being the same each time it sends
        // the votes of all 3000 points to the same cells.
        points->AddElement(Vec2f{40.0f, 30.0f});
        directions->AddElement(Vec2f{0.6f, 0.8f});
    }
    for (int i = 0; i < 200; ++i) {
        // 200 steps of 0.0314159 radians make one full turn around (45, 35). The points span about
        // 25..65 in x and 15..55 in y, well inside the frame, and the directions point outward.
        const float angle = float(i) * 0.0314159f;
        points->AddElement(Vec2f{45.0f + 20.0f * std::cos(angle), 35.0f + 20.0f * std::sin(angle)});
        directions->AddElement(Vec2f{std::cos(angle), std::sin(angle)});
    }
}

// Points that no Canny call would give: piles of identical points (cells that reach the counter's
// limit), directions without an angle, points on the edge of the range where votes land outside,
// negative radii, and a point list longer than its direction list.
TEST_P(DetectionAgainstReference, HoughGivesTheReferenceCirclesOnUnusualPoints) {
    const int width = 90, height = 70;
    CDynamicArray<Vec2f> points(16), directions(16);
    AddPileAndArc(&points, &directions);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    points.AddElement(Vec2f{10.0f, 10.0f});
    directions.AddElement(Vec2f{nan, nan});
    // At a distance of 3 along this direction lie x = 1.6, inside the frame, and x = -4.4, outside
    // it.
    points.AddElement(Vec2f{-1.4f, 20.0f});
    directions.AddElement(Vec2f{1.0f, 0.0f});
    // This is (89.4, 69.4), just past the last column 89 and the last row 69.
    points.AddElement(Vec2f{float(width) - 0.6f, float(height) - 0.6f});
    directions.AddElement(Vec2f{-0.7071f, 0.7071f});
    // Far below the frame: even at 40, the largest radius used in this test, a centre would stay
    // at y = 460 or more, with the frame ending at 70.
    points.AddElement(Vec2f{-30.0f, 500.0f});
    directions.AddElement(Vec2f{0.0f, -1.0f});
    const HoughCase cases[] = {{0, 3, 4, 1},   {0, 30, 6, 1},    {18, 22, 3, 1}, {-3, 4, 3, 1},
                               {-8, -2, 2, 0}, {19, 21, 2, 500}, {0, 0, 3, 1},   {5, 40, 30, 1}};
    for (const HoughCase& c : cases) {
        ExpectSameHough(points, directions, width, height, c);
    }
    // Only the count shrinks. The 3204 points now face 3199 directions, which leaves the four odd
    // points and the last point of the arc without one.
    directions.count -= 5;
    ExpectSameHough(points, directions, width, height, HoughCase{15, 25, 3, 1});
    CDynamicArray<Vec2f> none(1);
    // Without points there are no votes. A minimum of 0 tests whether both versions treat cells
    // without votes alike, and the minimum of 1 below asks for at least one vote.
    ExpectSameHough(none, none, width, height, HoughCase{3, 9, 2, 0});
    ExpectSameHough(none, none, width, height, HoughCase{3, 9, 2, 1});
}

// Points that all vote inside: a pile whose cell reaches the counter's limit, at radii so small that
// one point puts several votes into one cell, and arcs around the image's corners, where the
// centres of row and column 0 share cells with those of -1 < x < 0 and -1 < y < 0.
TEST_P(DetectionAgainstReference, HoughGivesTheReferenceCirclesForPilesAndCornerArcs) {
    CDynamicArray<Vec2f> points(16), directions(16);
    AddPileAndArc(&points, &directions);
    const HoughCase pileCases[] = {
        {0, 3, 4, 1}, {0, 30, 6, 1}, {18, 22, 3, 1}, {19, 21, 2, 500}, {0, 0, 3, 1}};
    for (const HoughCase& c : pileCases) {
        ExpectSameHough(points, directions, 90, 70, c);
    }

    const int width = 200, height = 160;
    CDynamicArray<Vec2f> arcs(16), arcDirections(16);
    // Centres close to the top left corner, the left edge, the top right corner and the top edge,
    // some just inside and some at slightly negative coordinates.
    const float centres[][2] = {{0.3f, 0.2f}, {-0.4f, 80.0f}, {199.6f, -0.3f}, {100.0f, 0.1f}};
    for (const auto& centre : centres) {
        for (int i = 0; i < 720; ++i) {
            // 720 steps of half a degree make a full turn of radius 110.
            const float angle = float(i) * 0.00872665f;
            const Vec2f p{centre[0] + 110.0f * std::cos(angle), centre[1] + 110.0f * std::sin(angle)};
            // Keeps only points with x in 1..198 and y in 1..158, both ends excluded. For the
            // centre (0.3, 0.2), i = 0 gives (110.3, 0.2), which is dropped, and i = 90 (45
            // degrees) gives about (78.1, 78.0), which is kept.
            if (p.x > 1.0f && p.x < float(width) - 2.0f && p.y > 1.0f && p.y < float(height) - 2.0f) {
                arcs.AddElement(p);
                arcDirections.AddElement(Vec2f{std::cos(angle), std::sin(angle)});
            }
        }
    }
    // The true radius 110 lies in the middle of the first two ranges and at the upper end of the
    // third.
    const HoughCase arcCases[] = {{105, 115, 1, 1}, {100, 120, 4, 1}, {80, 110, 6, 20}};
    for (const HoughCase& c : arcCases) {
        ExpectSameHough(arcs, arcDirections, width, height, c);
    }
}

// Runs each test of the fixture twice; the lambda makes the names end in Enabled or Disabled
// instead of an index.
INSTANTIATE_TEST_SUITE_P(VectorPaths, DetectionAgainstReference, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Enabled" : "Disabled";
                         });

}  // namespace
