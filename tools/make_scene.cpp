// Draws the demo's input picture, geometric_scene.bmp: a shaded background with rectangles,
// triangles, filled and outlined circles of radius 20 to 80, and one dark ring of radius 110
// that the demo's default radius range (105 to 115) finds. Everything is integer arithmetic, so
// the file is the same byte for byte on every machine.
//
// Usage: make_scene [OUTPUT]   (default: geometric_scene.bmp in the current folder)
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const int kWidth = 640;
const int kHeight = 480;

// Every pixel is the mean of 4 x 4 samples; coordinates are in eighths of a pixel, with pixel
// (x, y) centred on (8x, 8y) and its samples at offsets -3, -1, 1, 3.
const int kSub = 8;
const int kSampleOffsets[4] = {-3, -1, 1, 3};

struct Rgb {
    int r, g, b;
};

enum ShapeKind { kDisc, kRing, kBox, kFrame, kTriangle };

// One shape in pixel units. Discs and rings: centre (x0, y0); a disc has radius r1, a ring covers
// radii r0 to r1 in eighths of a pixel. Boxes: columns x0..x1 and rows y0..y1 inclusive; a frame
// is such a box outline, `stroke` pixels wide. Triangles: corners (x0, y0), (x1, y1), (x2, y2).
struct Shape {
    ShapeKind kind;
    int x0, y0, x1, y1, x2, y2;
    int r0, r1;
    int stroke;
    Rgb colour;
};

Shape Disc(int x, int y, int radius, Rgb colour) {
    return Shape{kDisc, x, y, 0, 0, 0, 0, 0, radius * kSub, 0, colour};
}

// A stroke `width8` eighths of a pixel wide, centred on `radius`.
Shape Ring(int x, int y, int radius, int width8, Rgb colour) {
    return Shape{kRing, x, y, 0, 0, 0, 0, radius * kSub - width8 / 2, radius * kSub + width8 / 2, 0, colour};
}

Shape Box(int x0, int y0, int x1, int y1, Rgb colour) {
    return Shape{kBox, x0, y0, x1, y1, 0, 0, 0, 0, 0, colour};
}

Shape Frame(int x0, int y0, int x1, int y1, int stroke, Rgb colour) {
    return Shape{kFrame, x0, y0, x1, y1, 0, 0, 0, 0, stroke, colour};
}

Shape Triangle(int x0, int y0, int x1, int y1, int x2, int y2, Rgb colour) {
    return Shape{kTriangle, x0, y0, x1, y1, x2, y2, 0, 0, 0, colour};
}

// Later shapes cover earlier ones. The ring (centre 320, 240) keeps a margin of at least 25
// pixels to every other shape, so no other edge meets it. Its stroke is 2 pixels wide: the two
// edges that Canny finds on it lie about one pixel either side of radius 110, so the circle found
// is within a pixel of it. Every shape contrasts with the background in grey, or Canny would not
// see it with the demo's thresholds.
const Shape kScene[] = {
    Disc(90, 100, 60, {205, 60, 50}),
    Ring(560, 90, 45, 32, {40, 90, 170}),
    Ring(100, 370, 70, 32, {30, 120, 60}),
    Disc(560, 420, 30, {195, 140, 25}),
    Disc(470, 130, 22, {140, 70, 160}),
    Box(180, 25, 300, 100, {230, 130, 60}),
    Frame(470, 180, 620, 300, 4, {70, 70, 80}),
    Box(430, 400, 500, 460, {40, 150, 150}),
    Triangle(340, 20, 440, 20, 390, 110, {90, 170, 80}),
    Triangle(220, 470, 300, 385, 380, 470, {190, 60, 140}),
    Triangle(20, 200, 150, 230, 40, 285, {150, 100, 60}),
    Ring(320, 240, 110, 16, {35, 40, 70}),
};

// Light, softly shaded: darker towards the bottom, a little warmer towards the right.
Rgb Background(int x, int y) {
    return Rgb{215 - 40 * y / (kHeight - 1) + 10 * x / (kWidth - 1), 222 - 38 * y / (kHeight - 1),
               234 - 34 * y / (kHeight - 1) - 8 * x / (kWidth - 1)};
}

