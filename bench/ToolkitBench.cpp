// Google Benchmark over the toolkit's operations on the benchmark scene.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>

#include "bench/BenchScene.h"
#include "image/Image8.h"
#include "processing/ImageProcessor.h"

namespace {

// The images of one frame size, made once and shared by the benchmarks of that size.
struct Frame {
    Frame(int width, int height)
        : colour(width, height, CImage8::eRGBInterleaved, false),
          grey(width, height, CImage8::eGrayScale, false),
          output(width, height, CImage8::eGrayScale, false),
          colourOutput(width, height, CImage8::eRGBInterleaved, false) {
        BenchScene::Draw(&colour);
        ImageProcessor::ConvertImage(&colour, &grey, true);
    }
    CImage8 colour;
    CImage8 grey;
    CImage8 output;
    CImage8 colourOutput;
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

void FrameSizes(benchmark::internal::Benchmark* b) {
    b->Args({640, 480})->Args({1280, 960})->ArgNames({"w", "h"})->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_ConvertImage_GreyFast)->Apply(FrameSizes);
BENCHMARK(BM_ConvertImage_GreyWeighted)->Apply(FrameSizes);
BENCHMARK(BM_ConvertImage_ColourCopy)->Apply(FrameSizes);
BENCHMARK(BM_ConvertImage_GreyToColour)->Apply(FrameSizes);

BENCHMARK_MAIN();
