// The 3x3 binomial smoothing and the Sobel gradients.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "processing/CpuFeatures.h"
#include "processing/ImageProcessor.h"
#include "processing/PerformanceLib.h"

#if TOOLKIT_X86_VECTOR_PATHS
#include <immintrin.h>
#endif

namespace {

void SmoothInterior(const CImage8* input, CImage8* output);
template <bool kHorizontal>
void SobelInterior(const CImage8* input, CImage16* output, bool absoluteValue);

}  // namespace

namespace ImageProcessor {

void GaussianSmooth3x3(const CImage8* input, CImage8* output) {
    if (Optimized_GaussianSmooth3x3 != nullptr && Optimized_GaussianSmooth3x3(input, output) != 0) {
        return;
    }
    if (!input->HasSameFormat(*output)) {
        printf("error: input and output image do not match for ImageProcessor::GaussianSmooth3x3\n");
        return;
    }
    if (RefuseWithoutPixels(input->pixels, output->pixels, "GaussianSmooth3x3")) {
        return;
    }
    // Planar images (and unknown types) are not smoothed; the frame copy reports planar ones. In
    // place, the image is left as it was rather than overwritten by an unfilled temporary.
    if (input->type != CImage8::eGrayScale && input->type != CImage8::eRGBInterleaved) {
        CopyFrame(input, output);
        return;
    }
    if (input->pixels != output->pixels) {
        SmoothInterior(input, output);
        CopyFrame(input, output);
        return;
    }
    // In place: every read must see the unchanged image, so the result goes to a temporary first.
    CImage8 temporary(*input, false);
    if (temporary.pixels == nullptr) {
        printf("error: image too large for ImageProcessor::GaussianSmooth3x3\n");
        return;
    }
    SmoothInterior(input, &temporary);
    CopyFrame(output, &temporary);
    CopyImage(&temporary, output, nullptr, false);
}

void SobelX(const CImage8* input, CImage16* output, bool absoluteValue) {
    if (Optimized_SobelX != nullptr && Optimized_SobelX(input, output, absoluteValue) != 0) {
        return;
    }
    if (input->width != output->width || input->height != output->height ||
        input->type != CImage8::eGrayScale) {
        printf("error: input and output image do not match for ImageProcessor::SobelX\n");
        return;
    }
    if (RefuseWithoutPixels(input->pixels, output->pixels, "SobelX")) {
        return;
    }
    ClearFrame(output);
    SobelInterior<true>(input, output, absoluteValue);
}

void SobelY(const CImage8* input, CImage16* output, bool absoluteValue) {
    if (Optimized_SobelY != nullptr && Optimized_SobelY(input, output, absoluteValue) != 0) {
        return;
    }
    if (input->width != output->width || input->height != output->height ||
        input->type != CImage8::eGrayScale) {
        printf("error: input and output image do not match for ImageProcessor::SobelY\n");
        return;
    }
    if (RefuseWithoutPixels(input->pixels, output->pixels, "SobelY")) {
        return;
    }
    ClearFrame(output);
    SobelInterior<false>(input, output, absoluteValue);
}

void ClearFrame(CImage16* image) {
    if (RefuseWithoutPixels(image->pixels, image->pixels, "ClearFrame")) {
        return;
    }
    const size_t w = size_t(image->width);
    const size_t h = size_t(image->height);
    if (image->width <= 0 || image->height <= 0) {
        return;
    }
    int16_t* p = image->pixels;
    memset(p, 0, w * sizeof(int16_t));
    memset(p + (h - 1) * w, 0, w * sizeof(int16_t));
    for (size_t y = 0; y < h; ++y) {
        p[y * w] = 0;
        p[y * w + w - 1] = 0;
    }
}

}  // namespace ImageProcessor

