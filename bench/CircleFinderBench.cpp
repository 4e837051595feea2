// The circle finder against OpenCV's HoughCircles, alternately in one process, single-threaded, on
// the bench scene at 640 x 480 (clean and with Gaussian noise of sigma 10 and 20) and 1280 x 720.
// Both sides start from the same colour frame and end with a circle list; OpenCV's side converts
// to grey and blurs (5 x 5, sigma 1.5) first, with the parameter set of the circle evaluation.
// Prints the median time per call of each side and the ratio; --json FILE also writes them.
//
// Usage: circle_finder_bench [--json FILE]
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchScene.h"
#include "bench/BenchTiming.h"
#include "image/Image8.h"
#include "processing/CircleFinder.h"
#include "support/DynamicArray.h"

namespace {

// Both times are medians in microseconds per call, for one scene and one OpenCV method.
struct Result {
    std::string scene;
    std::string method;
    double finder;
    double opencv;
};

// Times two callables in turn, so that a change in clock speed or system load during the run
// touches both sides alike. The median then keeps single slow calls from moving the result.
template <typename A, typename B>
Result Compare(const std::string& scene, const std::string& method, A finder, B opencv) {
    // One untimed call of each lets first-use costs, such as allocating the output buffers, fall
    // outside the samples.
    finder();
    opencv();
    std::vector<double> a, b;
    double total = 0.0;
    // Runs until the timed calls of both sides add up to 1.5 seconds and each side has at least 20
    // samples. Samples come in threes, so the smallest possible count is 21.
    while (total < 1.5e6 || a.size() < 20) {
        for (int i = 0; i < 3; ++i) {
            double t = NowMicroseconds();
            finder();
            a.push_back(NowMicroseconds() - t);
            total += a.back();
            t = NowMicroseconds();
            opencv();
            b.push_back(NowMicroseconds() - t);
            total += b.back();
        }
    }
    Result r{scene, method, Median(a), Median(b)};
    // A ratio below 1 means the finder was faster: 500 us against 1000 us prints 0.50.
    printf("%-22s finder %8.1f us   %-18s %8.1f us   ratio %.2f\n", scene.c_str(), r.finder, method.c_str(),
           r.opencv, r.finder / r.opencv);
    // Flushed so that each line appears as soon as its comparison ends, even when the output goes
    // to a pipe.
    fflush(stdout);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const char* json = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--json") == 0 && i + 1 < argc) {
            json = argv[++i];
        }
    }
    cv::setNumThreads(1);
    struct Setting {
        const char* name;
        int width, height;
        double noise;
    };
    std::vector<Result> results;
    for (const Setting& setting :
         {Setting{"640x480 clean", 640, 480, 0.0}, Setting{"640x480 noise 10", 640, 480, 10.0},
          Setting{"640x480 noise 20", 640, 480, 20.0}, Setting{"1280x720 clean", 1280, 720, 0.0}}) {
        CImage8 frame(setting.width, setting.height, CImage8::eRGBInterleaved, false);
        BenchScene::MakeFrame(&frame);
        if (setting.noise > 0.0) {
            // The generator is created anew with a fixed seed for each setting, so a scene's noise
            // does not depend on which settings ran before it.
            std::mt19937 random(5);
            std::normal_distribution<double> normal(0.0, setting.noise);
            const size_t n = size_t(setting.width) * size_t(setting.height) * 3;
            for (size_t i = 0; i < n; ++i) {
                // Rounded and limited before the conversion to a byte. A pixel of 250 with noise
                // of +10 becomes 255, where a plain conversion would wrap 260 round to 4.
                frame.pixels[i] =
                    uint8_t(std::min(255.0, std::max(0.0, std::round(frame.pixels[i] + normal(random)))));
            }
        }
        // The matrix rgb refers to the frame's own pixels without copying them, so the noise must
        // already be in place and the frame must outlive it. The reordering to BGR, which the grey
        // conversion below expects, happens once and is not timed.
        cv::Mat rgb(setting.height, setting.width, CV_8UC3, frame.pixels), bgr;
        cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
        // Half the shorter side: 240 for 640 x 480 and 360 for 1280 x 720. Only the OpenCV calls
        // receive this limit; the finder runs with its default options.
        const int maxRadius = std::min(setting.width, setting.height) / 2;
        CDynamicArray<CircleFinder::Circle> circles(16);
        auto finder = [&] { CircleFinder::FindCircles(&frame, CircleFinder::Options(), &circles); };
        // Declared outside the lambdas so that OpenCV can reuse the image buffers from call to
        // call, as their size and type stay the same.
        cv::Mat grey, blurred;
        std::vector<cv::Vec3f> found;
        // Grey conversion and blur belong inside the timed call, because the finder also starts
        // from the colour frame.
        auto gradient = [&] {
            cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
            cv::GaussianBlur(grey, blurred, cv::Size(5, 5), 1.5);
            // After the method come the accumulator scale, the least distance between centres, the
            // upper Canny threshold, the vote threshold and the radius limits.
            cv::HoughCircles(blurred, found, cv::HOUGH_GRADIENT, 1.0, 8.0, 100.0, 30.0, 4, maxRadius);
        };
        auto alt = [&] {
            cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
            cv::GaussianBlur(grey, blurred, cv::Size(5, 5), 1.5);
            // With this method the second parameter, 0.85, is a measure of how perfect a circle
            // must be, not a vote count as in the call above.
            cv::HoughCircles(blurred, found, cv::HOUGH_GRADIENT_ALT, 1.5, 8.0, 300.0, 0.85, 4, maxRadius);
        };
        // The finder is timed afresh against each method, so every ratio compares samples taken in
        // the same stretch of time. Four settings with two methods give eight results.
        results.push_back(Compare(setting.name, "HOUGH_GRADIENT", finder, gradient));
        results.push_back(Compare(setting.name, "HOUGH_GRADIENT_ALT", finder, alt));
    }
    if (json != nullptr) {
        // Written only after all measurements, so a file that cannot be opened costs the JSON
        // output but not the printed table.
        FILE* f = fopen(json, "w");
        if (f == nullptr) {
            fprintf(stderr, "cannot write %s\n", json);
            return 1;
        }
        fprintf(f, "[\n");
        for (size_t i = 0; i < results.size(); ++i) {
            const Result& r = results[i];
            // Every entry but the last is followed by a comma, since JSON allows none before the
            // closing bracket.
            fprintf(f,
                    "  {\"scene\": \"%s\", \"opencv\": \"%s\", \"finder_us\": %.1f, \"opencv_us\": %.1f, "
                    "\"ratio\": %.3f}%s\n",
                    r.scene.c_str(), r.method.c_str(), r.finder, r.opencv, r.finder / r.opencv,
                    i + 1 < results.size() ? "," : "");
        }
        fprintf(f, "]\n");
        fclose(f);
    }
    return 0;
}
