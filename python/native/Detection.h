#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/Image8.h"
#include "processing/CircleFinder.h"
#include "support/Vec2f.h"
#include "support/Vec3f.h"

// The work behind the Python module, free of Python: each call checks its arguments first, so
// that the toolkit underneath never has a reason to print an error line, then runs the toolkit
// on a caller's pixel buffer without copying it. Every call may run on several threads at once.
namespace Detection {

enum Status : int32_t {
    eOk = 0,
    eBadArgument = 1,  // the message says which argument and why
    eNoMemory = 2,     // a work buffer could not be allocated
    eUnreadable = 3,   // a file that is missing or not an image the readers take
};

// A caller's pixels: rows of width grey bytes or width RGB triples, one after another without
// gaps. The buffer is only read, and must stay alive and unchanged during the call.
struct PixelView {
    const uint8_t* pixels;
    int64_t width;
    int64_t height;
    int64_t channels;  // 1 or 3
};

// The pipeline's settings: Canny thresholds, then the circle Hough transform's radius range,
// circle count and minimum vote count.
struct HoughSettings {
    int64_t low = 50;
    int64_t high = 200;
    int64_t minRadius = 105;
    int64_t maxRadius = 115;
    int64_t count = 1;
    int64_t minVotes = 1;
};

// Circle finder settings before they become CircleFinder::Options; a field left unset keeps the
// finder's default.
struct FinderSettings {
    bool hasMinRadius = false;
    double minRadius = 0.0;
    bool hasMaxRadius = false;
    double maxRadius = 0.0;
    bool hasMaxCount = false;
    int64_t maxCount = 0;
    bool hasSensitivity = false;
    double sensitivity = 0.0;
    CircleFinder::Polarity polarity = CircleFinder::eAnyPolarity;
};

struct HoughResult {
    std::vector<Vec3f> circles;  // (x, y, r) in the order found
    std::vector<int32_t> votes;  // parallel to circles
};

struct EdgePoints {
    std::vector<Vec2f> points;
    std::vector<Vec2f> directions;  // unit gradient directions; not-a-number where it has none
};

// An image read from a file, in its own buffer: grey or interleaved RGB.
struct ReadResult {
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    int32_t errorNumber = 0;  // errno of a file that could not be opened, else 0
};

// The largest circle count hough_circles takes: far above any real image's circles, and far
// below what would overflow the growth of the toolkit's 32-bit circle lists.
constexpr int64_t kMaxHoughCount = int64_t(1) << 20;

// Checks of the pixel view and of each call's settings; eOk or eBadArgument with a message.
Status CheckPixels(const PixelView& view, std::string* message);
Status CheckHough(const PixelView& view, const HoughSettings& settings, std::string* message);
Status CheckCanny(int64_t low, int64_t high, std::string* message);
Status CheckFinder(const FinderSettings& settings, CircleFinder::Options* options, std::string* message);

// The detection pipeline of the demo on the view: grey conversion (fast formula), 3 x 3 Gaussian,
// Canny edge points, circle Hough transform with nothing drawn.
Status HoughCircles(const PixelView& view, const HoughSettings& settings, HoughResult* result,
                    std::string* message);

// Canny edge points with sub-pixel positions and unit directions, of the grey image, smoothed with
// the 3 x 3 Gaussian first when smooth is true (as the pipeline does).
Status CannyPoints(const PixelView& view, int64_t low, int64_t high, bool smooth, EdgePoints* result,
                   std::string* message);

// The circle finder on the view, with options that CheckFinder made.
Status FindCircles(const PixelView& view, const CircleFinder::Options& options,
                   std::vector<CircleFinder::Circle>* circles, std::string* message);

// The toolkit's readers, chosen by the file's first bytes: BMP, PGM, PPM, PNG, JPEG.
Status ReadImage(const char* path, ReadResult* result, std::string* message);

}  // namespace Detection
