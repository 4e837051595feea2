/*
 * Checks the Detection calls, which take a caller's pixel buffer through a PixelView, against the
 * toolkit operations run directly on CImage8 copies of the same pixels. Scene makes a repeatable
 * picture, ExactBuffer holds its bytes and View lends them to the call under test; the expected
 * values then come from the toolkit, and the Same... helpers compare the two without tolerance.
 * Further tests cover settings and sizes that must be refused, files that cannot be read, and
 * calls running at the same time on one buffer. A buffer must outlive the views made from it,
 * because a view carries just its raw pointer.
 */
#include "python/native/Detection.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "processing/CircleFinder.h"
#include "processing/ImageProcessor.h"
#include "support/DynamicArray.h"

namespace {

// Two discs, one bright and one dark, on a noisy grey background; as RGB, each channel differs.
std::vector<uint8_t> Scene(int width, int height, int channels) {
    // The fixed seed makes the scene the same on each call. The raw engine output is used because
    // the standard fixes its sequence, while the results of its distributions may differ between
    // libraries.
    std::mt19937 random(7);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The remainder is taken while the value is still unsigned, so it is 0 to 10 and the
            // background lies between 115 and 125. One number is drawn per pixel, also inside the
            // discs and whatever the channel count, so grey and RGB scenes share the same base
            // values.
            int value = 120 + int(random() % 11u) - 5;
            // The strict comparison leaves out pixels at distance exactly 40, so this disc spans x
            // = 21 to 99. The dark one spans x = 115 to 185, and the two never overlap. In a 120 x
            // 90 scene the frame cuts through both discs.
            if ((x - 60) * (x - 60) + (y - 70) * (y - 70) < 40 * 40) {
                value = 220;
            }
            if ((x - 150) * (x - 150) + (y - 80) * (y - 80) < 36 * 36) {
                value = 30;
            }
            // The brightest value is 220 + 10 * 2 = 240, so the cast to a byte never wraps.
            for (int c = 0; c < channels; ++c) {
                pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c)] =
                    uint8_t(value + 10 * c);
            }
        }
    }
    return pixels;
}

// A buffer of exactly the pixel bytes, none more: the sanitizer builds catch any read past it.
struct ExactBuffer {
    // The array starts uninitialised and the copy below fills all of it. A vector may own spare
    // capacity past its last element, which would hide a short overrun; this block has none.
    explicit ExactBuffer(const std::vector<uint8_t>& bytes) : data(new uint8_t[bytes.size()]) {
        memcpy(data.get(), bytes.data(), bytes.size());
    }
    // The array form of unique_ptr releases the block with delete[] and makes the struct
    // non-copyable, so two buffers never own the same bytes.
    std::unique_ptr<uint8_t[]> data;
};

// Borrows the bytes without copying them. The sizes are passed on unchecked, so they must describe
// the buffer truthfully.
Detection::PixelView View(const ExactBuffer& buffer, int width, int height, int channels) {
    return Detection::PixelView{buffer.data.get(), width, height, channels};
}

// The demo's steps on an owning copy of the pixels.
void DirectHough(const std::vector<uint8_t>& pixels, int width, int height, int channels,
                 const Detection::HoughSettings& s, std::vector<Vec3f>* circlesOut,
                 std::vector<int32_t>* votesOut) {
    // The channel count selects the format: 1 means grey, and any other value is taken as
    // interleaved RGB, so callers pass 1 or 3.
    CImage8 frame(width, height, channels == 1 ? CImage8::eGrayScale : CImage8::eRGBInterleaved, false);
    // The copy length comes from the vector, so width, height and channels must be those the
    // pixels were made with; otherwise this would write past the frame.
    memcpy(frame.pixels, pixels.data(), pixels.size());
    CImage8 gray(width, height, CImage8::eGrayScale, false);
    CImage8 smoothed(width, height, CImage8::eGrayScale, false);
    ImageProcessor::ConvertImage(&frame, &gray, true);
    ImageProcessor::GaussianSmooth3x3(&gray, &smoothed);
    CDynamicArray<Vec2f> points(10000), directions(10000);
    // The settings are wider than int, so these casts, and those in the transform call below, keep
    // the value only for settings within int range.
    ImageProcessor::Canny(&smoothed, &points, &directions, int(s.low), int(s.high));
    CDynamicArray<Vec3f> circles(50);
    CDynamicArray<int32_t> votes(50);
    ImageProcessor::HoughTransformCircles(&points, &directions, width, height, int(s.minRadius),
                                          int(s.maxRadius), int(s.count), int(s.minVotes), &circles, &votes);
    // The results are copied out because the toolkit's arrays end with this function.
    circlesOut->assign(circles.items, circles.items + circles.count);
    votesOut->assign(votes.items, votes.items + votes.count);
}

