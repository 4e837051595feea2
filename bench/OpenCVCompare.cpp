// Our detection and OpenCV's on the same BMP, alternately in one process, single-threaded.
// Prints the median time per call of each side, the ratio ours/OpenCV and the circles both found;
// with --json FILE also writes the figures as JSON.
//
// Usage: opencv_compare [--json FILE] [--scene FILE.bmp]
//   Without --scene the 640 x 480 runs use data/geometric_scene.bmp when it is there, else a scene
//   drawn here; the larger sizes repeat that scene as tiles (BMP files written next to the program).
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/DetectionObjects.h"
#include "app/DetectionPipeline.h"
#include "bench/BenchScene.h"
#include "bench/BenchTiming.h"
#include "image/Image16.h"
#include "image/Image8.h"
#include "processing/ImageProcessor.h"
#include "support/DynamicArray.h"

namespace {

// The demo's defaults.
const int kLowThreshold = 50;
const int kHighThreshold = 200;
const int kMinRadius = 105;
const int kMaxRadius = 115;

// OpenCV's parameters: the same radius range and upper Canny threshold (OpenCV derives the lower
// one as half of it); an accumulator threshold low enough that the ring always qualifies, and the
// values OpenCV's documentation recommends for the gradient-ALT method.
const double kCvMinDist = 20.0;
const double kCvAccumulatorThreshold = 30.0;
const double kCvAltDp = 1.5;
const double kCvAltPerfectness = 0.9;

// Each side returns the microseconds of one call (the side may time only part of what it does).
typedef std::function<double()> TimedCall;

// Both times are medians in microseconds. The ratio is not stored: the console line and the JSON
// each divide ours by OpenCV's, so 0.5 means ours takes half the time.
struct Comparison {
    std::string operation;
    std::string opencvOperation;
    int width;
    int height;
    double oursMicroseconds;
    double opencvMicroseconds;
};

// Runs both sides in alternating batches until each has had about budgetSeconds, and keeps the
// median of every side's single-call times. Alternating spreads any drift of the machine (clock,
// other load) over both sides alike.
Comparison Compare(const std::string& operation, const std::string& opencvOperation, int width, int height,
                   const TimedCall& ours, const TimedCall& opencv, double budgetSeconds = 1.0) {
    // The times of these two calls are dropped, so one-off costs such as OpenCV allocating its
    // output images stay out of the medians.
    ours();  // warm-up: first-call tables, page faults of fresh buffers
    opencv();
    std::vector<double> oursTimes, opencvTimes;
    double oursTotal = 0, opencvTotal = 0;
    const int kBatch = 5;
    // The budget is spent on the sum of both sides, and both get the same number of calls, so the
    // slower side uses more of it. With 1.0, ours at 1000 us and OpenCV at 3000 us, a round costs
    // 20000 us and the loop ends after 100 rounds, 500 calls each. Very slow calls still get four
    // rounds, 20 samples a side; checking one list is enough because both grow in step.
    while (oursTotal + opencvTotal < 2e6 * budgetSeconds || oursTimes.size() < 20) {
        for (int i = 0; i < kBatch; ++i) {
            oursTimes.push_back(ours());
            oursTotal += oursTimes.back();
        }
        for (int i = 0; i < kBatch; ++i) {
            opencvTimes.push_back(opencv());
            opencvTotal += opencvTimes.back();
        }
    }
    Comparison c{operation, opencvOperation, width, height, Median(oursTimes), Median(opencvTimes)};
    printf("%-34s %-40s %5dx%-5d ours %9.1f us   OpenCV %9.1f us   ratio %.3f\n", operation.c_str(),
           opencvOperation.c_str(), width, height, c.oursMicroseconds, c.opencvMicroseconds,
           c.oursMicroseconds / c.opencvMicroseconds);
    // Shows each line as soon as it is measured, even when the output goes to a pipe or a file,
    // where it would otherwise stay buffered.
    fflush(stdout);
    return c;
}

// Turns a plain callable into a TimedCall that measures the whole call. The callable is copied
// into the closure, but what it captured by reference is not, so the scene and result vectors it
// uses must outlive the returned object.
template <typename F>
TimedCall Timed(F f) {
    return [f]() {
        const double start = NowMicroseconds();
        f();
        return NowMicroseconds() - start;
    };
}

// One scene as both libraries hold it.
struct Scene {
    std::string path;
    // Channel order is blue, green, red here, while frame holds red first; each library is fed its
    // own layout.
    cv::Mat bgr;
    CImage8 frame;
    CImage8 result;
    CImage8 grey;
    CImage8 smoothed;
    CImage8 edges;
    CImage16 gradient;
    CDynamicArray<Vec2f> points{10000};
    CDynamicArray<Vec2f> directions{10000};
    CDynamicArray<Vec3f> circles{50};
    CDynamicArray<int32_t> votes{50};
    // Left empty here: OpenCV allocates them on first use and reuses the memory while size and
    // type stay the same.
    cv::Mat cvGrey, cvBlurred, cvEdges, cvGradient;

