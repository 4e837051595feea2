/*
 * Checks the text renderer by drawing into byte buffers in memory and examining the pixels, so no
 * window is involved. One test compares the extent of the drawn ink with ImageMagick's rendering
 * of the same font, read through a pipe; others surround the permitted area with white and require
 * that border to stay untouched. Measuring is checked against the pen position that drawing
 * returns. Apart from the missing-font test, the tests need the default font to be installed, and
 * the comparison also needs the convert command.
 */
#include "text/TextRenderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using platform::CTextRenderer;
using platform::PixelRect;
using platform::Surface;
using platform::TextColor;

namespace {

const int kSize = CTextRenderer::kDefaultPixelSize;

struct Box {
    int left, top, right, bottom;  // inclusive; left > right when empty
};

// Grey image read back from ImageMagick (binary PGM on a pipe).
struct Gray {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Runs a shell command and parses its output as an 8-bit binary PGM. It returns false if the
// command cannot start, the header is malformed, the pixel data is short or the command exits with
// an error; the image may then be partly filled in.
bool ReadPgm(const std::string& command, Gray* image) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    int maxValue = 0;
    // Exactly one whitespace byte separates the header from the pixels, and fgetc takes just that
    // one. Whitespace at the end of the scanf format would also swallow leading pixels whose
    // values happen to be whitespace codes, such as 10 or 32. A maximum of 255 means one byte per
    // pixel.
    const bool header = std::fscanf(pipe, "P5 %d %d %d", &image->width, &image->height, &maxValue) == 3 &&
                        maxValue == 255 && std::fgetc(pipe) != EOF;
    bool ok = false;
    if (header && image->width > 0 && image->height > 0) {
        image->pixels.resize(static_cast<size_t>(image->width) * image->height);
        ok = std::fread(image->pixels.data(), 1, image->pixels.size(), pipe) == image->pixels.size();
    }
    // pclose stands first so that the pipe is closed and the child reaped even when reading has
    // failed.
    return pclose(pipe) == 0 && ok;
}

template <typename Pixel>
Box InkBox(int width, int height, Pixel isInk) {
    // The starting values lie beyond every pixel, so the first ink pixel replaces all four.
    // Without ink a 200 by 40 image gives left 200 and right -1, the empty form of Box.
    Box box{width, height, -1, -1};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (isInk(x, y)) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

// A 4-byte BGRX surface filled with one colour, as an X server's 24-bit visual lays pixels out.
struct BgrxSurface {
    std::vector<uint8_t> bytes;
    Surface surface;
    // The surface points into this object's own bytes, so a copy of the struct would still draw
    // into the original's buffer. The fill value goes into all four bytes of each pixel, the
    // unused one included.
    BgrxSurface(int width, int height, uint8_t fill) : bytes(static_cast<size_t>(width) * height * 4, fill) {
        surface.pixels = bytes.data();
        surface.width = width;
        surface.height = height;
        surface.stride = width * 4;
        surface.bytesPerPixel = 4;
        surface.blueOffset = 0;
        surface.greenOffset = 1;
        surface.redOffset = 2;
    }
    const uint8_t* At(int x, int y) const { return &bytes[(static_cast<size_t>(y) * surface.width + x) * 4]; }
};

}  // namespace

TEST(TextRenderer, MissingFontWarnsOnceAndDrawsNothing) {
    testing::internal::CaptureStderr();
    CTextRenderer renderer("/nonexistent/DejaVuSans.ttf");
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("warning: "), std::string::npos) << warning;
    EXPECT_NE(warning.find("/nonexistent/DejaVuSans.ttf"), std::string::npos) << warning;
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;