// The radii 30 to 45 enclose the scene's true radii of 40 and 36, and a count of 2 allows one
// circle per disc. The thresholds and the minimum vote count keep their defaults.
Detection::HoughSettings SceneSettings() {
    Detection::HoughSettings s;
    s.minRadius = 30;
    s.maxRadius = 45;
    s.count = 2;
    return s;
}

// Order matters, and the floats must be exactly equal: both sides come from the same computation,
// so a tolerance would only hide a difference.
bool SameCircles(const std::vector<Vec3f>& a, const std::vector<Vec3f>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) {
            return false;
        }
    }
    return true;
}

// Bitwise, so that not-a-number directions compare equal to themselves.
bool SamePoints(const std::vector<Vec2f>& a, const std::vector<Vec2f>& b) {
    // The empty test comes before memcmp because data() of an empty vector may be null, which
    // memcmp does not permit even for zero bytes. Comparing bytes also tells 0.0 from -0.0.
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(Vec2f)) == 0);
}

bool SameFinderCircles(const std::vector<CircleFinder::Circle>& a,
                       const std::vector<CircleFinder::Circle>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].radius != b[i].radius || a[i].score != b[i].score ||
            a[i].support != b[i].support || a[i].polarity != b[i].polarity) {
            return false;
        }
    }
    return true;
}

TEST(Detection, HoughOnAWrappedBufferEqualsTheDemoSteps) {
    const int w = 200, h = 150;
    for (int channels : {1, 3}) {
        const std::vector<uint8_t> pixels = Scene(w, h, channels);
        const ExactBuffer buffer(pixels);
        Detection::HoughResult result;
        std::string message;
        // The capture covers only the wrapped call; it is ended and checked before DirectHough
        // runs, so output from the direct steps cannot affect the check.
        testing::internal::CaptureStdout();
        ASSERT_EQ(Detection::HoughCircles(View(buffer, w, h, channels), SceneSettings(), &result, &message),
                  Detection::eOk)
            << message;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        std::vector<Vec3f> circles;
        std::vector<int32_t> votes;
        DirectHough(pixels, w, h, channels, SceneSettings(), &circles, &votes);
        // Without this check, two empty lists would compare equal and the test would pass with
        // nothing detected.
        ASSERT_EQ(circles.size(), 2u) << channels;
        EXPECT_TRUE(SameCircles(result.circles, circles)) << channels;
        EXPECT_EQ(result.votes, votes) << channels;
        // The view points straight at the buffer, so a step working in place would show up here as
        // changed bytes.
        EXPECT_EQ(memcmp(buffer.data.get(), pixels.data(), pixels.size()), 0) << "the input was written";
    }
}