    explicit Scene(const cv::Mat& image)
        : bgr(image),
          frame(image.cols, image.rows, CImage8::eRGBInterleaved, false),
          result(image.cols, image.rows, CImage8::eRGBInterleaved, false),
          grey(image.cols, image.rows, CImage8::eGrayScale, false),
          smoothed(image.cols, image.rows, CImage8::eGrayScale, false),
          edges(image.cols, image.rows, CImage8::eGrayScale, false),
          gradient(image.cols, image.rows, false) {}

    // The result holds pointers into this Scene, not copies, so it is valid only while the Scene
    // lives and stays where it is.
    DetectionObjects Objects() {
        return DetectionObjects{&frame,      &result,  &grey,  &smoothed,   &points,
                                &directions, &circles, &votes, frame.width, frame.height};
    }
};

// Loads the BMP with OpenCV and with our reader. Should our reader refuse the file, the frame is
// taken from OpenCV's decoding instead (the same pixels), and that is said.
bool LoadScene(const std::string& path, Scene** scene) {
    // On failure *scene is left untouched. On success it receives a Scene made with new, which the
    // caller must delete.
    cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    // imread reports a missing or undecodable file by an empty matrix, not by an exception.
    if (bgr.empty()) {
        fprintf(stderr, "opencv_compare: cannot read %s\n", path.c_str());
        return false;
    }
    *scene = new Scene(bgr);
    CImage8 file;
    // The size must match as well, because the Scene's buffers were sized from OpenCV's matrix.
    if (file.ReadImageFile(path.c_str()) && file.width == bgr.cols && file.height == bgr.rows) {
        ImageProcessor::ConvertImage(&file, &(*scene)->frame, false);
    } else {
        printf("note: our reader did not take %s; using OpenCV's decoding of it\n", path.c_str());
        for (int y = 0; y < bgr.rows; ++y) {
            for (int x = 0; x < bgr.cols; ++x) {
                const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
                // Rows are addressed as packed, three bytes a pixel with no padding: at width 640
                // the pixel x = 2, y = 1 starts at byte 3 * 642 = 1926.
                uint8_t* q = (*scene)->frame.pixels + 3 * (y * bgr.cols + x);
                // Swaps the outer channels, from OpenCV's blue-first order to the red-first order
                // of the frame.
                q[0] = p[2];
                q[1] = p[1];
                q[2] = p[0];
            }
        }
    }
    (*scene)->path = path;
    return true;
}

// Draws the scene at the given size and writes it to disk, so that both readers load it like any
// other file. The size is part of the name, so another run replaces the file. An empty string
// means the write failed, and main stops on it.
std::string GeneratedScene(const std::string& folder, int width, int height) {
    CImage8 image(width, height, CImage8::eRGBInterleaved, false);
    BenchScene::MakeFrame(&image);
    const std::string path =
        folder + "/bench_scene_" + std::to_string(width) + "x" + std::to_string(height) + ".bmp";
    if (!BenchScene::WriteBmp(image, path.c_str())) {
        fprintf(stderr, "opencv_compare: cannot write %s\n", path.c_str());
        return "";
    }
    return path;
}

// Tests by opening for reading, so a file that exists but cannot be read counts as absent.
bool FileExists(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f != nullptr) {
        fclose(f);
    }
    return f != nullptr;
}

