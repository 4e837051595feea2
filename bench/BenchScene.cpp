// Synthetic benchmark scene and a small BMP writer, so that the benchmarks and the OpenCV comparison
// read the very same file.
#include "bench/BenchScene.h"

#include "processing/ImageProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Colour {
    uint8_t r, g, b;
};

// Drops pixels outside the image, so the shape functions need no clipping of their own and tiles
// may run over the right and bottom borders. The image must be interleaved with three bytes per
// pixel.
void Put(CImage8* image, int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) {
        return;
    }
    // Rows follow each other without padding. In an image 640 wide, pixel (2, 1) starts at byte 3
    // * (640 + 2) = 1926. The 64-bit cast keeps the pixel index from overflowing in large images.
    uint8_t* p = image->pixels + 3 * (int64_t(y) * image->width + x);
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

// Pixels whose centre lies between the two radii around (cx, cy).
void FillAnnulus(CImage8* image, double cx, double cy, double inner, double outer, Colour c) {
    // The conversion to int cuts towards zero, so the box is widened by one pixel on each side and
    // the distance test decides. An inner radius of 0 gives a filled disc.
    for (int y = int(cy - outer) - 1; y <= int(cy + outer) + 1; ++y) {
        for (int x = int(cx - outer) - 1; x <= int(cx + outer) + 1; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            if (d >= inner && d <= outer) {
                Put(image, x, y, c);
            }
        }
    }
}

// Both corners belong to the rectangle: x from 20 to 150 fills 131 columns.
void FillRect(CImage8* image, int x0, int y0, int x1, int y1, Colour c) {
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            Put(image, x, y, c);
        }
    }
}

// Pixels inside the triangle (edge functions of one sign).
void FillTriangle(CImage8* image, double ax, double ay, double bx, double by, double cx, double cy,
                  Colour c) {
    // The box around the three corners is rounded outwards, so no pixel of the triangle is missed
    // when the corners have fractions.
    const int x0 = int(std::floor(std::fmin(ax, std::fmin(bx, cx))));
    const int x1 = int(std::ceil(std::fmax(ax, std::fmax(bx, cx))));
    const int y0 = int(std::floor(std::fmin(ay, std::fmin(by, cy))));
    const int y1 = int(std::ceil(std::fmax(ay, std::fmax(by, cy))));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // Each value tells by its sign on which side of one edge the pixel lies. Accepting
            // three non-negative or three non-positive values makes the order of the corners
            // irrelevant, and a zero keeps pixels on the border.
            const double e0 = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
            const double e1 = (cx - bx) * (y - by) - (cy - by) * (x - bx);
            const double e2 = (ax - cx) * (y - cy) - (ay - cy) * (x - cx);
            if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) {
                Put(image, x, y, c);
            }
        }
    }
}

void FillEllipse(CImage8* image, double cx, double cy, double ax, double ay, Colour c) {
    for (int y = int(cy - ay) - 1; y <= int(cy + ay) + 1; ++y) {
        for (int x = int(cx - ax) - 1; x <= int(cx + ax) + 1; ++x) {
            // Dividing by the half axes turns the ellipse into a unit circle, so neither half axis
            // may be 0.
            const double u = (x - cx) / ax, v = (y - cy) / ay;
            if (u * u + v * v <= 1.0) {
                Put(image, x, y, c);
            }
        }
    }
}

// The 640 x 480 layout with its origin at (ox, oy).
void DrawTile(CImage8* image, int ox, int oy) {
    FillRect(image, ox + 20, oy + 30, ox + 150, oy + 140, Colour{40, 90, 200});
    FillTriangle(image, ox + 470, oy + 40, ox + 610, oy + 60, ox + 540, oy + 190, Colour{230, 200, 40});
    FillEllipse(image, ox + 110, oy + 370, 70, 40, Colour{60, 170, 80});
    FillAnnulus(image, ox + 540, oy + 380, 0, 45, Colour{200, 60, 160});
    // The bar is drawn before the ring because they overlap: its corner (430, 250) lies about
    // 110.5 from the ring's centre (320, 240), between the radii 106 and 114. Drawn last, the ring
    // keeps its full outline.
    FillRect(image, ox + 430, oy + 250, ox + 620, oy + 262, Colour{200, 200, 200});
    // The ring the detection looks for: radius 110 at its middle, 8 pixels thick.
    FillAnnulus(image, ox + 320, oy + 240, 106, 114, Colour{250, 230, 120});
}

