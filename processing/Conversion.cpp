// Copy, clear and conversion between the three 8-bit image types.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "image/Gray.h"
#include "processing/CpuFeatures.h"
#include "processing/ImageProcessor.h"
#include "processing/PerformanceLib.h"

#if TOOLKIT_X86_VECTOR_PATHS
#include <immintrin.h>
#endif

namespace {

// Copies, clears and converts pixel buffers, either whole or limited to a region with inclusive
// bounds. The public functions check their images, refuse missing pixel buffers and hand the
// remaining work to the helpers at the end. Regions are clipped into the image, except when a copy
// extracts a region into an output of exactly that size. Copies and clears work row by row inside
// a region, while conversions pass spans of pixel indices to one loop per pair of types. Rows are
// taken to lie back to back without padding, so a pixel index is y * width + x in all of these
// paths.
struct Bounds {
    int32_t minX;
    int32_t minY;
    int32_t maxX;
    int32_t maxY;
};

size_t PlaneSize(const CImage8* image);
bool ClipRegion(const CImage8* image, const RegionOfInterest* region, Bounds* bounds);
void CopyRows(const CImage8* input, CImage8* output, const Bounds& bounds, bool sameSize);
template <typename SpanKernel>
void ForEachSpan(const CImage8* image, const RegionOfInterest* region, SpanKernel kernel);
void ConvertPixels(const CImage8* input, CImage8* output, bool fastGray, const RegionOfInterest* region);
void FastGrayFromInterleaved(const uint8_t* in, uint8_t* out, size_t n);

}  // namespace

namespace ImageProcessor {

// Returns true when the caller must stop, after printing which operation was refused. Callers with
// a single image pass the same pointer twice.
bool RefuseWithoutPixels(const void* first, const void* second, const char* operation) {
    if (first != nullptr && second != nullptr) {
        return false;
    }
    printf("error: image has no pixels for ImageProcessor::%s\n", operation);
    return true;
}

}  // namespace ImageProcessor

