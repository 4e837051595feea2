// The circle detection over a sweep of settings, each side by side with OpenCV in one process,
// single-threaded: generated scenes of discs and rings under Gaussian noise, radius ranges of
// 11, 51 and 101 planes, 1, 6 and 20 circles, two Canny threshold pairs, two frame sizes, and the
// demo's scene at the extremes of its sliders.
//
// Per setting it prints the median time of the demo's timed section (grey, smoothing, Canny list,
// circle transform drawing its circles), OpenCV's grey + blur + HoughCircles HOUGH_GRADIENT, their
// ratio, the circle transform alone, its time per vote cast (points x 2 sides x 7 angles x planes),
// and a floor loop: the same vote arithmetic adding 1 to 16-bit counters in a buffer that stays in
// the first-level cache. The path column says which search served the transform; where the plane
// sweep served, the sweep column times it alone on the same points (the rest of the transform's
// time is the bounded search before it gave up).
//
// Usage: hough_sweep [--json FILE] [--vector on|off|both] [--budget SECONDS] [--only TEXT]
//   --vector off runs every setting with the vector paths switched off (the portable build's code);
//   --only runs the settings whose name contains TEXT (and not the plain operations' run, which a
//   setting name of "plain" selects alone).
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/DetectionObjects.h"
#include "app/DetectionPipeline.h"
#include "bench/BenchScene.h"
#include "bench/BenchTiming.h"
#include "bench/PlainDetection.h"
#include "bench/SweepAlone.h"
#include "bench/VectorSwitch.h"
#include "image/Image8.h"
#include "processing/GradientDegrees.h"
#include "processing/HoughPath.h"
#include "processing/ImageProcessor.h"
#include "support/DynamicArray.h"

