// Pixels, blended pixels and circles drawn into grey and interleaved 8-bit images.
#include <cmath>
#include <cstdint>

#include "processing/ImageDrawing.h"

namespace {

int TruncateToInt(float value);
int FloorToInt(float value);
int CeilToInt(float value);
bool HalfChord(float r2, float centre, int line, float* t);
bool CanDrawCircle(const CImage8* image, float cx, float cy, float radius);
bool BlendChannel(double weight, int colour, uint8_t* channel);
void ClipRange(int* first, int* last, int minimum, int maximum);
int StampMargin(float penRadius);

}  // namespace

namespace ImageDrawing {

void PlotPixel(CImage8* image, int x, int y, int r, int g, int b) {
    if (x < 0 || x >= image->width || y < 0 || y >= image->height || image->pixels == nullptr) {
        return;
    }
    const size_t i = size_t(y) * size_t(image->width) + size_t(x);
    if (image->type == CImage8::eGrayScale) {
        image->pixels[i] = uint8_t((r + 2 * g + b) >> 2);
    } else if (image->type == CImage8::eRGBInterleaved) {
        image->pixels[3 * i] = uint8_t(r);
        image->pixels[3 * i + 1] = uint8_t(g);
        image->pixels[3 * i + 2] = uint8_t(b);
    }
}

// A weight that is not finite blends nothing, and a channel whose blend leaves the int range
// keeps its value: there is no integer to truncate to.
void PlotBlendedPixel(CImage8* image, int x, int y, int r, int g, int b, float weight) {
    if (x < 0 || x >= image->width || y < 0 || y >= image->height || image->pixels == nullptr ||
        !std::isfinite(weight)) {
        return;
    }
    const size_t i = size_t(y) * size_t(image->width) + size_t(x);
    const double a = weight;
    if (image->type == CImage8::eGrayScale) {
        BlendChannel(a, (r + 2 * g + b + 1) >> 2, &image->pixels[i]);
    } else if (image->type == CImage8::eRGBInterleaved) {
        uint8_t* p = image->pixels + 3 * i;
        BlendChannel(a, r, &p[0]);
        BlendChannel(a, g, &p[1]);
        BlendChannel(a, b, &p[2]);
    }
}

void DrawCircle(CImage8* image, float cx, float cy, float radius, int r, int g, int b, int thickness,
                bool antiAliasing) {
    if (antiAliasing) {
        DrawCircleAA(image, cx, cy, radius, r, g, b, thickness);
        return;
    }
    if (!CanDrawCircle(image, cx, cy, radius)) {
        return;
    }
    int x0 = TruncateToInt(cx - radius);
    int y0 = TruncateToInt(cy - radius);
    int x1 = TruncateToInt(cx + radius);
    int y1 = TruncateToInt(cy + radius);
    const float r2 = radius * radius;
    float t;

    if (thickness == -1) {
        // Rows and columns outside the image plot nothing, so the loops skip them.
        ClipRange(&y0, &y1, 0, image->height - 1);
        for (int y = y0; y <= y1; ++y) {
            if (!HalfChord(r2, cy, y, &t)) {
                continue;
            }
            int xs = CeilToInt(cx - t);
            int xe = FloorToInt(cx + t);
            ClipRange(&xs, &xe, 0, image->width - 1);
            for (int x = xs; x <= xe; ++x) {
                PlotPixel(image, x, y, r, g, b);
            }
        }
    } else if (thickness == 1) {
        int rowFirst = y0, rowLast = y1, columnFirst = x0, columnLast = x1;
        ClipRange(&rowFirst, &rowLast, 0, image->height - 1);
        ClipRange(&columnFirst, &columnLast, 0, image->width - 1);
        for (int y = rowFirst; y <= rowLast; ++y) {
            if (HalfChord(r2, cy, y, &t)) {
                PlotPixel(image, CeilToInt(cx - t), y, r, g, b);
                PlotPixel(image, FloorToInt(cx + t), y, r, g, b);
            }
        }
        // The column pass fills the gaps the row pass leaves where the outline runs nearly flat.
        for (int x = columnFirst; x <= columnLast; ++x) {
            if (HalfChord(r2, cx, x, &t)) {
                PlotPixel(image, x, CeilToInt(cy - t), r, g, b);
                PlotPixel(image, x, FloorToInt(cy + t), r, g, b);
            }
        }
    } else {
        const float pen = float(thickness) * 0.5f;
        const int margin = StampMargin(pen);
        ClipRange(&x0, &x1, -margin, image->width - 1 + margin);
        ClipRange(&y0, &y1, -margin, image->height - 1 + margin);
        for (int x = x0; x <= x1; ++x) {
            if (HalfChord(r2, cx, x, &t)) {
                DrawCircle(image, float(x), cy + t, pen, r, g, b, -1, false);
                DrawCircle(image, float(x), cy - t, pen, r, g, b, -1, false);
            }
        }
        for (int y = y0; y <= y1; ++y) {
            if (HalfChord(r2, cy, y, &t)) {
                DrawCircle(image, cx + t, float(y), pen, r, g, b, -1, false);
                DrawCircle(image, cx - t, float(y), pen, r, g, b, -1, false);
            }
        }
    }
}

void DrawCircle(CImage8* image, const Vec2f& centre, float radius, int r, int g, int b, int thickness,
                bool antiAliasing) {
    DrawCircle(image, centre.x, centre.y, radius, r, g, b, thickness, antiAliasing);
}

void DrawCircleAA(CImage8* image, float cx, float cy, float radius, int r, int g, int b, int thickness) {
    if (!CanDrawCircle(image, cx, cy, radius)) {
        return;
    }
    int x0 = TruncateToInt(cx - radius);
    int y0 = TruncateToInt(cy - radius);
    int x1 = TruncateToInt(cx + radius);
    int y1 = TruncateToInt(cy + radius);
    const float r2 = radius * radius;
    float t;

    // The chord ends in double precision, their pixels from the ends rounded to float, and the
    // weights from the distance between the two, rounded to float.
    struct Span {
        int start;
        int end;
        float a;
        float c;
    };
    auto spanOf = [](float centre, float halfChord) {
        const double low = double(centre) - double(halfChord);
        const double high = double(centre) + double(halfChord);
        Span s;
        s.start = CeilToInt(float(low));
        s.end = FloorToInt(float(high));
        s.a = float(s.start - low);
        s.c = float(high - s.end);
        return s;
    };

    if (thickness == -1) {
        ClipRange(&y0, &y1, 0, image->height - 1);
        for (int y = y0; y <= y1; ++y) {
            if (!HalfChord(r2, cy, y, &t)) {
                continue;
            }
            const Span s = spanOf(cx, t);
            PlotBlendedPixel(image, s.start, y, r, g, b, s.a);
            int first = s.start + 1, last = s.end - 1;
            ClipRange(&first, &last, 0, image->width - 1);
            for (int x = first; x <= last; ++x) {
                PlotPixel(image, x, y, r, g, b);
            }
            PlotBlendedPixel(image, s.end, y, r, g, b, s.c);
        }
    } else if (thickness == 1) {
        int rowFirst = y0, rowLast = y1, columnFirst = x0, columnLast = x1;
        ClipRange(&rowFirst, &rowLast, 0, image->height - 1);
        ClipRange(&columnFirst, &columnLast, 0, image->width - 1);
        for (int y = rowFirst; y <= rowLast; ++y) {
            if (HalfChord(r2, cy, y, &t)) {
                const Span s = spanOf(cx, t);
                PlotBlendedPixel(image, s.start - 1, y, r, g, b, s.a);
                PlotBlendedPixel(image, s.start, y, r, g, b, 1.0f - s.a);
                PlotBlendedPixel(image, s.end, y, r, g, b, 1.0f - s.c);
                PlotBlendedPixel(image, s.end + 1, y, r, g, b, s.c);
            }
        }
        for (int x = columnFirst; x <= columnLast; ++x) {
            if (HalfChord(r2, cx, x, &t)) {
                const Span s = spanOf(cy, t);
                PlotBlendedPixel(image, x, s.start - 1, r, g, b, s.a);
                PlotBlendedPixel(image, x, s.start, r, g, b, 1.0f - s.a);
                PlotBlendedPixel(image, x, s.end, r, g, b, 1.0f - s.c);
                PlotBlendedPixel(image, x, s.end + 1, r, g, b, s.c);
            }
        }
    } else {
        const float pen = float(thickness) * 0.5f;
        const int margin = StampMargin(pen);
        ClipRange(&x0, &x1, -margin, image->width - 1 + margin);
        ClipRange(&y0, &y1, -margin, image->height - 1 + margin);
        for (int x = x0; x <= x1; ++x) {
            if (HalfChord(r2, cx, x, &t)) {
                DrawCircleAA(image, float(x), std::floor(cy + t), pen, r, g, b, -1);
                DrawCircleAA(image, float(x), std::floor(cy - t), pen, r, g, b, -1);
            }
        }
        for (int y = y0; y <= y1; ++y) {
            if (HalfChord(r2, cy, y, &t)) {
                DrawCircleAA(image, std::floor(cx + t), float(y), pen, r, g, b, -1);
                DrawCircleAA(image, std::floor(cx - t), float(y), pen, r, g, b, -1);
            }
        }
    }
}

}  // namespace ImageDrawing

