#include "processing/CircleFinderEdges.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "processing/CircleFinderLanePacks.h"
#include "processing/CpuFeatures.h"

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
#include <immintrin.h>
#endif

namespace CircleFinder {
namespace Detail {

namespace {

// Thresholds on the gradient magnitude, in multiples of the gradient noise. The magnitude of pure
// noise has a Rayleigh distribution, P(m > k * sigma) = exp(-k^2 / 2): 4 sigma lets through about
// one pixel in 3000 as a seed, 2.5 sigma about one in 23 as a continuation of an edge that has one.
const float kHighNoiseMultiple = 4.0f;
const float kLowNoiseMultiple = 2.5f;
// Floors for clean images, as the height of a step edge in grey levels: a step of c levels blurred
// with variance v has a gradient peak of c / sqrt(2 pi v).
const float kHighStepFloor = 10.0f;
const float kLowStepFloor = 5.0f;
// tan(22.5 degrees): the border between an axis sector and a diagonal one.
const float kSectorSlope = 0.41421356f;

// Noise sigma by the robust form of Immerkaer's estimate: the median of |I * N| for the 3 x 3
// kernel N = [1 -2 1; -2 4 -2; 1 -2 1], whose response to a smooth image is small and to white
// noise of sigma s is normal with deviation 6 s. The median ignores the few pixels on edges.
// luminance(y, row) writes grey row y into row.
template <typename RowOf>
float EstimateNoise(int width, int height, RowOf luminance) {
    if (width < 3 || height < 3) {
        return 0.0f;
    }
    const int kBinsPerLevel = 4;
    const int kBins = 4096 * kBinsPerLevel;
    std::vector<uint32_t> histogram(kBins, 0);
    // Neighbouring samples often fall in the same bin, and each count would wait for the one
    // before it: the bins of most samples (responses below 512 levels) are counted in four copies,
    // taken in turn, and added up at the end.
    const int kLowBins = 512 * kBinsPerLevel;
    const int kLowCopies = 4;
    std::vector<uint32_t> low(size_t(kLowCopies) * kLowBins, 0);
    uint64_t total = 0;
    // Every pixel of every eighth row is plenty for a median (at 640 x 480 some 38000 samples,
    // whose median lies within about 1 percent of the whole image's). The bins of a row are found
    // first, in a loop the compiler turns into vector code, then counted. The three grey rows of a
    // sample row are made for it: with whole rows sampled, three rows in eight, where every other
    // pixel of every fourth row took three in four for as many samples.
    std::vector<int32_t> bins(static_cast<size_t>(width));
    std::vector<float> rows(3 * size_t(width));
    for (int y = 1; y + 1 < height; y += 8) {
        float* up = rows.data();
        float* row = up + width;
        float* down = row + width;
        luminance(y - 1, up);
        luminance(y, row);
        luminance(y + 1, down);
        const int samples = width - 2;
        int32_t* b = bins.data();
        for (int j = 0; j < samples; ++j) {
            const int x = j + 1;
            const float response = (up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1]) -
                                   2.0f * (up[x] + down[x] + row[x - 1] + row[x + 1]) + 4.0f * row[x];
            // Clamped in float, where the product of a huge response would not fit an int.
            const float scaled = std::fabs(response) * float(kBinsPerLevel);
            b[j] = scaled < float(kBins - 1) ? int32_t(scaled) : kBins - 1;
        }
        for (int j = 0; j < samples; ++j) {
            const int32_t bin = b[j];
            if (bin < kLowBins) {
                ++low[size_t(j & (kLowCopies - 1)) * kLowBins + size_t(bin)];
            } else {
                ++histogram[size_t(bin)];
            }
        }
        total += uint64_t(samples);
    }
    for (int copy = 0; copy < kLowCopies; ++copy) {
        for (int k = 0; k < kLowBins; ++k) {
            histogram[size_t(k)] += low[size_t(copy) * kLowBins + size_t(k)];
        }
    }
    const uint64_t half = (total + 1) / 2;
    uint64_t seen = 0;
    int median = 0;
    while (median < kBins && seen + histogram[size_t(median)] < half) {
        seen += histogram[size_t(median)];
        ++median;
    }
    const float medianValue = (float(median) + 0.5f) / float(kBinsPerLevel);
    return medianValue / (0.6745f * 6.0f);
}

// The smoothing grows with the noise: a clean image keeps sharp corners of small circles, a noisy
// one needs more averaging to give straight gradient directions.
float SmoothingSigma(float noiseSigma) {
    const float sigma = 0.8f + 0.055f * noiseSigma;
    return std::min(2.2f, std::max(1.0f, sigma));
}

std::vector<float> GaussianKernel(float sigma) {
    const int radius = int(std::ceil(2.5f * sigma));
    std::vector<float> kernel(size_t(2 * radius + 1));
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        const double v = std::exp(-double(i) * double(i) / (2.0 * double(sigma) * double(sigma)));
        kernel[size_t(i + radius)] = float(v);
        sum += v;
    }
    for (float& v : kernel) {
        v = float(double(v) / sum);
    }
    return kernel;
}

// The row loops below are written once, as bodies (see CircleFinderEdges.h).

// The smoothing of one row: out[x] = k[0] c[x] + sum over i of k[i] (before_i[x] + after_i[x]), where
// before_i and after_i are the samples i steps back and ahead (along x: the padded row shifted; along
// y: the rows above and below). The kernel is symmetric, so each pair of taps shares one
// multiplication. With the radius known at compile time the taps unroll, the sum stays in a
// register, and the loop over x becomes vector code; other radii take the general loop, which adds
// in the same order.
template <int kRadius>
CIRCLE_FINDER_INLINE void SmoothFixedBody(const float* const* before, const float* centre,
                                          const float* const* after, const float* k, int width,
                                          float* __restrict out) {
    const float* b[kRadius + 1];
    const float* a[kRadius + 1];
    for (int i = 1; i <= kRadius; ++i) {
        b[i] = before[i];
        a[i] = after[i];
    }
    for (int x = 0; x < width; ++x) {
        float sum = k[0] * centre[x];
        for (int i = 1; i <= kRadius; ++i) {
            sum += k[i] * (b[i][x] + a[i][x]);
        }
        out[x] = sum;
    }
}

// Squared gradient magnitudes (Sobel scaled by 1/8) of one row from the smoothed rows around it,
// for x = 1 .. width - 2.
CIRCLE_FINDER_INLINE void MagnitudeRowBody(const float* up, const float* row, const float* down, int width,
                                           float* __restrict m) {
    for (int x = 1; x + 1 < width; ++x) {
        const float sx = 0.125f * ((up[x + 1] + 2.0f * row[x + 1] + down[x + 1]) -
                                   (up[x - 1] + 2.0f * row[x - 1] + down[x - 1]));
        const float sy =
            0.125f * ((down[x - 1] + 2.0f * down[x] + down[x + 1]) - (up[x - 1] + 2.0f * up[x] + up[x + 1]));
        m[x] = sx * sx + sy * sy;
    }
}

// Where the pixels of a row that pass the suppression go: their column, gradient components (Sobel
// scaled by 1/8) and the squared magnitudes of their neighbours before and after them along the
// sector axis, one list each, with room for the row and eight more from the given count.
struct SurvivorLists {
    int32_t* column;
    float* sx;
    float* sy;
    float* before;
    float* after;
};

// The pixels x = first .. width - 3 that pass the suppression, written to the lists from index
// count on; returns the new count. A pixel passes where its squared magnitude (row m1, the rows
// above and below m0 and m2) reaches low2 and is a maximum along the sector axis of its gradient,
// strictly against the neighbour before and at least equal to the one after. The gradient
// components come again from the smoothed rows, and the sector is that of SectorAxis. The loop
// writes every pixel and advances the count by the test's result, without a branch; the AVX2 copy
// below tests eight pixels a step.
CIRCLE_FINDER_INLINE int PassingPixelsBody(const float* sUp, const float* sRow, const float* sDown,
                                           const float* m0, const float* m1, const float* m2, int first,
                                           int width, float low2, int count, const SurvivorLists& out) {
    for (int x = first; x + 2 < width; ++x) {
        const float sx = 0.125f * ((sUp[x + 1] + 2.0f * sRow[x + 1] + sDown[x + 1]) -
                                   (sUp[x - 1] + 2.0f * sRow[x - 1] + sDown[x - 1]));
        const float sy = 0.125f * ((sDown[x - 1] + 2.0f * sDown[x] + sDown[x + 1]) -
                                   (sUp[x - 1] + 2.0f * sUp[x] + sUp[x + 1]));
        const float ax = std::fabs(sx), ay = std::fabs(sy);
        const bool alongX = ay <= kSectorSlope * ax;
        const bool alongY = ax <= kSectorSlope * ay;
        const bool rising = (sx > 0.0f) == (sy > 0.0f);
        const float diagonalBefore = rising ? m0[x - 1] : m2[x - 1];
        const float diagonalAfter = rising ? m2[x + 1] : m0[x + 1];
        const float before = alongX ? m1[x - 1] : (alongY ? m0[x] : diagonalBefore);
        const float after = alongX ? m1[x + 1] : (alongY ? m2[x] : diagonalAfter);
        const float m = m1[x];
        out.column[count] = x;
        out.sx[count] = sx;
        out.sy[count] = sy;
        out.before[count] = before;
        out.after[count] = after;
        count += (m >= low2) & (m > before) & (m >= after) ? 1 : 0;
    }
    return count;
}

template <int kRadius>
void SmoothFixed(const float* const* before, const float* centre, const float* const* after, const float* k,
                 int width, float* __restrict out) {
    SmoothFixedBody<kRadius>(before, centre, after, k, width, out);
}

void MagnitudeRow(const float* up, const float* row, const float* down, int width, float* __restrict m) {
    MagnitudeRowBody(up, row, down, width, m);
}

int PassingPixels(const float* sUp, const float* sRow, const float* sDown, const float* m0, const float* m1,
                  const float* m2, int width, float low2, int count, const SurvivorLists& out) {
    return PassingPixelsBody(sUp, sRow, sDown, m0, m1, m2, 2, width, low2, count, out);
}

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
template <int kRadius>
__attribute__((target("avx2"))) void SmoothFixedAvx2(const float* const* before, const float* centre,
                                                     const float* const* after, const float* k, int width,
                                                     float* __restrict out) {
    SmoothFixedBody<kRadius>(before, centre, after, k, width, out);
}

__attribute__((target("avx2"))) void MagnitudeRowAvx2(const float* up, const float* row, const float* down,
                                                      int width, float* __restrict m) {
    MagnitudeRowBody(up, row, down, width, m);
}

// PassingPixelsBody eight pixels a step: the same sums in the same order, the sector's choices as
// blends. Most steps end after the threshold test, when none of the eight reaches it.
__attribute__((target("avx2"))) int PassingPixelsAvx2(const float* sUp, const float* sRow, const float* sDown,
                                                      const float* m0, const float* m1, const float* m2,
                                                      int width, float low2, int count,
                                                      const SurvivorLists& out) {
    const __m256 eighth = _mm256_set1_ps(0.125f), two = _mm256_set1_ps(2.0f), zero = _mm256_setzero_ps();
    const __m256 slope = _mm256_set1_ps(kSectorSlope), low = _mm256_set1_ps(low2);
    const __m256 magnitudeBits = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    int x = 2;
    // Pixels x .. x + 7 lie inside the two-pixel frame; the loads reach x + 8.
    for (; x + 10 <= width; x += 8) {
        const __m256 m = _mm256_loadu_ps(m1 + x);
        const __m256 strong = _mm256_cmp_ps(m, low, _CMP_GE_OQ);
        if (_mm256_movemask_ps(strong) == 0) {
            continue;
        }
        const __m256 upLeft = _mm256_loadu_ps(sUp + x - 1), up = _mm256_loadu_ps(sUp + x),
                     upRight = _mm256_loadu_ps(sUp + x + 1);
        const __m256 left = _mm256_loadu_ps(sRow + x - 1), right = _mm256_loadu_ps(sRow + x + 1);
        const __m256 downLeft = _mm256_loadu_ps(sDown + x - 1), down = _mm256_loadu_ps(sDown + x),
                     downRight = _mm256_loadu_ps(sDown + x + 1);
        const __m256 sx = _mm256_mul_ps(
            eighth, _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(upRight, _mm256_mul_ps(two, right)), downRight),
                                  _mm256_add_ps(_mm256_add_ps(upLeft, _mm256_mul_ps(two, left)), downLeft)));
        const __m256 sy = _mm256_mul_ps(
            eighth, _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(downLeft, _mm256_mul_ps(two, down)), downRight),
                                  _mm256_add_ps(_mm256_add_ps(upLeft, _mm256_mul_ps(two, up)), upRight)));
        const __m256 ax = _mm256_and_ps(sx, magnitudeBits), ay = _mm256_and_ps(sy, magnitudeBits);
        const __m256 alongX = _mm256_cmp_ps(ay, _mm256_mul_ps(slope, ax), _CMP_LE_OQ);
        const __m256 alongY = _mm256_cmp_ps(ax, _mm256_mul_ps(slope, ay), _CMP_LE_OQ);
        // Set where the components differ in sign (as "> 0" tells it): the falling diagonal.
        const __m256 falling =
            _mm256_xor_ps(_mm256_cmp_ps(sx, zero, _CMP_GT_OQ), _mm256_cmp_ps(sy, zero, _CMP_GT_OQ));
        const __m256 diagonalBefore =
            _mm256_blendv_ps(_mm256_loadu_ps(m0 + x - 1), _mm256_loadu_ps(m2 + x - 1), falling);
        const __m256 diagonalAfter =
            _mm256_blendv_ps(_mm256_loadu_ps(m2 + x + 1), _mm256_loadu_ps(m0 + x + 1), falling);
        const __m256 before =
            _mm256_blendv_ps(_mm256_blendv_ps(diagonalBefore, _mm256_loadu_ps(m0 + x), alongY),
                             _mm256_loadu_ps(m1 + x - 1), alongX);
        const __m256 after =
            _mm256_blendv_ps(_mm256_blendv_ps(diagonalAfter, _mm256_loadu_ps(m2 + x), alongY),
                             _mm256_loadu_ps(m1 + x + 1), alongX);
        const __m256 pass = _mm256_and_ps(_mm256_and_ps(strong, _mm256_cmp_ps(m, before, _CMP_GT_OQ)),
                                          _mm256_cmp_ps(m, after, _CMP_GE_OQ));
        // The lanes that passed, packed to the front of eight stores to each list without a branch
        // (the lists have room for eight beyond the row).
        const int mask = _mm256_movemask_ps(pass);
        const __m256i lanes =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kLanePacks.lanes[mask])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.column + count),
                            _mm256_add_epi32(_mm256_set1_epi32(x), lanes));
        _mm256_storeu_ps(out.sx + count, _mm256_permutevar8x32_ps(sx, lanes));
        _mm256_storeu_ps(out.sy + count, _mm256_permutevar8x32_ps(sy, lanes));
        _mm256_storeu_ps(out.before + count, _mm256_permutevar8x32_ps(before, lanes));
        _mm256_storeu_ps(out.after + count, _mm256_permutevar8x32_ps(after, lanes));
        count += kLanePacks.count[mask];
    }
    return PassingPixelsBody(sUp, sRow, sDown, m0, m1, m2, x, width, low2, count, out);
}
#endif

