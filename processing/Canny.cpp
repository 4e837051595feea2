// Canny edge detection: an edge image, or sub-pixel edge points with unit gradient directions.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "image/ImageSize.h"
#include "processing/CpuFeatures.h"
#include "processing/ImageProcessor.h"
#include "processing/PerformanceLib.h"
#include "support/Limits.h"

#if TOOLKIT_X86_VECTOR_PATHS
#include <immintrin.h>
#endif

namespace {

// Marks of the marking core.
const uint8_t kWeak = 1;
const uint8_t kStrong = 254;
const uint8_t kEdge = 255;
// The image variant keeps a candidate's direction code in its mark, offset clear of the marks.
const uint8_t kCodeOffset = 10;

// The work storage of one call: the two gradient images (the first one is overwritten by the
// magnitudes) and the trace stack.
struct CannyBuffers {
    CImage16 gradientX;
    CImage16 gradientY;
    int32_t* stack;

    CannyBuffers(int width, int height)
        : gradientX(width, height, true), gradientY(width, height, true), stack(nullptr) {}
    ~CannyBuffers() { delete[] stack; }
    bool Allocate();
};

int AdjustThreshold(int threshold);
void MarkEdges(const CImage8* input, CannyBuffers* buffers, uint8_t* marks, uint8_t* codes,
               uint8_t codeOffset, int low, int high);
void TraceEdge(int32_t seed, int32_t* stack, uint8_t* marks, int32_t width);
void KeepOnlyEdges(uint8_t* marks, int32_t n);

// Calls visit(i) for every i in from .. end - 1 whose mark is value, in increasing order. visit may
// change marks, but not to or from value: the search has read them already.
template <typename Visit>
void ForEachMarkPortable(const uint8_t* marks, int32_t from, int32_t end, uint8_t value, Visit& visit) {
    for (int32_t i = from; i < end; ++i) {
        if (marks[i] == value) {
            visit(i);
        }
    }
}

#if TOOLKIT_X86_VECTOR_PATHS
template <typename Visit>
__attribute__((target("avx2"))) void ForEachMarkAvx2(const uint8_t* marks, int32_t from, int32_t end,
                                                     uint8_t value, Visit& visit) {
    const __m256i wanted = _mm256_set1_epi8(char(value));
    int32_t i = from;
    for (; i + 32 <= end; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(marks + i));
        for (uint32_t bits = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, wanted))); bits != 0;
             bits &= bits - 1) {
            visit(i + int32_t(__builtin_ctz(bits)));
        }
    }
    ForEachMarkPortable(marks, i, end, value, visit);
}
#endif

template <typename Visit>
void ForEachMark(const uint8_t* marks, int32_t from, int32_t end, uint8_t value, Visit visit) {
#if TOOLKIT_X86_VECTOR_PATHS
    if (CpuFeatures::HasAvx2()) {
        ForEachMarkAvx2(marks, from, end, value, visit);
        return;
    }
#endif
    ForEachMarkPortable(marks, from, end, value, visit);
}

void Classify(int16_t* magnitude, const int16_t* gy, uint8_t* codes, uint8_t codeOffset, int low, int32_t n);
void Suppress(const int16_t* magnitude, const uint8_t* codes, uint8_t* marks, uint8_t codeOffset, int low,
              int high, int32_t w, int32_t first, int32_t end);
// The integer parts of the refinement at an edge pixel: the parabola's denominator d and numerator
// along the direction code's line, and the central differences that give the direction.
struct EdgeDifferences {
    int d;
    int numerator;
    int gx;
    int gy;
};

EdgeDifferences DifferencesAt(int code, int32_t width, const uint8_t* pixel);
void RefineEdgePoint(int code, int32_t width, Vec2f* point, const uint8_t* pixel, Vec2f* direction);

// One row's listed pixels (image indices) and their refined points and directions.
struct RowBuffers {
    int32_t* index;
    Vec2f* points;
    Vec2f* directions;

    explicit RowBuffers(int32_t width)
        : index(new (std::nothrow) int32_t[size_t(width) + 1]),
          points(new (std::nothrow) Vec2f[size_t(width) + 1]),
          directions(new (std::nothrow) Vec2f[size_t(width) + 1]) {}
    ~RowBuffers() {
        delete[] index;
        delete[] points;
        delete[] directions;
    }
    bool Allocated() const { return index != nullptr && points != nullptr && directions != nullptr; }
};