    EXPECT_FALSE(renderer.IsAvailable());
    EXPECT_EQ(renderer.MeasureString("Show Edges", -1, kSize), 0);
    EXPECT_EQ(renderer.GetMetrics(kSize).height, 0);
    BgrxSurface target(40, 20, 200);
    // The constructor has already given the one warning; drawing must add none, leave every byte
    // at 200 and return the pen at its starting x of 3.
    testing::internal::CaptureStderr();
    EXPECT_EQ(
        renderer.DrawString(target.surface, 3, 2, "Show", -1, kSize, TextColor{}, PixelRect{0, 0, 40, 20}),
        3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(std::count(target.bytes.begin(), target.bytes.end(), 200),
              static_cast<long>(target.bytes.size()));
}

// ImageMagick renders the same font independently; the ink of a caption must land where its
// baseline and size put it. Hinting may move an edge by a pixel.
TEST(TextRenderer, InkMatchesImageMagickAtTheSameBaseline) {
    CTextRenderer renderer(CTextRenderer::kDefaultFontPath);
    ASSERT_TRUE(renderer.IsAvailable());
    // The convert command below repeats these numbers as literals (200x40, +10+25), so both places
    // must change together.
    const int width = 200, height = 40, penX = 10, baseline = 25;
    for (const char* caption : {"Show Edges", "Canny low threshold: 50", "Wg|"}) {
        SCOPED_TRACE(caption);
        Gray reference;
        // At 72 dots per inch a point is one pixel, so -pointsize 12 is comparable only while
        // kSize is 12. The caption stands in single quotes for the shell, which keeps the bar in
        // "Wg|" from acting as a pipe; a caption containing an apostrophe would break the command.
        ASSERT_TRUE(ReadPgm(
            std::string("convert -size 200x40 xc:white -font ") + CTextRenderer::kDefaultFontPath +
                " -pointsize 12 -density 72 -fill black -annotate +10+25 '" + caption + "' -depth 8 pgm:-",
            &reference));
        ASSERT_EQ(reference.width, width);
        const Box expected =
            InkBox(width, height, [&](int x, int y) { return reference.pixels[y * width + x] < 255; });

        BgrxSurface target(width, height, 255);
        // DrawString takes the top of the line while -annotate takes the baseline, so the ascent
        // is subtracted to bring both onto row 25.
        const int top = baseline - renderer.GetMetrics(kSize).ascent;
        renderer.DrawString(target.surface, penX, top, caption, -1, kSize, TextColor{},
                            PixelRect{0, 0, width, height});
        const Box actual = InkBox(width, height, [&](int x, int y) { return target.At(x, y)[1] < 255; });

        EXPECT_NEAR(actual.left, expected.left, 1);
        EXPECT_NEAR(actual.right, expected.right, 2);
        EXPECT_NEAR(actual.top, expected.top, 1);
        EXPECT_NEAR(actual.bottom, expected.bottom, 1);
    }
}

TEST(TextRenderer, DrawsOnlyInsideTheClipAndTheSurface) {
    CTextRenderer renderer(CTextRenderer::kDefaultFontPath);
    ASSERT_TRUE(renderer.IsAvailable());
    BgrxSurface target(60, 30, 255);
    // Right and bottom are exclusive: columns 10 to 39 and rows 5 to 17 may change.
    const PixelRect clip{10, 5, 40, 18};
    // Starts left of the surface, runs past its right edge and half below the clip.
    renderer.DrawString(target.surface, -7, 8, "WWWWWWWWWWWW", -1, kSize, TextColor{255, 0, 0}, clip);
    int inked = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 60; ++x) {
            const uint8_t* p = target.At(x, y);
            const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
            if (!inside) {
                ASSERT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255) << x << "," << y;
            } else if (p[0] != 255) {
                ++inked;
                EXPECT_EQ(p[2], 255) << "red text keeps the red channel";
                // Red over white lowers blue and green by the same amount, so they stay equal at
                // partly covered edge pixels too.
                EXPECT_EQ(p[0], p[1]);
                EXPECT_EQ(p[3], 255) << "the fourth byte is not a colour";
            }
        }
    }
    EXPECT_GT(inked, 50);
}

