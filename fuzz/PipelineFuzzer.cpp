// The detection pipeline on arbitrary small images and arbitrary parameters, in the order and with
// the arguments the demo uses, plus the minimum vote count the demo fixes at 1. Input: a mode byte,
// the parameters, then the frame's pixels (repeated to fill the frame). Other modes hand the
// circle search arbitrary point lists, the drawing arbitrary circles, and the copy, clear,
// conversion and filter operations arbitrary regions and image formats.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "image/Image16.h"
#include "image/Image8.h"
#include "processing/ImageDrawing.h"
#include "processing/ImageProcessor.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"
#include "support/Vec3f.h"

namespace {

// Sizes and radii stay small so that one input runs in milliseconds: the accumulator holds
// (w + 2 rmax) x (h + 2 rmax) x (rmax - rmin + 1) cells and is scanned once per circle.
const int kMaxSide = 32;
const int kMinRadius = -4;
const int kMaxRadius = 24;

// Mostly values near the range that matters, now and then any 32-bit value.
int Parameter(CFuzzInput& in, int scale, int offset) {
    uint8_t b = in.Byte();
    if (b >= 250) {
        return in.Int32();
    }
    return int(b) * scale - offset;
}

CImage8::ImageType Type(CFuzzInput& in) {
    return CImage8::ImageType(in.InRange(0, 2));
}

void FillPixels(CImage8& image, CFuzzInput& in) {
    const size_t bytes = size_t(image.bytesPerPixel) * size_t(image.width) * size_t(image.height);
    const uint8_t* rest = in.Rest();
    const size_t n = in.RestSize();
    for (size_t i = 0; i < bytes; ++i) {
        image.pixels[i] = n == 0 ? 0 : rest[i % n];
    }
}

// For the circle search and the drawing the picture matters little: a pattern from one byte.
void FillPattern(CImage8& image, uint8_t seed) {
    const size_t bytes = size_t(image.bytesPerPixel) * size_t(image.width) * size_t(image.height);
    for (size_t i = 0; i < bytes; ++i) {
        image.pixels[i] = uint8_t(i * seed);
    }
}

void CheckLists(const CDynamicArray<Vec2f>& points, const CDynamicArray<Vec2f>& directions, int width,
                int height) {
    if (points.count != directions.count || points.count > points.capacity ||
        directions.count > directions.capacity) {
        abort();
    }
    // Edge points are never listed in the two outermost rows and columns.
    for (int i = 0; i < points.count; ++i) {
        const Vec2f& p = points.items[i];
        if (!(p.x > 1 && p.x < width - 2 && p.y > 1 && p.y < height - 2)) {
            abort();
        }
    }
}

void CheckCircles(const CDynamicArray<Vec3f>& circles, const CDynamicArray<int32_t>& votes, int wanted) {
    if (circles.count != votes.count || circles.count > circles.capacity || votes.count > votes.capacity ||
        (wanted >= 0 && circles.count > wanted)) {
        abort();
    }
}

void RunPipeline(CFuzzInput& in) {
    const int width = in.InRange(0, kMaxSide);
    const int height = in.InRange(0, kMaxSide);
    const CImage8::ImageType frameType = Type(in);
    const int low = Parameter(in, 9, 90);
    const int high = Parameter(in, 9, 90);
    const int minRadius = in.InRange(kMinRadius, kMaxRadius);
    const int maxRadius = in.InRange(kMinRadius, kMaxRadius);
    const int circleCount = in.InRange(-2, 33);
    const int minVotes = Parameter(in, 1, 20);
    const bool showEdges = in.Bool();
    const bool drawCircles = in.Bool();

    CImage8 frame(width, height, frameType, false);
    CImage8 result(width, height, CImage8::eRGBInterleaved, false);
    CImage8 gray(width, height, CImage8::eGrayScale, false);
    CImage8 smoothed(width, height, CImage8::eGrayScale, false);
    // Small starting capacities, so that the lists grow inside the operations.
    CDynamicArray<Vec2f> points(in.InRange(1, 16));
    CDynamicArray<Vec2f> directions(in.InRange(1, 16));
    CDynamicArray<Vec3f> circles(in.InRange(1, 4));
    CDynamicArray<int32_t> votes(in.InRange(1, 4));
    FillPixels(frame, in);

    ImageProcessor::ConvertImage(&frame, &result, false);
    ImageProcessor::ConvertImage(&frame, &gray, true);
    ImageProcessor::GaussianSmooth3x3(&gray, &smoothed);
    ImageProcessor::Canny(&smoothed, &points, &directions, low, high);
    CheckLists(points, directions, width, height);
    ImageProcessor::HoughTransformCircles(&points, &directions, width, height, minRadius, maxRadius,
                                          circleCount, minVotes, &circles, &votes,
                                          drawCircles ? &result : nullptr);
    CheckCircles(circles, votes, minRadius <= maxRadius ? circleCount : -1);
    if (showEdges) {
        ImageProcessor::Canny(&smoothed, &smoothed, low, high);
        const size_t n = size_t(width) * size_t(height);
        for (size_t i = 0; i < n; ++i) {
            if (smoothed.pixels[i] != 0 && smoothed.pixels[i] != 255) {
                abort();  // the edge image holds two values only
            }
        }
    }
}

// Points and directions that need not come from Canny: any floats, not-a-number and infinities
// included, and lists of unequal length.
void RunCircleSearch(CFuzzInput& in) {
    const int width = in.InRange(-4, kMaxSide);
    const int height = in.InRange(-4, kMaxSide);
    const int minRadius = in.InRange(kMinRadius, kMaxRadius);
    const int maxRadius = in.InRange(kMinRadius, kMaxRadius);
    const int circleCount = in.InRange(-2, 33);
    const int minVotes = Parameter(in, 1, 20);
    const int pointCount = in.InRange(0, 64);
    const bool exactFloats = in.Bool();
    const int imageWidth = in.InRange(0, kMaxSide);
    const int imageHeight = in.InRange(0, kMaxSide);
    const CImage8::ImageType imageType = Type(in);
    CImage8 image(imageWidth, imageHeight, imageType, false);
    FillPattern(image, in.Byte());

    CDynamicArray<Vec2f> points(in.InRange(1, 8));
    CDynamicArray<Vec2f> directions(in.InRange(1, 8));
    CDynamicArray<Vec3f> circles(in.InRange(1, 4));
    CDynamicArray<int32_t> votes(in.InRange(1, 4));
    for (int i = 0; i < pointCount; ++i) {
        // Brace initialisers take their values from the input from left to right.
        Vec2f p;
        Vec2f d;
        if (exactFloats) {
            p = Vec2f{in.Float(), in.Float()};
            d = Vec2f{in.Float(), in.Float()};
        } else {
            // Positions in quarter pixels around the image, directions from a small integer vector.
            p = Vec2f{(in.InRange(0, 255) - 16) * 0.25f, (in.InRange(0, 255) - 16) * 0.25f};
            d = Vec2f{float(in.InRange(-4, 4)), float(in.InRange(-4, 4))};
            NormalizeVec(d);
        }
        points.AddElement(p);
        directions.AddElement(d);
    }
    ImageProcessor::HoughTransformCircles(&points, &directions, width, height, minRadius, maxRadius,
                                          circleCount, minVotes, &circles, &votes,
                                          in.Bool() ? &image : nullptr);
    CheckCircles(circles, votes, minRadius <= maxRadius ? circleCount : -1);
}

// Circles of every thickness, with and without anti-aliasing, partly or wholly outside the image.
void RunDrawing(CFuzzInput& in) {
    const int imageWidth = in.InRange(0, kMaxSide);
    const int imageHeight = in.InRange(0, kMaxSide);
    const CImage8::ImageType imageType = Type(in);
    CImage8 image(imageWidth, imageHeight, imageType, false);
    FillPattern(image, in.Byte());
    const int calls = in.InRange(1, 8);
    for (int i = 0; i < calls; ++i) {
        // Centres within a few hundred pixels and radii below 64 keep each call short.
        const float cx = (int16_t(in.Int32()) % 4096) / 8.0f;
        const float cy = (int16_t(in.Int32()) % 4096) / 8.0f;
        const float radius = in.InRange(0, 255) / 4.0f;
        const int thickness = in.InRange(-3, 9);
        // Colours are meant to be 0..255; a little outside shows that only the low 8 bits are kept.
        const int r = in.Byte() * 3 - 256;
        const int g = in.Byte() * 3 - 256;
        const int b = in.Byte() * 3 - 256;
        switch (in.InRange(0, 3)) {
            case 0:
                ImageDrawing::DrawCircle(&image, cx, cy, radius, r, g, b, thickness, false);
                break;
            case 1:
                ImageDrawing::DrawCircle(&image, cx, cy, radius, r, g, b, thickness, true);
                break;
            case 2:
                ImageDrawing::PlotPixel(&image, int(cx), int(cy), r, g, b);
                break;
            default:
                ImageDrawing::PlotBlendedPixel(&image, int(cx), int(cy), r, g, b,
                                               in.InRange(0, 255) / 255.0f);
                break;
        }
    }
}

// A bound near the image, or now and then any 32-bit value.
int32_t Bound(CFuzzInput& in) {
    const uint8_t b = in.Byte();
    return b >= 240 ? in.Int32() : int32_t(b) - 40;
}

// The copy, clear and conversion operations with regions of every kind (inside, reaching out,
// upside down, at the limits of 32 bits), and the filters, on images of any formats, matching or not.
void RunRegionOperations(CFuzzInput& in) {
    std::vector<CImage8*> images;
    for (int i = 0; i < 3; ++i) {
        const int width = in.InRange(0, 20);
        const int height = in.InRange(0, 20);
        const CImage8::ImageType type = Type(in);
        images.push_back(new CImage8(width, height, type, false));
        FillPattern(*images.back(), in.Byte());
    }
    const int calls = in.InRange(1, 12);
    for (int i = 0; i < calls; ++i) {
        const uint8_t op = in.Byte();
        CImage8* a = images[op % 3];
        CImage8* b = images[(op / 3) % 3];
        RegionOfInterest region;
        region.minX = Bound(in);
        region.minY = Bound(in);
        region.maxX = Bound(in);
        region.maxY = Bound(in);
        const bool flag = in.Bool();
        const RegionOfInterest* roi = in.Bool() ? &region : nullptr;
        switch ((op / 9) % 6) {
            case 0:
                ImageProcessor::CopyImage(a, b, roi, flag);
                break;
            case 1:
                ImageProcessor::ClearImage(a, roi);
                break;
            case 2:
                ImageProcessor::ConvertImage(a, b, flag, roi);
                break;
            case 3:
                ImageProcessor::CopyFrame(a, b);
                break;
            case 4:
                ImageProcessor::GaussianSmooth3x3(a, b);
                break;
            default: {
                CImage16 gradient(b->width, b->height, false);
                flag ? ImageProcessor::SobelX(a, &gradient, in.Bool())
                     : ImageProcessor::SobelY(a, &gradient, in.Bool());
                ImageProcessor::ClearFrame(&gradient);
                break;
            }
        }
    }
    for (CImage8* image : images) {
        delete image;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    switch (in.Byte() % 5) {
        case 0:
        case 1:
            RunPipeline(in);
            break;
        case 2:
            RunCircleSearch(in);
            break;
        case 3:
            RunDrawing(in);
            break;
        default:
            RunRegionOperations(in);
            break;
    }
    return 0;
}