namespace ImageProcessor {

// Works in three modes. Without a region the whole buffer is copied; with a region and sameSize
// the pixels keep their position in an output of the input's format; with a region and no sameSize
// the output holds the region alone. The first check differs by mode because only the last one
// allows the two images to differ in size.
void CopyImage(const CImage8* input, CImage8* output, const RegionOfInterest* region, bool sameSize) {
    if (region != nullptr && !sameSize) {
        // 64-bit, so that bounds far apart cannot overflow the region's size.
        const int64_t regionWidth = int64_t(region->maxX) - region->minX + 1;
        // Both bounds belong to the region, hence the + 1: rows 10 to 19 need an output 10 rows
        // high.
        const int64_t regionHeight = int64_t(region->maxY) - region->minY + 1;
        if (regionWidth != output->width || regionHeight != output->height || input->type != output->type) {
            printf("error: ROI and output image do not match for ImageProcessor::CopyImage\n");
            return;
        }
    } else if (!input->HasSameFormat(*output)) {
        printf("error: input and output image do not match for ImageProcessor::CopyImage\n");
        return;
    }
    if (RefuseWithoutPixels(input->pixels, output->pixels, "CopyImage")) {
        return;
    }

    if (region == nullptr) {
        // A whole copy into the same buffer has nothing to do, and memcpy must not be given
        // overlapping ranges.
        if (input->pixels != output->pixels) {
            // The byte count relies on bytesPerPixel covering all channels: a 4 x 2 image with 3
            // bytes per pixel copies 24 bytes.
            memcpy(output->pixels, input->pixels, PlaneSize(input) * size_t(input->bytesPerPixel));
        }
        return;
    }

    Bounds bounds;
    if (!sameSize) {
        // Without sameSize the output is exactly the region, so it is never clipped.
        if (region->minX < 0 || region->minX > input->width - 1 || region->maxX < 0 ||
            region->maxX > input->width - 1 || region->minY < 0 || region->minY > input->height - 1 ||
            region->maxY < 0 || region->maxY > input->height - 1) {
            printf("error: ROI is out of image in ImageProcessor::CopyImage\n");
            return;
        }
        // These bounds passed the range test above, so CopyRows can use them as they are.
        bounds = Bounds{region->minX, region->minY, region->maxX, region->maxY};
    } else if (!ClipRegion(input, region, &bounds)) {
        return;
    }
    CopyRows(input, output, bounds, sameSize);
}

// Copies only the outermost rows and columns and leaves the interior of the output as it was.
// Planar images are refused, because the offsets below assume that all bytes of a pixel lie
// together.
void CopyFrame(const CImage8* input, CImage8* output) {
    if (!input->HasSameFormat(*output) || input->type == CImage8::eRGBPlanar) {
        printf("error: input and output images do not match for ImageProcessor::CopyFrame\n");
        return;
    }
    if (RefuseWithoutPixels(input->pixels, output->pixels, "CopyFrame")) {
        return;
    }
    if (input->pixels == output->pixels) {
        return;
    }
    // An image without rows or columns has no frame; copying its "first row" would run past the
    // one-byte buffer it owns.
    if (input->width <= 0 || input->height <= 0) {
        return;
    }
    size_t pixelBytes;
    if (input->type == CImage8::eGrayScale) {
        pixelBytes = 1;
    } else if (input->type == CImage8::eRGBInterleaved) {
        pixelBytes = 3;
    } else {
        return;
    }
    // For an interleaved image of 5 x 4 pixels, rowBytes is 15, lastRow is 45 and lastPixel is 12.
    // With a single row lastRow is 0, and with a single column lastPixel is 0, so the same bytes
    // are simply copied twice.
    const size_t rowBytes = pixelBytes * size_t(input->width);
    const size_t lastRow = rowBytes * size_t(input->height - 1);
    const size_t lastPixel = rowBytes - pixelBytes;
    memcpy(output->pixels, input->pixels, rowBytes);
    memcpy(output->pixels + lastRow, input->pixels + lastRow, rowBytes);
    // The first and last rows are already complete, so only the two end pixels of the rows between
    // them remain. With one or two rows the loop does not run.
    for (int32_t y = 1; y < input->height - 1; ++y) {
        const size_t row = rowBytes * size_t(y);
        memcpy(output->pixels + row, input->pixels + row, pixelBytes);
        memcpy(output->pixels + row + lastPixel, input->pixels + row + lastPixel, pixelBytes);
    }
}

void ClearImage(CImage8* image, const RegionOfInterest* region) {
    if (RefuseWithoutPixels(image->pixels, image->pixels, "ClearImage")) {
        return;
    }
    if (region == nullptr) {
        // Zero is written to every channel, so one memset serves all layouts when there is no
        // region.
        memset(image->pixels, 0, PlaneSize(image) * size_t(image->bytesPerPixel));
        return;
    }
    Bounds bounds;
    if (!ClipRegion(image, region, &bounds)) {
        return;
    }
    const size_t width = size_t(image->width);
    // Clipping has put both bounds between 0 and width - 1, so this difference cannot overflow and
    // the span is at least 1.
    const size_t span = size_t(bounds.maxX - bounds.minX + 1);
    for (int32_t y = bounds.minY; y <= bounds.maxY; ++y) {
        // Counted in pixels, not bytes; the cases below scale it by 3 for interleaved data or add
        // a plane offset for planar data.
        const size_t start = size_t(y) * width + size_t(bounds.minX);
        switch (image->type) {
            case CImage8::eGrayScale:
                memset(image->pixels + start, 0, span);
                break;
            case CImage8::eRGBInterleaved:
                memset(image->pixels + 3 * start, 0, 3 * span);
                break;
            case CImage8::eRGBPlanar:
                for (size_t plane = 0; plane < 3; ++plane) {
                    memset(image->pixels + plane * PlaneSize(image) + start, 0, span);
                }
                break;
            default:
                return;
        }
    }
}

void ConvertImage(const CImage8* input, CImage8* output, bool fastGray, const RegionOfInterest* region) {
    // The optional replacement runs before any of the checks below, so it receives the arguments
    // unchecked. A nonzero result means that it has done the work; zero falls through to the code
    // here.
    if (Optimized_ConvertImage != nullptr && Optimized_ConvertImage(input, output, fastGray, region) != 0) {
        return;
    }
    // Only the sizes are compared. bytesPerPixel is trusted to agree with the type, and a
    // conversion between two types into the input's own buffer is outside the contract: neither
    // is checked.
    if (input->width != output->width || input->height != output->height) {
        printf("error: input and output image do not match for ImageProcessor::ConvertImage\n");
        return;
    }
    if (RefuseWithoutPixels(input->pixels, output->pixels, "ConvertImage")) {
        return;
    }
    // Equal types need no conversion, so fastGray has no effect here. Passing sameSize as true
    // keeps a region at its own position and lets it be clipped, as in the conversions.
    if (input->type == output->type) {
        CopyImage(input, output, region, true);
        return;
    }
    ConvertPixels(input, output, fastGray, region);
}

}  // namespace ImageProcessor

