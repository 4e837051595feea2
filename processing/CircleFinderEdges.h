#pragma once

#include <cstdint>
#include <vector>

#include "image/Image8.h"
#include "processing/CpuFeatures.h"

// The finder's row loops are written once, as bodies that every caller inlines: the portable
// functions, and on x86 their AVX2 copies, in which the compiler makes the same loops into vector
// code of eight lanes a step. The operations and their order are the same, and so are the results.
#if TOOLKIT_X86_VECTOR_PATHS
#define CIRCLE_FINDER_INLINE inline __attribute__((always_inline))
#else
#define CIRCLE_FINDER_INLINE inline
#endif

// The circle finder's own edge stage: luminance grey in float, a noise estimate, Gaussian smoothing
// chosen from that noise, Sobel gradients, non-maximum suppression with a sub-pixel peak and
// hysteresis with thresholds taken from the noise. Internal to CircleFinder.
namespace CircleFinder {
namespace Detail {

struct EdgePoint {
    float x;  // sub-pixel position, pixel centres at .0
    float y;
    float ux;  // unit gradient direction, from dark towards bright
    float uy;
};

struct EdgeStats {
    float noiseSigma;    // estimated grey-level noise of the input
    float blurVariance;  // variance of the smoothing that the edge positions went through
};

// Edge points of the luminance grey (0.299 R + 0.587 G + 0.114 B, unrounded, in float) of a grey,
// interleaved or planar image of at least 3 x 3 pixels, in raster order of their pixels.
void DetectEdges(const CImage8& image, std::vector<EdgePoint>* points, EdgeStats* stats);

}  // namespace Detail
}  // namespace CircleFinder