namespace {

// OpenCV's parameters besides the shared ones, as in opencv_compare.
const double kCvMinDist = 20.0;
const double kCvAccumulatorThreshold = 30.0;

// A small deterministic generator, so that every run and every machine draws the same scenes.
class CRandom {
public:
    explicit CRandom(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    double Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
    // Box-Muller, one value a call.
    double Gaussian() {
        const double u = 1.0 - Uniform();
        const double v = Uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

private:
    uint64_t state_;
};

struct Setting {
    std::string name;
    int width;
    int height;
    double sigma;  // noise; negative for the demo's scene
    int circles;   // drawn and extracted
    int minRadius;
    int maxRadius;
    int low;
    int high;
};

// Discs and rings (3 px wide) of radii within the range, kept 2 px inside it, placed without
// overlap where the frame has room, in grey levels well apart from the background; then noise.
void DrawScene(const Setting& s, CImage8* image) {
    CRandom random(uint64_t(s.width) * 131 + uint64_t(s.circles) * 17 + uint64_t(s.minRadius) * 7 +
                   uint64_t(s.maxRadius) * 3 + uint64_t(s.sigma * 10));
    std::vector<float> grey(size_t(s.width) * s.height, 96.0f);
    const int rLow = s.minRadius + 2;
    // Radii that leave room for all circles: about a third of the frame covered.
    const double fit = std::sqrt(double(s.width) * s.height / (3.0 * 3.14159 * s.circles));
    const int rHigh = std::max(rLow, std::min(s.maxRadius - 2, int(fit)));
    struct Circle {
        double x, y, r;
    };
    std::vector<Circle> placed;
    for (int k = 0; k < s.circles; ++k) {
        Circle c{0, 0, 0};
        for (int attempt = 0; attempt < 200; ++attempt) {
            c.r = rLow + random.Uniform() * (rHigh - rLow);
            c.x = c.r + 2 + random.Uniform() * (s.width - 2 * c.r - 4);
            c.y = c.r + 2 + random.Uniform() * (s.height - 2 * c.r - 4);
            bool apart = true;
            for (const Circle& p : placed) {
                apart = apart && std::hypot(c.x - p.x, c.y - p.y) > c.r + p.r + 4;
            }
            if (apart) {
                break;
            }
        }
        placed.push_back(c);
        const bool ring = k % 2 == 1;
        const float level =
            float(random.Uniform() < 0.5 ? 20 + random.Uniform() * 40 : 170 + random.Uniform() * 70);
        for (int y = std::max(0, int(c.y - c.r) - 1); y <= std::min(s.height - 1, int(c.y + c.r) + 1); ++y) {
            for (int x = std::max(0, int(c.x - c.r) - 1); x <= std::min(s.width - 1, int(c.x + c.r) + 1);
                 ++x) {
                const double d = std::hypot(x - c.x, y - c.y);
                if (d <= c.r && (!ring || d >= c.r - 3)) {
                    grey[size_t(y) * s.width + x] = level;
                }
            }
        }
    }
    for (int i = 0; i < s.width * s.height; ++i) {
        const float v = grey[size_t(i)] + float(s.sigma * random.Gaussian());
        const uint8_t g = uint8_t(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
        image->pixels[3 * i] = image->pixels[3 * i + 1] = image->pixels[3 * i + 2] = g;
    }
}

// The floor: for every point and side, 7 angles x planes votes with the transform's arithmetic,
// each adding 1 to one of 8,192 16-bit counters (16 KiB). Returns microseconds.
double FloorLoop(const std::vector<float>& xs, const std::vector<float>& ys,
                 const std::vector<int32_t>& degrees, int rmin, int rmax, uint64_t* sink) {
    static float cosTable[380], sinTable[380];
    for (int k = -10; k < 370; ++k) {
        const float alpha = float(k) * 0.017453292f;
        cosTable[k + 10] = float(std::cos(double(alpha)));
        sinTable[k + 10] = float(std::sin(double(alpha)));
    }
    static uint16_t counters[8192];
    memset(counters, 0, sizeof(counters));
    const double start = NowMicroseconds();
    for (size_t i = 0; i < xs.size(); ++i) {
        const float xf = xs[i];
        const float yf = ys[i];
        for (int k = degrees[i] - 3; k <= degrees[i] + 3; ++k) {
            const float c = cosTable[k + 10];
            const float s = sinTable[k + 10];
            for (int r = rmin; r <= rmax; ++r) {
                const float rf = float(r);
                const int x1 = int(rf * c + xf);
                const int y1 = int(rf * s + yf);
                const int x2 = int(xf - rf * c);
                const int y2 = int(yf - rf * s);
                ++counters[uint32_t(x1 * 64 + y1) & 8191];
                ++counters[uint32_t(x2 * 64 + y2) & 8191];
            }
        }
    }
    const double elapsed = NowMicroseconds() - start;
    for (uint16_t c : counters) {
        *sink += c;
    }
    return elapsed;
}

struct Result {
    Setting setting;
    bool vector;
    int points;
    int64_t votes;
    double oursUs;
    double cvUs;
    double houghUs;
    double floorUs;
    double sweepUs;  // the plane sweep alone, where it served; 0 elsewhere
    const char* path;
    int found;
    int cvFound;
};

const char* PathName(const HoughPath::Report& report) {
    switch (report.path) {
        case HoughPath::eBoundedSearch:
            return "bounded";
        case HoughPath::eGaveUpToSweep:
            return "up>sweep";
        case HoughPath::eGaveUpToFull:
            return "up>full";
        case HoughPath::ePlaneSweep:
            return "sweep";
        case HoughPath::eFullAccumulator:
            return "full";
        default:
            return "none";
    }
}

Result Measure(const Setting& s, bool vector, double budgetSeconds, uint64_t* sink) {
    VectorSwitch::SetEnabled(vector);
    CImage8 frame(s.width, s.height, CImage8::eRGBInterleaved, false);
    if (s.sigma < 0) {
        BenchScene::MakeFrame(&frame);
    } else {
        DrawScene(s, &frame);
    }
    CImage8 result(s.width, s.height, CImage8::eRGBInterleaved, false);
    CImage8 grey(s.width, s.height, CImage8::eGrayScale, false);
    CImage8 smoothed(s.width, s.height, CImage8::eGrayScale, false);
    CDynamicArray<Vec2f> points(10000), directions(10000);
    CDynamicArray<Vec3f> circles(50);
    CDynamicArray<int32_t> votes(50);
    const DetectionObjects objects{&frame,      &result,  &grey,  &smoothed, &points,
                                   &directions, &circles, &votes, s.width,   s.height};
    cv::Mat rgb(s.height, s.width, CV_8UC3, frame.pixels);
    cv::Mat bgr, cvGrey, cvBlurred;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    std::vector<cv::Vec3f> found;

    auto ours = [&]() {
        return double(DetectCircles(objects, s.low, s.high, s.minRadius, s.maxRadius, s.circles));
    };
    auto opencv = [&]() {
        const double start = NowMicroseconds();
        cv::cvtColor(bgr, cvGrey, cv::COLOR_BGR2GRAY);
        cv::GaussianBlur(cvGrey, cvBlurred, cv::Size(3, 3), 0);
        // OpenCV takes only positive Canny thresholds.
        cv::HoughCircles(cvBlurred, found, cv::HOUGH_GRADIENT, 1, kCvMinDist, std::max(1, s.high),
                         kCvAccumulatorThreshold, s.minRadius, s.maxRadius);
        return NowMicroseconds() - start;
    };
    // The transform alone, on the points of the last detection.
    auto hough = [&]() {
        const double start = NowMicroseconds();
        ImageProcessor::HoughTransformCircles(&points, &directions, s.width, s.height, s.minRadius,
                                              s.maxRadius, s.circles, 1, &circles, &votes, &result);
        return NowMicroseconds() - start;
    };
    ours();
    opencv();
    std::vector<double> oursTimes, cvTimes, houghTimes;
    double total = 0;
    while (total < 1e6 * budgetSeconds || oursTimes.size() < 5) {
        oursTimes.push_back(ours());
        cvTimes.push_back(opencv());
        total += oursTimes.back() + cvTimes.back();
    }
    const int foundCount = circles.count;
    hough();
    const HoughPath::Report report = HoughPath::Last();

    std::vector<float> xs, ys;
    std::vector<int32_t> degrees(size_t(points.count) + 1);
    GradientDegrees::OfList(directions.items, points.count, degrees.data());
    std::vector<int32_t> kept;
    for (int32_t i = 0; i < points.count; ++i) {
        if (degrees[size_t(i)] >= 0) {
            xs.push_back(points.items[i].x + 0.5f);
            ys.push_back(points.items[i].y + 0.5f);
            kept.push_back(degrees[size_t(i)]);
        }
    }
    // The transform and its floor alternate, so that both medians come from the same stretch of a
    // shared machine and their ratio holds still between runs.
    std::vector<double> floorTimes;
    total = 0;
    while (total < 0.5e6 * budgetSeconds || houghTimes.size() < 5) {
        houghTimes.push_back(hough());
        floorTimes.push_back(FloorLoop(xs, ys, kept, s.minRadius, s.maxRadius, sink));
        total += houghTimes.back();
    }
    // The plane sweep alone, on the same points, where it served: the rest of the transform's time
    // is the bounded search before it gave up, and the listing of the points.
    std::vector<double> sweepTimes;
    if (report.path == HoughPath::eGaveUpToSweep || report.path == HoughPath::ePlaneSweep) {
        const SweepAlone::Input input{xs,          ys,          kept,      s.width, s.height,
                                      s.minRadius, s.maxRadius, s.circles, 1};
        total = 0;
        while (total < 0.25e6 * budgetSeconds || sweepTimes.size() < 5) {
            int picks = 0;
            sweepTimes.push_back(SweepAlone::Run(input, &picks));
            total += sweepTimes.back();
        }
    }
    Result r;
    r.setting = s;
    r.vector = vector;
    r.points = points.count;
    r.votes = int64_t(xs.size()) * 2 * 7 * (s.maxRadius - s.minRadius + 1);
    r.oursUs = Median(oursTimes);
    r.cvUs = Median(cvTimes);
    r.houghUs = Median(houghTimes);
    r.floorUs = Median(floorTimes);
    r.sweepUs = sweepTimes.empty() ? 0.0 : Median(sweepTimes);
    r.path = PathName(report);
    r.found = foundCount;
    r.cvFound = int(found.size());
    VectorSwitch::SetEnabled(true);
    return r;
}

std::vector<Setting> Settings() {
    std::vector<Setting> settings;
    const double sigmas[] = {0, 5, 10, 20};
    const int planes[] = {11, 51, 101};
    const int counts[] = {1, 6, 20};
    auto name = [](int w, int h, double sigma, int planes, int circles, int low, int high) {
        char text[96];
        snprintf(text, sizeof(text), "%dx%d s%-2d p%-3d n%-2d %d/%d", w, h, int(sigma), planes, circles, low,
                 high);
        return std::string(text);
    };
    for (double sigma : sigmas) {
        for (int p : planes) {
            for (int n : counts) {
                settings.push_back(
                    {name(640, 480, sigma, p, n, 50, 200), 640, 480, sigma, n, 10, 10 + p - 1, 50, 200});
            }
        }
    }
    for (double sigma : sigmas) {
        settings.push_back({name(640, 480, sigma, 51, 6, 10, 50), 640, 480, sigma, 6, 10, 60, 10, 50});
        settings.push_back({name(1280, 960, sigma, 51, 6, 50, 200), 1280, 960, sigma, 6, 10, 60, 50, 200});
    }
    // The demo's scene at the ends of its sliders (radii 1 .. 200, up to 30 circles, thresholds
    // 0 .. 1020), its defaults and the setting of a typical session.
    const struct {
        const char* name;
        int minRadius, maxRadius, circles, low, high;
    } demo[] = {{"demo defaults 105-115 n1 50/200", 105, 115, 1, 50, 200},
                {"demo 105-115 n10 50/200", 105, 115, 10, 50, 200},
                {"demo 20-80 n6 50/200", 20, 80, 6, 50, 200},
                {"demo 1-200 n30 50/200", 1, 200, 30, 50, 200},
                {"demo 1-200 n1 0/0", 1, 200, 1, 0, 0},
                {"demo 1-200 n30 1020/1020", 1, 200, 30, 1020, 1020},
                {"demo 196-200 n30 0/1020", 196, 200, 30, 0, 1020}};
    for (const auto& d : demo) {
        settings.push_back({d.name, 640, 480, -1, d.circles, d.minRadius, d.maxRadius, d.low, d.high});
    }
    return settings;
}

void Print(const Result& r) {
    const double ratio = r.oursUs / r.cvUs;
    printf("%-34s %-4s %6d %4d %8.2f %8.2f %8.2f %6.3f %8.2f %6.2f %8.2f %5.2f %8.2f %5.2f %-8s %2d/%-2d\n",
           r.setting.name.c_str(), r.vector ? "avx" : "port", r.points,
           r.setting.maxRadius - r.setting.minRadius + 1, double(r.votes) * 1e-6, r.oursUs * 1e-3,
           r.cvUs * 1e-3, ratio, r.houghUs * 1e-3, r.votes > 0 ? 1e3 * r.houghUs / double(r.votes) : 0.0,
           r.floorUs * 1e-3, r.floorUs > 0 ? r.houghUs / r.floorUs : 0.0, r.sweepUs * 1e-3,
           r.floorUs > 0 ? r.sweepUs / r.floorUs : 0.0, r.path, r.found, r.cvFound);
    fflush(stdout);
}

// Settings with fewer votes than this leave out of the transform/floor figures: their floor loop
// takes microseconds, and the ratio measures the clock rather than the votes.
const int64_t kLeastVotesForFloor = 100000;

void Summary(const std::vector<Result>& results, bool vector) {
    double logSum = 0;
    int count = 0, atHalf = 0, withinTwice = 0;
    std::vector<std::pair<double, std::string>> overFloor;
    for (const Result& r : results) {
        if (r.vector != vector) {
            continue;
        }
        const double ratio = r.oursUs / r.cvUs;
        logSum += std::log(ratio);
        ++count;
        atHalf += ratio <= 0.5 ? 1 : 0;
        if (r.votes >= kLeastVotesForFloor && r.floorUs > 0) {
            overFloor.emplace_back(r.houghUs / r.floorUs, r.setting.name);
            withinTwice += overFloor.back().first <= 2.0 ? 1 : 0;
        }
    }
    if (count == 0) {
        return;
    }
    printf("%s: geometric mean ours/OpenCV %.3f over %d settings, %d at 0.5 or less",
           vector ? "vector paths" : "portable", std::exp(logSum / count), count, atHalf);
    if (!overFloor.empty()) {
        std::sort(overFloor.begin(), overFloor.end());
        printf(
            "; transform/floor over the %d settings with %lld votes or more: median %.2f, largest %.2f (%s), "
            "%d within 2x",
            int(overFloor.size()), static_cast<long long>(kLeastVotesForFloor),
            overFloor[overFloor.size() / 2].first, overFloor.back().first, overFloor.back().second.c_str(),
            withinTwice);
    }
    printf("\n");
}

bool WriteJson(const std::string& path, const std::vector<Result>& results) {
    FILE* f = fopen(path.c_str(), "w");
    if (f == nullptr) {
        fprintf(stderr, "hough_sweep: cannot write %s\n", path.c_str());
        return false;
    }
    fprintf(f, "{\n  \"opencv_version\": \"%s\",\n  \"threads\": 1,\n  \"statistic\": \"median\",\n",
            CV_VERSION);
    fprintf(f, "  \"settings\": [\n");
    for (size_t i = 0; i < results.size(); ++i) {
        const Result& r = results[i];
        fprintf(f,
                "    {\"setting\": \"%s\", \"vector_paths\": %s, \"points\": %d, \"votes\": %lld, "
                "\"ours_us\": %.1f, \"opencv_us\": %.1f, \"ratio\": %.4f, \"hough_us\": %.1f, "
                "\"floor_us\": %.1f, \"sweep_us\": %.1f, \"path\": \"%s\"}%s\n",
                r.setting.name.c_str(), r.vector ? "true" : "false", r.points, (long long)r.votes, r.oursUs,
                r.cvUs, r.oursUs / r.cvUs, r.houghUs, r.floorUs, r.sweepUs, r.path,
                i + 1 < results.size() ? "," : "");
    }
    fprintf(f, "  ]\n}\n");
    return fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string jsonPath;
    std::string vectorMode = "both";
    double budget = 0.3;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--json") == 0 && i + 1 < argc) {
            jsonPath = argv[++i];
        } else if (strcmp(argv[i], "--vector") == 0 && i + 1 < argc) {
            vectorMode = argv[++i];
        } else if (strcmp(argv[i], "--budget") == 0 && i + 1 < argc) {
            budget = atof(argv[++i]);
        } else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            fprintf(stderr,
                    "usage: %s [--json FILE] [--vector on|off|both] [--budget SECONDS] [--only TEXT]\n",
                    argv[0]);
            return 2;
        }
    }
    if (vectorMode != "on" && vectorMode != "off" && vectorMode != "both") {
        fprintf(stderr, "hough_sweep: --vector takes on, off or both\n");
        return 2;
    }
    cv::setNumThreads(1);
    printf("OpenCV %s, 1 thread; AVX2 %s; median times in ms, both sides alternating\n", CV_VERSION,
           VectorSwitch::HasAvx2() ? "present" : "absent");
    printf("%-34s %-4s %6s %4s %8s %8s %8s %6s %8s %6s %8s %5s %8s %5s %-8s %s\n", "setting", "code",
           "points", "pl", "Mvotes", "ours", "OpenCV", "ratio", "hough", "ns/v", "floor", "x flr", "sweep",
           "x flr", "path", "found/cv");
    std::vector<Result> results;
    uint64_t sink = 0;
    for (const Setting& s : Settings()) {
        if (!only.empty() && s.name.find(only) == std::string::npos) {
            continue;
        }
        if (vectorMode != "off") {
            results.push_back(Measure(s, true, budget, &sink));
            Print(results.back());
        }
        if (vectorMode != "on") {
            results.push_back(Measure(s, false, budget, &sink));
            Print(results.back());
        }
    }
    if (vectorMode != "off") {
        Summary(results, true);
    }
    if (vectorMode != "on") {
        Summary(results, false);
    }
    printf("(floor checksum %llu)\n", (unsigned long long)sink);
    if (only.empty() || only == "plain") {
        // Before the optimisations: the demo's defaults with the plain operations.
        CImage8 frame(640, 480, CImage8::eRGBInterleaved, false);
        BenchScene::MakeFrame(&frame);
        double plainHough = 0;
        const double plain = PlainTimedSection(frame, 50, 200, 105, 115, 1, 9, &plainHough);
        printf(
            "plain operations (before the optimisations), demo defaults 105-115 n1 50/200: timed section "
            "%.2f ms, circle transform %.2f ms\n",
            plain * 1e-3, plainHough * 1e-3);
    }
    if (!jsonPath.empty() && !WriteJson(jsonPath, results)) {
        return 1;
    }
    return 0;
}
