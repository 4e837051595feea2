// The circle finder on any image and options: small frames of any type with pixels from the input
// (repeated to fill the frame), options from plain bytes or raw floats (NaN, infinities, huge
// values), and sometimes an edge list of its own. The finder must return, with sorted scores in
// 0..1 and finite circles, or refuse the call.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzInput.h"
#include "image/Image8.h"
#include "processing/CircleFinder.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"

namespace {

// Frames up to 192 x 192 keep thousands of inputs a second.
const int kMaxSide = 192;

float Radius(CFuzzInput* in) {
    const int mode = in->InRange(0, 3);
    if (mode == 3) {
        return in->Float();
    }
    return float(in->InRange(0, 255)) * (mode == 2 ? 4.0f : 0.5f) - 4.0f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const int width = in.InRange(0, 255) % (kMaxSide + 1);
    const int height = in.InRange(0, 255) % (kMaxSide + 1);
    const int type = in.InRange(0, 2);
    CircleFinder::Options options;
    options.minRadius = Radius(&in);
    options.maxRadius = Radius(&in);
    options.maxCircles = in.InRange(0, 255) - 8;
    options.polarity = CircleFinder::Polarity(in.InRange(0, 3) % 3);
    options.sensitivity = in.Bool() ? in.Float() : float(in.InRange(0, 255)) / 255.0f;
    const bool ownEdges = in.InRange(0, 7) == 0;

    CImage8 image(width, height, CImage8::ImageType(type), false);
    const size_t bytes = size_t(width) * size_t(height) * size_t(image.bytesPerPixel);
    CDynamicArray<Vec2f> points(16), directions(16);
    if (ownEdges) {
        while (in.RestSize() >= 4 && points.count < 4000) {
            const float x = float(in.InRange(0, 255)) * float(width) / 255.0f;
            const float y = float(in.InRange(0, 255)) * float(height) / 255.0f;
            const float angle = float(in.InRange(0, 255)) * 0.0245437f;
            points.AddElement(Vec2f{x, y});
            directions.AddElement(Vec2f{std::cos(angle), in.InRange(0, 15) == 0 ? 0.0f : std::sin(angle)});
        }
    }
    const uint8_t* rest = in.Rest();
    const size_t restSize = in.RestSize();
    for (size_t i = 0; i < bytes; ++i) {
        image.pixels[i] = restSize > 0 ? rest[i % restSize] : uint8_t(i * 37);
    }

    CDynamicArray<CircleFinder::Circle> circles(4);
    const bool ok = ownEdges ? CircleFinder::FindCircles(&image, &points, &directions, options, &circles)
                             : CircleFinder::FindCircles(&image, options, &circles);
    if (!ok) {
        return 0;
    }
    for (int32_t i = 0; i < circles.count; ++i) {
        const CircleFinder::Circle& c = circles.items[i];
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !(c.radius > 0.0f) || !(c.score >= 0.0f) ||
            !(c.score <= 1.0f) || c.support < 0 || (i > 0 && circles.items[i - 1].score < c.score) ||
            (c.polarity != CircleFinder::eBrightOnDark && c.polarity != CircleFinder::eDarkOnBright)) {
            abort();
        }
    }
    if (options.maxCircles > 0 && circles.count > options.maxCircles) {
        abort();
    }
    return 0;
}
