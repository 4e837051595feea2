// What the toolkit and the demo do when memory runs out. Every allocation through operator new in
// this program can be made to fail on demand; a test lets the first k go through and fails the
// next one, for k = 0, 1, 2, ... until a run makes no allocation fail, so that every allocation
// of the code under test is failed once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "DemoScript.h"
#include "TempDirectory.h"
#include "TestScenes.h"
#include "app/HoughCirclesDemo.h"
#include "capture/BitmapCapture.h"
#include "image/Image16.h"
#include "image/Image8.h"
#include "platform/testing.h"
#include "processing/ImageDrawing.h"
#include "processing/ImageProcessor.h"
#include "support/DynamicArray.h"
#include "support/Limits.h"
#include "support/Vec2f.h"

namespace {

// The plan of the failing allocator: allocations counted from the start of a plan, the one with
// index failAt failing (or every one from there on when failRest is set). With nothrowOnly, only
// the forms that may return null are counted and failed: the windowing code, which is not held
// to the toolkit's policy, keeps its memory.
struct Plan {
    bool active = false;
    bool nothrowOnly = false;
    bool failRest = false;
    long long failAt = 0;
    long long seen = 0;
    long long failed = 0;
};
Plan plan;

void* Allocate(size_t size, bool nothrowForm) {
    if (plan.active && (nothrowForm || !plan.nothrowOnly)) {
        const long long index = plan.seen++;
        if (index == plan.failAt || (plan.failRest && index > plan.failAt)) {
            plan.failed++;
            return nullptr;
        }
    }
    return malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(size_t size) {
    void* p = Allocate(size, false);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

}  // namespace

void* operator new(size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, true);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, true);
}
void operator delete(void* p) noexcept {
    free(p);
}
void operator delete[](void* p) noexcept {
    free(p);
}
void operator delete(void* p, size_t) noexcept {
    free(p);
}
void operator delete[](void* p, size_t) noexcept {
    free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    free(p);
}

namespace {

// Runs body with allocation number failAt (0 = the first) failing, or every one from there on;
// returns how many failed. Nothing but the code under test may allocate inside body: the test's
// own strings are made before or after.
long long WithFailure(long long failAt, const std::function<void()>& body, bool failRest = false,
                      bool nothrowOnly = false) {
    plan = Plan();
    plan.failAt = failAt;
    plan.failRest = failRest;
    plan.nothrowOnly = nothrowOnly;
    plan.active = true;
    body();
    plan.active = false;
    return plan.failed;
}

// Fails each allocation of body once, in turn; check(failed) runs after every attempt, with
// failed false for the final run in which every allocation succeeded. Returns the number of
// allocations failed in turn.
int ForEachFailure(const std::function<void()>& body, const std::function<void(bool)>& check,
                   bool nothrowOnly = false) {
    for (int k = 0; k < 10000; ++k) {
        const bool failed = WithFailure(k, body, false, nothrowOnly) > 0;
        check(failed);
        if (!failed) {
            return k;
        }
    }
    ADD_FAILURE() << "the allocations never ended";
    return -1;
}

std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return name;
}

std::string Bmp24File(const std::string& name, int width, int height) {
    CImage8 picture(width, height, CImage8::eRGBInterleaved, false);
    TestScenes::Fill(&picture, TestScenes::Rgb{10, 200, 30});
    EXPECT_TRUE(TestScenes::WriteBmp24(name, picture));
    return name;
}

const std::string kNoPixels = "error: image has no pixels for ImageProcessor::";

TEST(AllocationFailure, RecordsAreLeftWithoutPixels) {
    for (CImage8::ImageType type : {CImage8::eGrayScale, CImage8::eRGBInterleaved, CImage8::eRGBPlanar}) {
        CImage8* image = nullptr;
        CImage8* copy = nullptr;
        WithFailure(
            0, [&] { image = new CImage8(5, 4, type, false); }, false, true);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixels, nullptr);
        EXPECT_FALSE(image->ownsPixels);
        EXPECT_EQ(image->width, 5);
        EXPECT_EQ(image->height, 4);
        EXPECT_EQ(image->type, type);
        WithFailure(
            0, [&] { copy = new CImage8(*image, false); }, false, true);
        EXPECT_EQ(copy->pixels, nullptr);
        EXPECT_TRUE(copy->HasSameFormat(*image));
        delete copy;
        delete image;
    }
    CImage16* gradient = nullptr;
    WithFailure(
        0, [&] { gradient = new CImage16(4, 3, false); }, false, true);
    EXPECT_EQ(gradient->pixels, nullptr);
    EXPECT_FALSE(gradient->ownsPixels);
    EXPECT_EQ(gradient->width, 4);
    delete gradient;
}

