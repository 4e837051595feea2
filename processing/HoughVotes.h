#pragma once

// Where a vote of the circle Hough transform lands, for every path that casts or recasts votes
// (Hough.cpp, HoughPeakSearch.cpp, HoughPlaneSweep.cpp): they must all give the same centres.
// Internal to the transform.
#include <cstdint>

#include "processing/CpuFeatures.h"

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
#include <immintrin.h>
#endif

namespace HoughVotes {

// The image centre, truncated toward zero, of the vote at radius rf along the table angle (c, s)
// of the point (xf, yf): side 0 at (xf + rf c, yf + rf s), side 1 at (xf - rf c, yf - rf s), each a
// single IEEE product and sum (no fused multiply-add).
inline void Centre(float xf, float yf, float c, float s, float rf, int32_t side, int32_t* x, int32_t* y) {
    if (side == 0) {
        *x = int32_t(rf * c + xf);
        *y = int32_t(rf * s + yf);
    } else {
        *x = int32_t(xf - rf * c);
        *y = int32_t(yf - rf * s);
    }
}

// The bucket, in a grid of bucketsX x bucketsY buckets of 2^shift x 2^shift accumulator centres,
// in which the vote at radius rf on the side of sign (1 or -1) lands, clamped to the grid: the
// order in which the sorting paths cast the sides so that successive votes land close together.
// Only the order depends on it, never a count. The coordinates are converted to 32 bits, as a
// float's conversion to 64 bits is a library call in the 32-bit builds: the callers pass only votes
// that land in the accumulator (their sums lie below its columns and rows plus 1), whose columns
// and rows stay below 2^22 for the full accumulator (Limits::kMaxExactSide) and below 2^29 for the
// plane sweep (planes of fewer than 2^26 tiles of 8 x 4 cells).
inline int32_t BucketOfVote(float xf, float yf, float c, float s, float sign, float rf, int rmax, int shift,
                            int32_t bucketsX, int32_t bucketsY) {
    const float cx = xf + sign * rf * c + float(rmax);
    const float cy = yf + sign * rf * s + float(rmax);
    int32_t bx = cx > 0 ? int32_t(cx) >> shift : 0;
    int32_t by = cy > 0 ? int32_t(cy) >> shift : 0;
    bx = bx < bucketsX ? bx : bucketsX - 1;
    by = by < bucketsY ? by : bucketsY - 1;
    return bx * bucketsY + by;
}

// After a counting sort of sides by BucketOfVote at radius `middle` (ends[b]: where the sides of
// bucket b end in the sorted order, buckets in the order bx * bucketsY + by), a bound on the votes
// that any one cell of a plane of radius r gets from those sides, for every r within `spread` of
// middle (r <= rmax).
//
// A vote of a side at radius r and angle a + k (|k| <= 3 degrees) lies at most
// |r - middle| + rmax x (3 pi / 180) from the side's vote at radius middle and angle a, the one it
// was sorted by (a chord is shorter than its arc of at most 3 degrees); its cell lies within 1 more
// (truncation), and the bucket's coordinate within a few hundredths plus the float rounding of the
// sums. So every side with a vote in a cell of bucket B was sorted into a bucket at most `reach`
// away in each direction, and the cell has at most 7 votes from each (one per angle).
inline int64_t CellVoteBound(const int32_t* ends, int64_t bucketsX, int64_t bucketsY, int shift, float spread,
                             int rmax) {
    const float distance = spread + float(rmax) * 0.05236f + 1.0f + 0.5f +
                           float(bucketsX + bucketsY) * float(1 << shift) * 1e-5f;
    const int32_t reach = int32_t(distance) / (int32_t(1) << shift) + 1;
    // The most sides in any window of (2 reach + 1)^2 buckets, from the running sums of the bucket
    // counts along Y within each column of buckets. In 32 bits (64-bit loops cost the 32-bit builds
    // twice the instructions): the sorting paths use at most 65,536 buckets, and a window's sum is a
    // count of distinct sides, each of which ends[] counts in 32 bits.
    const int32_t columns = int32_t(bucketsX);
    const int32_t rows = int32_t(bucketsY);
    int32_t most = 0;
    for (int32_t bx = 0; bx < columns; ++bx) {
        for (int32_t by = 0; by < rows; ++by) {
            const int32_t x0 = bx - reach < 0 ? 0 : bx - reach;
            const int32_t x1 = bx + reach >= columns ? columns - 1 : bx + reach;
            const int32_t y0 = by - reach < 0 ? 0 : by - reach;
            const int32_t y1 = by + reach >= rows ? rows - 1 : by + reach;
            int32_t sum = 0;
            for (int32_t x = x0; x <= x1; ++x) {
                // Sides in buckets (x, y0) .. (x, y1): consecutive in the sorted order.
                const int32_t first = x * rows + y0;
                const int32_t end = x * rows + y1;
                sum += ends[end] - (first == 0 ? 0 : ends[first - 1]);
            }
            most = sum > most ? sum : most;
        }
    }
    return 7 * int64_t(most);
}

// The same for 4 lanes at once in the compiler's generic vectors (SSE2 on x86, whatever the target
// has elsewhere, scalar code at worst), with the same single-precision operations: the portable
// loops use them where the compiler would not vectorise the lanes by itself. Truncating
// conversion of each lane, as int32_t() of the lane.
#if defined(__GNUC__) || defined(__clang__)
#define TOOLKIT_GENERIC_VECTORS 1
typedef float Floats4 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));

inline void Centres4(Floats4 xf, Floats4 yf, Floats4 c, Floats4 s, Floats4 rf, int32_t side, Ints4* x,
                     Ints4* y) {
    if (side == 0) {
        *x = __builtin_convertvector(rf * c + xf, Ints4);
        *y = __builtin_convertvector(rf * s + yf, Ints4);
    } else {
        *x = __builtin_convertvector(xf - rf * c, Ints4);
        *y = __builtin_convertvector(yf - rf * s, Ints4);
    }
}
#else
#define TOOLKIT_GENERIC_VECTORS 0
#endif

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
// The same for 8 lanes at once, with the same operations.
__attribute__((target("avx2"))) inline void Centres(__m256 xf, __m256 yf, __m256 c, __m256 s, __m256 rf,
                                                    int32_t side, __m256i* x, __m256i* y) {
    if (side == 0) {
        *x = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(rf, c), xf));
        *y = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(rf, s), yf));
    } else {
        *x = _mm256_cvttps_epi32(_mm256_sub_ps(xf, _mm256_mul_ps(rf, c)));
        *y = _mm256_cvttps_epi32(_mm256_sub_ps(yf, _mm256_mul_ps(rf, s)));
    }
}
#endif

}  // namespace HoughVotes
