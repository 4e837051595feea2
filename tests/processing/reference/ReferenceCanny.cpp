// The plain Canny edge detection, kept verbatim as the reference that the optimised operation must match bit
// for bit. Only the namespace differs, and the acceleration hooks are gone.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "image/ImageSize.h"
#include "tests/processing/reference/ReferenceImageProcessor.h"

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
void RefineEdgePoint(int code, int32_t width, Vec2f* point, const uint8_t* pixel, Vec2f* direction);

}  // namespace

namespace ReferenceImageProcessor {

void Canny(const CImage8* input, CImage8* output, int lowThreshold, int highThreshold) {
    if (!input->HasSameFormat(*output) || input->type != CImage8::eGrayScale) {
        printf("error: input and output image do not match for ImageProcessor::Canny\n");
        return;
    }
    CannyBuffers buffers(input->width, input->height);
    if (!buffers.Allocate()) {
        printf("error: image too large for ImageProcessor::Canny\n");
        return;
    }
    // The output holds the marks and, until the suppression, the direction codes.
    MarkEdges(input, &buffers, output->pixels, output->pixels, kCodeOffset, AdjustThreshold(lowThreshold),
              AdjustThreshold(highThreshold));

    // Only accepted pixels stay: suppressed codes and unconnected weak pixels are removed.
    const size_t n = size_t(input->width) * size_t(input->height);
    uint8_t* marks = output->pixels;
    for (size_t i = 0; i < n; ++i) {
        if (marks[i] != kEdge) {
            marks[i] = 0;
        }
    }
}

void Canny(const CImage8* input, CDynamicArray<Vec2f>* points, CDynamicArray<Vec2f>* directions,
           int lowThreshold, int highThreshold) {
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
    // Grey work images of the input's size: the size check of Allocate covers them.
    const size_t n = size_t(input->width) * size_t(input->height);
    marks.pixels = new (std::nothrow) uint8_t[n + 1];
    marks.ownsPixels = true;
    codes.pixels = new (std::nothrow) uint8_t[n + 1];
    codes.ownsPixels = true;
    if (marks.pixels == nullptr || codes.pixels == nullptr) {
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
        for (int32_t x = 2; x < w - 2; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            if (marks.pixels[i] != kEdge) {
                continue;
            }
            Vec2f point;
            Vec2f direction;
            SetVec(point, float(x), float(y));
            RefineEdgePoint(codes.pixels[i], w, &point, input->pixels + i, &direction);
            points->AddElement(point);
            directions->AddElement(direction);
        }
    }
}

}  // namespace ReferenceImageProcessor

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
    if (int64_t(gradientX.width) * gradientX.height > INT32_MAX ||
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
    ReferenceImageProcessor::SobelX(input, &buffers->gradientX, false);
    ReferenceImageProcessor::SobelY(input, &buffers->gradientY, false);
    CImage8 marksImage(input->width, input->height, CImage8::eGrayScale, true);
    marksImage.pixels = marks;
    ReferenceImageProcessor::ClearImage(&marksImage);
    marksImage.pixels = nullptr;

    const int32_t w = input->width;
    const int32_t n = w * input->height;
    int16_t* magnitude = buffers->gradientX.pixels;
    const int16_t* gy = buffers->gradientY.pixels;

    // Classification: the magnitude replaces gx; candidates get their direction code.
    for (int32_t i = 0; i < n; ++i) {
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

    // Suppression: a candidate survives unless a neighbour across the edge is strictly stronger.
    // Only magnitudes and the pixel's own code are read, never marks written before.
    const int32_t neighbourOffset[4] = {1, w, w + 1, w - 1};
    for (int32_t i = 0; i < n; ++i) {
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

    // Hysteresis.
    for (int32_t i = 0; i < n; ++i) {
        if (marks[i] == kStrong) {
            TraceEdge(i, buffers->stack, marks, w);
            marks[i] = kEdge;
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
void RefineEdgePoint(int code, int32_t width, Vec2f* point, const uint8_t* pixel, Vec2f* direction) {
    const ptrdiff_t w = width;
    const ptrdiff_t steps[4] = {1, w, w + 1, w - 1};
    const ptrdiff_t step = steps[code];
    const int vm2 = pixel[-2 * step];
    const int vm1 = pixel[-step];
    const int v0 = pixel[0];
    const int v1 = pixel[step];
    const int v2 = pixel[2 * step];

    const int d = v2 - vm2 + 2 * vm1 - 2 * v1;
    if (d != 0) {
        const int numerator = 2 * v0 - vm2 - v2;
        const double k = (code < 2) ? 0.5 : double(0.35355338f);
        const float t = float(double(numerator) * k / double(d));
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

    SetVec(*direction, float(int(pixel[1]) - int(pixel[-1])), float(int(pixel[w]) - int(pixel[-w])));
    NormalizeVec(*direction);
}

}  // namespace
