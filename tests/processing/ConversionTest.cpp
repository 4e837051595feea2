/*
 * Runs conversion, copying, clearing and frame copying on small images whose expected bytes can be
 * worked out pixel by pixel. A typical test fills input and output from different seeds, snapshots
 * the output, makes the call inside Printed, then compares pixels through At, so wrong values,
 * stray writes and unexpected messages all show. At hides the storage layout, which lets one loop
 * body serve grey, interleaved and planar images. Tests share the Optimized_ConvertImage pointer
 * and the hook record behind it; the test that installs a fake there must put the pointer back to
 * null before it ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/Image8.h"
#include "processing/ImageProcessor.h"
#include "processing/PerformanceLib.h"

namespace {

// These texts are compared with the whole captured output, so wording and the trailing newline
// must match exactly, and a message printed twice would fail too.
const char kCopyRoiMismatch[] = "error: ROI and output image do not match for ImageProcessor::CopyImage\n";
const char kCopyRoiOutside[] = "error: ROI is out of image in ImageProcessor::CopyImage\n";
const char kCopyMismatch[] = "error: input and output image do not match for ImageProcessor::CopyImage\n";
const char kFrameMismatch[] = "error: input and output images do not match for ImageProcessor::CopyFrame\n";
const char kConvertMismatch[] =
    "error: input and output image do not match for ImageProcessor::ConvertImage\n";

// Counts pixel bytes only, from the image's current fields. A test that changes bytesPerPixel
// afterwards also changes what Fill and Bytes will touch.
size_t DataBytes(const CImage8& image) {
    return size_t(image.bytesPerPixel) * size_t(image.width) * size_t(image.height);
}

// Every byte gets a value from its index (seed varies it), so misplaced bytes show.
void Fill(CImage8& image, int seed) {
    for (size_t i = 0; i < DataBytes(image); ++i) {
        // The sum wraps modulo 256. With seed 1 the bytes start 32, 39, 46. Since 31 is odd, two
        // seeds less than 256 apart differ at every index, so an output filled from another seed
        // never matches the input at the same offset by chance.
        image.pixels[i] = uint8_t(i * 7 + size_t(seed) * 31 + 1);
    }
}

// Takes an independent copy, so a snapshot made before a call stays valid as the reference after
// the call has written to the image.
std::vector<uint8_t> Bytes(const CImage8& image) {
    return std::vector<uint8_t>(image.pixels, image.pixels + DataBytes(image));
}

// Channel c of pixel (x, y) as the image's own layout stores it.
uint8_t& At(CImage8& image, int x, int y, int c) {
    // Pixel index in row order. In a 5 x 3 image, pixel (2, 1) has i = 7; its channel 2 is byte 3
    // * 7 + 2 = 23 when interleaved and byte 2 * 15 + 7 = 37 when planar. Grey ignores c, so
    // callers may pass any channel for it. The result is a reference, which lets tests write
    // through it as well.
    const size_t i = size_t(y) * size_t(image.width) + size_t(x);
    switch (image.type) {
        case CImage8::eGrayScale:
            return image.pixels[i];
        case CImage8::eRGBInterleaved:
            return image.pixels[3 * i + size_t(c)];
        default:
            return image.pixels[size_t(c) * size_t(image.width) * size_t(image.height) + i];
    }
}

// Runs the call with stdout redirected and returns what it printed, an empty string for a silent
// call. GoogleTest allows one stdout capture at a time, so calls to Printed must not be nested.
std::string Printed(const std::function<void()>& call) {
    testing::internal::CaptureStdout();
    call();
    return testing::internal::GetCapturedStdout();
}

struct GrayCase {
    uint8_t r, g, b;
    // weighted is the result expected with fastGray off, fast the one with it on. For (10, 200,
    // 30) the first formula gives (97970 + 3847000 + 112080 + 16384) >> 15 = 124 and the second
    // (10 + 400 + 30 + 2) >> 2 = 110. Rows such as (0, 0, 2), with 0 against 1, tell the two apart
    // at the rounding limit.
    uint8_t weighted, fast;
};

// Values worked out by hand from (9797 R + 19235 G + 3736 B + 16384) >> 15 and (R + 2G + B + 2) >> 2.
const GrayCase kGrayCases[] = {{255, 255, 255, 255, 255}, {255, 0, 0, 76, 64}, {0, 255, 0, 150, 128},
                               {0, 0, 255, 29, 64},       {0, 0, 0, 0, 0},     {1, 1, 1, 1, 1},
                               {0, 0, 1, 0, 0},           {0, 0, 2, 0, 1},     {2, 0, 0, 1, 1},
                               {1, 0, 0, 0, 0},           {0, 1, 0, 1, 1},     {10, 200, 30, 124, 110}};

TEST(ConvertImage, GreyFormulasFromInterleavedAndPlanar) {
    for (CImage8::ImageType colour : {CImage8::eRGBInterleaved, CImage8::eRGBPlanar}) {
        for (bool fastGray : {false, true}) {
            // The image is one row with a pixel per table entry, so rows can be added to the table
            // without touching the test.
            const int n = int(sizeof(kGrayCases) / sizeof(kGrayCases[0]));
            CImage8 in(n, 1, colour, false);
            CImage8 out(n, 1, CImage8::eGrayScale, false);
            for (int x = 0; x < n; ++x) {
                // Writing through At puts the same colour into either layout, so both must produce
                // the same grey values.
                At(in, x, 0, 0) = kGrayCases[x].r;
                At(in, x, 0, 1) = kGrayCases[x].g;
                At(in, x, 0, 2) = kGrayCases[x].b;
            }
            ImageProcessor::ConvertImage(&in, &out, fastGray);
            for (int x = 0; x < n; ++x) {
                const GrayCase& c = kGrayCases[x];
                // The components are cast to int for the failure text because a stream would print
                // uint8_t as a character.
                EXPECT_EQ(out.pixels[x], fastGray ? c.fast : c.weighted)
                    << int(c.r) << "," << int(c.g) << "," << int(c.b) << " type " << colour << " fast "
                    << fastGray;
            }
        }
    }
}

TEST(ConvertImage, GreyToColourAndBackKeepsEveryLevel) {
    // 16 x 16 gives exactly 256 pixels, one for each possible grey level.
    CImage8 gray(16, 16, CImage8::eGrayScale, false);
    for (int i = 0; i < 256; ++i) {
        gray.pixels[i] = uint8_t(i);
    }
    for (CImage8::ImageType colour : {CImage8::eRGBInterleaved, CImage8::eRGBPlanar}) {
        for (bool fastGray : {false, true}) {
            CImage8 rgb(16, 16, colour, false);
            CImage8 back(16, 16, CImage8::eGrayScale, false);
            ImageProcessor::ConvertImage(&gray, &rgb, fastGray);
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        // Grey is expected in all three channels unchanged, whichever fastGray
                        // value is passed. ASSERT stops the test at the first wrong channel
                        // instead of reporting up to 768 of them.
                        ASSERT_EQ(At(rgb, x, y, c), gray.pixels[y * 16 + x]);
                    }
                }
            }
            // The way back is exact because each formula's weights add up to its divisor: 9797 +
            // 19235 + 3736 = 32768 and 1 + 2 + 1 = 4. Level 100 gives (3276800 + 16384) >> 15 =
            // 100 and (400 + 2) >> 2 = 100. Changing one weight alone would break this.
            ImageProcessor::ConvertImage(&rgb, &back, fastGray);
            EXPECT_EQ(Bytes(back), Bytes(gray)) << colour << " " << fastGray;
        }
    }
}

TEST(ConvertImage, ColourLayoutsMoveChannels) {
    // Width and height differ so that a mix-up of the two in the plane or row offsets moves bytes
    // visibly.
    CImage8 inter(5, 3, CImage8::eRGBInterleaved, false);
    Fill(inter, 1);
    CImage8 planar(5, 3, CImage8::eRGBPlanar, false);
    CImage8 again(5, 3, CImage8::eRGBInterleaved, false);
    ImageProcessor::ConvertImage(&inter, &planar, false);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(At(planar, x, y, c), At(inter, x, y, c));
            }
        }
    }
    // The flag is true here and false on the way out: between two colour layouts it must make no
    // difference, as no grey value is computed.
    ImageProcessor::ConvertImage(&planar, &again, true);
    EXPECT_EQ(Bytes(again), Bytes(inter));
}

// A region is clipped per bound, converted at its own position, and nothing else is touched.
TEST(ConvertImage, RegionsAreClippedPerBound) {
    struct Case {
        RegionOfInterest region;
        int minX, minY, maxX, maxY;  // expected pixels written; minX > maxX for none
    };
    // Bounds are inclusive, and each is clamped by itself to 0..4 in x and 0..3 in y. The region
    // from x = -5 to -2 therefore does not vanish: both ends become 0 and column 0 is written.
    // Likewise 9..12 becomes column 4. A region is empty only when its minimum still exceeds its
    // maximum after clamping, as with y from 3 to 1.
    const Case cases[] = {
        {{1, 1, 3, 2}, 1, 1, 3, 2},     {{-5, 1, -2, 3}, 0, 1, 0, 3}, {{2, -9, 99, 0}, 2, 0, 4, 0},
        {{0, 3, 4, 1}, 1, 0, 0, -1},    {{9, 0, 12, 3}, 4, 0, 4, 3},  {{3, 0, 1, 3}, 1, 0, 0, -1},
        {{-9, -9, 99, 99}, 0, 0, 4, 3},
    };
    for (const Case& c : cases) {
        CImage8 in(5, 4, CImage8::eGrayScale, false);
        Fill(in, 2);
        CImage8 out(5, 4, CImage8::eRGBInterleaved, false);
        Fill(out, 3);
        const std::vector<uint8_t> before = Bytes(out);
        // Clipping is silent, so even a region far outside the image must print nothing.
        EXPECT_EQ(Printed([&] { ImageProcessor::ConvertImage(&in, &out, false, &c.region); }), "");
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                // For the empty cases the expected range is 1..0 in x, which no x satisfies, so
                // the whole output is checked as untouched.
                const bool inside = x >= c.minX && x <= c.maxX && y >= c.minY && y <= c.maxY;
                for (int ch = 0; ch < 3; ++ch) {
                    // Inside, the grey byte is repeated in each channel. Outside, the old byte is
                    // looked up in the snapshot with the interleaved offset, because At needs an
                    // image and not a vector.
                    const uint8_t expected = inside ? At(in, x, y, 0) : before[size_t(3 * (y * 5 + x) + ch)];
                    EXPECT_EQ(At(out, x, y, ch), expected)
                        << "region " << c.region.minX << "," << c.region.minY << "," << c.region.maxX << ","
                        << c.region.maxY << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(ConvertImage, SameTypeCopiesWithRegionClipped) {
    CImage8 in(4, 3, CImage8::eRGBPlanar, false);
    Fill(in, 4);
    CImage8 viaConvert(4, 3, CImage8::eRGBPlanar, false);
    CImage8 viaCopy(4, 3, CImage8::eRGBPlanar, false);
    Fill(viaConvert, 5);
    Fill(viaCopy, 5);
    // maxX 8 is clipped to 3, leaving columns 2 and 3 of row 1: two bytes in each of the three
    // planes, 6 of 36 in total.
    const RegionOfInterest region{2, 1, 8, 1};
    ImageProcessor::ConvertImage(&in, &viaConvert, true, &region);
    ImageProcessor::CopyImage(&in, &viaCopy, &region, true);
    // Between equal types, conversion with a region must act like CopyImage with sameSize set,
    // which keeps the region at its own position.
    EXPECT_EQ(Bytes(viaConvert), Bytes(viaCopy));
    // Guards the comparison above: if both calls ignored the region and copied everything, they
    // would still agree with each other.
    EXPECT_NE(Bytes(viaConvert), Bytes(in));
    EXPECT_EQ(At(viaConvert, 3, 1, 2), At(in, 3, 1, 2));

    // Without a region the whole image is copied, which also replaces the bytes the clipped call
    // left alone.
    ImageProcessor::ConvertImage(&in, &viaConvert);
    EXPECT_EQ(Bytes(viaConvert), Bytes(in));
}

TEST(ConvertImage, RejectsSizeMismatchAndIgnoresUnknownTypes) {
    CImage8 in(4, 3, CImage8::eRGBInterleaved, false);
    Fill(in, 6);
    // Each size differs from 4 x 3 in one dimension only, so width and height are each shown to be
    // checked.
    for (auto size : {std::make_pair(5, 3), std::make_pair(4, 2)}) {
        CImage8 out(size.first, size.second, CImage8::eGrayScale, false);
        Fill(out, 7);
        const std::vector<uint8_t> before = Bytes(out);
        EXPECT_EQ(Printed([&] { ImageProcessor::ConvertImage(&in, &out); }), kConvertMismatch);
        EXPECT_EQ(Bytes(out), before);
    }
    // bytesPerPixel is not compared: only width and height.
    CImage8 out(4, 3, CImage8::eGrayScale, false);
    // From here on DataBytes would return 36 for an image created with one byte per pixel, so out
    // must not go to Fill or Bytes any more.
    out.bytesPerPixel = 3;
    EXPECT_EQ(Printed([&] { ImageProcessor::ConvertImage(&in, &out); }), "");

    CImage8 odd(4, 3, CImage8::eRGBInterleaved, false);
    Fill(odd, 8);
    // The type is changed after Fill. Bytes still works because it depends on the size fields and
    // not on type, whereas At would treat this image as planar.
    odd.type = static_cast<CImage8::ImageType>(5);
    const std::vector<uint8_t> before = Bytes(odd);
    // An unknown type is passed over without a message, unlike a size mismatch, both as output
    // here and as input below.
    EXPECT_EQ(Printed([&] { ImageProcessor::ConvertImage(&in, &odd); }), "");
    EXPECT_EQ(Bytes(odd), before);
    CImage8 gray(4, 3, CImage8::eGrayScale, false);
    Fill(gray, 9);
    const std::vector<uint8_t> grayBefore = Bytes(gray);
    EXPECT_EQ(Printed([&] { ImageProcessor::ConvertImage(&odd, &gray); }), "");
    EXPECT_EQ(Bytes(gray), grayBefore);
}

// Records what reached the fake entry point. result is what the fake returns: 1 stands for a call
// it has handled, 0, the default, for one it declines.
struct HookCall {
    int calls = 0;
    const CImage8* input = nullptr;
    CImage8* output = nullptr;
    bool fastGray = false;
    const RegionOfInterest* region = nullptr;
    int32_t result = 0;
};
// Lives at namespace scope because the entry point is a plain function pointer, which cannot carry
// captured state. Assign a fresh HookCall before a phase, or counts and pointers from the previous
// one remain.
HookCall hook;

// Only records its arguments and never touches the pixels, so any change in an image must come
// from ImageProcessor itself.
int32_t FakeConvert(const CImage8* input, CImage8* output, bool fastGray, const RegionOfInterest* region) {
    hook.calls++;
    hook.input = input;
    hook.output = output;
    hook.fastGray = fastGray;
    hook.region = region;
    return hook.result;
}

TEST(ConvertImage, AccelerationEntryPointComesFirst) {
    CImage8 in(4, 3, CImage8::eRGBInterleaved, false);
    Fill(in, 10);
    CImage8 wrongSize(2, 2, CImage8::eGrayScale, false);
    Fill(wrongSize, 11);
    const std::vector<uint8_t> before = Bytes(wrongSize);
    const RegionOfInterest region{0, 0, 1, 1};

    // The pointer is global and outlives this test. The checks up to the reset at the end are
    // EXPECT and not ASSERT, so a failed one still lets control reach that reset.
    Optimized_ConvertImage = FakeConvert;
    hook = HookCall();
    hook.result = 1;
    // A taken call skips every check: no message even for a size mismatch.
    EXPECT_EQ(Printed([&] { ImageProcessor::ConvertImage(&in, &wrongSize, true, &region); }), "");
    EXPECT_EQ(hook.calls, 1);
    EXPECT_EQ(hook.input, &in);
    EXPECT_EQ(hook.output, &wrongSize);
    EXPECT_TRUE(hook.fastGray);
    // Compares addresses, not contents: the fake must receive the caller's own region, not a
    // clipped copy.
    EXPECT_EQ(hook.region, &region);
    EXPECT_EQ(Bytes(wrongSize), before);

    // A declined call falls back to the operation's own checks and work.
    hook = HookCall();
    EXPECT_EQ(Printed([&] { ImageProcessor::ConvertImage(&in, &wrongSize, false, nullptr); }),
              kConvertMismatch);
    EXPECT_EQ(hook.calls, 1);
    EXPECT_EQ(hook.region, nullptr);
    CImage8 gray(4, 3, CImage8::eGrayScale, false);
    ImageProcessor::ConvertImage(&in, &gray, true);
    // The hook was not reset between the two declined calls, so the count reaches 2: the entry
    // point is tried again each time, even after declining.
    EXPECT_EQ(hook.calls, 2);
    // With seed 10 the first pixel is (55, 62, 69), so the fast formula gives (55 + 124 + 69 + 2)
    // >> 2 = 62. This shows that fastGray also reaches the fallback path.
    EXPECT_EQ(gray.pixels[0], (in.pixels[0] + 2 * in.pixels[1] + in.pixels[2] + 2) >> 2);
    Optimized_ConvertImage = nullptr;
}

TEST(CopyImage, WholeImageAndOntoItself) {
    for (CImage8::ImageType type : {CImage8::eGrayScale, CImage8::eRGBInterleaved, CImage8::eRGBPlanar}) {
        CImage8 in(3, 5, type, false);
        Fill(in, 12);
        CImage8 out(in, false);
        ImageProcessor::CopyImage(&in, &out);
        EXPECT_EQ(Bytes(out), Bytes(in));
        const std::vector<uint8_t> before = Bytes(in);
        const RegionOfInterest region{0, 1, 2, 3};
        // Source and destination are the same object, once whole and once with a region; neither
        // call may alter a byte.
        ImageProcessor::CopyImage(&in, &in);
        ImageProcessor::CopyImage(&in, &in, &region, true);
        EXPECT_EQ(Bytes(in), before);
    }
}

// Which line a rejected copy prints, and that the output stays as it was.
TEST(CopyImage, RejectionsInCheckOrder) {
    // The input is a 5 x 4 grey image in every case. outWidth, outHeight and outType describe the
    // output, and region counts only when hasRegion is set; otherwise a null pointer is passed.
    struct Case {
        const char* name;
        int outWidth, outHeight;
        CImage8::ImageType outType;
        bool hasRegion;
        RegionOfInterest region;
        bool sameSize;
        const char* line;
    };
    // An inclusive region is max - min + 1 pixels wide, so {1, 1, 3, 2} needs an output of 3 x 2.
    // In "size checked before position" the region {4, 1, 6, 2} is both 3 wide for a 4-wide output
    // and beyond column 4; the mismatch line must win. With sameSize set the images are compared
    // with each other instead, so the last case gets the whole-copy message although its region
    // fits.
    const Case cases[] = {
        {"region one column narrower than output",
         4,
         2,
         CImage8::eGrayScale,
         true,
         {1, 1, 3, 2},
         false,
         kCopyRoiMismatch},
        {"region one row taller than output",
         3,
         1,
         CImage8::eGrayScale,
         true,
         {1, 1, 3, 2},
         false,
         kCopyRoiMismatch},
        {"region size right, type differs",
         3,
         2,
         CImage8::eRGBPlanar,
         true,
         {1, 1, 3, 2},
         false,
         kCopyRoiMismatch},
        {"size checked before position",
         4,
         2,
         CImage8::eGrayScale,
         true,
         {4, 1, 6, 2},
         false,
         kCopyRoiMismatch},
        {"one pixel past the right edge",
         3,
         2,
         CImage8::eGrayScale,
         true,
         {3, 1, 5, 2},
         false,
         kCopyRoiOutside},
        {"left of the image", 3, 2, CImage8::eGrayScale, true, {-1, 0, 1, 1}, false, kCopyRoiOutside},
        {"below the image", 3, 2, CImage8::eGrayScale, true, {0, 3, 2, 4}, false, kCopyRoiOutside},
        {"whole copy, width differs", 6, 4, CImage8::eGrayScale, false, {}, false, kCopyMismatch},
        {"whole copy, type differs", 5, 4, CImage8::eRGBInterleaved, false, {}, false, kCopyMismatch},
        {"sameSize copy, height differs", 5, 3, CImage8::eGrayScale, true, {0, 0, 1, 1}, true, kCopyMismatch},
    };
    for (const Case& c : cases) {
        CImage8 in(5, 4, CImage8::eGrayScale, false);
        Fill(in, 13);
        CImage8 out(c.outWidth, c.outHeight, c.outType, false);
        Fill(out, 14);
        const std::vector<uint8_t> before = Bytes(out);
        const RegionOfInterest* region = c.hasRegion ? &c.region : nullptr;
        EXPECT_EQ(Printed([&] { ImageProcessor::CopyImage(&in, &out, region, c.sameSize); }), c.line)
            << c.name;
        EXPECT_EQ(Bytes(out), before) << c.name;
    }
}

TEST(CopyImage, RegionIntoItsOwnImage) {
    for (CImage8::ImageType type : {CImage8::eGrayScale, CImage8::eRGBInterleaved, CImage8::eRGBPlanar}) {
        CImage8 in(5, 4, type, false);
        Fill(in, 15);
        CImage8 out(3, 2, type, false);
        // Covers columns 2..4 and rows 1..2, reaching the last column, so this is also the
        // furthest right a 3-wide region may lie without being rejected.
        const RegionOfInterest region{2, 1, 4, 2};
        EXPECT_EQ(Printed([&] { ImageProcessor::CopyImage(&in, &out, &region, false); }), "");
        // The output's planes are of its own size (3 x 2), each holding the region's span.
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                for (int c = 0; c < (type == CImage8::eGrayScale ? 1 : 3); ++c) {
                    // The region's corner moves to (0, 0). For planar images, channel 1 of output
                    // pixel (0, 0) is byte 6 of the output but byte 20 + 7 = 27 of the input,
                    // since the two plane sizes differ.
                    EXPECT_EQ(At(out, x, y, c), At(in, x + 2, y + 1, c)) << type << " " << x << "," << y;
                }
            }
        }
    }
}

TEST(CopyImage, SameSizeRegionIsClippedToItsPosition) {
    struct Case {
        RegionOfInterest region;
        int minX, minY, maxX, maxY;
    };
    // The first region is the one that the sameSize = false form rejects as out of the image. Here
    // the pixels keep their position, so it is cut to columns 3..4 instead.
    const Case cases[] = {
        {{3, 1, 5, 2}, 3, 1, 4, 2},    // one past the right edge: clipped, no message
        {{-4, 0, -1, 2}, 0, 0, 0, 2},  // wholly left: column 0
        {{1, 3, 3, 1}, 1, 0, 0, -1},   // minY > maxY: nothing
        {{6, 0, 9, 3}, 4, 0, 4, 3},    // wholly right: last column
    };
    for (CImage8::ImageType type : {CImage8::eGrayScale, CImage8::eRGBInterleaved, CImage8::eRGBPlanar}) {
        for (const Case& c : cases) {
            CImage8 in(5, 4, type, false);
            Fill(in, 16);
            CImage8 out(5, 4, type, false);
            Fill(out, 17);
            // A second image with the same seed serves as the snapshot, because At can then find
            // the old value in whichever layout is under test.
            CImage8 before(5, 4, type, false);
            Fill(before, 17);
            EXPECT_EQ(Printed([&] { ImageProcessor::CopyImage(&in, &out, &c.region, true); }), "");
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 5; ++x) {
                    const bool inside = x >= c.minX && x <= c.maxX && y >= c.minY && y <= c.maxY;
                    for (int ch = 0; ch < (type == CImage8::eGrayScale ? 1 : 3); ++ch) {
                        EXPECT_EQ(At(out, x, y, ch), inside ? At(in, x, y, ch) : At(before, x, y, ch))
                            << type << " region " << c.region.minX << ".." << c.region.maxX << " at " << x
                            << "," << y;
                    }
                }
            }
        }
    }
}

TEST(ClearImage, WholeAndClippedRegions) {
    struct Case {
        bool hasRegion;
        RegionOfInterest region;
        int minX, minY, maxX, maxY;
    };
    // The expected ranges follow the same per-bound clamping as conversion: x from -7 to -3
    // becomes column 0, and {3, -2, 99, 0} becomes columns 3..4 of row 0. Without a region the
    // whole image is cleared.
    const Case cases[] = {
        {false, {}, 0, 0, 4, 3},
        {true, {1, 1, 2, 2}, 1, 1, 2, 2},
        {true, {-7, 1, -3, 2}, 0, 1, 0, 2},
        {true, {3, -2, 99, 0}, 3, 0, 4, 0},
        {true, {0, 2, 4, 1}, 1, 0, 0, -1},
        {true, {4, 0, 2, 3}, 1, 0, 0, -1},
    };
    for (CImage8::ImageType type : {CImage8::eGrayScale, CImage8::eRGBInterleaved, CImage8::eRGBPlanar}) {
        for (const Case& c : cases) {
            CImage8 image(5, 4, type, false);
            Fill(image, 18);
            CImage8 before(5, 4, type, false);
            Fill(before, 18);
            image.pixels[DataBytes(image)] = 0xAB;  // the spare byte belongs to no pixel
            EXPECT_EQ(Printed([&] { ImageProcessor::ClearImage(&image, c.hasRegion ? &c.region : nullptr); }),
                      "");
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 5; ++x) {
                    const bool inside = x >= c.minX && x <= c.maxX && y >= c.minY && y <= c.maxY;
                    for (int ch = 0; ch < (type == CImage8::eGrayScale ? 1 : 3); ++ch) {
                        EXPECT_EQ(At(image, x, y, ch), inside ? 0 : At(before, x, y, ch))
                            << type << " at " << x << "," << y;
                    }
                }
            }
            // Catches a clear that runs one byte past the last pixel, which no comparison through
            // At could see.
            EXPECT_EQ(image.pixels[DataBytes(image)], 0xAB);
        }
    }
}

TEST(ClearImage, EmptyImageWithRegionTouchesNothing) {
    // With width 0 the last column would be -1, so clamping has no valid column to land on.
    // pixels[0] is then the spare byte and not a pixel, and any write to it is an error.
    CImage8 image(0, 3, CImage8::eGrayScale, false);
    image.pixels[0] = 9;
    const RegionOfInterest region{-2, 0, 5, 2};
    ImageProcessor::ClearImage(&image, &region);
    EXPECT_EQ(image.pixels[0], 9);
}

TEST(CopyFrame, CopiesBorderOnly) {
    for (CImage8::ImageType type : {CImage8::eGrayScale, CImage8::eRGBInterleaved}) {
        // Heights 1 and 2 consist of border rows only, so everything is copied, and first and last
        // row coincide at height 1. Height 3 leaves two inner pixels, (1, 1) and (2, 1), and
        // height 5 leaves six, which must keep their old values.
        for (int height : {1, 2, 3, 5}) {
            CImage8 in(4, height, type, false);
            Fill(in, 19);
            CImage8 out(4, height, type, false);
            Fill(out, 20);
            CImage8 before(4, height, type, false);
            Fill(before, 20);
            EXPECT_EQ(Printed([&] { ImageProcessor::CopyFrame(&in, &out); }), "");
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < 4; ++x) {
                    const bool frame = y == 0 || y == height - 1 || x == 0 || x == 3;
                    for (int c = 0; c < (type == CImage8::eGrayScale ? 1 : 3); ++c) {
                        EXPECT_EQ(At(out, x, y, c), frame ? At(in, x, y, c) : At(before, x, y, c))
                            << type << " height " << height << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(CopyFrame, RejectsMismatchAndPlanar) {
    struct Case {
        int width, height;
        CImage8::ImageType inType, outType;
    };
    // In the first case size and type agree and the copy is refused only because the images are
    // planar. The others differ from the input in width, height and type, one at a time.
    const Case cases[] = {{4, 3, CImage8::eRGBPlanar, CImage8::eRGBPlanar},
                          {5, 3, CImage8::eGrayScale, CImage8::eGrayScale},
                          {4, 2, CImage8::eGrayScale, CImage8::eGrayScale},
                          {4, 3, CImage8::eGrayScale, CImage8::eRGBInterleaved}};
    for (const Case& c : cases) {
        CImage8 in(4, 3, c.inType, false);
        Fill(in, 21);
        CImage8 out(c.width, c.height, c.outType, false);
        Fill(out, 22);
        const std::vector<uint8_t> before = Bytes(out);
        EXPECT_EQ(Printed([&] { ImageProcessor::CopyFrame(&in, &out); }), kFrameMismatch);
        EXPECT_EQ(Bytes(out), before);
    }
}

TEST(CopyFrame, SharedBufferAndEmptyImagesDoNothing) {
    CImage8 owner(4, 3, CImage8::eRGBInterleaved, false);
    Fill(owner, 23);
    const std::vector<uint8_t> before = Bytes(owner);
    CImage8 view(owner, true);
    // Makes two distinct image objects use one buffer, so the case is recognisable only by the
    // pixel pointer and not by the object addresses.
    view.pixels = owner.pixels;
    EXPECT_EQ(Printed([&] { ImageProcessor::CopyFrame(&owner, &view); }), "");
    EXPECT_EQ(Bytes(owner), before);

    // No rows or no columns: there is no frame, and nothing past the one-byte buffers is touched.
    for (auto size : {std::make_pair(7, 0), std::make_pair(0, 7)}) {
        CImage8 in(size.first, size.second, CImage8::eGrayScale, false);
        CImage8 out(size.first, size.second, CImage8::eGrayScale, false);
        in.pixels[0] = 1;
        out.pixels[0] = 2;
        EXPECT_EQ(Printed([&] { ImageProcessor::CopyFrame(&in, &out); }), "");
        EXPECT_EQ(out.pixels[0], 2);
    }
}

}  // namespace
