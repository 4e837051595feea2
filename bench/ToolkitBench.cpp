// Google Benchmark over the toolkit's operations on the benchmark scene.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>

#include "app/DetectionObjects.h"
#include "app/DetectionPipeline.h"
#include "bench/BenchScene.h"
#include "gui/Windowing.h"
#ifndef _WIN32
#include "platform/testing.h"
#endif
#include "image/Image16.h"
#include "image/Image8.h"
#include "processing/ImageDrawing.h"
#include "processing/ImageProcessor.h"

namespace {

// The images of one frame size, made once and shared by the benchmarks of that size.
struct Frame {
    // The body runs the steps in dependency order: colour to grey, grey to smoothed, smoothed to
    // edge lists. The benchmarks read these results as fixed inputs, so none of them should write
    // to colour, grey, smoothed, points or directions.
    Frame(int width, int height)
        : colour(width, height, CImage8::eRGBInterleaved, false),
          grey(width, height, CImage8::eGrayScale, false),
          output(width, height, CImage8::eGrayScale, false),
          colourOutput(width, height, CImage8::eRGBInterleaved, false),
          smoothed(width, height, CImage8::eGrayScale, false),
          gradient(width, height, false),
          points(10000),
          directions(10000),
          circles(50),
          votes(50) {
        // MakeFrame both draws the picture and returns the text that later becomes the benchmark's
        // label.
        scene = BenchScene::MakeFrame(&colour);
        ImageProcessor::ConvertImage(&colour, &grey, true);
        ImageProcessor::GaussianSmooth3x3(&grey, &smoothed);
        ImageProcessor::Canny(&smoothed, &points, &directions, 50, 200);
    }
    CImage8 colour;
    CImage8 grey;
    // Scratch target for the operations with a grey result; its content carries no meaning from
    // one benchmark to the next.
    CImage8 output;
    // The colour counterpart of output, also drawn into by the circle benchmarks.
    CImage8 colourOutput;
    CImage8 smoothed;
    CImage16 gradient;
    // The Canny list of the smoothed frame at the demo's thresholds.
    CDynamicArray<Vec2f> points;
    CDynamicArray<Vec2f> directions;
    CDynamicArray<Vec3f> circles;
    CDynamicArray<int32_t> votes;
    const char* scene;
};

// Builds a frame on the first request for its size and returns the same one afterwards, so set-up
// is paid once and outside the timed loops. The reference stays valid until the program ends,
// because map entries do not move and none is erased.
Frame& GetFrame(int width, int height) {
    static std::map<std::pair<int, int>, std::unique_ptr<Frame>> frames;
    // Indexing the map inserts an empty pointer for a new size, which the test below recognises.
    std::unique_ptr<Frame>& frame = frames[{width, height}];
    if (!frame) {
        frame.reset(new Frame(width, height));
    }
    return *frame;
}

// Counts pixels as items, from which the library derives a rate: 1000 iterations at 640 x 480 are
// 307,200,000 items. This makes different frame sizes comparable.
void SetPixelRate(benchmark::State& state, const Frame& frame) {
    state.SetItemsProcessed(int64_t(state.iterations()) * frame.grey.width * frame.grey.height);
}

// The two leading arguments of a benchmark are the frame's width and height, here and in those
// below.
void BM_ConvertImage_GreyFast(benchmark::State& state) {
    Frame& frame = GetFrame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        ImageProcessor::ConvertImage(&frame.colour, &frame.output, true);
        // Makes the compiler assume that memory is read here, so it cannot drop stores whose
        // result nobody uses.
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, frame);
}

void BM_ConvertImage_GreyWeighted(benchmark::State& state) {
    Frame& frame = GetFrame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        // Same input and output as the fast variant; only the flag differs, so the two times
        // compare directly.
        ImageProcessor::ConvertImage(&frame.colour, &frame.output, false);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, frame);
}

// The colour copy that the demo makes before its timed section.
void BM_ConvertImage_ColourCopy(benchmark::State& state) {
    Frame& frame = GetFrame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        ImageProcessor::ConvertImage(&frame.colour, &frame.colourOutput, false);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, frame);
}

void BM_ConvertImage_GreyToColour(benchmark::State& state) {
    Frame& frame = GetFrame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        // The formats of source and target differ from the other conversions here: one channel in,
        // three out.
        ImageProcessor::ConvertImage(&frame.grey, &frame.colourOutput, false);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, frame);
}

void BM_GaussianSmooth3x3_Grey(benchmark::State& state) {
    Frame& frame = GetFrame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        ImageProcessor::GaussianSmooth3x3(&frame.grey, &frame.output);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, frame);
}