template <int kRadius>
void SmoothFixedOn(bool avx2, const float* const* before, const float* centre, const float* const* after,
                   const float* k, int width, float* __restrict out) {
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
    if (avx2) {
        SmoothFixedAvx2<kRadius>(before, centre, after, k, width, out);
        return;
    }
#else
    (void)avx2;
#endif
    SmoothFixed<kRadius>(before, centre, after, k, width, out);
}

// avx2: take the AVX2 copies of the row loops.
void Smooth(bool avx2, const float* const* before, const float* centre, const float* const* after,
            const float* k, int radius, int width, float* __restrict out) {
    switch (radius) {
        case 3:
            SmoothFixedOn<3>(avx2, before, centre, after, k, width, out);
            return;
        case 4:
            SmoothFixedOn<4>(avx2, before, centre, after, k, width, out);
            return;
        case 5:
            SmoothFixedOn<5>(avx2, before, centre, after, k, width, out);
            return;
        case 6:
            SmoothFixedOn<6>(avx2, before, centre, after, k, width, out);
            return;
        default:
            break;
    }
    for (int x = 0; x < width; ++x) {
        out[x] = k[0] * centre[x];
    }
    for (int i = 1; i <= radius; ++i) {
        const float weight = k[i];
        const float* up = before[i];
        const float* down = after[i];
        for (int x = 0; x < width; ++x) {
            out[x] += weight * (up[x] + down[x]);
        }
    }
}