namespace {

// Conversions to int that saturate instead of overflowing: a coordinate that far out is off the
// image either way, and every loop below is clipped to the image before it runs.
int TruncateToInt(float value) {
    if (!(value > -2147483520.0f)) {  // also catches not-a-number
        return value != value ? 0 : INT32_MIN / 2;
    }
    if (value >= 2147483520.0f) {
        return INT32_MAX / 2;
    }
    const int64_t v = int64_t(value);
    if (v < INT32_MIN / 2) {
        return INT32_MIN / 2;
    }
    if (v > INT32_MAX / 2) {
        return INT32_MAX / 2;
    }
    return int(v);
}

int FloorToInt(float value) {
    return TruncateToInt(std::floor(value));
}

int CeilToInt(float value) {
    return TruncateToInt(std::ceil(value));
}

// Half the chord of the circle on the row (or column) `line`: false when the line misses the
// circle. The square of the distance is formed in double and the difference rounded to float.
bool HalfChord(float r2, float centre, int line, float* t) {
    const double distance = double(centre) - double(line);
    const float d = float(double(r2) - distance * distance);
    if (!(d >= 0.0f)) {
        return false;
    }
    *t = float(std::sqrt(double(d)));
    return true;
}

// A circle whose centre or radius is not a finite number has no pixels, and an image without
// pixels takes none.
bool CanDrawCircle(const CImage8* image, float cx, float cy, float radius) {
    return image->pixels != nullptr && std::isfinite(cx) && std::isfinite(cy) && std::isfinite(radius);
}

// a * colour + (1 - a) * old, truncated toward zero; false, leaving the channel, when that is
// outside the int range.
bool BlendChannel(double a, int colour, uint8_t* channel) {
    const double value = a * colour + (1.0 - a) * *channel;
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return false;
    }
    *channel = uint8_t(int(value));
    return true;
}

void ClipRange(int* first, int* last, int minimum, int maximum) {
    if (*first < minimum) {
        *first = minimum;
    }
    if (*last > maximum) {
        *last = maximum;
    }
}

// How far outside the image the centre of a pen stamp can lie and still reach a pixel in it.
int StampMargin(float penRadius) {
    if (!(penRadius > 0.0f)) {
        return 2;
    }
    if (penRadius > 1e6f) {
        return INT32_MAX / 4;
    }
    return int(penRadius) + 2;
}

}  // namespace