int32_t CollectMarks(const uint8_t* marks, int32_t from, int32_t end, uint8_t value, int32_t* out);
void RefineRow(const CImage8* input, const uint8_t* codes, int32_t y, const int32_t* index, int32_t count,
               Vec2f* points, Vec2f* directions);

}  // namespace

namespace ImageProcessor {

void Canny(const CImage8* input, CImage8* output, int lowThreshold, int highThreshold) {
    if (Optimized_Canny != nullptr && Optimized_Canny(input, output, lowThreshold, highThreshold) != 0) {
        return;
    }
    if (!input->HasSameFormat(*output) || input->type != CImage8::eGrayScale) {
        printf("error: input and output image do not match for ImageProcessor::Canny\n");
        return;
    }
    CannyBuffers buffers(input->width, input->height);
    if (!buffers.Allocate()) {
        printf("error: image too large for ImageProcessor::Canny\n");
        return;
    }
    // A record whose pixels could not be allocated is refused after the size checks, which hold
    // their own error lines.
    if (RefuseWithoutPixels(input->pixels, output->pixels, "Canny")) {
        return;
    }
    // The output holds the marks and, until the suppression, the direction codes.
    MarkEdges(input, &buffers, output->pixels, output->pixels, kCodeOffset, AdjustThreshold(lowThreshold),
              AdjustThreshold(highThreshold));

    // Only accepted pixels stay: suppressed codes and unconnected weak pixels are removed.
    const int32_t n = input->width * input->height;
    uint8_t* marks = output->pixels;
    KeepOnlyEdges(marks, n);
}

void Canny(const CImage8* input, CDynamicArray<Vec2f>* points, CDynamicArray<Vec2f>* directions,
           int lowThreshold, int highThreshold) {
    if (Optimized_Canny_List != nullptr &&
        Optimized_Canny_List(input, points, directions, lowThreshold, highThreshold) != 0) {
        return;
    }
    if (input->type != CImage8::eGrayScale) {
        printf("error: input image must be of type eGrayScale for ImageProcessor::Canny (list)\n");
        return;
    }
    CannyBuffers buffers(input->width, input->height);
    CImage8 marks(input->width, input->height, CImage8::eGrayScale, true);
    CImage8 codes(input->width, input->height, CImage8::eGrayScale, true);
    if (!buffers.Allocate()) {
        printf("error: image too large for ImageProcessor::Canny (list)\n");
        return;
    }
    if (RefuseWithoutPixels(input->pixels, input->pixels, "Canny (list)")) {
        return;
    }
    // Grey work images of the input's size: the size check of Allocate covers them.
    const size_t n = size_t(input->width) * size_t(input->height);
    marks.pixels = new (std::nothrow) uint8_t[n + 1];
    marks.ownsPixels = true;
    codes.pixels = new (std::nothrow) uint8_t[n + 1];
    codes.ownsPixels = true;
    RowBuffers row(input->width);
    if (marks.pixels == nullptr || codes.pixels == nullptr || !row.Allocated()) {
        printf("error: image too large for ImageProcessor::Canny (list)\n");
        return;
    }
    ClearImage(&codes);
    MarkEdges(input, &buffers, marks.pixels, codes.pixels, 0, AdjustThreshold(lowThreshold),
              AdjustThreshold(highThreshold));

    // Listing: the refinement reads two pixels to every side, so the two outermost rows and
    // columns are never listed.
    points->count = 0;
    directions->count = 0;
    const int32_t w = input->width;
    for (int32_t y = 2; y < input->height - 2; ++y) {
        const int32_t listed = CollectMarks(marks.pixels, y * w + 2, y * w + w - 2, kEdge, row.index);
        RefineRow(input, codes.pixels, y, row.index, listed, row.points, row.directions);
        points->AddElements(row.points, listed);
        directions->AddElements(row.directions, listed);
    }
}

}  // namespace ImageProcessor