// One row of the smoothing along x; samples beyond the ends repeat the end pixel. padded holds
// width + 2 radius floats, before and after radius + 1 pointers.
void SmoothRow(bool avx2, const float* in, int width, const float* k, int radius, float* padded,
               const float** before, const float** after, float* out) {
    if (width >= 4 * radius) {
        // The pixels at least radius from both ends read the row itself; only the ends go through
        // padded, 3 radius floats for each, with the end pixel repeated. Every output is the same
        // sum of the same samples as below.
        auto run = [&](const float* centre, int count, float* to) {
            for (int i = 1; i <= radius; ++i) {
                before[i] = centre - i;
                after[i] = centre + i;
            }
            Smooth(avx2, before, centre, after, k, radius, count, to);
        };
        float* left = padded;
        float* right = padded + 3 * radius;
        for (int j = 0; j < 3 * radius; ++j) {
            left[j] = in[std::max(0, j - radius)];
            right[j] = in[std::min(width - 1, width - 2 * radius + j)];
        }
        run(left + radius, radius, out);
        run(in + radius, width - 2 * radius, out + radius);
        run(right + radius, radius, out + width - radius);
        return;
    }
    for (int i = 0; i < radius; ++i) {
        padded[i] = in[0];
        padded[radius + width + i] = in[width - 1];
    }
    std::copy(in, in + width, padded + radius);
    const float* p = padded + radius;
    for (int i = 1; i <= radius; ++i) {
        before[i] = p - i;
        after[i] = p + i;
    }
    Smooth(avx2, before, p, after, k, radius, width, out);
}

