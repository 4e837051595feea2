#pragma once

#include <cstdint>

#include "image/Image8.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"

// A circle detector for real images, beside the circle Hough transform of ImageProcessor: scored,
// sub-pixel circles with no per-image tuning. The algorithm is described in CircleFinder.cpp.
// The finder keeps no state between calls and may run on several threads at once.
namespace CircleFinder {

// Which way a circle's edge runs: a bright disc on a darker background, or the other way round.
enum Polarity : int32_t { eAnyPolarity = 0, eBrightOnDark = 1, eDarkOnBright = 2 };

struct Options {
    // Radius range in pixels. A maximum of 0 or less means half the image's shorter side; a
    // minimum below 2 is taken as 2 and a maximum beyond the image's diagonal as the diagonal.
    float minRadius = 4.0f;
    float maxRadius = 0.0f;
    // The most circles to return, the best first; 0 or less returns every circle that passes.
    int32_t maxCircles = 0;
    Polarity polarity = eAnyPolarity;
    // 0 to 1: higher keeps weaker circles (the least score is 0.9 - 0.8 x sensitivity, more for
    // circles under about 8 px). The default is meant for every kind of image.
    float sensitivity = 0.5f;
};

// The largest image the finder takes (4096 x 2048, or 4K UHD): its work buffers stay below about
// 90 bytes a pixel, see CircleFinder.cpp.
constexpr int64_t kMaxPixels = int64_t(1) << 23;

struct Circle {
    float x;  // centre, in the pixel coordinates of the edge points (pixel centres at .0)
    float y;
    float radius;
    // 0 to 1: the share of the in-frame circumference that edge points with agreeing gradients
    // support (within about a pixel and 20 degrees), less what the clutter around the circle would
    // cover by chance; see CircleFinder.cpp.
    float score;
    int32_t support;    // edge points that support the circle
    Polarity polarity;  // eBrightOnDark or eDarkOnBright
};

// Finds circles in a grey or colour image. True when the search ran (circles then holds what it
// found, sorted by score, best first); false for a rejected call, with one "error: ..." line on
// standard output and circles left untouched.
bool FindCircles(const CImage8* image, const Options& options, CDynamicArray<Circle>* circles);

// The same, reusing the edge points and unit directions that the Canny list variant made from
// this image (both lists of equal length). Null lists mean the finder makes its own edges.
bool FindCircles(const CImage8* image, const CDynamicArray<Vec2f>* points,
                 const CDynamicArray<Vec2f>* directions, const Options& options,
                 CDynamicArray<Circle>* circles);

// Jaccard index (intersection over union) of the two circles' discs: 1 for the same disc, 0 for
// discs that do not overlap. The finder suppresses duplicates by it; evaluations match by it.
float DiscJaccard(const Circle& a, const Circle& b);

}  // namespace CircleFinder