// Whichever allocation of a read fails, the read returns false and leaves no pixels; once none
// fails, it reads the picture.
TEST(AllocationFailure, ReadersReturnFalse) {
    const std::string files[] = {Bmp24File("allocation_colour.bmp", 6, 5),
                                 Write("allocation.pgm", "P5 3 2 255\nabcdef"),
                                 Write("allocation.ppm", "P6 2 1 255\nRGBrgb")};
    for (const std::string& file : files) {
        CImage8 image;
        bool read = false;
        const int allocations = ForEachFailure([&] { read = image.ReadImageFile(file.c_str()); },
                                               [&](bool failed) {
                                                   EXPECT_EQ(read, !failed) << file;
                                                   EXPECT_EQ(image.pixels != nullptr, !failed) << file;
                                               });
        EXPECT_GE(allocations, 1) << file;
    }
}

TEST(AllocationFailure, CaptureFailsToOpenAndPrintsNothing) {
    const std::string file = Bmp24File("allocation_capture.bmp", 6, 5);
    for (const char* second : {static_cast<const char*>(nullptr), file.c_str()}) {
        bool opened = false;
        int width = 0;
        std::string printed;
        ForEachFailure(
            [&] {
                CBitmapCapture* capture = new (std::nothrow) CBitmapCapture(file.c_str(), second);
                if (capture == nullptr) {
                    opened = false;
                    width = -1;
                    return;
                }
                opened = capture->Open();
                width = capture->GetWidth();
                delete capture;
            },
            [&](bool failed) {
                EXPECT_EQ(opened, !failed);
                EXPECT_EQ(width, failed ? -1 : 6);
            });
        testing::internal::CaptureStdout();
        WithFailure(
            0,
            [&] {
                CBitmapCapture capture(file.c_str(), second);
                opened = capture.Open();
            },
            true);
        printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(opened);
        EXPECT_EQ(printed, "");
    }
}