namespace {

// Thresholds of 0 become 1; negative ones are taken as 0 is, so that the zero-gradient frame never
// takes part in the marking.
int AdjustThreshold(int threshold) {
    return threshold <= 0 ? 1 : threshold;
}

// The trace stack holds signed 32-bit pixel indices, so larger images are refused, as are sizes
// whose buffers would not fit the address space.
bool CannyBuffers::Allocate() {
    size_t bytes = 0;
    if (int64_t(gradientX.width) * gradientX.height > Limits::kMaxCannyPixels ||
        !CheckedBufferSize(sizeof(int32_t), gradientX.width, gradientX.height, &bytes)) {
        return false;
    }
    const size_t n = bytes / sizeof(int32_t);
    gradientX.pixels = new (std::nothrow) int16_t[n];
    gradientX.ownsPixels = true;
    gradientY.pixels = new (std::nothrow) int16_t[n];
    gradientY.ownsPixels = true;
    stack = new (std::nothrow) int32_t[n];
    return gradientX.pixels != nullptr && gradientY.pixels != nullptr && stack != nullptr;
}

// The marking core shared by both variants. marks and codes may be the same buffer (codeOffset
// then keeps the codes apart from the marks); the marks buffer is cleared only after the
// gradients are taken, so it may also be the input's own buffer.
void MarkEdges(const CImage8* input, CannyBuffers* buffers, uint8_t* marks, uint8_t* codes,
               uint8_t codeOffset, int low, int high) {
    ImageProcessor::SobelX(input, &buffers->gradientX, false);
    ImageProcessor::SobelY(input, &buffers->gradientY, false);
    CImage8 marksImage(input->width, input->height, CImage8::eGrayScale, true);
    marksImage.pixels = marks;
    ImageProcessor::ClearImage(&marksImage);
    marksImage.pixels = nullptr;

    const int32_t w = input->width;
    const int32_t n = w * input->height;
    int16_t* magnitude = buffers->gradientX.pixels;
    const int16_t* gy = buffers->gradientY.pixels;

    // Classification: the magnitude replaces gx; candidates get their direction code.
    Classify(magnitude, gy, codes, codeOffset, low, n);

    // Suppression: a candidate survives unless a neighbour across the edge is strictly stronger.
    // Only magnitudes and the pixel's own code are read, never marks written before. Pixels of the
    // outermost rows and columns have a zero gradient and are never candidates.
    for (int32_t y = 1; y < input->height - 1; ++y) {
        Suppress(magnitude, codes, marks, codeOffset, low, high, w, y * w + 1, y * w + w - 1);
    }

    // Hysteresis. Tracing only turns weak pixels into accepted ones, so the strong pixels still to
    // come stay where the search finds them.
    ForEachMark(marks, 0, n, kStrong, [&](int32_t i) {
        TraceEdge(i, buffers->stack, marks, w);
        marks[i] = kEdge;
    });
}

// The classification of pixels first .. end - 1, one at a time.
void ClassifyPortable(int16_t* magnitude, const int16_t* gy, uint8_t* codes, uint8_t codeOffset, int low,
                      int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
        const int gxi = magnitude[i];
        const int gyi = gy[i];
        const int ax = abs(gxi);
        const int ay = abs(gyi);
        const int m = ax + ay;
        magnitude[i] = int16_t(m);
        if (m < low) {
            continue;
        }
        uint8_t code;
        if (ax > 2 * ay) {
            code = 0;
        } else if (2 * ax <= ay) {
            code = 1;
        } else if (gxi * gyi >= 0) {
            code = 2;
        } else {
            code = 3;
        }
        codes[i] = uint8_t(code + codeOffset);
    }
}

void SuppressPortable(const int16_t* magnitude, const uint8_t* codes, uint8_t* marks, uint8_t codeOffset,
                      int low, int high, int32_t w, int32_t first, int32_t end) {
    const int32_t neighbourOffset[4] = {1, w, w + 1, w - 1};
    for (int32_t i = first; i < end; ++i) {
        const int m = magnitude[i];
        if (m < low) {
            continue;
        }
        const int32_t d = neighbourOffset[codes[i] - codeOffset];
        if (magnitude[i - d] > m || magnitude[i + d] > m) {
            continue;
        }
        marks[i] = m < high ? kWeak : kStrong;
    }
}