TEST(TextRenderer, AClipReachingPastTheSurfaceDrawsOnlyOnTheSurface) {
    CTextRenderer renderer(CTextRenderer::kDefaultFontPath);
    ASSERT_TRUE(renderer.IsAvailable());
    // The surface is the middle of a larger picture, whose border must stay as it was.
    BgrxSurface picture(60, 40, 255);
    const PixelRect inner{10, 8, 50, 28};
    Surface middle = picture.surface;
    // The view starts 8 rows and 10 pixels in, at byte 8 * 240 + 10 * 4 = 1960. It keeps the
    // picture's stride of 240 although its own rows are only 40 pixels wide, so drawing past its
    // edges would mark the border.
    middle.pixels += inner.top * picture.surface.stride + inner.left * 4;
    middle.width = inner.right - inner.left;
    middle.height = inner.bottom - inner.top;
    const PixelRect everywhere{-100, -400, 1000, 1000};
    auto inkedInside = [&]() {
        int inked = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 60; ++x) {
                const uint8_t* p = picture.At(x, y);
                const bool inside = x >= inner.left && x < inner.right && y >= inner.top && y < inner.bottom;
                if (!inside) {
                    // This has to be EXPECT: the ASSERT macros return without a value, which a
                    // lambda returning int does not allow.
                    EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255) << x << "," << y;
                } else if (p[0] != 255) {
                    ++inked;
                }
            }
        }
        return inked;
    };
    // Entirely off the surface: nothing is drawn.
    renderer.DrawString(middle, 500, -300, "Show", -1, kSize, TextColor{}, everywhere);
    EXPECT_EQ(inkedInside(), 0);
    // Across its left, right and bottom edges: drawn up to them and no further.
    renderer.DrawString(middle, -7, middle.height - kSize / 2, "WWWWWWWWWWWW", -1, kSize, TextColor{},
                        everywhere);
    EXPECT_GT(inkedInside(), 50);
}

TEST(TextRenderer, MeasuresPrefixesAsTheyAreDrawn) {
    CTextRenderer renderer(CTextRenderer::kDefaultFontPath);
    ASSERT_TRUE(renderer.IsAvailable());
    const char* text = "Max radius: 115";
    EXPECT_EQ(renderer.MeasureString(text, 0, kSize), 0);
    EXPECT_EQ(renderer.MeasureString("", -1, kSize), 0);
    // The length counts bytes and -1 means up to the terminating null. The first four bytes are
    // "Max ", so the trailing space counts towards the width.
    EXPECT_EQ(renderer.MeasureString(text, 4, kSize), renderer.MeasureString("Max ", -1, kSize));
    EXPECT_LT(renderer.MeasureString("iiii", -1, kSize), renderer.MeasureString("WWWW", -1, kSize));
    // Control characters take no room; the ANSI code page's letters have glyphs of their own.
    EXPECT_EQ(renderer.MeasureString("a\tb\n", -1, kSize), renderer.MeasureString("ab", -1, kSize));
    EXPECT_GT(renderer.MeasureString("\x80", -1, kSize), 0) << "the euro sign";
    // Code page 1252 has the euro sign at 0x80 and leaves 0x81 unassigned, so equal widths would
    // suggest that both fell back to one substitute glyph.
    EXPECT_NE(renderer.MeasureString("\x80", -1, kSize), renderer.MeasureString("\x81", -1, kSize));
    BgrxSurface target(200, 20, 255);
    // DrawString returns the pen position after the text, so a caller can continue from there with
    // another piece.
    EXPECT_EQ(
        renderer.DrawString(target.surface, 5, 0, text, -1, kSize, TextColor{}, PixelRect{0, 0, 200, 20}),
        5 + renderer.MeasureString(text, -1, kSize));
    // The caption fits the demo's 200-pixel labels with room to spare.
    EXPECT_LT(renderer.MeasureString("Canny high threshold: 1020", -1, kSize), 180);
    const platform::TextMetrics metrics = renderer.GetMetrics(kSize);
    EXPECT_GE(metrics.height, kSize);
    EXPECT_LE(metrics.height, kSize + 4);
}
