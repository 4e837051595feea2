// Gradient angles in whole degrees; see GradientDegrees.h.
#include "processing/GradientDegrees.h"

#include <cmath>

#include "processing/CpuFeatures.h"

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
#include <immintrin.h>
#endif

namespace GradientDegrees {

bool Of(const Vec2f& direction, int* degrees) {
    float theta = float(std::atan2(double(direction.y), double(direction.x)));
    if (std::isnan(theta)) {
        return false;
    }
    theta = theta + 3.1415927f;
    *degrees = int(theta * 57.295776f + 0.5f);
    return true;
}

namespace {

void OfListPortable(const Vec2f* directions, int32_t count, int32_t* degrees) {
    for (int32_t i = 0; i < count; ++i) {
        int a;
        degrees[i] = Of(directions[i], &a) ? a : -1;
    }
}

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
// Four directions at a time, without atan2. The angle phi is approximated in double precision to
// within 5e-10: after reducing to |u| <= tan(pi / 8), the Taylor series of atan to u^19 leaves at
// most |u|^21 / 21 < 4.5e-10, and the roundings add about 1e-15. atan2 itself (under an ulp of a
// double) therefore lies in [phi' - 1e-9, phi' + 1e-9]; rounding to a float and the steps after it
// are monotonic, so when both ends of that bracket give the same degree, so does atan2. Where they
// do not (about one direction in 4,000), and for directions with a zero, infinite or undefined
// component, the scalar definition decides.
__attribute__((target("avx2"))) void OfListAvx2(const Vec2f* directions, int32_t count, int32_t* degrees) {
    const __m256d signBit = _mm256_set1_pd(-0.0);
    const __m256d largest = _mm256_set1_pd(3.4028234663852886e38);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d tanEighth = _mm256_set1_pd(0.41421356237309503);
    const __m256d quarterPi = _mm256_set1_pd(0.78539816339744831);
    const __m256d halfPi = _mm256_set1_pd(1.5707963267948966);
    const __m256d pi = _mm256_set1_pd(3.1415926535897931);
    const __m256d margin = _mm256_set1_pd(1e-9);
    const __m128 shift = _mm_set1_ps(3.1415927f);
    const __m128 toDegrees = _mm_set1_ps(57.295776f);
    const __m128 half = _mm_set1_ps(0.5f);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // x0 y0 x1 y1 | x2 y2 x3 y3 into x0 x1 x2 x3 and y0 y1 y2 y3.
        const __m256 pairs = _mm256_loadu_ps(&directions[i].x);
        const __m256 sorted = _mm256_permutevar8x32_ps(pairs, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
        const __m256d x = _mm256_cvtps_pd(_mm256_castps256_ps128(sorted));
        const __m256d y = _mm256_cvtps_pd(_mm256_extractf128_ps(sorted, 1));
        const __m256d ax = _mm256_andnot_pd(signBit, x);
        const __m256d ay = _mm256_andnot_pd(signBit, y);
        const __m256d high = _mm256_max_pd(ax, ay);
        const __m256d low = _mm256_min_pd(ax, ay);
        // Both components finite and not both zero; NaN fails every ordered comparison.
        // (max and min pass a NaN through only in one operand order, so both are tested.)
        const __m256d usable = _mm256_and_pd(
            _mm256_cmp_pd(high, zero, _CMP_GT_OQ),
            _mm256_and_pd(_mm256_cmp_pd(ax, largest, _CMP_LE_OQ), _mm256_cmp_pd(ay, largest, _CMP_LE_OQ)));
        // u = t, or (t - 1) / (t + 1) for t = low / high above tan(pi / 8), with one division: the
        // components are floats within a factor of 2.5, so low - high and low + high are exact.
        const __m256d reduced = _mm256_cmp_pd(low, _mm256_mul_pd(tanEighth, high), _CMP_GT_OQ);
        const __m256d u = _mm256_div_pd(_mm256_blendv_pd(low, _mm256_sub_pd(low, high), reduced),
                                        _mm256_blendv_pd(high, _mm256_add_pd(low, high), reduced));
        const __m256d u2 = _mm256_mul_pd(u, u);
        __m256d series = _mm256_set1_pd(-1.0 / 19.0);
        const double coefficients[] = {1.0 / 17.0, -1.0 / 15.0, 1.0 / 13.0, -1.0 / 11.0, 1.0 / 9.0,
                                       -1.0 / 7.0, 1.0 / 5.0,   -1.0 / 3.0, 1.0};
        for (double c : coefficients) {
            series = _mm256_add_pd(_mm256_mul_pd(series, u2), _mm256_set1_pd(c));
        }
        __m256d angle = _mm256_add_pd(_mm256_and_pd(reduced, quarterPi), _mm256_mul_pd(u, series));
        angle = _mm256_blendv_pd(angle, _mm256_sub_pd(halfPi, angle), _mm256_cmp_pd(ay, ax, _CMP_GT_OQ));
        angle = _mm256_blendv_pd(angle, _mm256_sub_pd(pi, angle), x);
        // The sign of y, a negative zero included, as atan2 gives it.
        angle = _mm256_or_pd(angle, _mm256_and_pd(signBit, y));
        const __m128 lowEnd = _mm256_cvtpd_ps(_mm256_sub_pd(angle, margin));
        const __m128 highEnd = _mm256_cvtpd_ps(_mm256_add_pd(angle, margin));
        const __m128i lowDegrees =
            _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_add_ps(lowEnd, shift), toDegrees), half));
        const __m128i highDegrees =
            _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_add_ps(highEnd, shift), toDegrees), half));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(degrees + i), lowDegrees);
        const int agreed = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(lowDegrees, highDegrees))) &
                           _mm256_movemask_pd(usable);
        if (agreed != 0xF) {
            for (int lane = 0; lane < 4; ++lane) {
                if ((agreed & (1 << lane)) == 0) {
                    int a;
                    degrees[i + lane] = Of(directions[i + lane], &a) ? a : -1;
                }
            }
        }
    }
    OfListPortable(directions + i, count - i, degrees + i);
}
#endif

}  // namespace

void OfList(const Vec2f* directions, int32_t count, int32_t* degrees) {
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
    if (CpuFeatures::HasAvx2()) {
        OfListAvx2(directions, count, degrees);
        return;
    }
#endif
    OfListPortable(directions, count, degrees);
}

}  // namespace GradientDegrees