#if TOOLKIT_X86_VECTOR_PATHS
// Magnitudes and codes of 32 pixels a step, in 16-bit lanes. The gradients lie in -1020 .. 1020,
// so the magnitude (at most 2040) and twice either component fit; gx gy >= 0 is tested through
// the signs, as the product could overflow 16 bits. Thresholds above 2040 are all the same to
// magnitudes of at most 2040, so they are clamped into 16 bits.
__attribute__((target("avx2"))) void ClassifyAvx2(int16_t* magnitude, const int16_t* gy, uint8_t* codes,
                                                  uint8_t codeOffset, int low, int32_t n) {
    const __m256i lowMinusOne = _mm256_set1_epi16(int16_t((low > 2041 ? 2041 : low) - 1));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i offset = _mm256_set1_epi16(codeOffset);
    const __m256i one = _mm256_set1_epi16(1), two = _mm256_set1_epi16(2), three = _mm256_set1_epi16(3);
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i code16[2];
        __m256i candidate16[2];
        for (int half = 0; half < 2; ++half) {
            int16_t* mp = magnitude + i + 16 * half;
            const __m256i gxv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mp));
            const __m256i gyv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gy + i + 16 * half));
            const __m256i ax = _mm256_abs_epi16(gxv);
            const __m256i ay = _mm256_abs_epi16(gyv);
            const __m256i m = _mm256_add_epi16(ax, ay);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(mp), m);
            const __m256i axLarge = _mm256_cmpgt_epi16(ax, _mm256_add_epi16(ay, ay));  // code 0
            const __m256i ayLarge = _mm256_cmpgt_epi16(_mm256_add_epi16(ax, ax), ay);  // not code 1
            const __m256i sameSign = _mm256_or_si256(
                _mm256_cmpgt_epi16(_mm256_xor_si256(gxv, gyv), _mm256_set1_epi16(-1)),
                _mm256_or_si256(_mm256_cmpeq_epi16(gxv, zero), _mm256_cmpeq_epi16(gyv, zero)));  // code 2
            __m256i code = _mm256_blendv_epi8(three, two, sameSign);
            code = _mm256_blendv_epi8(one, code, ayLarge);
            code = _mm256_blendv_epi8(code, zero, axLarge);
            code16[half] = _mm256_add_epi16(code, offset);
            candidate16[half] = _mm256_cmpgt_epi16(m, lowMinusOne);
        }
        // Back to bytes in pixel order: the pack works within 128-bit halves.
        const __m256i code8 = _mm256_permute4x64_epi64(_mm256_packus_epi16(code16[0], code16[1]), 0xD8);
        const __m256i candidate8 =
            _mm256_permute4x64_epi64(_mm256_packs_epi16(candidate16[0], candidate16[1]), 0xD8);
        __m256i* cp = reinterpret_cast<__m256i*>(codes + i);
        _mm256_storeu_si256(cp, _mm256_blendv_epi8(_mm256_loadu_si256(cp), code8, candidate8));
    }
    ClassifyPortable(magnitude, gy, codes, codeOffset, low, i, n);
}

__attribute__((target("avx2"))) inline __m256i Load16(const int16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The suppression of 16 pixels a step. Each lane takes the larger magnitude of the two neighbours
// along its own code; a candidate whose neighbours are both at most its own magnitude is marked.
__attribute__((target("avx2"))) void SuppressAvx2(const int16_t* magnitude, const uint8_t* codes,
                                                  uint8_t* marks, uint8_t codeOffset, int low, int high,
                                                  int32_t w, int32_t first, int32_t end) {
    const __m256i lowMinusOne = _mm256_set1_epi16(int16_t((low > 2041 ? 2041 : low) - 1));
    const __m256i highMinusOne = _mm256_set1_epi16(int16_t((high > 2041 ? 2041 : high) - 1));
    const __m256i offset = _mm256_set1_epi16(codeOffset);
    const __m256i weak = _mm256_set1_epi16(kWeak), strong = _mm256_set1_epi16(kStrong);
    const __m256i one = _mm256_set1_epi16(1), two = _mm256_set1_epi16(2);
    int32_t i = first;
    for (; i + 16 <= end; i += 16) {
        const int16_t* mp = magnitude + i;
        const __m256i m = Load16(mp);
        const __m256i candidate = _mm256_cmpgt_epi16(m, lowMinusOne);
        if (_mm256_testz_si256(candidate, candidate)) {
            continue;
        }
        const __m256i n0 = _mm256_max_epi16(Load16(mp - 1), Load16(mp + 1));
        const __m256i n1 = _mm256_max_epi16(Load16(mp - w), Load16(mp + w));
        const __m256i n2 = _mm256_max_epi16(Load16(mp - w - 1), Load16(mp + w + 1));
        const __m256i n3 = _mm256_max_epi16(Load16(mp - w + 1), Load16(mp + w - 1));
        const __m256i code = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i))), offset);
        __m256i neighbour = _mm256_blendv_epi8(n0, n1, _mm256_cmpeq_epi16(code, one));
        neighbour = _mm256_blendv_epi8(neighbour, n2, _mm256_cmpeq_epi16(code, two));
        neighbour = _mm256_blendv_epi8(neighbour, n3, _mm256_cmpgt_epi16(code, two));
        const __m256i keep = _mm256_andnot_si256(_mm256_cmpgt_epi16(neighbour, m), candidate);
        const __m256i mark = _mm256_blendv_epi8(weak, strong, _mm256_cmpgt_epi16(m, highMinusOne));
        // Marks of the lanes that are not kept stay as they are.
        __m128i* out = reinterpret_cast<__m128i*>(marks + i);
        const __m256i old = _mm256_cvtepu8_epi16(_mm_loadu_si128(out));
        const __m256i result = _mm256_blendv_epi8(old, mark, keep);
        _mm_storeu_si128(
            out, _mm_packus_epi16(_mm256_castsi256_si128(result), _mm256_extracti128_si256(result, 1)));
    }
    SuppressPortable(magnitude, codes, marks, codeOffset, low, high, w, i, end);
}