namespace {

size_t PlaneSize(const CImage8* image) {
    // Pixels in one plane, not bytes. Both factors are widened before the multiplication, so with
    // a 64-bit size_t 50000 x 50000 gives 2500000000 instead of overflowing 32 bits.
    return size_t(image->width) * size_t(image->height);
}

// Clips each bound separately into the image; false when no column or no row is left. An image
// without columns or rows leaves nothing, whatever the region.
bool ClipRegion(const CImage8* image, const RegionOfInterest* region, Bounds* bounds) {
    if (image->width <= 0 || image->height <= 0) {
        return false;
    }
    // The size test above guarantees that last is at least 0, so the result always lies in
    // 0..last.
    auto clip = [](int32_t value, int32_t last) { return value < 0 ? 0 : (value > last ? last : value); };
    bounds->minX = clip(region->minX, image->width - 1);
    bounds->maxX = clip(region->maxX, image->width - 1);
    bounds->minY = clip(region->minY, image->height - 1);
    bounds->maxY = clip(region->maxY, image->height - 1);
    // Since each bound moves on its own, a region from 150 to 200 in an image 100 wide becomes
    // column 99 alone. False comes from bounds in reverse order, such as 20 to 10.
    return bounds->minX <= bounds->maxX && bounds->minY <= bounds->maxY;
}

// Copies the rows of a region that lies inside the input, one block per row and plane. Without
// sameSize the output is the region alone, filled from its first byte.
void CopyRows(const CImage8* input, CImage8* output, const Bounds& bounds, bool sameSize) {
    const size_t inWidth = size_t(input->width);
    const size_t outWidth = size_t(output->width);
    const size_t span = size_t(bounds.maxX - bounds.minX + 1);
    for (int32_t y = bounds.minY; y <= bounds.maxY; ++y) {
        const size_t from = size_t(y) * inWidth + size_t(bounds.minX);
        // With an input 10 wide and a region of columns 2 to 5 from row 3 on, row 4 is read from
        // pixel 42. It goes to pixel 42 with sameSize, otherwise to pixel 4 of an output 4 wide.
        const size_t to = sameSize ? from : size_t(y - bounds.minY) * outWidth;
        switch (input->type) {
            case CImage8::eGrayScale:
                // Input and output may share a buffer when a region is copied, and memmove, unlike
                // memcpy, permits that.
                memmove(output->pixels + to, input->pixels + from, span);
                break;
            case CImage8::eRGBInterleaved:
                memmove(output->pixels + 3 * to, input->pixels + 3 * from, 3 * span);
                break;
            case CImage8::eRGBPlanar:
                for (size_t plane = 0; plane < 3; ++plane) {
                    // Each image uses its own plane size, because an output that holds only the
                    // region has smaller planes than the input.
                    memmove(output->pixels + plane * PlaneSize(output) + to,
                            input->pixels + plane * PlaneSize(input) + from, span);
                }
                break;
            default:
                return;
        }
    }
}

// Calls kernel(first pixel index, pixel count) once for the whole image, or once per row of the
// clipped region, so that whole-image conversions run one flat loop.
template <typename SpanKernel>
void ForEachSpan(const CImage8* image, const RegionOfInterest* region, SpanKernel kernel) {
    if (region == nullptr) {
        // One span may cover the whole image only because rows follow each other without gaps.
        kernel(size_t(0), PlaneSize(image));
        return;
    }
    Bounds bounds;
    if (!ClipRegion(image, region, &bounds)) {
        return;
    }
    const size_t span = size_t(bounds.maxX - bounds.minX + 1);
    for (int32_t y = bounds.minY; y <= bounds.maxY; ++y) {
        kernel(size_t(y) * size_t(image->width) + size_t(bounds.minX), span);
    }
}

// (R + 2 G + B) / 4, rounded half up.
inline uint8_t FastGray(int32_t r, int32_t g, int32_t b) {
    // The + 2 does the rounding: a weighted sum of 82 (20.5) gives 84 >> 2 = 21, while 81 (20.25)
    // gives 83 >> 2 = 20.
    return uint8_t((r + 2 * g + b + 2) >> 2);
}

void FastGrayFromInterleavedPortable(const uint8_t* in, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        out[i] = FastGray(in[3 * i], in[3 * i + 1], in[3 * i + 2]);
    }
}