// Deviation of one Sobel component (scaled by 1/8, so that a unit ramp gives 1) of white noise of
// deviation 1 after the smoothing kernel.
float GradientNoiseGain(const std::vector<float>& kernel) {
    const int n = int(kernel.size());
    std::vector<double> derivative(size_t(n + 2), 0.0), smooth(size_t(n + 2), 0.0);
    for (int i = 0; i < n; ++i) {
        derivative[size_t(i)] -= 0.5 * kernel[size_t(i)];
        derivative[size_t(i + 2)] += 0.5 * kernel[size_t(i)];
        smooth[size_t(i)] += 0.25 * kernel[size_t(i)];
        smooth[size_t(i + 1)] += 0.5 * kernel[size_t(i)];
        smooth[size_t(i + 2)] += 0.25 * kernel[size_t(i)];
    }
    double d2 = 0.0, s2 = 0.0;
    for (int i = 0; i < n + 2; ++i) {
        d2 += derivative[size_t(i)] * derivative[size_t(i)];
        s2 += smooth[size_t(i)] * smooth[size_t(i)];
    }
    return float(std::sqrt(d2 * s2));
}

struct Axis {
    int dx;
    int dy;
};

inline Axis SectorAxis(float gx, float gy) {
    const float ax = std::fabs(gx), ay = std::fabs(gy);
    if (ay <= kSectorSlope * ax) {
        return {1, 0};
    }
    if (ax <= kSectorSlope * ay) {
        return {0, 1};
    }
    return (gx > 0.0f) == (gy > 0.0f) ? Axis{1, 1} : Axis{1, -1};
}

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
// Four pixels a step: byte shuffles spread R, G and B into 32-bit lanes, which convert exactly to
// float; the products and their sum, in the order of the portable loop, round as they do there.
// Returns how many pixels it did; the last few, whose 16-byte load would pass the end, are left.
__attribute__((target("ssse3"))) size_t LuminanceFromInterleavedSsse3(const uint8_t* p, size_t n,
                                                                      float* grey) {
    const __m128i reds = _mm_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
    const __m128i greens = _mm_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1);
    const __m128i blues = _mm_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    const __m128 redWeight = _mm_set1_ps(0.299f), greenWeight = _mm_set1_ps(0.587f),
                 blueWeight = _mm_set1_ps(0.114f);
    size_t i = 0;
    // Bytes 3 i .. 3 i + 15 must lie inside the 3 n of the image.
    for (; 3 * i + 16 <= 3 * n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * i));
        const __m128 r = _mm_cvtepi32_ps(_mm_shuffle_epi8(v, reds));
        const __m128 g = _mm_cvtepi32_ps(_mm_shuffle_epi8(v, greens));
        const __m128 b = _mm_cvtepi32_ps(_mm_shuffle_epi8(v, blues));
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(redWeight, r), _mm_mul_ps(greenWeight, g)),
                                      _mm_mul_ps(blueWeight, b));
        _mm_storeu_ps(grey + i, sum);
    }
    return i;
}