namespace {

// One row of the smoothing: bytes 0 .. n - 1 from here, the rows above and below, and the same
// channel c bytes to the left and right.
void SmoothRowPortable(const uint8_t* above, const uint8_t* here, const uint8_t* below, uint8_t* out,
                       ptrdiff_t n, ptrdiff_t c) {
    for (ptrdiff_t i = 0; i < n; ++i) {
        const int sum = above[i - c] + 2 * above[i] + above[i + c] + 2 * here[i - c] + 4 * here[i] +
                        2 * here[i + c] + below[i - c] + 2 * below[i] + below[i + c];
        out[i] = uint8_t((sum + 8) >> 4);
    }
}

#if TOOLKIT_X86_VECTOR_PATHS
// The column sums a + 2 h + b of 32 bytes at offset off, widened to 16-bit lanes. The unpacks work
// within each 128-bit half, and so does the final pack, which puts the bytes back in order.
__attribute__((target("avx2"))) inline void ColumnSums(const uint8_t* above, const uint8_t* here,
                                                       const uint8_t* below, ptrdiff_t off, __m256i* low,
                                                       __m256i* high) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + off));
    const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here + off));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + off));
    const __m256i hLow = _mm256_unpacklo_epi8(h, zero);
    const __m256i hHigh = _mm256_unpackhi_epi8(h, zero);
    *low = _mm256_add_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero)),
                            _mm256_add_epi16(hLow, hLow));
    *high = _mm256_add_epi16(_mm256_add_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero)),
                             _mm256_add_epi16(hHigh, hHigh));
}

// 32 bytes a step in 16-bit lanes: the kernel is the column sums weighted 1 2 1, at most 4080 + 8,
// so the integer result is the portable one.
__attribute__((target("avx2"))) void SmoothRowAvx2(const uint8_t* above, const uint8_t* here,
                                                   const uint8_t* below, uint8_t* out, ptrdiff_t n,
                                                   ptrdiff_t c) {
    const __m256i eight = _mm256_set1_epi16(8);
    if (n < 32) {
        SmoothRowPortable(above, here, below, out, n, c);
        return;
    }
    // The last step overlaps the one before it rather than leaving a tail: it only rewrites the same
    // values, as the output never aliases the input here.
    for (ptrdiff_t i = 0; i < n; i += 32) {
        if (i + 32 > n) {
            i = n - 32;
        }
        __m256i leftLow, leftHigh, midLow, midHigh, rightLow, rightHigh;
        ColumnSums(above, here, below, i - c, &leftLow, &leftHigh);
        ColumnSums(above, here, below, i, &midLow, &midHigh);
        ColumnSums(above, here, below, i + c, &rightLow, &rightHigh);
        __m256i low = _mm256_add_epi16(_mm256_add_epi16(leftLow, rightLow), _mm256_add_epi16(midLow, midLow));
        __m256i high =
            _mm256_add_epi16(_mm256_add_epi16(leftHigh, rightHigh), _mm256_add_epi16(midHigh, midHigh));
        low = _mm256_srli_epi16(_mm256_add_epi16(low, eight), 4);
        high = _mm256_srli_epi16(_mm256_add_epi16(high, eight), 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, high));
    }
}
#endif

// Grey or interleaved interior pixels of input into output (same format); each channel is
// smoothed on its own, reading only the input.
void SmoothInterior(const CImage8* input, CImage8* output) {
    if (input->width < 3 || input->height < 3 ||
        (input->type != CImage8::eGrayScale && input->type != CImage8::eRGBInterleaved)) {
        return;
    }
    const ptrdiff_t channels = input->type == CImage8::eGrayScale ? 1 : 3;
    const ptrdiff_t stride = ptrdiff_t(input->width) * channels;
    const ptrdiff_t rowEnd = (ptrdiff_t(input->width) - 1) * channels;
    const uint8_t* in = input->pixels;
    uint8_t* out = output->pixels;
#if TOOLKIT_X86_VECTOR_PATHS
    const bool vector = CpuFeatures::HasAvx2();
#endif
    for (ptrdiff_t y = 1; y < input->height - 1; ++y) {
        const ptrdiff_t first = y * stride + channels;
        const ptrdiff_t n = rowEnd - channels;
#if TOOLKIT_X86_VECTOR_PATHS
        if (vector) {
            SmoothRowAvx2(in + first - stride, in + first, in + first + stride, out + first, n, channels);
            continue;
        }
#endif
        SmoothRowPortable(in + first - stride, in + first, in + first + stride, out + first, n, channels);
    }
}

