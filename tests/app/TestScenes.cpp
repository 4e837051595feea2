/*
 * Paints simple shapes into image records, saves such records as BMP files, and measures what a
 * picture shows. The drawing functions all end in SetPixel, which handles clipping and the grey or
 * interleaved layout. The two BMP writers build the whole file in memory, headers first and then
 * the rows from bottom to top, and hand it to WriteBytes. On the reading side, the positions
 * collected by FindRed have the form FitCircle takes, so a drawn red circle can be turned back
 * into a centre, a radius and an error.
 */
#include "TestScenes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace TestScenes {

namespace {

// Pixels outside the image are dropped, so shapes may reach over the edges. Colour images are
// written as three interleaved bytes per pixel; a planar image would need other offsets.
void SetPixel(CImage8* image, int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) {
        return;
    }
    if (image->type == CImage8::eGrayScale) {
        image->pixels[y * image->width + x] = static_cast<uint8_t>(colour.r);
        return;
    }
    uint8_t* p = image->pixels + 3 * (y * image->width + x);
    p[0] = static_cast<uint8_t>(colour.r);
    p[1] = static_cast<uint8_t>(colour.g);
    p[2] = static_cast<uint8_t>(colour.b);
}

// Appends the lowest size bytes of value, least significant first, whatever the byte order of the
// machine: 54 in four bytes becomes 54, 0, 0, 0.
void PutLittleEndian(std::vector<uint8_t>& bytes, uint32_t value, int size) {
    for (int i = 0; i < size; i++) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

bool WriteBytes(const std::string& fileName, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(fileName.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write; it
    // also flushes the buffer, so its result can reveal a write that failed late.
    return fclose(file) == 0 && written;
}

// File header and 40-byte information header of a bottom-up, uncompressed BMP.
std::vector<uint8_t> BmpHeaders(const CImage8& image, int bitsPerPixel, int stride, uint32_t tableSize) {
    const uint32_t dataSize = static_cast<uint32_t>(stride * image.height);
    // The pixels follow the 14-byte file header, the 40-byte information header and the colour
    // table: 54 without a table, 1078 with the 1024 bytes of an 8-bit one.
    const uint32_t dataOffset = 54 + tableSize;
    std::vector<uint8_t> bytes;
    bytes.push_back('B');
    bytes.push_back('M');
    PutLittleEndian(bytes, dataOffset + dataSize, 4);
    PutLittleEndian(bytes, 0, 4);
    PutLittleEndian(bytes, dataOffset, 4);
    PutLittleEndian(bytes, 40, 4);
    PutLittleEndian(bytes, static_cast<uint32_t>(image.width), 4);
    // A positive height marks the rows as stored bottom-up, which is why both writers start at the
    // last row.
    PutLittleEndian(bytes, static_cast<uint32_t>(image.height), 4);
    PutLittleEndian(bytes, 1, 2);
    PutLittleEndian(bytes, static_cast<uint32_t>(bitsPerPixel), 2);
    PutLittleEndian(bytes, 0, 4);
    PutLittleEndian(bytes, dataSize, 4);
    PutLittleEndian(bytes, 2835, 4);
    PutLittleEndian(bytes, 2835, 4);
    // Each table entry takes four bytes, so 1024 bytes give 256 colours and an absent table gives
    // 0.
    PutLittleEndian(bytes, tableSize / 4, 4);
    PutLittleEndian(bytes, 0, 4);
    return bytes;
}

}  // namespace

void Fill(CImage8* image, Rgb colour) {
    for (int y = 0; y < image->height; y++) {
        for (int x = 0; x < image->width; x++) {
            SetPixel(image, x, y, colour);
        }
    }
}

void DrawRing(CImage8* image, double cx, double cy, double radius, double halfWidth, Rgb colour) {
    for (int y = 0; y < image->height; y++) {
        for (int x = 0; x < image->width; x++) {
            const double d = std::hypot(x - cx, y - cy);
            // The band includes both borders: radius 10 with halfWidth 1 colours distances from 9
            // to 11.
            if (std::fabs(d - radius) <= halfWidth) {
                SetPixel(image, x, y, colour);
            }
        }
    }
}

void DrawDisc(CImage8* image, double cx, double cy, double radius, Rgb colour) {
    // A ring around half the radius, half the radius wide to either side, covers distances from 0
    // to radius. For radius 10 the test is |d - 5| <= 5, which leaves no hole at the centre.
    DrawRing(image, cx, cy, radius / 2, radius / 2, colour);
}

// right and bottom belong to the rectangle, so left = right still draws one column.
void DrawRectangle(CImage8* image, int left, int top, int right, int bottom, Rgb colour) {
    for (int y = top; y <= bottom; y++) {
        for (int x = left; x <= right; x++) {
            SetPixel(image, x, y, colour);
        }
    }
}

bool WriteBmp24(const std::string& fileName, const CImage8& image) {
    // BMP rows are padded to a multiple of four bytes: width 5 has 15 colour bytes and a stride of
    // 16, so one zero byte is appended to each row.
    const int stride = (3 * image.width + 3) & ~3;
    std::vector<uint8_t> bytes = BmpHeaders(image, 24, stride, 0);
    for (int row = image.height - 1; row >= 0; row--) {
        for (int x = 0; x < image.width; x++) {
            uint8_t r;
            uint8_t g;
            uint8_t b;
            if (image.type == CImage8::eGrayScale) {
                r = g = b = image.pixels[row * image.width + x];
            } else {
                const uint8_t* p = image.pixels + 3 * (row * image.width + x);
                r = p[0];
                g = p[1];
                b = p[2];
            }
            // BMP stores blue first, the reverse of the order in the image record.
            bytes.push_back(b);
            bytes.push_back(g);
            bytes.push_back(r);
        }
        for (int pad = 3 * image.width; pad < stride; pad++) {
            bytes.push_back(0);
        }
    }
    return WriteBytes(fileName, bytes);
}

bool WriteBmp8(const std::string& fileName, const CImage8& image) {
    if (image.type != CImage8::eGrayScale) {
        return false;
    }
    const int stride = (image.width + 3) & ~3;
    std::vector<uint8_t> bytes = BmpHeaders(image, 8, stride, 1024);
    // Entries are blue, green, red and a reserved zero; with equal colours, the index of a pixel
    // is also its grey value.
    for (int i = 0; i < 256; i++) {
        const uint8_t v = static_cast<uint8_t>(i);
        bytes.insert(bytes.end(), {v, v, v, 0});
    }
    for (int row = image.height - 1; row >= 0; row--) {
        bytes.insert(bytes.end(), image.pixels + row * image.width, image.pixels + (row + 1) * image.width);
        for (int pad = image.width; pad < stride; pad++) {
            bytes.push_back(0);
        }
    }
    return WriteBytes(fileName, bytes);
}

std::vector<PixelPosition> FindRed(const unsigned char* pixels, int width, int height, int stride) {
    std::vector<PixelPosition> red;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // Rows are located by stride, not by 3 * width, so padded pictures can be searched as
            // well.
            const unsigned char* p = pixels + y * stride + 3 * x;
            if (p[0] == 255 && p[1] == 0 && p[2] == 0) {
                red.push_back({x, y});
            }
        }
    }
    return red;
}