// The same with eight pixels a step: each 128-bit lane takes four pixels, the upper lane from
// 12 bytes further on, with the shuffles of the SSSE3 path.
__attribute__((target("avx2"))) size_t LuminanceFromInterleavedAvx2(const uint8_t* p, size_t n, float* grey) {
    const __m256i reds = _mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1, 0, -1,
                                          -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
    const __m256i greens = _mm256_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1, 1,
                                            -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1);
    const __m256i blues = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 2, -1,
                                           -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    const __m256 redWeight = _mm256_set1_ps(0.299f), greenWeight = _mm256_set1_ps(0.587f),
                 blueWeight = _mm256_set1_ps(0.114f);
    size_t i = 0;
    // Bytes 3 i .. 3 i + 27 must lie inside the 3 n of the image.
    for (; 3 * i + 28 <= 3 * n; i += 8) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * i + 12));
        const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        const __m256 r = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, reds));
        const __m256 g = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, greens));
        const __m256 b = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, blues));
        const __m256 sum =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(redWeight, r), _mm256_mul_ps(greenWeight, g)),
                          _mm256_mul_ps(blueWeight, b));
        _mm256_storeu_ps(grey + i, sum);
    }
    return i;
}
#endif

// Luminance of row y: the products of each channel by its weight come from tables, the same floats
// as multiplying, at a fraction of the cost of three conversions and three multiplications a pixel.
struct Luminance {
    float red[256];
    float green[256];
    float blue[256];
    bool avx2;
    bool ssse3;

