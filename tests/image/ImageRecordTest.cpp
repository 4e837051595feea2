#include <gtest/gtest.h>

#include <cstdint>

#include "image/Image16.h"
#include "image/Image8.h"

namespace {

TEST(CImage8, ConstructionAndRelease) {
    CImage8 empty;
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);
    EXPECT_EQ(empty.bytesPerPixel, 0);
    EXPECT_EQ(empty.type, CImage8::eGrayScale);
    EXPECT_EQ(empty.pixels, nullptr);
    EXPECT_FALSE(empty.ownsPixels);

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

TEST(CImage16, Construction) {
    CImage16 image(4, 3, false);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_TRUE(image.ownsPixels);
    image.pixels[11] = -1;
    CImage16 header(4, 3, true);
    EXPECT_EQ(header.pixels, nullptr);
    EXPECT_FALSE(header.ownsPixels);
    image.ReleasePixels();
    image.ReleasePixels();
    EXPECT_EQ(image.width, 4);
}

}  // namespace
