// Google Benchmark over the toolkit's operations on the benchmark scene.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>

#include "bench/BenchScene.h"
#include "image/Image16.h"
#include "image/Image8.h"
#include "processing/ImageDrawing.h"
#include "processing/ImageProcessor.h"

namespace {

// The images of one frame size, made once and shared by the benchmarks of that size.
struct Frame {
    Frame(int width, int height)
        : colour(width, height, CImage8::eRGBInterleaved, false),
          grey(width, height, CImage8::eGrayScale, false),
          output(width, height, CImage8::eGrayScale, false),
          colourOutput(width, height, CImage8::eRGBInterleaved, false),
          smoothed(width, height, CImage8::eGrayScale, false),
          gradient(width, height, false) {
        BenchScene::Draw(&colour);
        ImageProcessor::ConvertImage(&colour, &grey, true);
        ImageProcessor::GaussianSmooth3x3(&grey, &smoothed);
    }
    CImage8 colour;
    CImage8 grey;
    CImage8 output;
    CImage8 colourOutput;
    CImage8 smoothed;
    CImage16 gradient;
};

Frame& GetFrame(int width, int height) {
    static std::map<std::pair<int, int>, std::unique_ptr<Frame>> frames;
    std::unique_ptr<Frame>& frame = frames[{width, height}];
    if (!frame) {
        frame.reset(new Frame(width, height));
    }
    return *frame;
}

void SetPixelRate(benchmark::State& state, const Frame& frame) {
    state.SetItemsProcessed(int64_t(state.iterations()) * frame.grey.width * frame.grey.height);
}

void BM_ConvertImage_GreyFast(benchmark::State& state) {
    Frame& frame = GetFrame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        ImageProcessor::ConvertImage(&frame.colour, &frame.output, true);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, frame);
}

void BM_ConvertImage_GreyWeighted(benchmark::State& state) {
    Frame& frame = GetFrame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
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
        ImageProcessor::GaussianSmooth3x3(&frame.colour, &frame.colourOutput);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, frame);
}

void BM_SobelX(benchmark::State& state) {
    Frame& frame = GetFrame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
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
    const float cx = float(frame.colour.width) * 0.5f, cy = float(frame.colour.height) * 0.5f;
    for (auto _ : state) {
        ImageDrawing::DrawCircle(&frame.colourOutput, cx, cy, 110.0f, 255, 0, 0, int(state.range(2)),
                                 state.range(3) != 0);
        benchmark::ClobberMemory();
    }
}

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
BENCHMARK(BM_DrawCircle)
    ->Args({640, 480, 1, 0})
    ->Args({640, 480, 1, 1})
    ->Args({640, 480, 3, 0})
    ->Args({640, 480, -1, 0})
    ->ArgNames({"w", "h", "thickness", "aa"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
