#include "python/native/Detection.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "image/ImageDecoder.h"
#include "image/ImageSize.h"
#include "processing/ImageProcessor.h"
#include "support/DynamicArray.h"
#include "support/Limits.h"

namespace {

// The toolkit's records take a non-const pixel pointer; the calls below only read the input.
void WrapPixels(const Detection::PixelView& view, CImage8* image) {
    image->width = int32_t(view.width);
    image->height = int32_t(view.height);
    image->type = view.channels == 1 ? CImage8::eGrayScale : CImage8::eRGBInterleaved;
    image->bytesPerPixel = int32_t(view.channels);
    image->pixels = const_cast<uint8_t*>(view.pixels);
    image->ownsPixels = false;
}

Detection::Status Bad(std::string* message, const std::string& text) {
    *message = text;
    return Detection::eBadArgument;
}

Detection::Status NoMemory(std::string* message) {
    *message = "not enough memory for the detection's work buffers";
    return Detection::eNoMemory;
}

bool IntArgument(int64_t value) {
    return value >= INT_MIN && value <= INT_MAX;
}

// The grey frame of the pipeline: the wrapped grey pixels themselves, or the fast grey conversion
// of the colour pixels into gray's own buffer (converting grey to grey would be a plain copy).
const CImage8* GrayFrame(const CImage8& frame, CImage8* gray) {
    if (frame.type == CImage8::eGrayScale) {
        return &frame;
    }
    ImageProcessor::ConvertImage(&frame, gray, true);
    return gray;
}

// The pipeline's front: the view's grey frame, smoothed with the 3 x 3 Gaussian when smooth is
// true, and its Canny edge lists, which come in empty. False when Canny could not allocate its
// work buffers.
bool FindEdges(const Detection::PixelView& view, int low, int high, bool smooth, CDynamicArray<Vec2f>* points,
               CDynamicArray<Vec2f>* directions) {
    CImage8 frame;
    WrapPixels(view, &frame);
    CImage8 gray(frame.width, frame.height, CImage8::eGrayScale, frame.type == CImage8::eGrayScale);
    const CImage8* edgeInput = GrayFrame(frame, &gray);
    CImage8 smoothed(frame.width, frame.height, CImage8::eGrayScale, !smooth);
    if (smooth) {
        ImageProcessor::GaussianSmooth3x3(edgeInput, &smoothed);
        edgeInput = &smoothed;
    }
    // Canny keeps the lists of a call it refuses and empties them otherwise: a marker that
    // survives the call means its buffers could not be allocated.
    Vec2f marker;
    SetVec(marker, -1.0f, -1.0f);
    points->AddElement(marker);
    ImageProcessor::Canny(edgeInput, points, directions, low, high);
    return !(points->count == 1 && directions->count == 0);
}

// What the accumulator of the circle Hough transform must fit in, checked as the transform checks
// it before allocating: the plane rounded up to whole tiles of 8 x 4 cells, its size in bytes, and
// the count of tiles within 32 bits.
bool AccumulatorFits(int64_t width, int64_t height, int64_t rmin, int64_t rmax) {
    int64_t columns = width + 2 * rmax;
    int64_t rows = height + 2 * rmax;
    const int64_t planes = rmax - rmin + 1;
    if (columns <= 0 || rows <= 0) {
        columns = rows = 0;
    }
    const int64_t tileColumns = (columns + 7) >> 3;
    const int64_t tileRows = (rows + 3) >> 2;
    size_t bytes = 0;
    if (!CheckedBufferSize(tileColumns * 8, tileRows * 4, planes * int64_t(sizeof(int16_t)), &bytes)) {
        return false;
    }
    return tileColumns * tileRows * planes <= INT32_MAX;
}

}  // namespace

