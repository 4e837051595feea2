#include "cli/CircleDetection.h"

#include <cstdio>

#include "processing/CircleFinder.h"
#include "processing/ImageProcessor.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"
#include "support/Vec3f.h"

namespace {

const float kTwoPi = 6.28318530718f;

// The demo's pipeline: grey (fast weights), 3 x 3 smoothing, the Canny edge list, the circle
// Hough transform. Its score is the votes per pixel of circumference, so that circles of
// different radii compare.
bool DetectWithHough(const CImage8& image, const CliOptions& options, std::vector<FoundCircle>* found,
                     std::string* error) {
    CImage8 grey(image.width, image.height, CImage8::eGrayScale, false);
    CImage8 smoothed(image.width, image.height, CImage8::eGrayScale, false);
    CDynamicArray<Vec2f> points(10000);
    CDynamicArray<Vec2f> directions(10000);
    CDynamicArray<Vec3f> circles(50);
    CDynamicArray<int32_t> votes(50);
    ImageProcessor::ConvertImage(&image, &grey, true);
    ImageProcessor::GaussianSmooth3x3(&grey, &smoothed);
    ImageProcessor::Canny(&smoothed, &points, &directions, options.lowThreshold, options.highThreshold);
    // The transform empties the lists once it has accepted its arguments; a count left at -1
    // means it refused them (its error line has gone to standard error).
    circles.count = -1;
    ImageProcessor::HoughTransformCircles(&points, &directions, image.width, image.height, options.minRadius,
                                          options.maxRadius, options.count, options.minVotes, &circles, &votes);
    if (circles.count < 0 || votes.count != circles.count) {
        char text[160];
        snprintf(text, sizeof(text), "the circle search cannot run on a %d x %d picture with radii %d to %d",
                 image.width, image.height, options.minRadius, options.maxRadius);
        *error = text;
        return false;
    }
    for (int32_t i = 0; i < circles.count; ++i) {
        const Vec3f& c = circles.items[i];
        const float circumference = kTwoPi * (c.z > 0.0f ? c.z : 1.0f);
        found->push_back({c.x, c.y, c.z, float(votes.items[i]) / circumference, votes.items[i]});
    }
    return true;
}

bool DetectWithFinder(const CImage8& image, const CliOptions& options, std::vector<FoundCircle>* found,
                      std::string* error) {
    CircleFinder::Options finderOptions;
    if (options.minRadius >= 0) {
        finderOptions.minRadius = float(options.minRadius);
    }
    if (options.maxRadius >= 0) {
        finderOptions.maxRadius = float(options.maxRadius);
    }
    if (options.count >= 0) {
        // --count 0 asks for no circle; the finder's 0 would mean all of them.
        if (options.count == 0) {
            return true;
        }
        finderOptions.maxCircles = options.count;
    }
    finderOptions.polarity = options.polarity;
    finderOptions.sensitivity = options.sensitivity;
    CDynamicArray<CircleFinder::Circle> circles(16);
    if (!CircleFinder::FindCircles(&image, finderOptions, &circles)) {
        *error = "the circle finder refused the picture";
        return false;
    }
    for (int32_t i = 0; i < circles.count; ++i) {
        const CircleFinder::Circle& c = circles.items[i];
        found->push_back({c.x, c.y, c.radius, c.score, c.support});
    }
    return true;
}

}  // namespace

bool DetectCircles(const CImage8& image, const CliOptions& options, std::vector<FoundCircle>* circles,
                   std::string* error) {
    circles->clear();
    if (options.detector == CliOptions::eHough) {
        return DetectWithHough(image, options, circles, error);
    }
    return DetectWithFinder(image, options, circles, error);
}