TEST(Detection, CannyPointsOnAWrappedBufferEqualTheToolkitsLists) {
    const int w = 120, h = 90;
    const std::vector<uint8_t> pixels = Scene(w, h, 1);
    const ExactBuffer buffer(pixels);
    for (bool smooth : {false, true}) {
        Detection::EdgePoints result;
        std::string message;
        ASSERT_EQ(Detection::CannyPoints(View(buffer, w, h, 1), 50, 200, smooth, &result, &message),
                  Detection::eOk);
        CImage8 gray(w, h, CImage8::eGrayScale, false), smoothed(w, h, CImage8::eGrayScale, false);
        memcpy(gray.pixels, pixels.data(), pixels.size());
        // Smoothing runs in both passes, but its result is used only when smooth is set; the other
        // pass feeds the grey image directly to Canny.
        ImageProcessor::GaussianSmooth3x3(&gray, &smoothed);
        CDynamicArray<Vec2f> points(1), directions(1);
        ImageProcessor::Canny(smooth ? &smoothed : &gray, &points, &directions, 50, 200);
        // Guards the comparisons below against passing on two empty lists.
        ASSERT_GT(points.count, 0);
        EXPECT_TRUE(SamePoints(result.points, std::vector<Vec2f>(points.items, points.items + points.count)));
        EXPECT_TRUE(SamePoints(result.directions,
                               std::vector<Vec2f>(directions.items, directions.items + directions.count)));
    }
}

TEST(Detection, FinderOnAWrappedBufferEqualsTheFinder) {
    const int w = 200, h = 150;
    for (int channels : {1, 3}) {
        const std::vector<uint8_t> pixels = Scene(w, h, channels);
        const ExactBuffer buffer(pixels);
        std::vector<CircleFinder::Circle> result;
        std::string message;
        // Both this call and the direct one below use default options, so a difference can only
        // come from how the pixels are handed over.
        ASSERT_EQ(
            Detection::FindCircles(View(buffer, w, h, channels), CircleFinder::Options(), &result, &message),
            Detection::eOk);
        CImage8 frame(w, h, channels == 1 ? CImage8::eGrayScale : CImage8::eRGBInterleaved, false);
        memcpy(frame.pixels, pixels.data(), pixels.size());
        CDynamicArray<CircleFinder::Circle> circles(1);
        ASSERT_TRUE(CircleFinder::FindCircles(&frame, CircleFinder::Options(), &circles));
        EXPECT_TRUE(SameFinderCircles(
            result, std::vector<CircleFinder::Circle>(circles.items, circles.items + circles.count)));
    }
}

