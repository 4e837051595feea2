// The circle evaluation: four detectors on the synthetic scenes and on hand-marked photographs.
//
// A detection counts when its disc overlaps a true disc with a Jaccard index of at least 0.8,
// matched one to one (best overlaps first). Optional truth circles (mostly hidden or outside the
// frame) need not be found, and a detection that matches one is not counted against the method.
// Per set: precision, recall, F = 2PR / (P + R), the median centre and radius error of the matches
// and the median time per image (single thread, in one process: each method once to warm up, then
// kRuns rounds of all methods in turn; the decoded image is shared, its decoding is not timed).
//
// Methods, each with one fixed parameter set for every image:
//   finder     CircleFinder::FindCircles with its default options, on the colour image.
//   demo-hough fast grey, GaussianSmooth3x3, Canny list 50/200, HoughTransformCircles with radii
//              kDemoHoughMinRadius..kDemoHoughMaxRadius, kDemoHoughCircles circles, minimum votes kDemoHoughMinVotes.
//   cv-grad    cv::cvtColor to grey, cv::GaussianBlur 5 x 5 sigma 1.5, cv::HoughCircles
//              HOUGH_GRADIENT dp 1, minDist 8, param1 100, param2 30, radii 4..half the shorter side.
//   cv-alt     the same grey and blur, HOUGH_GRADIENT_ALT dp 1.5, minDist 8, param1 300,
//              param2 0.85, the same radii.
//
// Usage: circle_eval SCENES_FOLDER REAL_TRUTH.csv REAL_IMAGES_FOLDER OUTPUT_FOLDER
//   (images named by an absolute path in a truth file are read from there)
//   writes OUTPUT_FOLDER/results.md (also printed) and one overlay per image: truth in green,
//   each method's circles in its own panel in red (optional truth in dark green).
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image/Image8.h"
#include "processing/CircleFinder.h"
#include "processing/ImageProcessor.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"
#include "support/Vec3f.h"

namespace {

// Rounds of timing per image: a median of 15 stays put when a few rounds fall on a busy spell of a
// shared machine, where one of 5 could move a picture's ratio by a tenth or more.
const int kRuns = 15;
const float kMatchJaccard = 0.8f;
const int kDemoHoughMinRadius = 5;
const int kDemoHoughMaxRadius = 100;
const int kDemoHoughCircles = 30;
const int kDemoHoughMinVotes = 20;

struct Truth {
    float x, y, r;
    bool required;
};

struct Image {
    std::string name;
    std::string set;
    std::string path;
    int jpeg = 0;
    std::vector<Truth> truth;
};

struct Found {
    float x, y, r;
};

struct Tally {
    int tp = 0, fp = 0, fn = 0;
    std::vector<double> centre, radius, times;
};

const char* kMethods[] = {"finder", "demo-hough", "cv-grad", "cv-alt"};
const int kMethodCount = 4;

double Now() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
    if (v.empty()) {
        return NAN;
    }
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    std::string item;
    while (std::getline(ss, item, ',')) {
        out.push_back(item);
    }
    return out;
}

// Truth files: "image,set,jpeg,x,y,r,polarity,required" lines; '#' starts a comment.
void ReadTruth(const std::string& file, const std::string& folder, std::vector<Image>* images) {
    std::ifstream in(file);
    std::string line;
    std::map<std::string, size_t> index;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::vector<std::string> f = Split(line);
        if (f.size() < 8) {
            continue;
        }
        auto it = index.find(f[0]);
        if (it == index.end()) {
            Image image;
            image.name = f[0];
            image.set = f[1];
            image.jpeg = atoi(f[2].c_str());
            image.path = f[0].rfind("/", 0) == 0 ? f[0] : folder + "/" + f[0];
            index[f[0]] = images->size();
            images->push_back(image);
            it = index.find(f[0]);
        }
        const float r = float(atof(f[5].c_str()));
        if (r > 0.0f) {
            (*images)[it->second].truth.push_back(
                {float(atof(f[3].c_str())), float(atof(f[4].c_str())), r, atoi(f[7].c_str()) != 0});
        }
    }
}