int64_t EdgeSide(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

bool InsideBox(int x0, int y0, int x1, int y1, int sx, int sy) {
    return sx >= kSub * x0 - kSub / 2 && sx < kSub * x1 + kSub / 2 && sy >= kSub * y0 - kSub / 2 &&
           sy < kSub * y1 + kSub / 2;
}

// Whether the sample at (sx, sy), in eighths of a pixel, lies inside the shape.
bool Covers(const Shape& s, int sx, int sy) {
    switch (s.kind) {
        case kDisc:
        case kRing: {
            const int64_t dx = sx - kSub * s.x0;
            const int64_t dy = sy - kSub * s.y0;
            const int64_t d2 = dx * dx + dy * dy;
            return d2 <= int64_t(s.r1) * s.r1 && (s.kind == kDisc || d2 >= int64_t(s.r0) * s.r0);
        }
        case kBox:
            return InsideBox(s.x0, s.y0, s.x1, s.y1, sx, sy);
        case kFrame:
            return InsideBox(s.x0, s.y0, s.x1, s.y1, sx, sy) &&
                   !InsideBox(s.x0 + s.stroke, s.y0 + s.stroke, s.x1 - s.stroke, s.y1 - s.stroke, sx, sy);
        case kTriangle: {
            const int64_t e0 = EdgeSide(kSub * s.x0, kSub * s.y0, kSub * s.x1, kSub * s.y1, sx, sy);
            const int64_t e1 = EdgeSide(kSub * s.x1, kSub * s.y1, kSub * s.x2, kSub * s.y2, sx, sy);
            const int64_t e2 = EdgeSide(kSub * s.x2, kSub * s.y2, kSub * s.x0, kSub * s.y0, sx, sy);
            return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
        }
    }
    return false;
}

// The picture as R, G, B, top row first.
std::vector<uint8_t> DrawScene() {
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb background = Background(x, y);
            int sum[3] = {0, 0, 0};
            for (int oy : kSampleOffsets) {
                for (int ox : kSampleOffsets) {
                    Rgb colour = background;
                    for (const Shape& shape : kScene) {
                        if (Covers(shape, kSub * x + ox, kSub * y + oy)) {
                            colour = shape.colour;
                        }
                    }
                    sum[0] += colour.r;
                    sum[1] += colour.g;
                    sum[2] += colour.b;
                }
            }
            uint8_t* pixel = &rgb[(size_t(y) * kWidth + x) * 3];
            for (int c = 0; c < 3; ++c) {
                pixel[c] = uint8_t((sum[c] + 8) / 16);
            }
        }
    }
    return rgb;
}

void Put16(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = uint8_t(value >> (8 * i));
    }
}

// A 24-bit bottom-up BMP with the 40-byte information header and no colour table.
bool WriteBmp(const char* path, int width, int height, const std::vector<uint8_t>& rgb) {
    const uint32_t stride = (uint32_t(width) * 3 + 3) / 4 * 4;
    const uint32_t dataBytes = stride * uint32_t(height);
    uint8_t header[54] = {'B', 'M'};
    Put32(header + 2, 54 + dataBytes);
    Put32(header + 10, 54);
    Put32(header + 14, 40);
    Put32(header + 18, uint32_t(width));
    Put32(header + 22, uint32_t(height));
    Put16(header + 26, 1);
    Put16(header + 28, 24);
    Put32(header + 34, dataBytes);
    Put32(header + 38, 2835);  // 72 dots per inch
    Put32(header + 42, 2835);

    std::vector<uint8_t> data(dataBytes, 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = &data[size_t(height - 1 - y) * stride];
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel = &rgb[(size_t(y) * width + x) * 3];
            row[3 * x] = pixel[2];
            row[3 * x + 1] = pixel[1];
            row[3 * x + 2] = pixel[0];
        }
    }

    FILE* file = fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = fwrite(header, 1, sizeof(header), file) == sizeof(header) &&
                         fwrite(data.data(), 1, data.size(), file) == data.size();
    return fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "geometric_scene.bmp";
    if (!WriteBmp(path, kWidth, kHeight, DrawScene())) {
        fprintf(stderr, "make_scene: could not write %s\n", path);
        return 1;
    }
    return 0;
}