#if TOOLKIT_X86_VECTOR_PATHS
// 16 pixels a step: byte shuffles gather (R, G) pairs, which one multiply-add per 8 pixels turns
// into R + 2 G, and zero-extended B; the sum + 2 >> 2 is the portable formula in 16-bit lanes
// (at most 1022, so nothing overflows).
__attribute__((target("ssse3"))) void FastGrayFromInterleavedSsse3(const uint8_t* in, uint8_t* out,
                                                                   size_t n) {
    // Pixels 0..7 lie in bytes 0..23 (registers a and b), pixels 8..15 in bytes 24..47 (b and c).
    const __m128i pairsLowA = _mm_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, -1, -1, -1, -1, -1);
    // An index of -1 yields a zero byte, so the two shuffled halves can be joined with OR. Pixel 5
    // straddles the registers: its R is byte 15 of a, its G and B are bytes 0 and 1 of b.
    const __m128i pairsLowB = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 2, 3, 5, 6);
    const __m128i blueLowA = _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1);
    const __m128i blueLowB = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, -1, 4, -1, 7, -1);
    const __m128i pairsHighB = _mm_setr_epi8(8, 9, 11, 12, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i pairsHighC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 1, 2, 4, 5, 7, 8, 10, 11, 13, 14);
    // Pixel 10 is split here: its R and G end register b, and its B is byte 0 of c.
    const __m128i blueHighB = _mm_setr_epi8(10, -1, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i blueHighC = _mm_setr_epi8(-1, -1, -1, -1, 0, -1, 3, -1, 6, -1, 9, -1, 12, -1, 15, -1);
    const __m128i weights = _mm_set1_epi16(0x0201);  // bytes 1, 2: R + 2 G
    const __m128i two = _mm_set1_epi16(2);
    size_t i = 0;
    // A step reads exactly 48 input bytes and writes 16, so the condition keeps both within the
    // span.
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i + 32));
        // The order of the operands matters: the instruction takes the first as unsigned bytes,
        // here the pixels, and the second as signed bytes, here the weights. A pair gives at most
        // 255 + 2 * 255 = 765, well below the point where it would saturate.
        __m128i low = _mm_maddubs_epi16(
            _mm_or_si128(_mm_shuffle_epi8(a, pairsLowA), _mm_shuffle_epi8(b, pairsLowB)), weights);
        low = _mm_add_epi16(low, _mm_or_si128(_mm_shuffle_epi8(a, blueLowA), _mm_shuffle_epi8(b, blueLowB)));
        __m128i high = _mm_maddubs_epi16(
            _mm_or_si128(_mm_shuffle_epi8(b, pairsHighB), _mm_shuffle_epi8(c, pairsHighC)), weights);
        high =
            _mm_add_epi16(high, _mm_or_si128(_mm_shuffle_epi8(b, blueHighB), _mm_shuffle_epi8(c, blueHighC)));
        low = _mm_srli_epi16(_mm_add_epi16(low, two), 2);
        high = _mm_srli_epi16(_mm_add_epi16(high, two), 2);
        // The lanes hold at most 255 by now, so the saturating pack changes no value; low comes
        // first to keep the pixel order.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
    // The portable loop finishes what is left: for n = 37 two steps handle 32 pixels and this call
    // the last 5. Spans shorter than 16 are done entirely here.
    FastGrayFromInterleavedPortable(in + 3 * i, out + i, n - i);
}
#endif

