// Calls each of the six operations that consult the acceleration library, first with arguments
// that the operation itself rejects, then one smoothing that it accepts, and reports the result.
// Run beside different test libraries, its output shows what the loader and the hooks did.
#include <cstdio>
#include <cstring>

#include "image/Image16.h"
#include "image/Image8.h"
#include "processing/ImageProcessor.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"

int main() {
    CImage8 grey(8, 8, CImage8::eGrayScale, false);
    CImage8 narrower(7, 8, CImage8::eGrayScale, false);
    CImage8 colour(8, 8, CImage8::eRGBInterleaved, false);
    CImage16 gradient(7, 8, false);
    CDynamicArray<Vec2f> points(4);
    CDynamicArray<Vec2f> directions(4);
    memset(grey.pixels, 0, 64);
    memset(colour.pixels, 0, 192);

    ImageProcessor::ConvertImage(&grey, &narrower, true, nullptr);
    ImageProcessor::GaussianSmooth3x3(&grey, &narrower);
    ImageProcessor::SobelX(&grey, &gradient, true);
    ImageProcessor::SobelY(&grey, &gradient, false);
    ImageProcessor::Canny(&grey, &narrower, 0, -5);
    ImageProcessor::Canny(&colour, &points, &directions, 7, 9);

    // A lone 255 smooths to 64 at its place, unless the library took the work.
    CImage8 smoothed(8, 8, CImage8::eGrayScale, false);
    memset(smoothed.pixels, 0, 64);
    grey.pixels[3 * 8 + 3] = 255;
    ImageProcessor::GaussianSmooth3x3(&grey, &smoothed);
    printf("probe: smoothed %d\n", smoothed.pixels[3 * 8 + 3]);
    return 0;
}