// One row of a Sobel response: pixels 0 .. n - 1 from here and the rows above and below.
template <bool kHorizontal>
void SobelRowPortable(const uint8_t* above, const uint8_t* here, const uint8_t* below, int16_t* out,
                      ptrdiff_t n, bool absoluteValue) {
    for (ptrdiff_t i = 0; i < n; ++i) {
        int g;
        if (kHorizontal) {
            g = (above[i + 1] + 2 * here[i + 1] + below[i + 1]) -
                (above[i - 1] + 2 * here[i - 1] + below[i - 1]);
        } else {
            g = (below[i - 1] + 2 * below[i] + below[i + 1]) - (above[i - 1] + 2 * above[i] + above[i + 1]);
        }
        out[i] = int16_t(absoluteValue ? abs(g) : g);
    }
}

#if TOOLKIT_X86_VECTOR_PATHS
// The row sums r[-1] + 2 r[0] + r[1] of 32 bytes, widened to 16-bit lanes (in the unpack order of
// ColumnSums).
__attribute__((target("avx2"))) inline void RowSums(const uint8_t* row, __m256i* low, __m256i* high) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row - 1));
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 1));
    const __m256i mLow = _mm256_unpacklo_epi8(m, zero);
    const __m256i mHigh = _mm256_unpackhi_epi8(m, zero);
    *low = _mm256_add_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(l, zero), _mm256_unpacklo_epi8(r, zero)),
                            _mm256_add_epi16(mLow, mLow));
    *high = _mm256_add_epi16(_mm256_add_epi16(_mm256_unpackhi_epi8(l, zero), _mm256_unpackhi_epi8(r, zero)),
                             _mm256_add_epi16(mHigh, mHigh));
}

// 32 pixels a step in 16-bit lanes; the responses lie in -1020 .. 1020, so nothing overflows. The
// unpacked halves hold pixels 0-7 and 16-23 (low) and 8-15 and 24-31 (high); two permutes put them
// back in pixel order before the stores.
template <bool kHorizontal>
__attribute__((target("avx2"))) void SobelRowAvx2(const uint8_t* above, const uint8_t* here,
                                                  const uint8_t* below, int16_t* out, ptrdiff_t n,
                                                  bool absoluteValue) {
    if (n < 32) {
        SobelRowPortable<kHorizontal>(above, here, below, out, n, absoluteValue);
        return;
    }
    // As in the smoothing, the last step overlaps the one before it.
    for (ptrdiff_t i = 0; i < n; i += 32) {
        if (i + 32 > n) {
            i = n - 32;
        }
        __m256i low, high;
        if (kHorizontal) {
            __m256i leftLow, leftHigh, rightLow, rightHigh;
            ColumnSums(above, here, below, i - 1, &leftLow, &leftHigh);
            ColumnSums(above, here, below, i + 1, &rightLow, &rightHigh);
            low = _mm256_sub_epi16(rightLow, leftLow);
            high = _mm256_sub_epi16(rightHigh, leftHigh);
        } else {
            __m256i aboveLow, aboveHigh, belowLow, belowHigh;
            RowSums(above + i, &aboveLow, &aboveHigh);
            RowSums(below + i, &belowLow, &belowHigh);
            low = _mm256_sub_epi16(belowLow, aboveLow);
            high = _mm256_sub_epi16(belowHigh, aboveHigh);
        }
        if (absoluteValue) {
            low = _mm256_abs_epi16(low);
            high = _mm256_abs_epi16(high);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                            _mm256_permute2x128_si256(low, high, 0x31));
    }
}
#endif

template <bool kHorizontal>
void SobelInterior(const CImage8* input, CImage16* output, bool absoluteValue) {
    if (input->width < 3 || input->height < 3) {
        return;
    }
    const ptrdiff_t w = input->width;
    const uint8_t* in = input->pixels;
    int16_t* out = output->pixels;
#if TOOLKIT_X86_VECTOR_PATHS
    const bool vector = CpuFeatures::HasAvx2();
#endif
    for (ptrdiff_t y = 1; y < input->height - 1; ++y) {
        const ptrdiff_t first = y * w + 1;
#if TOOLKIT_X86_VECTOR_PATHS
        if (vector) {
            SobelRowAvx2<kHorizontal>(in + first - w, in + first, in + first + w, out + first, w - 2,
                                      absoluteValue);
            continue;
        }
#endif
        SobelRowPortable<kHorizontal>(in + first - w, in + first, in + first + w, out + first, w - 2,
                                      absoluteValue);
    }
}

}  // namespace