void BM_GaussianSmooth3x3_Colour(benchmark::State& state) {
    Frame& frame = GetFrame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        // Starts from the unsmoothed colour picture and writes elsewhere, so the input is the same
        // in each iteration.
        ImageProcessor::GaussianSmooth3x3(&frame.colour, &frame.colourOutput);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, frame);
}

void BM_SobelX(benchmark::State& state) {
    Frame& frame = GetFrame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        // Reads the smoothed image, as edge detection does. SobelX and SobelY share the gradient
        // buffer, which no other benchmark reads.
        ImageProcessor::SobelX(&frame.smoothed, &frame.gradient, false);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, frame);
}

void BM_SobelY(benchmark::State& state) {
    Frame& frame = GetFrame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        ImageProcessor::SobelY(&frame.smoothed, &frame.gradient, false);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, frame);
}

// A red circle of radius 110 into the colour frame, as the circle search draws each circle found;
// range(2) is the thickness (-1 filled), range(3) anti-aliasing.
void BM_DrawCircle(benchmark::State& state) {
    Frame& frame = GetFrame(int(state.range(0)), int(state.range(1)));
    // The centre of the frame: at 640 x 480 this is (320, 240), so the circle spans rows 130 to
    // 350 and is not clipped.
    const float cx = float(frame.colour.width) * 0.5f, cy = float(frame.colour.height) * 0.5f;
    for (auto _ : state) {
        // The target is not cleared between iterations, so after the first one the circle is drawn
        // over itself. No pixel rate is set, as the work follows the circle's size and not the
        // frame's.
        ImageDrawing::DrawCircle(&frame.colourOutput, cx, cy, 110.0f, 255, 0, 0, int(state.range(2)),
                                 state.range(3) != 0);
        benchmark::ClobberMemory();
    }
}

// The edge count comes from the list made with the frame, at the thresholds 50 and 200 that the
// Canny benchmarks also use, so it describes their load too.
void SetFrameLabel(benchmark::State& state, const Frame& frame) {
    state.SetLabel(frame.scene);
    state.counters["edge_points"] = frame.points.count;
}

void BM_Canny_Image(benchmark::State& state) {
    Frame& frame = GetFrame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        ImageProcessor::Canny(&frame.smoothed, &frame.output, 50, 200);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, frame);
    SetFrameLabel(state, frame);
}

void BM_Canny_List(benchmark::State& state) {
    Frame& frame = GetFrame(int(state.range(0)), int(state.range(1)));
    // Own lists, so that the frame's lists, the input of the circle search, are left alone.
    CDynamicArray<Vec2f> points(10000), directions(10000);
    for (auto _ : state) {
        ImageProcessor::Canny(&frame.smoothed, &points, &directions, 50, 200);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, frame);
    SetFrameLabel(state, frame);
}