// Every operation refuses a record without pixels with its line and leaves its output as it was.
TEST(AllocationFailure, OperationsRefuseRecordsWithoutPixels) {
    CImage8 grey(6, 5, CImage8::eGrayScale, false);
    CImage8 colour(6, 5, CImage8::eRGBInterleaved, false);
    CImage16 gradient(6, 5, false);
    CImage8 noGrey(6, 5, CImage8::eGrayScale, true);
    CImage8 noColour(6, 5, CImage8::eRGBInterleaved, true);
    CImage16 noGradient(6, 5, true);
    CDynamicArray<Vec2f> edgePoints(4);
    CDynamicArray<Vec2f> edgeDirections(4);
    memset(grey.pixels, 7, 30);
    memset(colour.pixels, 9, 90);
    memset(gradient.pixels, 0x11, 60);
    struct Case {
        const char* operation;
        std::function<void()> call;
    };
    const RegionOfInterest region = {1, 1, 3, 3};
    const Case cases[] = {
        {"CopyImage", [&] { ImageProcessor::CopyImage(&noGrey, &grey); }},
        {"CopyImage", [&] { ImageProcessor::CopyImage(&grey, &noGrey); }},
        {"CopyImage", [&] { ImageProcessor::CopyImage(&noGrey, &grey, &region, true); }},
        {"CopyFrame", [&] { ImageProcessor::CopyFrame(&noColour, &colour); }},
        {"ClearImage", [&] { ImageProcessor::ClearImage(&noGrey); }},
        {"ClearImage", [&] { ImageProcessor::ClearImage(&noGrey, &region); }},
        {"ConvertImage", [&] { ImageProcessor::ConvertImage(&noColour, &grey); }},
        {"ConvertImage", [&] { ImageProcessor::ConvertImage(&colour, &noGrey, true); }},
        {"GaussianSmooth3x3", [&] { ImageProcessor::GaussianSmooth3x3(&noGrey, &grey); }},
        {"GaussianSmooth3x3", [&] { ImageProcessor::GaussianSmooth3x3(&noColour, &noColour); }},
        {"SobelX", [&] { ImageProcessor::SobelX(&noGrey, &gradient); }},
        {"SobelY", [&] { ImageProcessor::SobelY(&grey, &noGradient, true); }},
        {"ClearFrame", [&] { ImageProcessor::ClearFrame(&noGradient); }},
        {"Canny", [&] { ImageProcessor::Canny(&noGrey, &grey, 50, 200); }},
        {"Canny", [&] { ImageProcessor::Canny(&grey, &noGrey, 50, 200); }},
        {"Canny (list)", [&] { ImageProcessor::Canny(&noGrey, &edgePoints, &edgeDirections, 50, 200); }},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        c.call();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), kNoPixels + c.operation + "\n") << c.operation;
        EXPECT_EQ(std::vector<uint8_t>(grey.pixels, grey.pixels + 30), std::vector<uint8_t>(30, 7));
        EXPECT_EQ(std::vector<uint8_t>(colour.pixels, colour.pixels + 90), std::vector<uint8_t>(90, 9));
        EXPECT_EQ(gradient.pixels[0], 0x1111);
    }
    // A format mismatch is still reported as one: only one line per call.
    testing::internal::CaptureStdout();
    ImageProcessor::CopyImage(&noColour, &grey);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "error: input and output image do not match for ImageProcessor::CopyImage\n");

    // Drawing prints nothing and draws nothing.
    testing::internal::CaptureStdout();
    ImageDrawing::PlotPixel(&noColour, 1, 1, 255, 0, 0);
    ImageDrawing::PlotBlendedPixel(&noGrey, 1, 1, 255, 0, 0, 0.5f);
    for (int thickness : {-1, 1, 3}) {
        ImageDrawing::DrawCircle(&noColour, 3.0f, 2.0f, 2.0f, 255, 0, 0, thickness, false);
        ImageDrawing::DrawCircle(&noGrey, 3.0f, 2.0f, 2.0f, 255, 0, 0, thickness, true);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Work storage that cannot be had: the operation prints its own line and leaves its outputs.
TEST(AllocationFailure, OperationsWithoutWorkStorageRefuse) {
    CImage8 image(8, 8, CImage8::eGrayScale, false);
    for (int i = 0; i < 64; ++i) {
        image.pixels[i] = uint8_t(i * 3);
    }
    const std::vector<uint8_t> before(image.pixels, image.pixels + 64);
    testing::internal::CaptureStdout();
    const long long failed = WithFailure(
        0, [&] { ImageProcessor::GaussianSmooth3x3(&image, &image); }, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "error: image too large for ImageProcessor::GaussianSmooth3x3\n");
    EXPECT_GE(failed, 1);
    EXPECT_EQ(std::vector<uint8_t>(image.pixels, image.pixels + 64), before);

    // The edge detector keeps its own lines.
    CImage8 edges(8, 8, CImage8::eGrayScale, false);
    CDynamicArray<Vec2f> points(4);
    CDynamicArray<Vec2f> directions(4);
    points.AddElement(Vec2f{1.0f, 2.0f});
    testing::internal::CaptureStdout();
    WithFailure(
        0, [&] { ImageProcessor::Canny(&image, &points, &directions, 10, 20); }, true);
    WithFailure(
        0, [&] { ImageProcessor::Canny(&image, &edges, 10, 20); }, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "error: image too large for ImageProcessor::Canny (list)\n"
              "error: image too large for ImageProcessor::Canny\n");
    EXPECT_EQ(points.count, 1);
}

const char kOutOfMemory[] = "error: out of memory in CDynamicArray::SetCurrentSize\n";

TEST(AllocationFailure, DynamicArraysKeepWhatTheyHold) {
    // An array created without storage takes elements once it can grow.
    CDynamicArray<int32_t>* array = nullptr;
    WithFailure(
        0, [&] { array = new CDynamicArray<int32_t>(8); }, false, true);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->capacity, 0);
    testing::internal::CaptureStdout();
    WithFailure(
        0, [&] { array->AddElement(5); }, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kOutOfMemory);
    EXPECT_EQ(array->count, 0);
    for (int32_t i = 0; i < 10; ++i) {
        array->AddElement(i);
    }
    ASSERT_EQ(array->count, 10);
    EXPECT_EQ(array->items[9], 9);
    delete array;

    // Growth that fails: the elements stay, the array fills its last slots and then drops.
    CDynamicArray<int32_t> full(8);
    for (int32_t i = 0; i < 7; ++i) {
        full.AddElement(i);  // the next append finds more than three quarters in use
    }
    testing::internal::CaptureStdout();
    const int32_t more[] = {10, 11, 12};
    WithFailure(
        0, [&] { full.AddElements(more, 3); }, true);
    WithFailure(
        0, [&] { full.AddElement(99); }, true);
    WithFailure(
        0, [&] { full.SetCurrentSize(100); }, true);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(full.capacity, 8);
    ASSERT_EQ(full.count, 8);
    EXPECT_EQ(std::vector<int32_t>(full.items, full.items + 8),
              std::vector<int32_t>({0, 1, 2, 3, 4, 5, 6, 10}));
    EXPECT_EQ(printed, std::string(kOutOfMemory) + kOutOfMemory + kOutOfMemory);
}

