/*
 * Runs one frame through capture copy, grey conversion, smoothing, edge detection and the circle
 * finder, each step reading the buffer the previous one filled. The buffers belong to the caller
 * and are overwritten on every call; only the list of circles is local.
 */
#include "app/FinderPipeline.h"

#include "processing/CircleFinder.h"
#include "processing/ImageDrawing.h"
#include "processing/ImageProcessor.h"
#include "support/DynamicArray.h"
#include "support/Stopwatch.h"

uint32_t DetectCirclesWithFinder(const DetectionObjects& objects, int lowThreshold, int highThreshold,
                                 int minRadius, int maxRadius, int circleCount) {
    ImageProcessor::ConvertImage(objects.frameImage, objects.resultImage, false);

    ReadStopwatch(true);
    ImageProcessor::ConvertImage(objects.frameImage, objects.grayImage, true);
    ImageProcessor::GaussianSmooth3x3(objects.grayImage, objects.smoothedImage);
    // The edge points and directions go into separate lists, which leaves the smoothed image
    // available as the finder's input below.
    ImageProcessor::Canny(objects.smoothedImage, objects.edgePoints, objects.edgeDirections, lowThreshold,
                          highThreshold);
    // The finder's own count of 0 would mean every circle; the slider's 0 means none.
    if (circleCount > 0) {
        CircleFinder::Options options;
        options.minRadius = float(minRadius);
        options.maxRadius = float(maxRadius);
        options.maxCircles = circleCount;
        CDynamicArray<CircleFinder::Circle> circles(50);
        if (CircleFinder::FindCircles(objects.smoothedImage, objects.edgePoints, objects.edgeDirections, options,
                                      &circles)) {
            // When the finder reports failure, the colour copy stays without circles. Drawing lies
            // before the final stopwatch reading, so it counts in the time.
            for (int32_t i = 0; i < circles.count; ++i) {
                const CircleFinder::Circle& c = circles.items[i];
                ImageDrawing::DrawCircle(objects.resultImage, c.x, c.y, c.radius, 255, 0, 0, 1, false);
            }
        }
    }
    return ReadStopwatch(false);
}
