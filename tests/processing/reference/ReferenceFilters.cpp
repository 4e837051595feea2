// The plain smoothing and Sobel filters, kept verbatim as the reference that the optimised
// operations must match bit for bit. Only the namespace differs, and the acceleration hooks are gone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/processing/reference/ReferenceImageProcessor.h"

namespace {

void SmoothInterior(const CImage8* input, CImage8* output);
template <bool kHorizontal>
void SobelInterior(const CImage8* input, CImage16* output, bool absoluteValue);

}  // namespace

namespace ReferenceImageProcessor {

void GaussianSmooth3x3(const CImage8* input, CImage8* output) {
    if (!input->HasSameFormat(*output)) {
        printf("error: input and output image do not match for ImageProcessor::GaussianSmooth3x3\n");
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
    SmoothInterior(input, &temporary);
    CopyFrame(output, &temporary);
    CopyImage(&temporary, output, nullptr, false);
}

void SobelX(const CImage8* input, CImage16* output, bool absoluteValue) {
    if (input->width != output->width || input->height != output->height ||
        input->type != CImage8::eGrayScale) {
        printf("error: input and output image do not match for ImageProcessor::SobelX\n");
        return;
    }
    ClearFrame(output);
    SobelInterior<true>(input, output, absoluteValue);
}

void SobelY(const CImage8* input, CImage16* output, bool absoluteValue) {
    if (input->width != output->width || input->height != output->height ||
        input->type != CImage8::eGrayScale) {
        printf("error: input and output image do not match for ImageProcessor::SobelY\n");
        return;
    }
    ClearFrame(output);
    SobelInterior<false>(input, output, absoluteValue);
}

void ClearFrame(CImage16* image) {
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

}  // namespace ReferenceImageProcessor

namespace {

// Grey or interleaved interior pixels of input into output (same format); each channel is
// smoothed on its own, reading only the input.
void SmoothInterior(const CImage8* input, CImage8* output) {
    if (input->width < 3 || input->height < 3) {
        return;
    }
    const ptrdiff_t channels = input->type == CImage8::eGrayScale ? 1 : 3;
    const ptrdiff_t stride = ptrdiff_t(input->width) * channels;
    const ptrdiff_t rowEnd = (ptrdiff_t(input->width) - 1) * channels;
    const uint8_t* in = input->pixels;
    uint8_t* out = output->pixels;
    for (ptrdiff_t y = 1; y < input->height - 1; ++y) {
        const ptrdiff_t row = y * stride;
        for (ptrdiff_t i = row + channels; i < row + rowEnd; ++i) {
            const uint8_t* above = in + i - stride;
            const uint8_t* here = in + i;
            const uint8_t* below = in + i + stride;
            const int sum = above[-channels] + 2 * above[0] + above[channels] + 2 * here[-channels] +
                            4 * here[0] + 2 * here[channels] + below[-channels] + 2 * below[0] +
                            below[channels];
            out[i] = uint8_t((sum + 8) >> 4);
        }
    }
}

template <bool kHorizontal>
void SobelInterior(const CImage8* input, CImage16* output, bool absoluteValue) {
    if (input->width < 3 || input->height < 3) {
        return;
    }
    const ptrdiff_t w = input->width;
    const uint8_t* in = input->pixels;
    int16_t* out = output->pixels;
    for (ptrdiff_t y = 1; y < input->height - 1; ++y) {
        for (ptrdiff_t i = y * w + 1; i < y * w + w - 1; ++i) {
            int g;
            if (kHorizontal) {
                g = (in[i - w + 1] + 2 * in[i + 1] + in[i + w + 1]) -
                    (in[i - w - 1] + 2 * in[i - 1] + in[i + w - 1]);
            } else {
                g = (in[i + w - 1] + 2 * in[i + w] + in[i + w + 1]) -
                    (in[i - w - 1] + 2 * in[i - w] + in[i - w + 1]);
            }
            out[i] = int16_t(absoluteValue ? abs(g) : g);
        }
    }
}

}  // namespace
