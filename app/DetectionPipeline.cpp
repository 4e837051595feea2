#include "app/DetectionPipeline.h"

#include "processing/ImageProcessor.h"
#include "support/Stopwatch.h"

uint32_t DetectCircles(const DetectionObjects& objects, int lowThreshold, int highThreshold, int minRadius,
                       int maxRadius, int circleCount) {
    // Refreshed every frame, so circles drawn in earlier frames never accumulate. The copy is
    // outside the timed section: it only serves the display.
    ImageProcessor::ConvertImage(objects.frameImage, objects.resultImage, false);

    ReadStopwatch(true);
    ImageProcessor::ConvertImage(objects.frameImage, objects.grayImage, true);
    ImageProcessor::GaussianSmooth3x3(objects.grayImage, objects.smoothedImage);
    ImageProcessor::Canny(objects.smoothedImage, objects.edgePoints, objects.edgeDirections, lowThreshold,
                          highThreshold);
    // A minimum vote count of 1: every cell that received a vote can become a circle.
    ImageProcessor::HoughTransformCircles(objects.edgePoints, objects.edgeDirections, objects.width,
                                          objects.height, minRadius, maxRadius, circleCount, 1,
                                          objects.circles, objects.circleVotes, objects.resultImage);
    return ReadStopwatch(false);
}

void MakeEdgeImage(CImage8* smoothedImage, int lowThreshold, int highThreshold) {
    ImageProcessor::Canny(smoothedImage, smoothedImage, lowThreshold, highThreshold);
}
