// The plain copy, clear and conversion, kept verbatim as the reference that the optimised
// operations must match byte for byte. Only the namespace differs, and the acceleration hook is gone.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tests/processing/reference/ReferenceImageProcessor.h"

namespace {

// Limits of a pixel rectangle with both ends included, so a row covers maxX - minX + 1 pixels. The
// row loops below index pixels straight from these values without checking again, so they must
// already lie inside the image. ClipRegion ensures that by clamping, CopyImage without sameSize by
// refusing a region that sticks out.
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

}  // namespace

namespace ReferenceImageProcessor {

// With sameSize, input and output share one format and a region keeps its position in the output.
// Without it, a region is cut out and the output must have exactly its size: columns 2 to 5 need
// an output 4 wide. A null region copies the whole image in either mode.
void CopyImage(const CImage8* input, CImage8* output, const RegionOfInterest* region, bool sameSize) {
    if (region != nullptr && !sameSize) {
        // 64-bit, so that bounds far apart cannot overflow the region's size.
        const int64_t regionWidth = int64_t(region->maxX) - region->minX + 1;
        const int64_t regionHeight = int64_t(region->maxY) - region->minY + 1;
        if (regionWidth != output->width || regionHeight != output->height || input->type != output->type) {
            printf("error: ROI and output image do not match for ImageProcessor::CopyImage\n");
            return;
        }
    } else if (!input->HasSameFormat(*output)) {
        printf("error: input and output image do not match for ImageProcessor::CopyImage\n");
        return;
    }

    if (region == nullptr) {
        // Two images may share one buffer. The copy would then change nothing, and memcpy must not
        // be given overlapping ranges.
        if (input->pixels != output->pixels) {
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
        bounds = Bounds{region->minX, region->minY, region->maxX, region->maxY};
    } else if (!ClipRegion(input, region, &bounds)) {
        return;
    }
    CopyRows(input, output, bounds, sameSize);
}

// Copies only the outermost rows and columns, one pixel deep. The rest of the output keeps what it
// held.
void CopyFrame(const CImage8* input, CImage8* output) {
    if (!input->HasSameFormat(*output) || input->type == CImage8::eRGBPlanar) {
        printf("error: input and output images do not match for ImageProcessor::CopyFrame\n");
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
    // Byte offsets, not pixel indices. A 5 x 4 interleaved image gives rowBytes 15, lastRow 45 and
    // lastPixel 12.
    const size_t rowBytes = pixelBytes * size_t(input->width);
    const size_t lastRow = rowBytes * size_t(input->height - 1);
    const size_t lastPixel = rowBytes - pixelBytes;
    memcpy(output->pixels, input->pixels, rowBytes);
    memcpy(output->pixels + lastRow, input->pixels + lastRow, rowBytes);
    // The first and last rows are already complete, so only the two end pixels of the rows between
    // are left. With a height of 1 or 2 the loop does not run, and with a width of 1 both copies
    // hit the same pixel.
    for (int32_t y = 1; y < input->height - 1; ++y) {
        const size_t row = rowBytes * size_t(y);
        memcpy(output->pixels + row, input->pixels + row, pixelBytes);
        memcpy(output->pixels + row + lastPixel, input->pixels + row + lastPixel, pixelBytes);
    }
}

// Without a region the whole buffer is zeroed whatever the type. With one, the offsets depend on
// the pixel layout, so a type outside the three clears nothing.
void ClearImage(CImage8* image, const RegionOfInterest* region) {
    if (region == nullptr) {
        memset(image->pixels, 0, PlaneSize(image) * size_t(image->bytesPerPixel));
        return;
    }
    Bounds bounds;
    if (!ClipRegion(image, region, &bounds)) {
        return;
    }
    const size_t width = size_t(image->width);
    const size_t span = size_t(bounds.maxX - bounds.minX + 1);
    for (int32_t y = bounds.minY; y <= bounds.maxY; ++y) {
        // A pixel index within one plane. Interleaved data scales it by 3 bytes per pixel, while
        // planar data uses it unscaled in each plane.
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

// Only the sizes must agree, since differing types are the purpose of the call. fastGray matters
// only when colour is turned into grey.
void ConvertImage(const CImage8* input, CImage8* output, bool fastGray, const RegionOfInterest* region) {
    if (input->width != output->width || input->height != output->height) {
        printf("error: input and output image do not match for ImageProcessor::ConvertImage\n");
        return;
    }
    if (input->type == output->type) {
        // Passing true keeps the region's place in the output and has it clamped, just as
        // ConvertPixels treats it for differing types.
        CopyImage(input, output, region, true);
        return;
    }
    ConvertPixels(input, output, fastGray, region);
}

}  // namespace ReferenceImageProcessor

namespace {

// Counts pixels, not bytes. For a planar image this is also the distance from one colour plane to
// the next. Both factors are widened first, so the product is not formed in 32 bits.
size_t PlaneSize(const CImage8* image) {
    return size_t(image->width) * size_t(image->height);
}

// Clips each bound separately into the image; false when no column or no row is left. An image
// without columns or rows leaves nothing, whatever the region.
bool ClipRegion(const CImage8* image, const RegionOfInterest* region, Bounds* bounds) {
    // Without this test the last valid index would be -1 and the clamping below would have no
    // valid range. bounds stays unset here, so callers must not read it after false.
    if (image->width <= 0 || image->height <= 0) {
        return false;
    }
    auto clip = [](int32_t value, int32_t last) { return value < 0 ? 0 : (value > last ? last : value); };
    // Since each bound is clamped alone, columns 10 to 12 of an image 8 wide become 7 to 7 and
    // select the last column. Only bounds still in reverse order after clamping give false.
    bounds->minX = clip(region->minX, image->width - 1);
    bounds->maxX = clip(region->maxX, image->width - 1);
    bounds->minY = clip(region->minY, image->height - 1);
    bounds->maxY = clip(region->maxY, image->height - 1);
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
        // With an input 8 wide, an output 4 wide and bounds starting at column 1, row 2, the
        // input's row 3 is read from index 25 and written to index 4.
        const size_t to = sameSize ? from : size_t(y - bounds.minY) * outWidth;
        switch (input->type) {
            case CImage8::eGrayScale:
                // CopyImage does not rule out a shared buffer when a region is given, so source
                // and target may coincide. memmove allows that, memcpy does not.
                memmove(output->pixels + to, input->pixels + from, span);
                break;
            case CImage8::eRGBInterleaved:
                memmove(output->pixels + 3 * to, input->pixels + 3 * from, 3 * span);
                break;
            case CImage8::eRGBPlanar:
                for (size_t plane = 0; plane < 3; ++plane) {
                    // Each image uses its own plane size, because a cut-out output has smaller
                    // planes than the input.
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
        kernel(size_t(0), PlaneSize(image));
        return;
    }
    Bounds bounds;
    if (!ClipRegion(image, region, &bounds)) {
        return;
    }
    const size_t span = size_t(bounds.maxX - bounds.minX + 1);
    for (int32_t y = bounds.minY; y <= bounds.maxY; ++y) {
        // For an image 8 wide and a region of columns 2 to 5, rows 1 to 2, the kernel gets (10, 4)
        // and then (18, 4).
        kernel(size_t(y) * size_t(image->width) + size_t(bounds.minX), span);
    }
}

// 0.299 R + 0.587 G + 0.114 B in 15-bit fixed point, rounded half up.
inline uint8_t WeightedGray(int32_t r, int32_t g, int32_t b) {
    // The weights add up to 32768, which is 1 << 15, so equal channels come back unchanged and
    // white stays 255. The 16384 is half a unit for the rounding. Pure red of 255 gives 2514619 >>
    // 15 = 76.
    return uint8_t((9797 * r + 19235 * g + 3736 * b + 16384) >> 15);
}

// (R + 2 G + B) / 4, rounded half up.
inline uint8_t FastGray(int32_t r, int32_t g, int32_t b) {
    // The added 2 is half the divisor. Pure green of 255 gives 512 >> 2 = 128, and white gives
    // 1022 >> 2 = 255, so the result always fits a byte.
    return uint8_t((r + 2 * g + b + 2) >> 2);
}

// One loop per type pair and grey formula; the choice is made here, once per call.
void ConvertPixels(const CImage8* input, CImage8* output, bool fastGray, const RegionOfInterest* region) {
    const uint8_t* in = input->pixels;
    uint8_t* out = output->pixels;
    // Also serves as the output's plane distance, which holds because ConvertImage has already
    // required equal sizes.
    const size_t plane = PlaneSize(input);
    const int32_t from = input->type;
    const int32_t to = output->type;

    if (from == CImage8::eRGBInterleaved && to == CImage8::eGrayScale) {
        if (fastGray) {
            ForEachSpan(input, region, [=](size_t first, size_t n) {
                for (size_t i = first; i < first + n; ++i) {
                    out[i] = FastGray(in[3 * i], in[3 * i + 1], in[3 * i + 2]);
                }
            });
        } else {
            ForEachSpan(input, region, [=](size_t first, size_t n) {
                for (size_t i = first; i < first + n; ++i) {
                    out[i] = WeightedGray(in[3 * i], in[3 * i + 1], in[3 * i + 2]);
                }
            });
        }
    } else if (from == CImage8::eRGBInterleaved && to == CImage8::eRGBPlanar) {
        // Input and output need separate buffers here. With 4 pixels in a shared one, the first
        // step would write out[4], the green of the second pixel, before it is read.
        ForEachSpan(input, region, [=](size_t first, size_t n) {
            for (size_t i = first; i < first + n; ++i) {
                out[i] = in[3 * i];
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
        // Grey is repeated in all three channels, so either grey formula turns the result back
        // into the same value.
        ForEachSpan(input, region, [=](size_t first, size_t n) {
            for (size_t i = first; i < first + n; ++i) {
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
