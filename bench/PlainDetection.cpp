/*
 * Runs the reference versions of the detection steps repeatedly on one frame and times them. Each
 * run goes from colour to grey, smoothed image, edge lists and circles, through buffers allocated
 * once before the loop. Two clocks readings share one end, which gives the whole section and the
 * circle transform alone.
 */
#include "bench/PlainDetection.h"

#include <vector>

#include "bench/BenchTiming.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"
#include "support/Vec3f.h"
#include "tests/processing/reference/ReferenceImageProcessor.h"

namespace {}  // namespace

double PlainTimedSection(const CImage8& frame, int low, int high, int minRadius, int maxRadius, int circles,
                         int runs, double* houghMicroseconds) {
    CImage8 result(frame.width, frame.height, CImage8::eRGBInterleaved, false);
    CImage8 grey(frame.width, frame.height, CImage8::eGrayScale, false);
    CImage8 smoothed(frame.width, frame.height, CImage8::eGrayScale, false);
    CDynamicArray<Vec2f> points(10000), directions(10000);
    CDynamicArray<Vec3f> found(50);
    CDynamicArray<int32_t> votes(50);
    std::vector<double> sections, transforms;
    for (int run = 0; run < runs; ++run) {
        // Left outside the timing. It also restores the picture, so each run draws its circles on
        // a fresh copy.
        ReferenceImageProcessor::ConvertImage(&frame, &result, false);
        const double start = NowMicroseconds();
        ReferenceImageProcessor::ConvertImage(&frame, &grey, true);
        ReferenceImageProcessor::GaussianSmooth3x3(&grey, &smoothed);
        ReferenceImageProcessor::Canny(&smoothed, &points, &directions, low, high);
        // Splits the section: with stamps at 0, 300 and 1000 us the section is 1000 and the
        // transform 700.
        const double transform = NowMicroseconds();
        ReferenceImageProcessor::HoughTransformCircles(&points, &directions, frame.width, frame.height,
                                                       minRadius, maxRadius, circles, 1, &found, &votes,
                                                       &result);
        const double end = NowMicroseconds();
        sections.push_back(end - start);
        transforms.push_back(end - transform);
    }
    *houghMicroseconds = Median(transforms);
    return Median(sections);
}