// Every check refuses before the toolkit runs, so the toolkit prints nothing.
TEST(Detection, ChecksRefuseBadSettingsWithoutAToolkitLine) {
    const std::vector<uint8_t> pixels(64 * 48, 100);
    const ExactBuffer buffer(pixels);
    struct Case {
        const char* name;
        void (*change)(Detection::HoughSettings*);
        const char* message;
    };
    // The message fragment shows which check refused. The values beyond int have 32 zero low bits:
    // 2^40 or -2^33 narrowed to 32 bits becomes 0, which looks valid, so the range must be tested
    // before narrowing. The last case has radii that each fit an int; it is the accumulator they
    // call for that is too large.
    const Case cases[] = {
        {"negative low", [](Detection::HoughSettings* s) { s->low = -1; }, "low must be"},
        {"low beyond int", [](Detection::HoughSettings* s) { s->low = int64_t(1) << 40; }, "low must be"},
        {"negative high", [](Detection::HoughSettings* s) { s->high = -5; }, "high must be"},
        {"negative radius", [](Detection::HoughSettings* s) { s->minRadius = -1; }, "min_radius must be"},
        {"radii crossed", [](Detection::HoughSettings* s) { s->minRadius = 20, s->maxRadius = 10; },
         "min_radius (20) may not be greater than max_radius (10)"},
        {"negative count", [](Detection::HoughSettings* s) { s->count = -1; }, "count must be"},
        {"count too large", [](Detection::HoughSettings* s) { s->count = Detection::kMaxHoughCount + 1; },
         "count must be"},
        {"min votes beyond int", [](Detection::HoughSettings* s) { s->minVotes = -(int64_t(1) << 33); },
         "min_votes must"},
        {"accumulator too large",
         [](Detection::HoughSettings* s) { s->minRadius = 0, s->maxRadius = INT32_MAX; }, "too large"},
    };
    for (const Case& c : cases) {
        // Fresh defaults for each case keep one case's change from reaching the next.
        Detection::HoughSettings s;
        c.change(&s);
        Detection::HoughResult result;
        std::string message;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Detection::HoughCircles(View(buffer, 64, 48, 1), s, &result, &message),
                  Detection::eBadArgument)
            << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    }

    // Sizes: nothing, a wrong channel count, one pixel above the cap (never read).
    const Detection::PixelView views[] = {
        {buffer.data.get(), 0, 48, 1},
        {buffer.data.get(), 64, 0, 3},
        {buffer.data.get(), 64, 48, 2},
        {buffer.data.get(), (int64_t(1) << 14) + 1, int64_t(1) << 14, 1},
    };
    // Only the size check is called here. The last view claims 16385 x 16384 pixels over a buffer
    // of 3072 bytes, so the answer must come from the dimensions alone.
    for (const Detection::PixelView& view : views) {
        std::string message;
        EXPECT_EQ(Detection::CheckPixels(view, &message), Detection::eBadArgument)
            << view.width << "x" << view.height;
        EXPECT_FALSE(message.empty());
    }
    // The limit is inclusive: 16384 x 16384 = 268435456 pixels is accepted, while one more column
    // is refused above.
    Detection::PixelView atCap{buffer.data.get(), int64_t(1) << 14, int64_t(1) << 14, 1};
    std::string message;
    EXPECT_EQ(Detection::CheckPixels(atCap, &message), Detection::eOk);

    // Finder options.
    struct FinderCase {
        const char* name;
        void (*change)(Detection::FinderSettings*);
    };
    // Each value is set together with its has flag, since a field without the flag counts as
    // unset. NaN needs its own cases because every ordered comparison with it is false, so a test
    // such as value <= 0 lets it through.
    const FinderCase finderCases[] = {
        {"negative min radius",
         [](Detection::FinderSettings* s) { s->hasMinRadius = true, s->minRadius = -1; }},
        {"nan max radius", [](Detection::FinderSettings* s) { s->hasMaxRadius = true, s->maxRadius = NAN; }},
        {"zero max radius", [](Detection::FinderSettings* s) { s->hasMaxRadius = true, s->maxRadius = 0; }},
        {"radii crossed",
         [](Detection::FinderSettings* s) {
             s->hasMinRadius = s->hasMaxRadius = true;
             s->minRadius = 30;
             s->maxRadius = 20;
         }},
        {"zero count", [](Detection::FinderSettings* s) { s->hasMaxCount = true, s->maxCount = 0; }},
        {"sensitivity above 1",
         [](Detection::FinderSettings* s) { s->hasSensitivity = true, s->sensitivity = 1.5; }},
        {"nan sensitivity",
         [](Detection::FinderSettings* s) { s->hasSensitivity = true, s->sensitivity = NAN; }},
    };
    for (const FinderCase& c : finderCases) {
        Detection::FinderSettings s;
        c.change(&s);
        CircleFinder::Options options;
        std::string finderMessage;
        EXPECT_EQ(Detection::CheckFinder(s, &options, &finderMessage), Detection::eBadArgument) << c.name;
    }
    // Unset fields keep the finder's defaults.
    CircleFinder::Options options;
    // A value that is not the default is planted first, so the check below passes only if
    // CheckFinder overwrites it.
    options.minRadius = -7.0f;
    EXPECT_EQ(Detection::CheckFinder(Detection::FinderSettings(), &options, &message), Detection::eOk);
    EXPECT_EQ(options.minRadius, CircleFinder::Options().minRadius);
    EXPECT_EQ(options.maxRadius, CircleFinder::Options().maxRadius);
    EXPECT_EQ(options.sensitivity, CircleFinder::Options().sensitivity);
}

