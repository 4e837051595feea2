/*
 * Checks the 3x3 smoothing, the two Sobel filters and the frame clearing on images small enough to
 * work out by hand. A typical test fills the input with a constant, a step or a pattern, often
 * presets the output to a value the filter should replace, runs the filter and compares pixels.
 * Refused calls are checked twice over: by the exact text they print to stdout and by an output
 * that must keep its preset value. The helpers treat pixels as one contiguous run, so a pixel sits
 * at y * width + x, times the channel count for interleaved images.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/Image16.h"
#include "image/Image8.h"
#include "processing/ImageProcessor.h"

namespace {

// These messages are compared whole, trailing newline included, so a change of wording in the
// processor has to be made here too.
const char kSmoothMismatch[] =
    "error: input and output image do not match for ImageProcessor::GaussianSmooth3x3\n";
const char kSobelXMismatch[] = "error: input and output image do not match for ImageProcessor::SobelX\n";
const char kSobelYMismatch[] = "error: input and output image do not match for ImageProcessor::SobelY\n";
const char kFrameMismatch[] = "error: input and output images do not match for ImageProcessor::CopyFrame\n";

// Widens each factor before multiplying, so the product is formed in size_t rather than int. A 6 x
// 5 image with 3 bytes per pixel gives 90.
size_t DataBytes(const CImage8& image) {
    return size_t(image.bytesPerPixel) * size_t(image.width) * size_t(image.height);
}

// Returns a copy, so a snapshot taken before an in-place call stays valid after the image is
// overwritten.
std::vector<uint8_t> Bytes(const CImage8& image) {
    return std::vector<uint8_t>(image.pixels, image.pixels + DataBytes(image));
}

std::vector<int16_t> Values(const CImage16& image) {
    return std::vector<int16_t>(image.pixels, image.pixels + size_t(image.width) * size_t(image.height));
}

// Writes a repeatable pattern in which neighbouring pixels differ irregularly; the (i * i) % 13
// term keeps it from being a plain ramp. With seed 3, byte 0 is 33, byte 1 is 37 + 33 + 1 = 71,
// and byte 7 is 259 + 33 + 10 = 302, which wraps to 46.
void FillPattern(CImage8& image, int seed) {
    for (size_t i = 0; i < DataBytes(image); ++i) {
        image.pixels[i] = uint8_t((i * 37 + size_t(seed) * 11 + (i * i) % 13) & 0xff);
    }
}

void Fill(CImage8& image, uint8_t value) {
    memset(image.pixels, value, DataBytes(image));
}

// Loops instead of using memset, which could only repeat a single byte and not a general 16-bit
// value.
void Fill(CImage16& image, int16_t value) {
    for (size_t i = 0; i < size_t(image.width) * size_t(image.height); ++i) {
        image.pixels[i] = value;
    }
}

// Runs f and returns what it printed to stdout. googletest allows one stdout capture at a time, so
// f must not start its own and calls must not be nested.
template <typename F>
std::string Output(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

TEST(GaussianSmooth3x3, LonePixelSpreadsByTheBinomialWeights) {
    CImage8 input(7, 7, CImage8::eGrayScale, false);
    CImage8 output(7, 7, CImage8::eGrayScale, false);
    Fill(input, 0);
    // The lone pixel is the centre of a 7 x 7 image, so its eight neighbours are interior pixels
    // too and the whole 3 x 3 response is computed rather than copied as frame.
    input.pixels[3 * 7 + 3] = 255;
    ImageProcessor::GaussianSmooth3x3(&input, &output);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            const int dx = x - 3, dy = y - 3;
            // Pixels more than one step away in x or y keep 0. Each result is rounded on its own,
            // so the response adds up to 64 + 4 * 32 + 4 * 16 = 256, one more than the 255 put in.
            int expected = 0;
            if (dx == 0 && dy == 0) {
                expected = 64;  // (4 * 255 + 8) >> 4
            } else if ((dx == 0 || dy == 0) && dx * dx + dy * dy == 1) {
                expected = 32;  // (2 * 255 + 8) >> 4
            } else if (dx * dx == 1 && dy * dy == 1) {
                expected = 16;  // (255 + 8) >> 4
            }
            EXPECT_EQ(output.pixels[y * 7 + x], expected) << x << "," << y;
        }
    }
}

TEST(GaussianSmooth3x3, KeepsUniformImagesAndTheFrame) {
    for (CImage8::ImageType type : {CImage8::eGrayScale, CImage8::eRGBInterleaved}) {
        CImage8 uniform(6, 5, type, false);
        CImage8 smoothed(6, 5, type, false);
        Fill(uniform, 77);
        ImageProcessor::GaussianSmooth3x3(&uniform, &smoothed);
        // The weights add up to 16, so a constant survives the rounding: (16 * 77 + 8) >> 4 = 1240
        // >> 4 = 77. Frame pixels must match as well, since whole images are compared.
        EXPECT_EQ(Bytes(smoothed), Bytes(uniform));

        CImage8 input(6, 5, type, false);
        CImage8 output(6, 5, type, false);
        FillPattern(input, 3);
        // The preset 0 differs from the pattern nearly everywhere, so a frame pixel that was not
        // copied shows up.
        Fill(output, 0);
        ImageProcessor::GaussianSmooth3x3(&input, &output);
        const int channels = input.bytesPerPixel;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 6; ++x) {
                // Skips the interior; what remains is the one-pixel frame, which must equal the
                // input in every channel.
                if (x != 0 && x != 5 && y != 0 && y != 4) {
                    continue;
                }
                for (int c = 0; c < channels; ++c) {
                    const size_t i = (size_t(y) * 6 + size_t(x)) * size_t(channels) + size_t(c);
                    EXPECT_EQ(output.pixels[i], input.pixels[i]) << x << "," << y << "," << c;
                }
            }
        }
    }
}

// Each channel of an interleaved image is smoothed on its own.
TEST(GaussianSmooth3x3, SmoothsInterleavedChannelsSeparately) {
    CImage8 input(5, 5, CImage8::eRGBInterleaved, false);
    CImage8 output(5, 5, CImage8::eRGBInterleaved, false);
    Fill(input, 0);
    uint8_t* centre = input.pixels + 3 * (2 * 5 + 2);
    // Three different values, so a sum that mixed in a neighbouring byte of another channel would
    // give a wrong result in at least one of them.
    centre[0] = 255;
    centre[1] = 128;
    centre[2] = 16;
    ImageProcessor::GaussianSmooth3x3(&input, &output);
    const uint8_t* c = output.pixels + 3 * (2 * 5 + 2);
    EXPECT_EQ(c[0], 64);  // (1020 + 8) >> 4
    EXPECT_EQ(c[1], 32);  // (512 + 8) >> 4
    EXPECT_EQ(c[2], 4);   // (64 + 8) >> 4
    // The right neighbour sees the bright pixel with weight 2: (510 + 8) >> 4 = 32, (256 + 8) >> 4
    // = 16 and (32 + 8) >> 4 = 2.
    const uint8_t* right = output.pixels + 3 * (2 * 5 + 3);
    EXPECT_EQ(right[0], 32);
    EXPECT_EQ(right[1], 16);
    EXPECT_EQ(right[2], 2);
}

TEST(GaussianSmooth3x3, InPlaceEqualsSeparateOutput) {
    for (CImage8::ImageType type : {CImage8::eGrayScale, CImage8::eRGBInterleaved}) {
        CImage8 input(9, 7, type, false);
        CImage8 separate(9, 7, type, false);
        FillPattern(input, 5);
        // The separate result has to be made first, because the next call overwrites the input. In
        // place, a pixel's neighbours may already hold smoothed values when it is computed, so the
        // filter has to work from the original ones to pass.
        ImageProcessor::GaussianSmooth3x3(&input, &separate);
        ImageProcessor::GaussianSmooth3x3(&input, &input);
        EXPECT_EQ(Bytes(input), Bytes(separate));
    }
}

TEST(GaussianSmooth3x3, ImagesWithoutInteriorAreCopied) {
    // With a width or height of 1 or 2 no pixel has neighbours on both sides, so the whole image
    // counts as frame and the output must be a plain copy.
    for (int size : {1, 2}) {
        CImage8 wide(6, size, CImage8::eGrayScale, false);
        CImage8 wideOut(6, size, CImage8::eGrayScale, false);
        CImage8 tall(size, 6, CImage8::eRGBInterleaved, false);
        CImage8 tallOut(size, 6, CImage8::eRGBInterleaved, false);
        FillPattern(wide, 1);
        FillPattern(tall, 2);
        Fill(wideOut, 0);
        Fill(tallOut, 0);
        ImageProcessor::GaussianSmooth3x3(&wide, &wideOut);
        ImageProcessor::GaussianSmooth3x3(&tall, &tallOut);
        EXPECT_EQ(Bytes(wideOut), Bytes(wide));
        EXPECT_EQ(Bytes(tallOut), Bytes(tall));
    }
}

TEST(GaussianSmooth3x3, RejectsMismatchesAndPlanarImages) {
    CImage8 input(5, 5, CImage8::eGrayScale, false);
    FillPattern(input, 1);
    // One output differs from the input in width only, the other in type only, so each condition
    // is tested by itself.
    CImage8 narrower(4, 5, CImage8::eGrayScale, false);
    CImage8 colour(5, 5, CImage8::eRGBInterleaved, false);
    Fill(narrower, 3);
    Fill(colour, 3);
    EXPECT_EQ(Output([&] { ImageProcessor::GaussianSmooth3x3(&input, &narrower); }), kSmoothMismatch);
    EXPECT_EQ(Output([&] { ImageProcessor::GaussianSmooth3x3(&input, &colour); }), kSmoothMismatch);
    // A refused call must leave the output as it was: every byte still holds the 3 it was filled
    // with.
    EXPECT_EQ(Bytes(narrower), std::vector<uint8_t>(DataBytes(narrower), 3));
    EXPECT_EQ(Bytes(colour), std::vector<uint8_t>(DataBytes(colour), 3));

    // Planar images are not smoothed; in place they keep their pixels.
    CImage8 planar(5, 5, CImage8::eRGBPlanar, false);
    CImage8 planarOut(5, 5, CImage8::eRGBPlanar, false);
    FillPattern(planar, 4);
    Fill(planarOut, 9);
    const std::vector<uint8_t> before = Bytes(planar);
    // Type and size agree here, so the expected message is the one from CopyFrame and not the one
    // from GaussianSmooth3x3.
    EXPECT_EQ(Output([&] { ImageProcessor::GaussianSmooth3x3(&planar, &planarOut); }), kFrameMismatch);
    EXPECT_EQ(Bytes(planarOut), std::vector<uint8_t>(DataBytes(planarOut), 9));
    EXPECT_EQ(Output([&] { ImageProcessor::GaussianSmooth3x3(&planar, &planar); }), kFrameMismatch);
    EXPECT_EQ(Bytes(planar), before);

    // A type outside the three has no interior and no frame to copy: nothing changes, silently.
    CImage8 unknown(5, 5, CImage8::ImageType(5), false);
    CImage8 unknownOut(5, 5, CImage8::ImageType(5), false);
    FillPattern(unknown, 5);
    Fill(unknownOut, 9);
    // Saved before the calls because the last one uses the same image as input and output.
    const std::vector<uint8_t> unknownBefore = Bytes(unknown);
    EXPECT_EQ(Output([&] { ImageProcessor::GaussianSmooth3x3(&unknown, &unknownOut); }), "");
    EXPECT_EQ(Bytes(unknownOut), std::vector<uint8_t>(DataBytes(unknownOut), 9));
    EXPECT_EQ(Output([&] { ImageProcessor::GaussianSmooth3x3(&unknown, &unknown); }), "");
    EXPECT_EQ(Bytes(unknown), unknownBefore);
}

// A vertical step from 0 (columns 0 .. k - 1) to 255: +-1020 at columns k - 1 and k of every
// interior row, 0 elsewhere.
TEST(Sobel, StepResponses) {
    const int w = 8, h = 6;
    // k stays within 2 .. w - 2 so that both responding columns, k - 1 and k, are interior. For w
    // = 8 the extremes are columns 1 and 2 at k = 2, and columns 5 and 6 at k = 6.
    for (int k = 2; k <= w - 2; ++k) {
        for (bool rising : {true, false}) {
            for (bool absoluteValue : {false, true}) {
                CImage8 step(w, h, CImage8::eGrayScale, false);
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        // The comparison with rising flips the step: when rising is false, the
                        // columns left of k get 255 and the rest 0.
                        step.pixels[y * w + x] = uint8_t((x >= k) == rising ? 255 : 0);
                    }
                }
                CImage16 gx(w, h, false), gy(w, h, false);
                // The preset 7 proves that zeros are really written, in the frame as well as in
                // flat areas.
                Fill(gx, 7);
                Fill(gy, 7);
                ImageProcessor::SobelX(&step, &gx, absoluteValue);
                ImageProcessor::SobelY(&step, &gy, absoluteValue);
                // The column weights 1, 2, 1 give 4 * 255 = 1020, which needs the 16-bit output. A
                // falling step gives -1020 unless the absolute value is asked for.
                const int16_t response = rising || absoluteValue ? 1020 : -1020;
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        const bool interior = x > 0 && x < w - 1 && y > 0 && y < h - 1;
                        const int16_t expected = interior && (x == k - 1 || x == k) ? response : 0;
                        EXPECT_EQ(gx.pixels[y * w + x], expected) << k << " " << x << "," << y;
                        // Every column of the step image is constant, so the vertical gradient is
                        // 0 everywhere, whatever the flags.
                        EXPECT_EQ(gy.pixels[y * w + x], 0);
                    }
                }
            }
        }
    }
}

// The transposed step: SobelY responds positively where the image grows brighter downward.
TEST(Sobel, HorizontalStepAndSignConvention) {
    const int w = 5, h = 6;
    CImage8 step(w, h, CImage8::eGrayScale, false);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            step.pixels[y * w + x] = uint8_t(y >= 3 ? 200 : 0);
        }
    }
    CImage16 gx(w, h, false), gy(w, h, false);
    ImageProcessor::SobelX(&step, &gx, false);
    ImageProcessor::SobelY(&step, &gy, false);
    // Row 2 compares row 3 with row 1 and row 3 compares row 4 with row 2, each 4 * (200 - 0) =
    // 800. Row 1 compares two dark rows and gives 0.
    EXPECT_EQ(gy.pixels[2 * w + 2], 800);
    EXPECT_EQ(gy.pixels[3 * w + 2], 800);
    EXPECT_EQ(gy.pixels[1 * w + 2], 0);
    EXPECT_EQ(gy.pixels[3 * w + 0], 0);  // frame
    EXPECT_EQ(Values(gx), std::vector<int16_t>(w * h, 0));
}

TEST(Sobel, UniformAndTinyImagesGiveZeros) {
    CImage8 uniform(6, 4, CImage8::eGrayScale, false);
    Fill(uniform, 200);
    CImage16 gx(6, 4, false), gy(6, 4, false);
    Fill(gx, 5);
    Fill(gy, 5);
    ImageProcessor::SobelX(&uniform, &gx, false);
    ImageProcessor::SobelY(&uniform, &gy, true);
    EXPECT_EQ(Values(gx), std::vector<int16_t>(24, 0));
    EXPECT_EQ(Values(gy), std::vector<int16_t>(24, 0));

    // 3 x 3: only the centre is computed. 2 wide: only the zero frame.
    CImage8 small(3, 3, CImage8::eGrayScale, false);
    // The right column sums to 50 + 2 * 60 + 70 = 240 and the left one to 10 + 2 * 20 + 30 = 80;
    // the middle column has no weight in SobelX.
    const uint8_t values[9] = {10, 0, 50, 20, 0, 60, 30, 0, 70};
    memcpy(small.pixels, values, 9);
    CImage16 out(3, 3, false);
    Fill(out, 5);
    ImageProcessor::SobelX(&small, &out, false);
    EXPECT_EQ(Values(out), std::vector<int16_t>({0, 0, 0, 0, 160, 0, 0, 0, 0}));  // 240 - 80
    CImage8 narrow(2, 4, CImage8::eGrayScale, false);
    FillPattern(narrow, 1);
    CImage16 narrowOut(2, 4, false);
    Fill(narrowOut, 5);
    ImageProcessor::SobelY(&narrow, &narrowOut, false);
    EXPECT_EQ(Values(narrowOut), std::vector<int16_t>(8, 0));
}

TEST(Sobel, RejectsColourAndMismatchedSizes) {
    CImage8 colour(5, 5, CImage8::eRGBInterleaved, false);
    CImage8 grey(5, 5, CImage8::eGrayScale, false);
    FillPattern(colour, 1);
    FillPattern(grey, 1);
    CImage16 out(5, 5, false), shorter(5, 4, false);
    Fill(out, 5);
    Fill(shorter, 5);
    EXPECT_EQ(Output([&] { ImageProcessor::SobelX(&colour, &out, false); }), kSobelXMismatch);
    EXPECT_EQ(Output([&] { ImageProcessor::SobelY(&colour, &out, false); }), kSobelYMismatch);
    EXPECT_EQ(Output([&] { ImageProcessor::SobelX(&grey, &shorter, false); }), kSobelXMismatch);
    EXPECT_EQ(Output([&] { ImageProcessor::SobelY(&grey, &shorter, true); }), kSobelYMismatch);
    // Not even the zero frame may be written on a refused call, so all 25 and 20 values keep their
    // 5.
    EXPECT_EQ(Values(out), std::vector<int16_t>(25, 5));
    EXPECT_EQ(Values(shorter), std::vector<int16_t>(20, 5));
}

TEST(ClearFrame, ZeroesOnlyTheOutermostRing) {
    CImage16 image(5, 4, false);
    Fill(image, 9);
    ImageProcessor::ClearFrame(&image);
    const std::vector<int16_t> expected = {0, 0, 0, 0, 0,  //
                                           0, 9, 9, 9, 0,  //
                                           0, 9, 9, 9, 0,  //
                                           0, 0, 0, 0, 0};
    EXPECT_EQ(Values(image), expected);
    // In a single column every pixel lies on the left and right edge at once, so nothing of the 9s
    // may remain.
    CImage16 column(1, 3, false);
    Fill(column, 9);
    ImageProcessor::ClearFrame(&column);
    EXPECT_EQ(Values(column), std::vector<int16_t>(3, 0));
}

}  // namespace