float Jaccard(float x1, float y1, float r1, float x2, float y2, float r2) {
    CircleFinder::Circle a = {x1, y1, r1, 0, 0, CircleFinder::eAnyPolarity};
    CircleFinder::Circle b = {x2, y2, r2, 0, 0, CircleFinder::eAnyPolarity};
    return CircleFinder::DiscJaccard(a, b);
}

void Score(const std::vector<Truth>& truth, const std::vector<Found>& found, Tally* tally) {
    struct Pair {
        float j;
        size_t t, f;
    };
    std::vector<Pair> pairs;
    for (size_t t = 0; t < truth.size(); ++t) {
        for (size_t f = 0; f < found.size(); ++f) {
            const float j = Jaccard(truth[t].x, truth[t].y, truth[t].r, found[f].x, found[f].y, found[f].r);
            if (j >= kMatchJaccard) {
                pairs.push_back({j, t, f});
            }
        }
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.j > b.j; });
    std::vector<char> tUsed(truth.size(), 0), fUsed(found.size(), 0);
    // Required truth first, then optional truth absorbs what is left.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Pair& p : pairs) {
            if (tUsed[p.t] || fUsed[p.f] || truth[p.t].required != (pass == 0)) {
                continue;
            }
            tUsed[p.t] = fUsed[p.f] = 1;
            if (pass == 0) {
                ++tally->tp;
                tally->centre.push_back(std::hypot(truth[p.t].x - found[p.f].x, truth[p.t].y - found[p.f].y));
                tally->radius.push_back(std::fabs(truth[p.t].r - found[p.f].r));
            }
        }
    }
    for (size_t t = 0; t < truth.size(); ++t) {
        tally->fn += (truth[t].required && !tUsed[t]) ? 1 : 0;
    }
    for (size_t f = 0; f < found.size(); ++f) {
        tally->fp += fUsed[f] ? 0 : 1;
    }
}

// Runs one method on the image; returns milliseconds.
double RunMethod(int method, const cv::Mat& bgr, const CImage8& rgb, std::vector<Found>* found) {
    found->clear();
    const int shorter = std::min(bgr.cols, bgr.rows);
    if (method == 0) {
        CircleFinder::Options options;
        CDynamicArray<CircleFinder::Circle> circles(16);
        const double t0 = Now();
        CircleFinder::FindCircles(&rgb, options, &circles);
        const double t1 = Now();
        for (int i = 0; i < circles.count; ++i) {
            found->push_back({circles.items[i].x, circles.items[i].y, circles.items[i].radius});
        }
        return t1 - t0;
    }
    if (method == 1) {
        CImage8 grey(rgb.width, rgb.height, CImage8::eGrayScale, false);
        CImage8 smooth(rgb.width, rgb.height, CImage8::eGrayScale, false);
        CDynamicArray<Vec2f> points(1000), directions(1000);
        CDynamicArray<Vec3f> circles(16);
        CDynamicArray<int32_t> votes(16);
        const double t0 = Now();
        ImageProcessor::ConvertImage(&rgb, &grey, true);
        ImageProcessor::GaussianSmooth3x3(&grey, &smooth);
        ImageProcessor::Canny(&smooth, &points, &directions, 50, 200);
        ImageProcessor::HoughTransformCircles(&points, &directions, rgb.width, rgb.height, kDemoHoughMinRadius,
                                              kDemoHoughMaxRadius, kDemoHoughCircles, kDemoHoughMinVotes, &circles, &votes);
        const double t1 = Now();
        for (int i = 0; i < circles.count; ++i) {
            found->push_back({circles.items[i].x, circles.items[i].y, circles.items[i].z});
        }
        return t1 - t0;
    }
    cv::Mat grey, blurred;
    std::vector<cv::Vec3f> circles;
    const double t0 = Now();
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(grey, blurred, cv::Size(5, 5), 1.5);
    if (method == 2) {
        cv::HoughCircles(blurred, circles, cv::HOUGH_GRADIENT, 1.0, 8.0, 100.0, 30.0, 4, shorter / 2);
    } else {
        cv::HoughCircles(blurred, circles, cv::HOUGH_GRADIENT_ALT, 1.5, 8.0, 300.0, 0.85, 4, shorter / 2);
    }
    const double t1 = Now();
    for (const cv::Vec3f& c : circles) {
        found->push_back({c[0], c[1], c[2]});
    }
    return t1 - t0;
}

