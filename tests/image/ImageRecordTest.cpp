#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "image/Image16.h"
#include "image/Image8.h"
#include "support/Limits.h"

namespace {

// A default image is an empty grey image without a buffer, which a reader fills.
TEST(CImage8, DefaultImageIsEmptyGreyAndReadable) {
    CImage8 empty;
    EXPECT_TRUE(empty.HasSameFormat(CImage8(0, 0, CImage8::eGrayScale, true)));
    EXPECT_FALSE(empty.HasSameFormat(CImage8(0, 0, CImage8::eRGBInterleaved, true)));
    EXPECT_EQ(empty.pixels, nullptr);
    empty.ReleasePixels();

    const char name[] = "CImage8_DefaultImageIsEmptyGreyAndReadable.pgm";
    FILE* file = fopen(name, "wb");
    ASSERT_NE(file, nullptr);
    fputs("P5 2 1 255\nab", file);
    fclose(file);
    ASSERT_TRUE(empty.ReadImageFile(name));
    EXPECT_TRUE(empty.HasSameFormat(CImage8(2, 1, CImage8::eGrayScale, true)));
    EXPECT_EQ(empty.pixels[1], 'b');
}

TEST(CImage8, ConstructionAndRelease) {
    struct Case {
        CImage8::ImageType type;
        int32_t bytesPerPixel;
    };
    for (const Case& c :
         {Case{CImage8::eGrayScale, 1}, Case{CImage8::eRGBInterleaved, 3}, Case{CImage8::eRGBPlanar, 3}}) {
        CImage8 image(3, 2, c.type, false);
        EXPECT_EQ(image.bytesPerPixel, c.bytesPerPixel);
        ASSERT_NE(image.pixels, nullptr);
        EXPECT_TRUE(image.ownsPixels);
        // The spare byte after the pixel data is part of the buffer.
        image.pixels[c.bytesPerPixel * 6] = 1;
        image.ReleasePixels();
        image.ReleasePixels();
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_FALSE(image.ownsPixels);
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.height, 2);
        EXPECT_EQ(image.type, c.type);
    }

    CImage8 none(0, 0, CImage8::eGrayScale, false);
    ASSERT_NE(none.pixels, nullptr);
    EXPECT_TRUE(none.ownsPixels);
}

TEST(CImage8, HeaderOnlyNeverFreesTheCallersBuffer) {
    uint8_t buffer[7] = {1, 2, 3, 4, 5, 6, 7};
    {
        CImage8 view(3, 2, CImage8::eGrayScale, true);
        EXPECT_EQ(view.pixels, nullptr);
        EXPECT_FALSE(view.ownsPixels);
        view.pixels = buffer;
        view.ReleasePixels();
        EXPECT_EQ(view.pixels, nullptr);
        view.pixels = buffer;
    }
    EXPECT_EQ(buffer[6], 7);
}

TEST(CImage8, FormatComesFromTheOtherImage) {
    CImage8 source(5, 4, CImage8::eRGBPlanar, false);
    CImage8 copy(source, false);
    EXPECT_TRUE(copy.HasSameFormat(source));
    EXPECT_EQ(copy.bytesPerPixel, 3);
    EXPECT_NE(copy.pixels, source.pixels);
    CImage8 header(source, true);
    EXPECT_EQ(header.pixels, nullptr);
    EXPECT_TRUE(header.HasSameFormat(source));

    CImage8 interleaved(5, 4, CImage8::eRGBInterleaved, false);
    EXPECT_FALSE(interleaved.HasSameFormat(source));
    CImage8 odd(5, 4, CImage8::eRGBPlanar, true);
    odd.bytesPerPixel = 1;  // not compared
    EXPECT_TRUE(odd.HasSameFormat(source));
    EXPECT_FALSE(CImage8(4, 4, CImage8::eRGBPlanar, true).HasSameFormat(source));
    EXPECT_FALSE(CImage8(5, 5, CImage8::eRGBPlanar, true).HasSameFormat(source));
}

// An owning gradient image holds width x height values, every one of them writable.
TEST(CImage16, HoldsOneValuePerPixel) {
    CImage16 image(4, 3, false);
    ASSERT_NE(image.pixels, nullptr);
    for (int i = 0; i < 12; ++i) {
        image.pixels[i] = int16_t(-1000 * i);
    }
    EXPECT_EQ(image.pixels[11], -11000);
    EXPECT_EQ(CImage16(4, 3, true).pixels, nullptr);
    image.ReleasePixels();
    image.ReleasePixels();
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 3);
}

// Beyond the pixel cap neither record allocates: it is without pixels and keeps its size. The cap
// is the same for both, so a gradient image can always be made for an 8-bit one.
TEST(ImageRecords, SizesBeyondThePixelCapHaveNoPixels) {
    const int side = 1 << 14;  // side x side is exactly the cap
    ASSERT_EQ(int64_t(side) * side, Limits::kMaxImagePixels);
    for (CImage8::ImageType type : {CImage8::eGrayScale, CImage8::eRGBInterleaved, CImage8::eRGBPlanar}) {
        CImage8 image(side + 1, side, type, false);
        EXPECT_EQ(image.pixels, nullptr) << type;
        EXPECT_FALSE(image.ownsPixels) << type;
        EXPECT_EQ(image.width, side + 1) << type;
        EXPECT_EQ(image.height, side) << type;
    }
    CImage16 gradient(side, side + 1, false);
    EXPECT_EQ(gradient.pixels, nullptr);
    EXPECT_FALSE(gradient.ownsPixels);
    EXPECT_EQ(gradient.height, side + 1);
}

}  // namespace