TEST(Detection, ReadImageSaysWhyAFileCannotBeRead) {
    Detection::ReadResult result;
    std::string message;
    EXPECT_EQ(Detection::ReadImage("no/such/file.bmp", &result, &message), Detection::eUnreadable);
    // A missing file reports the system's error number; a file that opens but does not hold a
    // bitmap reports 0, as the second half of the test expects.
    EXPECT_EQ(result.errorNumber, ENOENT);

    const std::string path = testing::TempDir() + "detection_not_an_image.bmp";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("not a bitmap", file);
    // Closing writes out the buffered text, so it must happen before ReadImage opens the path.
    fclose(file);
    // A separate result keeps the ENOENT of the first call from being mistaken for this call's
    // answer.
    Detection::ReadResult other;
    EXPECT_EQ(Detection::ReadImage(path.c_str(), &other, &message), Detection::eUnreadable);
    EXPECT_EQ(other.errorNumber, 0);
    remove(path.c_str());
}

// The calls from several threads at once on one shared buffer give the single-thread results. The
// threads start before any transform has run, so they also race to fill the angle tables. Run
// under ThreadSanitizer, this shows that the toolkit's process-wide state is safe for these calls.
TEST(Detection, ThreadsGiveTheSingleThreadResults) {
    const int w = 200, h = 150;
    const std::vector<uint8_t> pixels = Scene(w, h, 3);
    const ExactBuffer buffer(pixels);
    const Detection::PixelView view = View(buffer, w, h, 3);

    // One thread's outcome. The threads only record here, and the main thread compares after the
    // join.
    struct Results {
        bool ok = true;
        Detection::HoughResult hough;
        Detection::EdgePoints edges;
        std::vector<CircleFinder::Circle> found;
    };
    const int kThreads = 8;
    // Sized in full before any thread starts, so the elements never move while threads hold
    // references to them. Each thread writes only its own element, which needs no lock.
    std::vector<Results> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs. Everything else is captured by reference and outlives the joins.
        threads.emplace_back([&, t] {
            Results& r = results[size_t(t)];
            std::string m;
            r.ok = Detection::HoughCircles(view, SceneSettings(), &r.hough, &m) == Detection::eOk &&
                   Detection::CannyPoints(view, 50, 200, true, &r.edges, &m) == Detection::eOk &&
                   Detection::FindCircles(view, CircleFinder::Options(), &r.found, &m) == Detection::eOk;
        });
    }
    // The joins must come before the results are read and before any ASSERT that could return
    // early: destroying a thread that is still joinable terminates the program.
    for (std::thread& thread : threads) {
        thread.join();
    }

    std::string message;
    Detection::HoughResult hough;
    // The single-thread results are computed after the join, so that this test does not itself run
    // a transform ahead of its threads.
    ASSERT_EQ(Detection::HoughCircles(view, SceneSettings(), &hough, &message), Detection::eOk);
    ASSERT_EQ(hough.circles.size(), 2u);
    Detection::EdgePoints edges;
    ASSERT_EQ(Detection::CannyPoints(view, 50, 200, true, &edges, &message), Detection::eOk);
    std::vector<CircleFinder::Circle> found;
    ASSERT_EQ(Detection::FindCircles(view, CircleFinder::Options(), &found, &message), Detection::eOk);
    for (int t = 0; t < kThreads; ++t) {
        const Results& r = results[size_t(t)];
        EXPECT_TRUE(r.ok) << "thread " << t;
        EXPECT_TRUE(SameCircles(r.hough.circles, hough.circles)) << "thread " << t;
        EXPECT_EQ(r.hough.votes, hough.votes) << "thread " << t;
        EXPECT_TRUE(SamePoints(r.edges.points, edges.points)) << "thread " << t;
        EXPECT_TRUE(SamePoints(r.edges.directions, edges.directions)) << "thread " << t;
        EXPECT_TRUE(SameFinderCircles(r.found, found)) << "thread " << t;
    }
}

}  // namespace
