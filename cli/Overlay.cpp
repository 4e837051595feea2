/*
 * Draws found circles and their scores onto an RGB copy of a picture and saves the copy as a PNG.
 * WriteOverlay converts the picture, picks a line and text size, draws the outlines, then passes
 * each score as text to DrawText, which looks every character up in a small bitmap font and plots
 * it pixel by pixel. With no circles the picture is still written, unmarked.
 */
#include "cli/Overlay.h"

#include <cmath>
#include <cstdint>

#include "cli/PngWriter.h"
#include "cli/ResultFormat.h"
#include "processing/ImageDrawing.h"
#include "processing/ImageProcessor.h"

namespace {

// Rows of the glyphs, top first, bit 4 the leftmost of five columns.
struct Glyph {
    char character;
    uint8_t rows[7];
};

const Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
};

const Glyph* FindGlyph(char c) {
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.character == c) {
            return &glyph;
        }
    }
    return nullptr;
}

}  // namespace

void DrawText(CImage8* image, int x, int y, const std::string& text, int scale, int r, int g, int b) {
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = FindGlyph(text[i]);
        if (glyph == nullptr) {
            continue;
        }
        // Each character cell is 6 columns wide, five of glyph and one blank: at scale 2 the third
        // character starts at x + 24. The position follows the index, so a character without a
        // glyph leaves a gap.
        const int left = x + int(i) * 6 * scale;
        for (int row = 0; row < 7; ++row) {
            for (int column = 0; column < 5; ++column) {
                if ((glyph->rows[row] >> (4 - column) & 1) == 0) {
                    continue;
                }
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        ImageDrawing::PlotPixel(image, left + column * scale + dx, y + row * scale + dy, r, g, b);
                    }
                }
            }
        }
    }
}

bool WriteOverlay(const CImage8& picture, const std::vector<FoundCircle>& circles, const std::string& path,
                  std::string* error) {
    CImage8 overlay(picture.width, picture.height, CImage8::eRGBInterleaved, false);
    ImageProcessor::ConvertImage(&picture, &overlay, false);
    // Lines and text grow with the picture, so that they stay visible on large photographs.
    const int shorter = picture.width < picture.height ? picture.width : picture.height;
    const int scale = shorter >= 1200 ? 3 : shorter >= 500 ? 2 : 1;
    // All outlines are drawn before any score, so that no outline crosses a score already written.
    for (const FoundCircle& c : circles) {
        ImageDrawing::DrawCircle(&overlay, c.x, c.y, c.radius, 255, 0, 0, scale == 1 ? 1 : 2 * scale, false);
    }
    // The score at the circle's upper right, outside its rim.
    for (const FoundCircle& c : circles) {
        // 0.7071 is about the cosine of 45 degrees, which gives the rim point at the upper right.
        // For radius 100 at (200, 200) and scale 1, offset is 73.71, x is 274 and y is 126 - 7 =
        // 119; the 7 font rows are taken off because y is the top of the text.
        const float offset = c.radius * 0.7071f + 3.0f;
        const int x = int(std::lround(c.x + offset));
        const int y = int(std::lround(c.y - offset)) - 7 * scale;
        DrawText(&overlay, x, y, FixedNumber(c.score, 2), scale, 255, 0, 0);
    }
    return WritePngFile(path, overlay, error);
}