// Writes the lowest byte first, as BMP headers require, whatever the byte order of the machine:
// 0x1234 in two bytes becomes 0x34, 0x12.
void PutLe(std::vector<uint8_t>* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out->push_back(uint8_t(value >> (8 * i)));
    }
}

}  // namespace

namespace BenchScene {

void Draw(CImage8* image) {
    // A soft background gradient, too weak to give Canny edges at the demo thresholds.
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            // The grey value stays between 50 and 50 + 15 + 7 = 72, and blue at most 82, so
            // nothing overflows a byte. The remainders restart the gradient in each tile.
            const uint8_t v = uint8_t(50 + (x % 640) / 40 + (y % 480) / 60);
            Put(image, x, y, Colour{v, v, uint8_t(v + 10)});
        }
    }
    // Tiles start at multiples of 640 and 480. A 1280 x 720 image gets two columns and two rows,
    // the second row cut off after 240 lines.
    for (int oy = 0; oy < image->height; oy += 480) {
        for (int ox = 0; ox < image->width; ox += 640) {
            DrawTile(image, ox, oy);
        }
    }
}

const char* MakeFrame(CImage8* image) {
    static const char kScene[] = "data/geometric_scene.bmp";
    CImage8 file;
    // Requiring a positive size also protects the remainders below from dividing by zero.
    if (!file.ReadImageFile(kScene) || file.width <= 0 || file.height <= 0) {
        Draw(image);
        return "drawn scene";
    }
    CImage8 tile(file.width, file.height, CImage8::eRGBInterleaved, false);
    // The file may have another pixel type, so it is first brought to interleaved RGB, which the
    // three-byte indexing below relies on.
    ImageProcessor::ConvertImage(&file, &tile, false);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            // The tile period is the file's own size, not a fixed 640 x 480.
            const uint8_t* p = tile.pixels + 3 * (int64_t(y % tile.height) * tile.width + x % tile.width);
            Put(image, x, y, Colour{p[0], p[1], p[2]});
        }
    }
    // The array is static, so the returned pointer stays valid after the call.
    return kScene;
}

bool WriteBmp(const CImage8& image, const char* path) {
    // BMP rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes: (15 + 3) & ~3
    // gives 16, so one zero byte follows each row.
    const uint32_t rowBytes = (3u * uint32_t(image.width) + 3u) & ~3u;
    const uint32_t dataBytes = rowBytes * uint32_t(image.height);
    std::vector<uint8_t> out;
    out.reserve(54 + dataBytes);
    out.push_back('B');
    out.push_back('M');
    // The file size comes first, then a reserved field, then the offset of the pixels: 14 bytes of
    // file header plus 40 bytes of info header make 54.
    PutLe(&out, 54 + dataBytes, 4);
    PutLe(&out, 0, 4);
    PutLe(&out, 54, 4);
    PutLe(&out, 40, 4);
    PutLe(&out, uint32_t(image.width), 4);
    PutLe(&out, uint32_t(image.height), 4);  // positive: bottom-up rows
    PutLe(&out, 1, 2);
    PutLe(&out, 24, 2);
    PutLe(&out, 0, 4);
    PutLe(&out, dataBytes, 4);
    PutLe(&out, 2835, 4);
    PutLe(&out, 2835, 4);
    PutLe(&out, 0, 4);
    PutLe(&out, 0, 4);
    // The positive height in the header promises the bottom row first, so the rows are written
    // from last to first.
    for (int y = image.height - 1; y >= 0; --y) {
        const uint8_t* row = image.pixels + 3 * int64_t(y) * image.width;
        for (int x = 0; x < image.width; ++x) {
            out.push_back(row[3 * x + 2]);  // BMP stores B, G, R
            out.push_back(row[3 * x + 1]);
            out.push_back(row[3 * x + 0]);
        }
        for (uint32_t pad = 3u * uint32_t(image.width); pad < rowBytes; ++pad) {
            out.push_back(0);
        }
    }
    FILE* file = fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool ok = fwrite(out.data(), 1, out.size(), file) == out.size();
    // The file is closed even after a short write, since fclose stands first in the expression.
    // Its result counts because buffered data may fail to reach the disk only at this point.
    return fclose(file) == 0 && ok;
}

}  // namespace BenchScene