// Sets every mark other than an accepted pixel's to 0, 32 pixels a step.
__attribute__((target("avx2"))) void KeepOnlyEdgesAvx2(uint8_t* marks, int32_t n) {
    const __m256i edge = _mm256_set1_epi8(char(kEdge));
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i* p = reinterpret_cast<__m256i*>(marks + i);
        _mm256_storeu_si256(p, _mm256_cmpeq_epi8(_mm256_loadu_si256(p), edge));
    }
    for (; i < n; ++i) {
        marks[i] = marks[i] == kEdge ? kEdge : 0;
    }
}

#endif

void Classify(int16_t* magnitude, const int16_t* gy, uint8_t* codes, uint8_t codeOffset, int low, int32_t n) {
#if TOOLKIT_X86_VECTOR_PATHS
    if (CpuFeatures::HasAvx2()) {
        ClassifyAvx2(magnitude, gy, codes, codeOffset, low, n);
        return;
    }
#endif
    ClassifyPortable(magnitude, gy, codes, codeOffset, low, 0, n);
}

void Suppress(const int16_t* magnitude, const uint8_t* codes, uint8_t* marks, uint8_t codeOffset, int low,
              int high, int32_t w, int32_t first, int32_t end) {
#if TOOLKIT_X86_VECTOR_PATHS
    if (CpuFeatures::HasAvx2()) {
        SuppressAvx2(magnitude, codes, marks, codeOffset, low, high, w, first, end);
        return;
    }
#endif
    SuppressPortable(magnitude, codes, marks, codeOffset, low, high, w, first, end);
}

void KeepOnlyEdges(uint8_t* marks, int32_t n) {
#if TOOLKIT_X86_VECTOR_PATHS
    if (CpuFeatures::HasAvx2()) {
        KeepOnlyEdgesAvx2(marks, n);
        return;
    }
#endif
    for (int32_t i = 0; i < n; ++i) {
        if (marks[i] != kEdge) {
            marks[i] = 0;
        }
    }
}

// Depth first with an explicit stack. A pixel is marked when it is pushed, so it is pushed at
// most once and width x height entries always suffice.
void TraceEdge(int32_t seed, int32_t* stack, uint8_t* marks, int32_t width) {
    const int32_t offsets[8] = {-width - 1, width + 1, -width + 1, width - 1, -width, width, -1, 1};
    int32_t top = 0;
    stack[top++] = seed;
    while (top > 0) {
        const int32_t p = stack[--top];
        for (int k = 0; k < 8; ++k) {
            const int32_t q = p + offsets[k];
            if (marks[q] == kWeak) {
                marks[q] = kEdge;
                stack[top++] = q;
            }
        }
    }
}

// Moves the point to the vertex of the parabola through the central differences along the
// direction code's line, and yields the unit direction of the central differences at the pixel.
EdgeDifferences DifferencesAt(int code, int32_t width, const uint8_t* pixel) {
    const ptrdiff_t w = width;
    const ptrdiff_t steps[4] = {1, w, w + 1, w - 1};
    const ptrdiff_t step = steps[code];
    const int vm2 = pixel[-2 * step];
    const int vm1 = pixel[-step];
    const int v0 = pixel[0];
    const int v1 = pixel[step];
    const int v2 = pixel[2 * step];
    EdgeDifferences differences;
    differences.d = v2 - vm2 + 2 * vm1 - 2 * v1;
    differences.numerator = 2 * v0 - vm2 - v2;
    differences.gx = int(pixel[1]) - int(pixel[-1]);
    differences.gy = int(pixel[w]) - int(pixel[-w]);
    return differences;
}