void DrawPanel(cv::Mat* panel, const Image& image, const std::vector<Found>& found, const char* title) {
    for (const Truth& t : image.truth) {
        cv::circle(*panel, cv::Point2f(t.x, t.y), int(std::lround(t.r)),
                   t.required ? cv::Scalar(0, 220, 0) : cv::Scalar(0, 110, 0), 1, cv::LINE_AA);
    }
    for (const Found& f : found) {
        cv::circle(*panel, cv::Point2f(f.x, f.y), int(std::lround(f.r)), cv::Scalar(0, 0, 255), 1,
                   cv::LINE_AA);
    }
    cv::putText(*panel, title, cv::Point(8, 22), cv::FONT_HERSHEY_SIMPLEX, 0.7, cv::Scalar(255, 255, 255), 3);
    cv::putText(*panel, title, cv::Point(8, 22), cv::FONT_HERSHEY_SIMPLEX, 0.7, cv::Scalar(0, 0, 0), 1);
}

std::string Row(const std::string& set, const char* method, const Tally& t) {
    const double p = t.tp + t.fp > 0 ? double(t.tp) / (t.tp + t.fp) : 0.0;
    const double r = t.tp + t.fn > 0 ? double(t.tp) / (t.tp + t.fn) : 0.0;
    const double f = p + r > 0 ? 2 * p * r / (p + r) : 0.0;
    char line[256];
    snprintf(line, sizeof(line), "| %s | %s | %.2f | %.2f | **%.2f** | %.3f | %.3f | %.1f |\n", set.c_str(),
             method, p, r, f, Median(t.centre), Median(t.radius), Median(t.times));
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: circle_eval SCENES_FOLDER REAL_TRUTH.csv REAL_IMAGES_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    cv::setNumThreads(1);
    std::vector<Image> images;
    ReadTruth(std::string(argv[1]) + "/truth.csv", argv[1], &images);
    ReadTruth(argv[2], argv[3], &images);
    const std::string out = argv[4];

    std::vector<std::string> setOrder;
    std::map<std::string, Tally> tallies[kMethodCount];
    // Per image of 640 x 480: finder time / cv-grad time.
    std::vector<double> ratios;
    std::vector<std::pair<double, std::string>> named;
    std::string perImage = "\n| image (photographs, and scenes where the finder errs) | method | found | false | missed |\n|---|---|---|---|---|\n";
    for (const Image& image : images) {
        cv::Mat bgr = cv::imread(image.path, cv::IMREAD_COLOR);
        if (bgr.empty()) {
            fprintf(stderr, "cannot read %s\n", image.path.c_str());
            return 1;
        }
        if (image.jpeg > 0) {
            std::vector<uint8_t> bytes;
            cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, image.jpeg});
            bgr = cv::imdecode(bytes, cv::IMREAD_COLOR);
        }
        if (std::find(setOrder.begin(), setOrder.end(), image.set) == setOrder.end()) {
            setOrder.push_back(image.set);
        }
        CImage8 rgb(bgr.cols, bgr.rows, CImage8::eRGBInterleaved, false);
        for (int y = 0; y < bgr.rows; ++y) {
            const uint8_t* s = bgr.ptr<uint8_t>(y);
            uint8_t* d = rgb.pixels + size_t(y) * size_t(bgr.cols) * 3;
            for (int x = 0; x < bgr.cols; ++x) {
                d[3 * x] = s[3 * x + 2];
                d[3 * x + 1] = s[3 * x + 1];
                d[3 * x + 2] = s[3 * x];
            }
        }
        const int scale = bgr.cols > 1000 ? 2 : 1;
        cv::Mat montage(2 * bgr.rows / scale, 2 * bgr.cols / scale, CV_8UC3);
        // Every method runs once to warm up (its circles are the ones scored), then kRuns rounds
        // run the methods in turn, so that a slow spell of the machine falls on all of them alike.
        // The round's first method changes from round to round, so that each follows each of the
        // others (and finds the caches and the heap as that one left them) equally often.
        std::vector<Found> foundBy[kMethodCount];
        std::vector<double> timesOf[kMethodCount];
        for (int m = 0; m < kMethodCount; ++m) {
            RunMethod(m, bgr, rgb, &foundBy[m]);
        }
        for (int run = 0; run < kRuns; ++run) {
            for (int i = 0; i < kMethodCount; ++i) {
                const int m = (run + i) % kMethodCount;
                std::vector<Found> again;
                timesOf[m].push_back(RunMethod(m, bgr, rgb, &again));
            }
        }
        double methodTime[kMethodCount] = {0, 0, 0, 0};
        for (int m = 0; m < kMethodCount; ++m) {
            const std::vector<Found>& found = foundBy[m];
            const std::vector<double>& times = timesOf[m];
            Tally& tally = tallies[m][image.set];
            Tally own;
            Score(image.truth, found, &own);
            Score(image.truth, found, &tally);
            if (image.set.rfind("real", 0) == 0 || (m == 0 && own.fp + own.fn > 0)) {
                char line[300];
                snprintf(line, sizeof(line), "| %s | %s | %d | %d | %d |\n",
                         image.name.substr(image.name.find_last_of('/') + 1).c_str(), kMethods[m], own.tp,
                         own.fp, own.fn);
                perImage += line;
            }
            methodTime[m] = Median(times);
            tally.times.push_back(methodTime[m]);
            cv::Mat panel = bgr.clone();
            DrawPanel(&panel, image, found, kMethods[m]);
            if (scale > 1) {
                cv::resize(panel, panel, cv::Size(bgr.cols / scale, bgr.rows / scale), 0, 0, cv::INTER_AREA);
            }
            panel.copyTo(
                montage(cv::Rect((m % 2) * panel.cols, (m / 2) * panel.rows, panel.cols, panel.rows)));
        }
        if (bgr.cols == 640 && bgr.rows == 480) {
            ratios.push_back(methodTime[0] / methodTime[2]);
            named.push_back({ratios.back(), image.name.substr(image.name.find_last_of('/') + 1)});
        }
        std::string base = image.name.substr(image.name.find_last_of('/') + 1);
        base = base.substr(0, base.find_last_of('.'));
        cv::imwrite(out + "/" + image.set + "-" + base + ".png", montage);
    }

    std::string report;
    report +=
        "| set | method | precision | recall | F | median centre error (px) | median radius error (px) | ms "
        "per image |\n";
    report += "|---|---|---|---|---|---|---|---|\n";
    std::map<std::string, Tally> totals[kMethodCount];
    for (const std::string& set : setOrder) {
        for (int m = 0; m < kMethodCount; ++m) {
            const Tally& t = tallies[m][set];
            report += Row(set, kMethods[m], t);
            const std::string group = set.rfind("real", 0) == 0 ? "all real" : "all synthetic";
            Tally& g = totals[m][group];
            g.tp += t.tp;
            g.fp += t.fp;
            g.fn += t.fn;
            g.centre.insert(g.centre.end(), t.centre.begin(), t.centre.end());
            g.radius.insert(g.radius.end(), t.radius.begin(), t.radius.end());
            g.times.insert(g.times.end(), t.times.begin(), t.times.end());
        }
    }
    for (const char* group : {"all synthetic", "all real"}) {
        for (int m = 0; m < kMethodCount; ++m) {
            report += Row(group, kMethods[m], totals[m][group]);
        }
    }
    if (!ratios.empty()) {
        double logSum = 0.0, worst = 0.0;
        for (double r : ratios) {
            logSum += std::log(r);
            worst = std::max(worst, r);
        }
        char line[200];
        snprintf(line, sizeof(line),
                 "\nfinder time / cv-grad time on the %zu images of 640 x 480: geometric mean %.2f, largest "
                 "%.2f\n",
                 ratios.size(), std::exp(logSum / double(ratios.size())), worst);
        report += line;
        std::sort(named.rbegin(), named.rend());
        report += "largest:";
        for (size_t i = 0; i < named.size() && i < 5; ++i) {
            snprintf(line, sizeof(line), " %s %.2f", named[i].second.c_str(), named[i].first);
            report += line;
        }
        report += "\n";
    }
    report += perImage;
    printf("%s", report.c_str());
    std::ofstream(out + "/results.md") << report;
    return 0;
}
