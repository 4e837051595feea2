/*
 * Checks pixel plotting, blending and circle drawing against small sets of pixels or exact grey
 * values worked out by hand. Plain circles are drawn in white on a black grey-scale image, and Lit
 * turns the result into a set of coordinates that can be compared with an expected shape.
 * Anti-aliased circles are checked by the grey value of single pixels, which is the blend weight
 * times 255, truncated. Calls that must draw nothing are checked by comparing the image with its
 * earlier contents.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "image/Image8.h"
#include "processing/ImageDrawing.h"
#include "support/Vec2f.h"

namespace {

typedef std::set<std::pair<int, int>> PixelSet;

void Fill(CImage8& image, uint8_t value) {
    memset(image.pixels, value, size_t(image.width) * size_t(image.height) * size_t(image.bytesPerPixel));
}

// Reads one byte per pixel, so this and Lit are valid for grey images only.
uint8_t Grey(const CImage8& image, int x, int y) {
    return image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
}

// The (x, y) of every grey pixel that is not 0.
PixelSet Lit(const CImage8& image) {
    PixelSet lit;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (Grey(image, x, y) != 0) {
                lit.insert({x, y});
            }
        }
    }
    return lit;
}

// Expected shapes are written as offsets from a centre; this moves them to the place where the
// circle was drawn.
PixelSet Shifted(const PixelSet& offsets, int cx, int cy) {
    PixelSet pixels;
    for (const auto& p : offsets) {
        pixels.insert({p.first + cx, p.second + cy});
    }
    return pixels;
}

std::vector<uint8_t> Bytes(const CImage8& image) {
    return std::vector<uint8_t>(image.pixels, image.pixels + size_t(image.width) * size_t(image.height) *
                                                                 size_t(image.bytesPerPixel));
}

TEST(PlotPixel, WritesGreyWeightsAndColourChannels) {
    CImage8 grey(4, 3, CImage8::eGrayScale, false);
    Fill(grey, 0);
    // Green counts twice: the second call below gives 10 + 2 * 20 + 31 = 81. Nothing is added for
    // rounding, so pure red becomes 63 and not 64.
    ImageDrawing::PlotPixel(&grey, 1, 2, 255, 0, 0);
    EXPECT_EQ(Grey(grey, 1, 2), 63);  // (255 + 0 + 0) >> 2
    ImageDrawing::PlotPixel(&grey, 2, 1, 10, 20, 31);
    EXPECT_EQ(Grey(grey, 2, 1), 20);  // 81 >> 2

    CImage8 colour(4, 3, CImage8::eRGBInterleaved, false);
    Fill(colour, 0);
    ImageDrawing::PlotPixel(&colour, 3, 1, 255, 7, 300);
    // Byte offset 21, the start of pixel (3, 1) in rows of four 3-byte pixels.
    const uint8_t* p = colour.pixels + 3 * (1 * 4 + 3);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 7);
    EXPECT_EQ(p[2], 300 & 0xff);  // only the low 8 bits are stored
}

TEST(PlotPixel, OutsideTheImageOrIntoPlanarChangesNothing) {
    CImage8 grey(4, 3, CImage8::eGrayScale, false);
    Fill(grey, 9);
    const std::vector<uint8_t> before = Bytes(grey);
    // Holds the first column and row past each edge. Without a check on x, (4, 0) would land on
    // index 4, which is the valid pixel (0, 1), so the damage would show inside the image.
    const int outside[][2] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {4, 3}, {-100, 100}};
    for (const auto& xy : outside) {
        ImageDrawing::PlotPixel(&grey, xy[0], xy[1], 255, 255, 255);
        ImageDrawing::PlotBlendedPixel(&grey, xy[0], xy[1], 255, 255, 255, 1.0f);
    }
    EXPECT_EQ(Bytes(grey), before);

    CImage8 planar(4, 3, CImage8::eRGBPlanar, false);
    Fill(planar, 9);
    const std::vector<uint8_t> planarBefore = Bytes(planar);
    ImageDrawing::PlotPixel(&planar, 1, 1, 255, 255, 255);
    ImageDrawing::PlotBlendedPixel(&planar, 1, 1, 255, 255, 255, 1.0f);
    // The circle would fit in the 4 x 3 image, so it is the planar type and not clipping that must
    // stop it.
    ImageDrawing::DrawCircle(&planar, 1.5f, 1.0f, 1.0f, 255, 255, 255, -1, false);
    ImageDrawing::DrawCircleAA(&planar, 1.5f, 1.0f, 1.0f, 255, 255, 255, 1);
    EXPECT_EQ(Bytes(planar), planarBefore);
}

TEST(PlotBlendedPixel, BlendsTowardTheColourAndTruncates) {
    struct Case {
        int r, g, b;
        float weight;
        uint8_t old;
        uint8_t expected;
    };
    // The result is grey * weight + (1 - weight) * old, cut to an integer. The grey is (R + 2G + B
    // + 1) >> 2, so white still gives 1021 >> 2 = 255.
    const Case cases[] = {
        {255, 0, 0, 1.0f, 0, 64},         // (255 + 1) >> 2, the + 1 that PlotPixel does not add
        {255, 255, 255, 0.5f, 100, 177},  // 255 * 0.5 + 0.5 * 100 = 177.5
        {0, 0, 0, 0.25f, 200, 150},       // 0.75 * 200
        {255, 255, 255, 0.0f, 33, 33},    // weight 0 keeps the pixel
        {255, 255, 255, 0.75f, 0, 191},   // 191.25
    };
    for (const Case& c : cases) {
        CImage8 grey(3, 3, CImage8::eGrayScale, false);
        Fill(grey, c.old);
        ImageDrawing::PlotBlendedPixel(&grey, 1, 1, c.r, c.g, c.b, c.weight);
        EXPECT_EQ(Grey(grey, 1, 1), c.expected) << c.r << " " << c.weight << " " << int(c.old);
    }

    CImage8 colour(2, 2, CImage8::eRGBInterleaved, false);
    Fill(colour, 100);
    ImageDrawing::PlotBlendedPixel(&colour, 1, 0, 255, 0, 50, 0.5f);
    // Pixel (1, 0) starts at byte 3. Each channel blends separately with the old 100; the last is
    // 50 * 0.5 + 50 = 75.
    const uint8_t* p = colour.pixels + 3;
    EXPECT_EQ(p[0], 177);  // 127.5 + 50
    EXPECT_EQ(p[1], 50);
    EXPECT_EQ(p[2], 75);
}

// Outline and disc of radius 2 around an integer centre: rows at distance 0, 1, 2 have the
// half-chords 2, sqrt(3) and 0.
TEST(DrawCircle, SmallCirclesAroundAnIntegerCentre) {
    // At distance 1 the half-chord sqrt(3), about 1.73, is cut to 1, so the outline passes through
    // the four diagonal neighbours.
    const PixelSet outline = {{0, -2}, {0, 2}, {-2, 0}, {2, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    PixelSet disc;
    for (int dy = -2; dy <= 2; ++dy) {
        // Half-widths 0, 1, 2, 1, 0 from top to bottom, 13 pixels in all.
        const int half = dy == 0 ? 2 : (dy == 2 || dy == -2 ? 0 : 1);
        for (int dx = -half; dx <= half; ++dx) {
            disc.insert({dx, dy});
        }
    }
    struct Case {
        float radius;
        int thickness;
        PixelSet expected;
    };
    // Thickness -1 asks for a filled disc. A radius of 0 or 0.4 must still leave the centre pixel
    // instead of nothing.
    const Case cases[] = {
        {2.0f, 1, outline}, {2.0f, -1, disc}, {0.0f, 1, {{0, 0}}}, {0.0f, -1, {{0, 0}}}, {0.4f, -1, {{0, 0}}},
    };
    for (const Case& c : cases) {
        CImage8 image(9, 9, CImage8::eGrayScale, false);
        Fill(image, 0);
        ImageDrawing::DrawCircle(&image, 4.0f, 4.0f, c.radius, 255, 255, 255, c.thickness, false);
        EXPECT_EQ(Lit(image), Shifted(c.expected, 4, 4)) << c.radius << " " << c.thickness;
    }
}

TEST(DrawCircle, IsClippedToTheImage) {
    CImage8 image(5, 5, CImage8::eGrayScale, false);
    Fill(image, 0);
    ImageDrawing::DrawCircle(&image, 0.0f, 0.0f, 2.0f, 255, 255, 255, -1, false);
    // The part of the 13-pixel disc with both offsets at 0 or above: 3 + 2 + 1 pixels.
    const PixelSet quarter = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}};
    EXPECT_EQ(Lit(image), quarter);

    Fill(image, 0);
    // Each of these three circles lies wholly off one side; the first ends at x = -15. One check
    // after all of them is enough, as none may light a pixel.
    ImageDrawing::DrawCircle(&image, -20.0f, 2.0f, 5.0f, 255, 255, 255, 1, false);
    ImageDrawing::DrawCircle(&image, 2.0f, 40.0f, 5.0f, 255, 255, 255, 3, false);
    ImageDrawing::DrawCircleAA(&image, 2.0f, -40.0f, 5.0f, 255, 255, 255, 3);
    EXPECT_TRUE(Lit(image).empty());

    // A circle far larger than the image touches only its visible arc, and quickly.
    ImageDrawing::DrawCircle(&image, 2.0f, 2.0f + 1.0e6f, 1.0e6f, 255, 255, 255, 1, false);
    ImageDrawing::DrawCircleAA(&image, 2.0f, 2.0f + 1.0e6f, 1.0e6f, 255, 255, 255, 1);
    // A disc this large covers the whole 5 x 5 image, so all 25 pixels are lit whatever the two
    // arcs before it left.
    ImageDrawing::DrawCircle(&image, 2.0f, 2.0f, 1.0e7f, 255, 255, 255, -1, false);
    EXPECT_EQ(Lit(image).size(), 25u);
}

TEST(DrawCircle, OtherThicknessesTakeTheThickPath) {
    CImage8 thin(21, 21, CImage8::eGrayScale, false);
    Fill(thin, 0);
    ImageDrawing::DrawCircle(&thin, 10.0f, 10.0f, 6.0f, 255, 255, 255, 1, false);
    const PixelSet thinPixels = Lit(thin);

    // Pen radius 1: every pixel of the thin outline is covered, and more.
    CImage8 thick(21, 21, CImage8::eGrayScale, false);
    Fill(thick, 0);
    ImageDrawing::DrawCircle(&thick, 10.0f, 10.0f, 6.0f, 255, 255, 255, 2, false);
    const PixelSet thickPixels = Lit(thick);
    for (const auto& p : thinPixels) {
        EXPECT_TRUE(thickPixels.count(p)) << p.first << "," << p.second;
    }
    EXPECT_GT(thickPixels.size(), thinPixels.size());
    // The thick form is a ring, not a disc: the centre stays dark.
    EXPECT_FALSE(thickPixels.count({10, 10}));

    // A negative pen radius draws nothing.
    CImage8 none(21, 21, CImage8::eGrayScale, false);
    Fill(none, 0);
    // Only -1 means filled. -2 must not be taken for it, in either form.
    ImageDrawing::DrawCircle(&none, 10.0f, 10.0f, 6.0f, 255, 255, 255, -2, false);
    ImageDrawing::DrawCircleAA(&none, 10.0f, 10.0f, 6.0f, 255, 255, 255, -2);
    EXPECT_TRUE(Lit(none).empty());
}

TEST(DrawCircle, SwitchOnForwardsToTheAntiAliasedForm) {
    for (int thickness : {-1, 1, 3}) {
        CImage8 viaSwitch(30, 30, CImage8::eRGBInterleaved, false);
        CImage8 direct(30, 30, CImage8::eRGBInterleaved, false);
        // The background is not black, so blended edge pixels depend on the old value as well as
        // on the colour.
        Fill(viaSwitch, 40);
        Fill(direct, 40);
        // A fractional centre gives partly covered edge pixels, and passing it as Vec2f exercises
        // that overload together with the switch.
        const Vec2f centre = {14.3f, 15.6f};
        ImageDrawing::DrawCircle(&viaSwitch, centre, 8.7f, 200, 100, 50, thickness, true);
        ImageDrawing::DrawCircleAA(&direct, 14.3f, 15.6f, 8.7f, 200, 100, 50, thickness);
        EXPECT_EQ(Bytes(viaSwitch), Bytes(direct)) << thickness;
    }
}

// Centre (10.25, 10), radius 3: on row 10 the chord runs from 7.25 to 13.25.
TEST(DrawCircleAA, DiscEndsAreBlendedByTheirCoverage) {
    CImage8 image(20, 20, CImage8::eGrayScale, false);
    Fill(image, 0);
    ImageDrawing::DrawCircleAA(&image, 10.25f, 10.0f, 3.0f, 255, 255, 255, -1);
    EXPECT_EQ(Grey(image, 7, 10), 0);
    // 0.75 * 255 = 191.25 is cut to 191. Pixel 7 lies left of the chord's start at 7.25 and gets
    // nothing.
    EXPECT_EQ(Grey(image, 8, 10), 191);  // weight 8 - 7.25
    for (int x = 9; x <= 12; ++x) {
        EXPECT_EQ(Grey(image, x, 10), 255);
    }
    EXPECT_EQ(Grey(image, 13, 10), 63);  // weight 13.25 - 13
    EXPECT_EQ(Grey(image, 14, 10), 0);
}

TEST(DrawCircleAA, OutlineWeightsOfTheStraddlingPixelsAddUpToOne) {
    CImage8 image(20, 20, CImage8::eGrayScale, false);
    Fill(image, 0);
    ImageDrawing::DrawCircleAA(&image, 10.25f, 10.0f, 3.0f, 255, 255, 255, 1);
    // Row 10: the exact edge at 7.25 lies between pixels 7 (weight 0.75) and 8 (0.25); no column
    // pass reaches these two pixels.
    EXPECT_EQ(Grey(image, 7, 10), 191);
    EXPECT_EQ(Grey(image, 8, 10), 63);

    // An edge exactly on a pixel centre gives it weight 1 and its outer neighbour weight 0.
    Fill(image, 0);
    // The image must be cleared first, since blending would otherwise mix with the previous
    // outline. The checks on column 10 repeat those on row 10 at the top of the circle.
    ImageDrawing::DrawCircleAA(&image, 10.0f, 10.0f, 3.0f, 255, 255, 255, 1);
    EXPECT_EQ(Grey(image, 7, 10), 255);
    EXPECT_EQ(Grey(image, 6, 10), 0);
    EXPECT_EQ(Grey(image, 13, 10), 255);
    EXPECT_EQ(Grey(image, 14, 10), 0);
    EXPECT_EQ(Grey(image, 10, 7), 255);
    EXPECT_EQ(Grey(image, 10, 6), 0);
}

}  // namespace

// A centre or radius that is not a finite number draws nothing, with every thickness and either
// switch; so does a blend weight that is not finite. Every one of these reaches a conversion to
// int that the sanitizer build would report.
TEST(DrawCircle, NonFiniteArgumentsDrawNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Circle {
        float cx;
        float cy;
        float radius;
    };
    // Each of the three arguments is made NaN and infinite in turn while the others stay finite,
    // so a check missing on one of them cannot hide behind another.
    const Circle circles[] = {{nan, -17.3f, 5.0f}, {8.0f, nan, 5.0f}, {8.0f, 8.0f, nan},  {inf, 8.0f, 5.0f},
                              {8.0f, -inf, 5.0f},  {8.0f, 8.0f, inf}, {8.0f, 8.0f, -inf}, {nan, nan, nan}};
    for (CImage8::ImageType type : {CImage8::eGrayScale, CImage8::eRGBInterleaved}) {
        CImage8 image(16, 16, type, false);
        Fill(image, 0);
        for (const Circle& c : circles) {
            // Covers the filled disc, the thin outline, zero and the thick pen, since each may
            // compute its bounds separately.
            for (int thickness : {-1, 1, 0, 3}) {
                ImageDrawing::DrawCircle(&image, c.cx, c.cy, c.radius, 255, 255, 255, thickness, false);
                ImageDrawing::DrawCircle(&image, Vec2f{c.cx, c.cy}, c.radius, 255, 255, 255, thickness, true);
                ImageDrawing::DrawCircleAA(&image, c.cx, c.cy, c.radius, 255, 255, 255, thickness);
            }
        }
        for (float weight : {nan, inf, -inf}) {
            ImageDrawing::PlotBlendedPixel(&image, 3, 3, 255, 255, 255, weight);
        }
        // One comparison after all calls suffices: the image starts at zero and no call may change
        // it.
        EXPECT_EQ(Bytes(image), std::vector<uint8_t>(image.width * image.height * image.bytesPerPixel, 0))
            << type;
    }
    // A finite weight far outside 0..1 whose blend has no int value leaves the pixel as it was.
    CImage8 grey(2, 2, CImage8::eGrayScale, false);
    Fill(grey, 9);
    // The weight is finite, so a test for NaN and infinity alone lets it through. The product,
    // about 2.55e32, does not fit an int, and C++ leaves such a conversion undefined, so the range
    // has to be checked before converting.
    ImageDrawing::PlotBlendedPixel(&grey, 1, 1, 255, 255, 255, 1e30f);
    EXPECT_EQ(Grey(grey, 1, 1), 9);
}