void RefineEdgePoint(int code, int32_t width, Vec2f* point, const uint8_t* pixel, Vec2f* direction) {
    const EdgeDifferences e = DifferencesAt(code, width, pixel);
    if (e.d != 0) {
        // The offset is N / (2 D) pixel units along the line. Along a diagonal that moves each
        // coordinate by the offset over sqrt(2): K = 0.5 / sqrt(2) = 0.3535533906..., written as
        // the float nearest to it, 0.35355338f.
        const double k = (code < 2) ? 0.5 : double(0.35355338f);
        const float t = float(double(e.numerator) * k / double(e.d));
        if (std::fabs(t) < 1.0f) {
            switch (code) {
                case 0:
                    point->x = point->x + t;
                    break;
                case 1:
                    point->y = point->y + t;
                    break;
                case 2:
                    point->x = point->x + t;
                    point->y = point->y + t;
                    break;
                default:
                    point->x = point->x - t;
                    point->y = point->y + t;
                    break;
            }
        }
    }

    SetVec(*direction, float(e.gx), float(e.gy));
    NormalizeVec(*direction);
}

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
// RefineEdgePoint for 8 pixels at a time: the same integer differences, and the same single IEEE
// operations in the same order for the shift (in double, rounded to a float) and the direction.
__attribute__((target("avx2"))) void RefineEdgePointsAvx2(const int32_t* code, const int32_t* numerator,
                                                          const int32_t* d, const int32_t* gx,
                                                          const int32_t* gy, const int32_t* x,
                                                          const int32_t* y, Vec2f* points,
                                                          Vec2f* directions) {
    const __m256i codes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(code));
    const __m256i divisor = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(numerator));
    // t = N x K / D for each half of 4 lanes (K as in RefineEdgePoint); lanes with D = 0 are not used.
    const __m256d axisK = _mm256_set1_pd(0.5);
    const __m256d diagonalK = _mm256_set1_pd(double(0.35355338f));
    __m128 halves[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i c = h == 0 ? _mm256_castsi256_si128(codes) : _mm256_extracti128_si256(codes, 1);
        const __m128i n = h == 0 ? _mm256_castsi256_si128(top) : _mm256_extracti128_si256(top, 1);
        const __m128i dd = h == 0 ? _mm256_castsi256_si128(divisor) : _mm256_extracti128_si256(divisor, 1);
        const __m256d diagonal =
            _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpgt_epi32(c, _mm_set1_epi32(1))));
        const __m256d k = _mm256_blendv_pd(axisK, diagonalK, diagonal);
        halves[h] =
            _mm256_cvtpd_ps(_mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(n), k), _mm256_cvtepi32_pd(dd)));
    }
    const __m256 t = _mm256_insertf128_ps(_mm256_castps128_ps256(halves[0]), halves[1], 1);
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), t);
    const __m256i apply =
        _mm256_andnot_si256(_mm256_cmpeq_epi32(divisor, _mm256_setzero_si256()),
                            _mm256_castps_si256(_mm256_cmp_ps(magnitude, _mm256_set1_ps(1.0f), _CMP_LT_OQ)));
    // Code 0: x + t; 1: y + t; 2: both + t; 3: x - t, y + t.
    const __m256i isCode0 = _mm256_cmpeq_epi32(codes, _mm256_setzero_si256());
    const __m256i isCode1 = _mm256_cmpeq_epi32(codes, _mm256_set1_epi32(1));
    const __m256i isCode3 = _mm256_cmpeq_epi32(codes, _mm256_set1_epi32(3));
    const __m256 px = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)));
    const __m256 py = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)));
    const __m256 shiftedX =
        _mm256_blendv_ps(_mm256_add_ps(px, t), _mm256_sub_ps(px, t), _mm256_castsi256_ps(isCode3));
    const __m256i moveX = _mm256_andnot_si256(isCode1, apply);
    const __m256i moveY = _mm256_andnot_si256(isCode0, apply);
    const __m256 outX = _mm256_blendv_ps(px, shiftedX, _mm256_castsi256_ps(moveX));
    const __m256 outY = _mm256_blendv_ps(py, _mm256_add_ps(py, t), _mm256_castsi256_ps(moveY));
    // Direction: the central differences over their length, the length's square root in double.
    const __m256 fx = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(gx)));
    const __m256 fy = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(gy)));
    const __m256 square = _mm256_add_ps(_mm256_mul_ps(fx, fx), _mm256_mul_ps(fy, fy));
    const __m128 lowLength = _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(square))));
    const __m128 highLength =
        _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(square, 1))));
    const __m256 length = _mm256_insertf128_ps(_mm256_castps128_ps256(lowLength), highLength, 1);
    const __m256 dirX = _mm256_div_ps(fx, length);
    const __m256 dirY = _mm256_div_ps(fy, length);
    // Interleaved (x, y) pairs.
    const __m256 pointLow = _mm256_unpacklo_ps(outX, outY);
    const __m256 pointHigh = _mm256_unpackhi_ps(outX, outY);
    _mm256_storeu_ps(&points[0].x, _mm256_permute2f128_ps(pointLow, pointHigh, 0x20));
    _mm256_storeu_ps(&points[4].x, _mm256_permute2f128_ps(pointLow, pointHigh, 0x31));
    const __m256 directionLow = _mm256_unpacklo_ps(dirX, dirY);
    const __m256 directionHigh = _mm256_unpackhi_ps(dirX, dirY);
    _mm256_storeu_ps(&directions[0].x, _mm256_permute2f128_ps(directionLow, directionHigh, 0x20));
    _mm256_storeu_ps(&directions[4].x, _mm256_permute2f128_ps(directionLow, directionHigh, 0x31));
}
#endif