void FastGrayFromInterleaved(const uint8_t* in, uint8_t* out, size_t n) {
#if TOOLKIT_X86_VECTOR_PATHS
    // The vector function is compiled for SSSE3 whatever the rest of the build targets, so it may
    // run only after this check on the actual processor.
    if (CpuFeatures::HasSsse3()) {
        FastGrayFromInterleavedSsse3(in, out, n);
        return;
    }
#endif
    FastGrayFromInterleavedPortable(in, out, n);
}

// One loop per type pair and grey formula; the choice is made here, once per call.
void ConvertPixels(const CImage8* input, CImage8* output, bool fastGray, const RegionOfInterest* region) {
    const uint8_t* in = input->pixels;
    uint8_t* out = output->pixels;
    // Taken from the input but used for output planes too, which holds because ConvertImage has
    // already compared the sizes.
    const size_t plane = PlaneSize(input);
    const int32_t from = input->type;
    const int32_t to = output->type;

    if (from == CImage8::eRGBInterleaved && to == CImage8::eGrayScale) {
        if (fastGray) {
            ForEachSpan(input, region, [=](size_t first, size_t n) {
                // Spans count pixels, so the interleaved side is scaled by 3 and the grey side is
                // not. The same index on both sides keeps a region in place, and output pixels
                // outside it stay untouched.
                FastGrayFromInterleaved(in + 3 * first, out + first, n);
            });
        } else {
            ForEachSpan(input, region, [=](size_t first, size_t n) {
                for (size_t i = first; i < first + n; ++i) {
                    out[i] = WeightedGray(in[3 * i], in[3 * i + 1], in[3 * i + 2]);
                }
            });
        }
    } else if (from == CImage8::eRGBInterleaved && to == CImage8::eRGBPlanar) {
        ForEachSpan(input, region, [=](size_t first, size_t n) {
            for (size_t i = first; i < first + n; ++i) {
                out[i] = in[3 * i];
                // In a 4 x 2 image plane is 8, so pixel 3 is read from bytes 9 to 11 and written
                // to bytes 3, 11 and 19.
                out[plane + i] = in[3 * i + 1];
                out[2 * plane + i] = in[3 * i + 2];
            }
        });
    } else if (from == CImage8::eRGBPlanar && to == CImage8::eGrayScale) {
        if (fastGray) {
            ForEachSpan(input, region, [=](size_t first, size_t n) {
                for (size_t i = first; i < first + n; ++i) {
                    out[i] = FastGray(in[i], in[plane + i], in[2 * plane + i]);
                }
            });
        } else {
            ForEachSpan(input, region, [=](size_t first, size_t n) {
                for (size_t i = first; i < first + n; ++i) {
                    out[i] = WeightedGray(in[i], in[plane + i], in[2 * plane + i]);
                }
            });
        }
    } else if (from == CImage8::eRGBPlanar && to == CImage8::eRGBInterleaved) {
        ForEachSpan(input, region, [=](size_t first, size_t n) {
            for (size_t i = first; i < first + n; ++i) {
                out[3 * i] = in[i];
                out[3 * i + 1] = in[plane + i];
                out[3 * i + 2] = in[2 * plane + i];
            }
        });
    } else if (from == CImage8::eGrayScale && to == CImage8::eRGBInterleaved) {
        ForEachSpan(input, region, [=](size_t first, size_t n) {
            for (size_t i = first; i < first + n; ++i) {
                // The grey value goes unchanged into all three channels, so fastGray plays no part
                // when the input is grey.
                out[3 * i] = in[i];
                out[3 * i + 1] = in[i];
                out[3 * i + 2] = in[i];
            }
        });
    } else if (from == CImage8::eGrayScale && to == CImage8::eRGBPlanar) {
        ForEachSpan(input, region, [=](size_t first, size_t n) {
            for (size_t i = first; i < first + n; ++i) {
                out[i] = in[i];
                out[plane + i] = in[i];
                out[2 * plane + i] = in[i];
            }
        });
    }
    // Any other pair (a type outside the three) converts nothing.
}

}  // namespace