// "build/opencv_compare" gives "build", and a bare program name gives the current folder ".". A
// program directly under the root gives an empty string, which still works once "/bench_scene_..."
// is appended.
std::string FolderOf(const char* program) {
    std::string p(program);
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

// Reports what the last detection call left in the scene's lists. Circles and votes run in
// parallel: entry i of one belongs to entry i of the other.
void PrintOurCircles(Scene& s) {
    printf("  ours:                  %d edge points,", s.points.count);
    for (int i = 0; i < s.circles.count; ++i) {
        printf(" (%g, %g) r %g votes %d", s.circles.items[i].x, s.circles.items[i].y, s.circles.items[i].z,
               s.votes.items[i]);
    }
    printf("%s\n", s.circles.count == 0 ? " no circle" : "");
}

void PrintCvCircles(const char* label, const std::vector<cv::Vec3f>& found) {
    printf("  %-22s %zu circles, strongest:", label, found.size());
    if (found.empty()) {
        printf(" none");
    } else {
        // HoughCircles returns its circles with the best supported first, so the first entry is
        // the strongest.
        printf(" (%g, %g) r %g", found[0][0], found[0][1], found[0][2]);
    }
    printf("\n");
}

// Appends its comparisons to out: two for the whole detection if asked for, then five for single
// operations. The single operations do not depend on the detection part having run.
void CompareScene(Scene& s, bool detection, std::vector<Comparison>* out) {
    const int w = s.frame.width, h = s.frame.height;
    const DetectionObjects objects = s.Objects();

    if (detection) {
        std::vector<cv::Vec3f> found, foundAlt;
        // Ours: the demo's own timed section, measured by its own stopwatch (microseconds).
        TimedCall ours = [&]() {
            // Not wrapped in Timed, because DetectCircles returns its own measurement; an outer
            // clock would add the work it leaves untimed.
            return double(DetectCircles(objects, kLowThreshold, kHighThreshold, kMinRadius, kMaxRadius, 1));
        };
        TimedCall cvGradient = Timed([&]() {
            cv::cvtColor(s.bgr, s.cvGrey, cv::COLOR_BGR2GRAY);
            // With a sigma of 0 OpenCV derives the kernel from the size, which for 3 gives the
            // weights 1/4, 1/2, 1/4.
            cv::GaussianBlur(s.cvGrey, s.cvBlurred, cv::Size(3, 3), 0);
            // A dp of 1 keeps the accumulator at full image resolution.
            cv::HoughCircles(s.cvBlurred, found, cv::HOUGH_GRADIENT, 1, kCvMinDist, kHighThreshold,
                             kCvAccumulatorThreshold, kMinRadius, kMaxRadius);
        });
        TimedCall cvAlt = Timed([&]() {
            cv::cvtColor(s.bgr, s.cvGrey, cv::COLOR_BGR2GRAY);
            cv::GaussianBlur(s.cvGrey, s.cvBlurred, cv::Size(3, 3), 0);
            // Here the second parameter is the required roundness of a circle, between 0 and 1,
            // instead of a vote count, hence the separate constant.
            cv::HoughCircles(s.cvBlurred, foundAlt, cv::HOUGH_GRADIENT_ALT, kCvAltDp, kCvMinDist,
                             kHighThreshold, kCvAltPerfectness, kMinRadius, kMaxRadius);
        });
        // The budget of 3.0 means about six seconds of measured calls for both sides together.
        // Ours is measured afresh against each OpenCV method, so each ratio compares times taken
        // under the same conditions.
        out->push_back(Compare("detection (timed section)", "grey+blur+HoughCircles GRADIENT", w, h, ours,
                               cvGradient, 3.0));
        out->push_back(Compare("detection (timed section)", "grey+blur+HoughCircles GRADIENT_ALT", w, h, ours,
                               cvAlt, 3.0));
        // Must follow the comparisons: the lists printed here are filled by the timed calls, and
        // each holds the result of its side's last call.
        PrintOurCircles(s);
        PrintCvCircles("OpenCV GRADIENT:", found);
        PrintCvCircles("OpenCV GRADIENT_ALT:", foundAlt);
    }

    // Prepares the inputs of the single operations, each library from its own previous step.
    // Without this the smoothing, Sobel and Canny calls would depend on buffers filled by earlier
    // measurements.
    ImageProcessor::ConvertImage(&s.frame, &s.grey, true);
    ImageProcessor::GaussianSmooth3x3(&s.grey, &s.smoothed);
    cv::cvtColor(s.bgr, s.cvGrey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(s.cvGrey, s.cvBlurred, cv::Size(3, 3), 0);

    out->push_back(Compare("ConvertImage fastGray", "cvtColor BGR2GRAY", w, h,
                           Timed([&]() { ImageProcessor::ConvertImage(&s.frame, &s.grey, true); }),
                           Timed([&]() { cv::cvtColor(s.bgr, s.cvGrey, cv::COLOR_BGR2GRAY); })));
    out->push_back(Compare("GaussianSmooth3x3", "GaussianBlur 3x3", w, h,
                           Timed([&]() { ImageProcessor::GaussianSmooth3x3(&s.grey, &s.smoothed); }),
                           Timed([&]() { cv::GaussianBlur(s.cvGrey, s.cvBlurred, cv::Size(3, 3), 0); })));
    // Sixteen signed bits are needed: on 8-bit input a 3x3 Sobel reaches from -1020 to 1020, four
    // times 255 either way.
    out->push_back(Compare("SobelX", "Sobel dx CV_16S", w, h,
                           Timed([&]() { ImageProcessor::SobelX(&s.smoothed, &s.gradient, false); }),
                           Timed([&]() { cv::Sobel(s.cvBlurred, s.cvGradient, CV_16S, 1, 0, 3); })));
    // OpenCV's Canny yields only an edge image, so the same call is the counterpart of both our
    // list form and our image form. Its default gradient norm is L1.
    out->push_back(Compare(
        "Canny (list)", "Canny L1", w, h, Timed([&]() {
            ImageProcessor::Canny(&s.smoothed, &s.points, &s.directions, kLowThreshold, kHighThreshold);
        }),
        Timed([&]() { cv::Canny(s.cvBlurred, s.cvEdges, kLowThreshold, kHighThreshold); })));
    out->push_back(
        Compare("Canny (image)", "Canny L1", w, h,
                Timed([&]() { ImageProcessor::Canny(&s.smoothed, &s.edges, kLowThreshold, kHighThreshold); }),
                Timed([&]() { cv::Canny(s.cvBlurred, s.cvEdges, kLowThreshold, kHighThreshold); })));
}

// Replaces an existing file. Operation names go in unescaped, so they must not contain quotes or
// backslashes.
bool WriteJson(const std::string& path, const std::vector<Comparison>& results) {
    FILE* f = fopen(path.c_str(), "w");
    if (f == nullptr) {
        fprintf(stderr, "opencv_compare: cannot write %s\n", path.c_str());
        return false;
    }
    // The thread count is a literal that relies on main's setNumThreads(1); change both together.
    fprintf(f, "{\n  \"opencv_version\": \"%s\",\n  \"threads\": 1,\n  \"statistic\": \"median\",\n",
            CV_VERSION);
    fprintf(f, "  \"comparisons\": [\n");
    for (size_t i = 0; i < results.size(); ++i) {
        const Comparison& c = results[i];
        // The last argument puts a comma after every entry but the last, since JSON allows no
        // trailing comma.
        fprintf(f,
                "    {\"operation\": \"%s\", \"opencv_operation\": \"%s\", \"width\": %d, \"height\": %d, "
                "\"ours_us\": %.2f, \"opencv_us\": %.2f, \"ratio\": %.4f}%s\n",
                c.operation.c_str(), c.opencvOperation.c_str(), c.width, c.height, c.oursMicroseconds,
                c.opencvMicroseconds, c.oursMicroseconds / c.opencvMicroseconds,
                i + 1 < results.size() ? "," : "");
    }
    fprintf(f, "  ]\n}\n");
    // Closing flushes the buffered text, so a write that fails only then, on a full disk for
    // example, is reported too.
    return fclose(f) == 0;
}

}  // namespace

// Exits with 2 for wrong arguments, 1 when a scene or the JSON file fails, and 0 otherwise. The
// JSON is written only after all sizes are done, so a failing scene leaves none.
int main(int argc, char** argv) {
    std::string jsonPath, scenePath;
    for (int i = 1; i < argc; ++i) {
        // An option given last without its value fails this test and ends in the usage message.
        if (strcmp(argv[i], "--json") == 0 && i + 1 < argc) {
            jsonPath = argv[++i];
        } else if (strcmp(argv[i], "--scene") == 0 && i + 1 < argc) {
            scenePath = argv[++i];
        } else {
            fprintf(stderr, "usage: %s [--json FILE] [--scene FILE.bmp]\n", argv[0]);
            return 2;
        }
    }
    // Has to come before the first OpenCV work, so that no measurement uses several threads.
    cv::setNumThreads(1);
    const std::string folder = FolderOf(argv[0]);
    if (scenePath.empty()) {
        // This path is relative to the working directory, whereas generated scenes go next to the
        // program.
        scenePath = FileExists("data/geometric_scene.bmp") ? "data/geometric_scene.bmp"
                                                           : GeneratedScene(folder, 640, 480);
    }
    printf("OpenCV %s, %d thread(s); median time per call, both sides alternating\n", CV_VERSION,
           cv::getNumThreads());

    std::vector<Comparison> results;
    // The pair {0, 0} is a marker for the chosen or default scene, whose size comes from its file;
    // the others are drawn at the given size.
    const int sizes[][2] = {{0, 0}, {1280, 960}, {1920, 1080}};
    for (const auto& size : sizes) {
        const std::string path = size[0] == 0 ? scenePath : GeneratedScene(folder, size[0], size[1]);
        Scene* scene = nullptr;
        if (path.empty() || !LoadScene(path, &scene)) {
            return 1;
        }
        printf("scene %s\n", path.c_str());
        CompareScene(*scene, true, &results);
        // The results hold only strings and numbers, so they survive the scene, and just one scene
        // is in memory at a time.
        delete scene;
    }
    if (!jsonPath.empty() && !WriteJson(jsonPath, results)) {
        return 1;
    }
    return 0;
}