void RefineRow(const CImage8* input, const uint8_t* codes, int32_t y, const int32_t* index, int32_t count,
               Vec2f* points, Vec2f* directions) {
    const int32_t w = input->width;
    int32_t done = 0;
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
    if (CpuFeatures::HasAvx2()) {
        for (; done + 8 <= count; done += 8) {
            alignas(32) int32_t code[8], numerator[8], d[8], gx[8], gy[8], x[8], ys[8];
            for (int lane = 0; lane < 8; ++lane) {
                const int32_t i = index[done + lane];
                const EdgeDifferences e = DifferencesAt(codes[i], w, input->pixels + i);
                code[lane] = codes[i];
                d[lane] = e.d;
                numerator[lane] = e.numerator;
                gx[lane] = e.gx;
                gy[lane] = e.gy;
                x[lane] = i - y * w;
                ys[lane] = y;
            }
            RefineEdgePointsAvx2(code, numerator, d, gx, gy, x, ys, points + done, directions + done);
        }
    }
#endif
    for (; done < count; ++done) {
        SetVec(points[done], float(index[done] - y * w), float(y));
        RefineEdgePoint(codes[index[done]], w, &points[done], input->pixels + index[done], &directions[done]);
    }
}

int32_t CollectMarksPortable(const uint8_t* marks, int32_t from, int32_t end, uint8_t value, int32_t* out) {
    int32_t count = 0;
    for (int32_t i = from; i < end; ++i) {
        out[count] = i;
        count += marks[i] == value ? 1 : 0;
    }
    return count;
}

#if TOOLKIT_X86_VECTOR_PATHS
// The count stays in a register: every index is written and only those with the mark are kept.
__attribute__((target("avx2"))) int32_t CollectMarksAvx2(const uint8_t* marks, int32_t from, int32_t end,
                                                         uint8_t value, int32_t* out) {
    const __m256i wanted = _mm256_set1_epi8(char(value));
    int32_t count = 0;
    int32_t i = from;
    for (; i + 32 <= end; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(marks + i));
        for (uint32_t bits = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, wanted))); bits != 0;
             bits &= bits - 1) {
            out[count++] = i + int32_t(__builtin_ctz(bits));
        }
    }
    return count + CollectMarksPortable(marks, i, end, value, out + count);
}
#endif

int32_t CollectMarks(const uint8_t* marks, int32_t from, int32_t end, uint8_t value, int32_t* out) {
#if TOOLKIT_X86_VECTOR_PATHS
    if (CpuFeatures::HasAvx2()) {
        return CollectMarksAvx2(marks, from, end, value, out);
    }
#endif
    return CollectMarksPortable(marks, from, end, value, out);
}

}  // namespace