namespace Detection {

Status CheckPixels(const PixelView& view, std::string* message) {
    if (view.channels != 1 && view.channels != 3) {
        return Bad(message, "image must be grey (H, W) or RGB (H, W, 3)");
    }
    if (view.width <= 0 || view.height <= 0) {
        return Bad(message, "image is empty");
    }
    if (view.width > Limits::kMaxImagePixels / view.height) {
        return Bad(message, "image has " + std::to_string(view.width * view.height) +
                                " pixels, more than the toolkit's cap of " +
                                std::to_string(Limits::kMaxImagePixels));
    }
    return eOk;
}

Status CheckCanny(int64_t low, int64_t high, std::string* message) {
    // The toolkit replaces a threshold of 0 by 1; negative ones would let the zero border through.
    if (low < 0 || !IntArgument(low)) {
        return Bad(message, "low must be an integer from 0 to " + std::to_string(INT_MAX));
    }
    if (high < 0 || !IntArgument(high)) {
        return Bad(message, "high must be an integer from 0 to " + std::to_string(INT_MAX));
    }
    return eOk;
}

Status CheckHough(const PixelView& view, const HoughSettings& s, std::string* message) {
    const Status canny = CheckCanny(s.low, s.high, message);
    if (canny != eOk) {
        return canny;
    }
    if (s.minRadius < 0 || !IntArgument(s.minRadius)) {
        return Bad(message, "min_radius must be an integer from 0 to " + std::to_string(INT_MAX));
    }
    if (!IntArgument(s.maxRadius)) {
        return Bad(message, "max_radius must be an integer from 0 to " + std::to_string(INT_MAX));
    }
    if (s.minRadius > s.maxRadius) {
        return Bad(message, "min_radius (" + std::to_string(s.minRadius) +
                                ") may not be greater than max_radius (" + std::to_string(s.maxRadius) + ")");
    }
    if (s.count < 0 || s.count > kMaxHoughCount) {
        return Bad(message, "count must be an integer from 0 to " + std::to_string(kMaxHoughCount));
    }
    // Any vote count is a valid minimum: 0 or less lets cells without votes qualify.
    if (!IntArgument(s.minVotes)) {
        return Bad(message, "min_votes must fit in a 32-bit integer");
    }
    if (!AccumulatorFits(view.width, view.height, s.minRadius, s.maxRadius)) {
        return Bad(message, "max_radius " + std::to_string(s.maxRadius) +
                                " makes the circle accumulator too large to address");
    }
    return eOk;
}

Status CheckFinder(const FinderSettings& s, CircleFinder::Options* options, std::string* message) {
    CircleFinder::Options o;
    if (s.hasMinRadius) {
        if (!std::isfinite(s.minRadius) || s.minRadius < 0.0 || s.minRadius > 1e9) {
            return Bad(message, "min_radius must be a finite number from 0 to 1e9");
        }
        o.minRadius = float(s.minRadius);
    }
    if (s.hasMaxRadius) {
        if (!std::isfinite(s.maxRadius) || s.maxRadius <= 0.0 || s.maxRadius > 1e9) {
            return Bad(message, "max_radius must be a finite number above 0, at most 1e9");
        }
        o.maxRadius = float(s.maxRadius);
        if (o.maxRadius < o.minRadius) {
            return Bad(message, "min_radius may not be greater than max_radius");
        }
    }
    if (s.hasMaxCount) {
        // None, not 0, asks for every circle: a count of 0 would read as "no circles".
        if (s.maxCount < 1 || s.maxCount > INT32_MAX) {
            return Bad(message, "max_count must be a positive integer or None");
        }
        o.maxCircles = int32_t(s.maxCount);
    }
    if (s.hasSensitivity) {
        if (!(s.sensitivity >= 0.0 && s.sensitivity <= 1.0)) {
            return Bad(message, "sensitivity must be a number from 0 to 1");
        }
        o.sensitivity = float(s.sensitivity);
    }
    o.polarity = s.polarity;
    *options = o;
    return eOk;
}

Status HoughCircles(const PixelView& view, const HoughSettings& s, HoughResult* result,
                    std::string* message) {
    Status status = CheckPixels(view, message);
    if (status == eOk) {
        status = CheckHough(view, s, message);
    }
    if (status != eOk) {
        return status;
    }
    try {
        // The pipeline's starting capacities.
        CDynamicArray<Vec2f> points(10000);
        CDynamicArray<Vec2f> directions(10000);
        if (!FindEdges(view, int(s.low), int(s.high), true, &points, &directions)) {
            return NoMemory(message);
        }
        CDynamicArray<Vec3f> circles(50);
        CDynamicArray<int32_t> votes(50);
        // A rejected transform leaves the lists as they are, and every transform that runs empties
        // them: a vote list still holding its marker means the accumulator could not be allocated.
        votes.AddElement(-1);
        ImageProcessor::HoughTransformCircles(&points, &directions, int(view.width), int(view.height),
                                              int(s.minRadius), int(s.maxRadius), int(s.count),
                                              int(s.minVotes), &circles, &votes, nullptr);
        if (votes.count == 1 && circles.count == 0) {
            return NoMemory(message);
        }
        result->circles.assign(circles.items, circles.items + circles.count);
        result->votes.assign(votes.items, votes.items + votes.count);
    } catch (const std::bad_alloc&) {
        return NoMemory(message);
    }
    return eOk;
}

Status CannyPoints(const PixelView& view, int64_t low, int64_t high, bool smooth, EdgePoints* result,
                   std::string* message) {
    Status status = CheckPixels(view, message);
    if (status == eOk) {
        status = CheckCanny(low, high, message);
    }
    if (status != eOk) {
        return status;
    }
    try {
        CDynamicArray<Vec2f> points(10000);
        CDynamicArray<Vec2f> directions(10000);
        if (!FindEdges(view, int(low), int(high), smooth, &points, &directions)) {
            return NoMemory(message);
        }
        result->points.assign(points.items, points.items + points.count);
        result->directions.assign(directions.items, directions.items + directions.count);
    } catch (const std::bad_alloc&) {
        return NoMemory(message);
    }
    return eOk;
}

Status FindCircles(const PixelView& view, const CircleFinder::Options& options,
                   std::vector<CircleFinder::Circle>* circles, std::string* message) {
    const Status status = CheckPixels(view, message);
    if (status != eOk) {
        return status;
    }
    // The finder's own cap is below the toolkit's: refused here, so that it never prints.
    if (view.width > CircleFinder::kMaxPixels / view.height) {
        return Bad(message, "image has " + std::to_string(view.width * view.height) +
                                " pixels, more than the circle finder's cap of " +
                                std::to_string(CircleFinder::kMaxPixels));
    }
    try {
        CImage8 frame;
        WrapPixels(view, &frame);
        CDynamicArray<CircleFinder::Circle> found(64);
        if (!CircleFinder::FindCircles(&frame, options, &found)) {
            // The finder has printed its reason; every argument it checks was checked above.
            *message = "the circle finder rejected the call";
            return eBadArgument;
        }
        circles->assign(found.items, found.items + found.count);
    } catch (const std::bad_alloc&) {
        return NoMemory(message);
    }
    return eOk;
}

Status ReadImage(const char* path, ReadResult* result, std::string* message) {
    // Opened first for the reason a file cannot be read at all; the readers only say yes or no.
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        result->errorNumber = errno;
        *message = strerror(errno);
        return eUnreadable;
    }
    fclose(file);
    try {
        CImage8 image;
        const DecodeResult read = ImageDecoder::ReadImage(path, &image);
        if (!read.ok) {
            *message = read.error;
            return eUnreadable;
        }
        // The readers give grey or interleaved colour; a planar record is interleaved here.
        CImage8 interleaved(image.width, image.height, CImage8::eRGBInterleaved,
                            image.type != CImage8::eRGBPlanar);
        const CImage8* source = &image;
        if (image.type == CImage8::eRGBPlanar) {
            ImageProcessor::ConvertImage(&image, &interleaved, false);
            source = &interleaved;
        }
        result->width = source->width;
        result->height = source->height;
        result->channels = source->bytesPerPixel;
        const size_t bytes = size_t(source->width) * size_t(source->height) * size_t(source->bytesPerPixel);
        result->pixels.assign(source->pixels, source->pixels + bytes);
    } catch (const std::bad_alloc&) {
        return NoMemory(message);
    }
    return eOk;
}

}  // namespace Detection