// The circle search over the frame's edge points, drawing into the colour image as the demo does;
// range(2) .. range(3) is the radius range, range(4) the number of circles.
void BM_HoughTransformCircles(benchmark::State& state) {
    Frame& frame = GetFrame(int(state.range(0)), int(state.range(1)));
    // Both ends of the radius range count: 105 to 115 are 11 radii.
    const int rmin = int(state.range(2)), rmax = int(state.range(3)), count = int(state.range(4));
    for (auto _ : state) {
        // The point lists are the ones stored with the frame, so edge detection is not part of
        // this time.
        ImageProcessor::HoughTransformCircles(&frame.points, &frame.directions, frame.colour.width,
                                              frame.colour.height, rmin, rmax, count, 1, &frame.circles,
                                              &frame.votes, &frame.colourOutput);
        benchmark::ClobberMemory();
    }
    SetFrameLabel(state, frame);
    // The work the votes grow with: edge points x radius planes.
    state.counters["point_radii"] = double(frame.points.count) * (rmax - rmin + 1);
    // The rate flag makes the library divide the total by the elapsed time. With 2000 points and
    // 11 radii an iteration adds 22,000 to it.
    state.counters["points_radii_per_second"] =
        benchmark::Counter(double(frame.points.count) * (rmax - rmin + 1) * double(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// The demo's timed section (grey conversion, smoothing, Canny list, circle search with drawing;
// defaults), timed by the demo's own stopwatch. The colour copy before it is not timed.
void BM_DetectCircles(benchmark::State& state) {
    Frame& frame = GetFrame(int(state.range(0)), int(state.range(1)));
    // Own buffers, so the detection does not overwrite the shared images and lists that other
    // benchmarks take as input.
    CImage8 grey(frame.colour.width, frame.colour.height, CImage8::eGrayScale, false);
    CImage8 smoothed(frame.colour.width, frame.colour.height, CImage8::eGrayScale, false);
    CImage8 result(frame.colour.width, frame.colour.height, CImage8::eRGBInterleaved, false);
    CDynamicArray<Vec2f> points(10000), directions(10000);
    CDynamicArray<Vec3f> circles(50);
    CDynamicArray<int32_t> votes(50);
    // The initialiser goes by position, so it must follow the member order of DetectionObjects.
    const DetectionObjects objects = {
        &frame.colour, &result,  &grey,  &smoothed,          &points,
        &directions,   &circles, &votes, frame.colour.width, frame.colour.height};
    for (auto _ : state) {
        const uint32_t microseconds = DetectCircles(objects, 50, 200, 105, 115, 1);
        // The library expects seconds: 2500 microseconds become 0.0025. The value is used only
        // because the registration asks for manual time.
        state.SetIterationTime(double(microseconds) * 1e-6);
    }
    SetFrameLabel(state, frame);
    // Read after the loop, so it reports what the last detection found.
    state.counters["circles"] = circles.count;
}

#ifndef _WIN32

// The image widget showing a colour frame on the headless screen of the Win32 stand-in, as the
// demo shows its result every frame; range(2) 1 also processes the events that paint it.
void BM_SetImage(benchmark::State& state) {
    Frame& frame = GetFrame(int(state.range(0)), int(state.range(1)));
    // The library may call this function many times, but a static is initialised once, so the
    // switch to the headless screen happens a single time, before the first window is made.
    static bool headless = (TestUseHeadlessScreen(), true);
    (void)headless;
    CApplicationHandlerInterface* application = CreateApplicationHandler();
    CMainWindowInterface* window =
        CreateMainWindow(0, 0, frame.colour.width, frame.colour.height, "SetImage benchmark");
    WidgetHandle image = window->AddImageWidget(0, 0, frame.colour.width, frame.colour.height);
    window->Show(nullptr);
    // Handles the events of creating and showing the window here, so that they do not fall into
    // the first timed iteration.
    application->ProcessEvents();
    for (auto _ : state) {
        window->SetImage(image, &frame.colour);
        // Without painting only the hand-over of the image is timed; with it, the event processing
        // that follows is included.
        if (state.range(2) != 0) {
            application->ProcessEvents();
        }
    }
    delete window;
    delete application;
    SetPixelRate(state, frame);
}
#endif

// Shared registration settings: two frame sizes, names for the arguments in the report, and times
// in microseconds.
void FrameSizes(benchmark::internal::Benchmark* b) {
    b->Args({640, 480})->Args({1280, 960})->ArgNames({"w", "h"})->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_ConvertImage_GreyFast)->Apply(FrameSizes);
BENCHMARK(BM_ConvertImage_GreyWeighted)->Apply(FrameSizes);
BENCHMARK(BM_ConvertImage_ColourCopy)->Apply(FrameSizes);
BENCHMARK(BM_ConvertImage_GreyToColour)->Apply(FrameSizes);

BENCHMARK(BM_GaussianSmooth3x3_Grey)->Apply(FrameSizes);
BENCHMARK(BM_GaussianSmooth3x3_Colour)->Apply(FrameSizes);
BENCHMARK(BM_SobelX)->Apply(FrameSizes);
BENCHMARK(BM_SobelY)->Apply(FrameSizes);
// The four cases are a thin outline, the same with anti-aliasing, an outline of thickness 3 and a
// filled disc.
BENCHMARK(BM_DrawCircle)
    ->Args({640, 480, 1, 0})
    ->Args({640, 480, 1, 1})
    ->Args({640, 480, 3, 0})
    ->Args({640, 480, -1, 0})
    ->ArgNames({"w", "h", "thickness", "aa"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_Canny_Image)->Apply(FrameSizes);
BENCHMARK(BM_Canny_List)->Apply(FrameSizes);
// Each case changes one thing from the first: the frame size twice, then the radius range from 11
// to 51 values, then the number of circles from 1 to 10.
BENCHMARK(BM_HoughTransformCircles)
    ->Args({640, 480, 105, 115, 1})
    ->Args({1280, 960, 105, 115, 1})
    ->Args({1920, 1080, 105, 115, 1})
    ->Args({640, 480, 85, 135, 1})
    ->Args({640, 480, 105, 115, 10})
    ->ArgNames({"w", "h", "rmin", "rmax", "circles"})
    ->Unit(benchmark::kMicrosecond);
#ifndef _WIN32
BENCHMARK(BM_SetImage)
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({1280, 960, 0})
    ->Args({1280, 960, 1})
    ->ArgNames({"w", "h", "paint"})
    ->Unit(benchmark::kMicrosecond);
#endif
// Manual time is essential here: without it the report would use the loop's own clock and include
// the colour copy.
BENCHMARK(BM_DetectCircles)
    ->Args({640, 480})
    ->Args({1280, 960})
    ->Args({1920, 1080})
    ->ArgNames({"w", "h"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