    Luminance() {
        for (int v = 0; v < 256; ++v) {
            red[v] = 0.299f * float(v);
            green[v] = 0.587f * float(v);
            blue[v] = 0.114f * float(v);
        }
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
        avx2 = CpuFeatures::HasAvx2();
        ssse3 = CpuFeatures::HasSsse3();
#else
        avx2 = ssse3 = false;
#endif
    }

    void Row(const CImage8& image, int y, float* grey) const {
        const size_t w = size_t(image.width);
        const size_t n = w * size_t(image.height);
        if (image.type == CImage8::eGrayScale) {
            const uint8_t* p = image.pixels + size_t(y) * w;
            for (size_t i = 0; i < w; ++i) {
                grey[i] = float(p[i]);
            }
            return;
        }
        if (image.type == CImage8::eRGBInterleaved) {
            const uint8_t* p = image.pixels + 3 * size_t(y) * w;
            size_t i = 0;
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
            if (avx2) {
                i = LuminanceFromInterleavedAvx2(p, w, grey);
            } else if (ssse3) {
                i = LuminanceFromInterleavedSsse3(p, w, grey);
            }
#endif
            for (; i < w; ++i) {
                grey[i] = red[p[3 * i]] + green[p[3 * i + 1]] + blue[p[3 * i + 2]];
            }
            return;
        }
        const uint8_t* p = image.pixels + size_t(y) * w;
        for (size_t i = 0; i < w; ++i) {
            grey[i] = red[p[i]] + green[p[n + i]] + blue[p[2 * n + i]];
        }
    }
};

}  // namespace