// Whichever of the demo's own allocations fails at start-up, it prints one error line and ends
// with exit code 1 before it runs; once none fails, it runs and is closed with 0.
TEST(AllocationFailure, TheDemoStopsWithOneLine) {
    TestUseHeadlessScreen();
    TempDirectory folder;
    ASSERT_FALSE(folder.Path().empty());
    Bmp24File(folder.File("geometric_scene.bmp"), 64, 48);
    ScopedWorkingDirectory inFolder(folder.Path());
    ASSERT_TRUE(inFolder.Entered());

    int result = -1;
    bool ran = false;
    int refused = 0;
    std::string printed;
    ForEachFailure(
        [&] {
            plan.active = false;
            DemoScript script;
            script.Do([&] { ran = true; });
            script.Close();
            ran = false;
            testing::internal::CaptureStdout();
            plan.active = true;
            {
                CHoughCirclesDemo demo;
                result = demo.Run();
            }
            plan.active = false;
            printed = testing::internal::GetCapturedStdout();
        },
        [&](bool) {
            if (result == 1) {
                ++refused;
                EXPECT_FALSE(ran);
                EXPECT_EQ(printed.compare(0, 7, "error: "), 0) << printed;
                EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
            } else {
                EXPECT_EQ(result, 0) << printed;
                EXPECT_TRUE(ran);
            }
        },
        true);
    EXPECT_GE(refused, 4);
}

}  // namespace

namespace {

// A scene beyond the sizes the demo is made for is refused before its working images are made;
// one at the limit runs.
TEST(SceneSize, TheDemoRefusesLargerScenesWithOneLine) {
    TestUseHeadlessScreen();
    struct Case {
        int width;
        int height;
        bool runs;
    };
    for (const Case& c : {Case{Limits::kMaxDemoSide + 1, 1, false}, Case{1, Limits::kMaxDemoSide + 1, false},
                          Case{Limits::kMaxDemoSide, 1, true}}) {
        TempDirectory folder;
        ASSERT_FALSE(folder.Path().empty());
        Bmp24File(folder.File("geometric_scene.bmp"), c.width, c.height);
        ScopedWorkingDirectory inFolder(folder.Path());
        ASSERT_TRUE(inFolder.Entered());
        bool ran = false;
        DemoScript script;
        script.Do([&] { ran = true; });
        script.Close();
        testing::internal::CaptureStdout();
        int result = -1;
        {
            CHoughCirclesDemo demo;
            result = demo.Run();
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ran, c.runs) << c.width << " x " << c.height;
        EXPECT_EQ(result, c.runs ? 0 : 1) << c.width << " x " << c.height;
        if (!c.runs) {
            char expected[200];
            snprintf(expected, sizeof(expected),
                     "error: the scene of %d x %d pixels is larger than this program supports (%d pixels a "
                     "side, %lld pixels in all)\n",
                     c.width, c.height, Limits::kMaxDemoSide, static_cast<long long>(Limits::kMaxDemoPixels));
            EXPECT_EQ(printed, expected);
        }
    }
}

}  // namespace