CircleFit FitCircle(const std::vector<PixelPosition>& points) {
    // Kasa fit: x^2 + y^2 + D x + E y + F = 0 solved in the least-squares sense through the
    // 3 x 3 normal equations, coordinates taken relative to the mean for conditioning.
    CircleFit fit = {0, 0, 0, 1e9};
    const double n = static_cast<double>(points.size());
    // Three unknowns need at least three points; the huge maxResidual in the early result makes a
    // check against a tolerance fail.
    if (points.size() < 3) {
        return fit;
    }
    double mx = 0;
    double my = 0;
    for (const PixelPosition& p : points) {
        mx += p.x;
        my += p.y;
    }
    mx /= n;
    my /= n;
    double a[3][4] = {};
    for (const PixelPosition& p : points) {
        const double x = p.x - mx;
        const double y = p.y - my;
        const double row[3] = {x, y, 1.0};
        const double rhs = -(x * x + y * y);
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++) {
                a[i][j] += row[i] * row[j];
            }
            a[i][3] += row[i] * rhs;
        }
    }
    // Gauss-Jordan elimination on the 3 x 4 matrix, whose last column is the right-hand side. The
    // row with the largest entry in the column becomes the pivot row, which keeps the factors
    // small and avoids dividing by a zero that a row swap can remove.
    for (int col = 0; col < 3; col++) {
        int pivot = col;
        for (int r = col + 1; r < 3; r++) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) {
                pivot = r;
            }
        }
        for (int k = 0; k < 4; k++) {
            std::swap(a[col][k], a[pivot][k]);
        }
        // Points without a unique circle end here: if all share one y, the centred y values are 0
        // and the second column has no pivot.
        if (std::fabs(a[col][col]) < 1e-12) {
            return fit;
        }
        for (int r = 0; r < 3; r++) {
            if (r == col) {
                continue;
            }
            const double f = a[r][col] / a[col][col];
            for (int k = col; k < 4; k++) {
                a[r][k] -= f * a[col][k];
            }
        }
    }
    // The matrix is now diagonal, so each unknown is one division. For the corners (0,0), (2,0),
    // (0,2) and (2,2) the mean is (1,1), D and E are 0 and F is -2, which gives the centre (1,1)
    // and a radius of sqrt(2).
    const double d = a[0][3] / a[0][0];
    const double e = a[1][3] / a[1][1];
    const double f = a[2][3] / a[2][2];
    // Completing the square puts the centre at (-D/2, -E/2) relative to the mean, so the mean is
    // added back.
    fit.cx = mx - d / 2;
    fit.cy = my - e / 2;
    fit.radius = std::sqrt(d * d / 4 + e * e / 4 - f);
    fit.maxResidual = 0;
    for (const PixelPosition& p : points) {
        const double residual = std::fabs(std::hypot(p.x - fit.cx, p.y - fit.cy) - fit.radius);
        if (residual > fit.maxResidual) {
            fit.maxResidual = residual;
        }
    }
    return fit;
}

}  // namespace TestScenes