void DetectEdges(const CImage8& image, std::vector<EdgePoint>* points, EdgeStats* stats) {
    points->clear();
    const int width = image.width, height = image.height;
    const size_t w = size_t(width);
    const size_t n = w * size_t(height);
    // The grey image is made a row at a time where a stage reads it: the noise estimate reads three
    // rows of every four, the smoothing each row once. A grey image of floats would be the largest
    // buffer of the call, and each call would pay for its fresh pages.
    const Luminance luminance;
    auto luminanceRow = [&](int y, float* row) { luminance.Row(image, y, row); };

    // Noise and smoothing.
    const float noise = EstimateNoise(width, height, luminanceRow);
    const float sigma = SmoothingSigma(noise);
    const std::vector<float> kernel = GaussianKernel(sigma);
    const int radius = int(kernel.size() / 2);
    const float* k = kernel.data() + radius;
    // Sobel adds about half a pixel squared of blur across and along the edge.
    const float blurVariance = sigma * sigma + 0.5f;
    stats->noiseSigma = noise;
    stats->blurVariance = blurVariance;

    // Thresholds.
    const float gradientNoise = noise * GradientNoiseGain(kernel);
    const float stepPeak = 1.0f / std::sqrt(2.0f * 3.14159265f * blurVariance);
    const float high = std::max(kHighNoiseMultiple * gradientNoise, kHighStepFloor * stepPeak);
    const float low = std::max(kLowNoiseMultiple * gradientNoise, kLowStepFloor * stepPeak);
    // Squared magnitudes: the suppression and the thresholds compare them as well as the magnitudes,
    // and without the square root (which may set errno) the magnitude loop becomes vector code.
    const float low2 = low * low, high2 = high * high;

    // The image goes through the stages a row at a time, each stage keeping in a ring only the rows
    // that the next one reads: rows along x (2 radius + 1), smoothed rows (4), squared gradient
    // magnitudes (4). Row t of the input gives smoothed row t, magnitude row t - 1 and suppression
    // in row t - 2. The rings stay in the cache, and the only image-sized buffer is the marks.
    const int alongCount = 2 * radius + 1;
    const int kRing = 4;
    std::vector<float> work(size_t(alongCount + 2 * kRing) * w + w + 2 * size_t(radius) + w);
    float* const along = work.data();
    float* const smoothRows = along + size_t(alongCount) * w;
    float* const magnitudeRows = smoothRows + size_t(kRing) * w;
    float* const padded = magnitudeRows + size_t(kRing) * w;
    float* const greyRow = padded + w + 2 * size_t(radius);
    auto alongRow = [&](int y) { return along + size_t(y % alongCount) * w; };
    auto smoothRow = [&](int y) { return smoothRows + size_t(y % kRing) * w; };
    auto magnitudeRow = [&](int y) { return magnitudeRows + size_t(y % kRing) * w; };

    // Suppression: 0 none, 1 weak, 2 strong or accepted. Every pixel that passes the suppression
    // keeps, while its neighbourhood is in the rings, what its sub-pixel point needs; the
    // hysteresis then decides which of them are edge points, and only those get the square roots
    // and divisions of their points (on noisy pictures about one in ten).
    std::vector<uint8_t> marks(n, 0);
    std::vector<int32_t> stack;
    // The pixels that passed, in lists of 20 bytes a pixel (the pixel's index, its gradient
    // components, its neighbours' magnitudes), with room for a row more than they hold.
    std::vector<int32_t> pixel;
    std::vector<float> gradientX, gradientY, magnitudeBefore, magnitudeAfter;
    size_t passed = 0;
    auto makeRoom = [&]() {
        const size_t least = passed + w + 8;
        if (pixel.size() < least) {
            const size_t size = std::max(least, 2 * pixel.size());
            pixel.resize(size);
            gradientX.resize(size);
            gradientY.resize(size);
            magnitudeBefore.resize(size);
            magnitudeAfter.resize(size);
        }
    };
    std::vector<const float*> before(size_t(radius) + 1), after(size_t(radius) + 1);

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
    const bool avx2 = CpuFeatures::HasAvx2();
#else
    const bool avx2 = false;
#endif
    for (int y = 0; y < std::min(height, radius); ++y) {
        luminanceRow(y, greyRow);
        SmoothRow(avx2, greyRow, width, k, radius, padded, before.data(), after.data(), alongRow(y));
    }
    for (int t = 0; t < height; ++t) {
        if (t + radius < height) {
            luminanceRow(t + radius, greyRow);
            SmoothRow(avx2, greyRow, width, k, radius, padded, before.data(), after.data(),
                      alongRow(t + radius));
        }
        // Along y, samples beyond the border repeat the border row.
        for (int i = 1; i <= radius; ++i) {
            before[size_t(i)] = alongRow(std::max(0, t - i));
            after[size_t(i)] = alongRow(std::min(height - 1, t + i));
        }
        Smooth(avx2, before.data(), alongRow(t), after.data(), k, radius, width, smoothRow(t));
        // Squared gradient magnitudes (Sobel scaled by 1/8) of row t - 1, zero on the frame.
        const int my = t - 1;
        if (my >= 1 && my + 1 < height) {
            const float* up = smoothRow(my - 1);
            const float* row = smoothRow(my);
            const float* down = smoothRow(my + 1);
            float* m = magnitudeRow(my);
            m[0] = 0.0f;
            m[width - 1] = 0.0f;
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
            if (avx2) {
                MagnitudeRowAvx2(up, row, down, width, m);
            } else {
                MagnitudeRow(up, row, down, width, m);
            }
#else
            MagnitudeRow(up, row, down, width, m);
#endif
        }
        // Suppression in row t - 2, inside a two-pixel frame: vector code finds the pixels that
        // pass, far faster than a loop testing them one by one with a branch each.
        const int y = t - 2;
        if (y < 2 || y + 2 >= height) {
            continue;
        }
        const float* sUp = smoothRow(y - 1);
        const float* sRow = smoothRow(y);
        const float* sDown = smoothRow(y + 1);
        const float* m0 = magnitudeRow(y - 1);
        const float* m1 = magnitudeRow(y);
        const float* m2 = magnitudeRow(y + 1);
        makeRoom();
        const SurvivorLists lists = {pixel.data(), gradientX.data(), gradientY.data(), magnitudeBefore.data(),
                                     magnitudeAfter.data()};
        const int first = int(passed);
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
        const int count = avx2 ? PassingPixelsAvx2(sUp, sRow, sDown, m0, m1, m2, width, low2, first, lists)
                               : PassingPixels(sUp, sRow, sDown, m0, m1, m2, width, low2, first, lists);
#else
        const int count = PassingPixels(sUp, sRow, sDown, m0, m1, m2, width, low2, first, lists);
#endif
        const size_t base = size_t(y) * w;
        for (int j = first; j < count; ++j) {
            const int x = pixel[size_t(j)];
            const size_t i = base + size_t(x);
            pixel[size_t(j)] = int32_t(i);
            const bool strong = m1[x] >= high2;
            marks[i] = strong ? 2 : 1;
            if (strong) {
                stack.push_back(int32_t(i));
            }
        }
        passed = size_t(count);
    }

    // Hysteresis: weak pixels 8-connected to a strong one are accepted.
    const ptrdiff_t neighbours[8] = {-ptrdiff_t(w) - 1, -ptrdiff_t(w), -ptrdiff_t(w) + 1, -1, 1,
                                     ptrdiff_t(w) - 1,  ptrdiff_t(w),  ptrdiff_t(w) + 1};
    while (!stack.empty()) {
        const ptrdiff_t p = stack.back();
        stack.pop_back();
        for (ptrdiff_t offset : neighbours) {
            const size_t q = size_t(p + offset);
            if (marks[q] == 1) {
                marks[q] = 2;
                stack.push_back(int32_t(q));
            }
        }
    }

    // The accepted points, still in raster order.
    for (size_t j = 0; j < passed; ++j) {
        if (marks[size_t(pixel[j])] != 2) {
            continue;
        }
        // The squared magnitude as the magnitude rows hold it, and the sector again.
        const float sx = gradientX[j], sy = gradientY[j];
        const float m = sx * sx + sy * sy;
        const Axis axis = SectorAxis(sx, sy);
        // Sub-pixel position: the vertex of the parabola through the magnitudes along the sector
        // axis.
        const float a = std::sqrt(magnitudeBefore[j]);
        const float b = std::sqrt(m);
        const float c = std::sqrt(magnitudeAfter[j]);
        const float denominator = a - 2.0f * b + c;
        float s = denominator < 0.0f ? 0.5f * (a - c) / denominator : 0.0f;
        s = std::min(0.5f, std::max(-0.5f, s));
        const int x = int(size_t(pixel[j]) % w), y = int(size_t(pixel[j]) / w);
        EdgePoint point;
        point.x = float(x) + s * float(axis.dx);
        point.y = float(y) + s * float(axis.dy);
        point.ux = sx / b;
        point.uy = sy / b;
        points->push_back(point);
    }
}

}  // namespace Detail
}  // namespace CircleFinder
