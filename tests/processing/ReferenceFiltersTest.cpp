// The optimised smoothing and Sobel filters against the plain reference, bit for bit, with the
// vector paths on and off.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "image/Image16.h"
#include "image/Image8.h"
#include "processing/CpuFeatures.h"
#include "processing/ImageProcessor.h"
#include "tests/processing/reference/ReferenceImageProcessor.h"

namespace {

// Applies smoothing and both Sobel filters to generated images through ImageProcessor and
// ReferenceImageProcessor and compares the complete output buffers, borders included. In the two
// tests over many sizes the outputs are filled from one shared seed before each separate-output
// call, so that pixels neither version writes compare equal. A further test uses a block pattern
// with full-contrast steps. The fixture chooses the vector paths by the test parameter and turns
// them on again afterwards.
size_t DataBytes(const CImage8& image) {
    return size_t(image.bytesPerPixel) * size_t(image.width) * size_t(image.height);
}

void FillRandom(CImage8* image, uint32_t seed) {
    std::mt19937 random(seed);
    for (size_t i = 0; i < DataBytes(*image); ++i) {
        image->pixels[i] = uint8_t(random());
    }
}

void FillRandom(CImage16* image, uint32_t seed) {
    std::mt19937 random(seed);
    for (size_t i = 0; i < size_t(image->width) * size_t(image->height); ++i) {
        // The cast keeps the low 16 bits, so the values cover the whole signed range, negative
        // ones included, and differ from typical filter results.
        image->pixels[i] = int16_t(random());
    }
}

// Widths around the 32-pixel vector step (an interior of 31, 32 and 33 pixels among them), a few
// heights, and full frames.
const int kWidths[] = {1, 2, 3, 4, 17, 33, 34, 35, 66, 97, 640};
const int kHeights[] = {1, 2, 3, 5, 480};

class FiltersAgainstReference : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { CpuFeatures::SetVectorPathsEnabled(GetParam()); }
    // Leaves the vector paths on for whichever test runs next, also after the run with them off.
    void TearDown() override { CpuFeatures::SetVectorPathsEnabled(true); }
};

TEST_P(FiltersAgainstReference, SmoothingGivesTheReferenceBytesSeparateAndInPlace) {
    uint32_t seed = 1;
    for (int width : kWidths) {
        for (int height : kHeights) {
            // The last entry is a type given by bare number. DataBytes works from the
            // bytesPerPixel that the image itself holds, so the fill and the comparison need no
            // case for it.
            for (CImage8::ImageType type :
                 {CImage8::eGrayScale, CImage8::eRGBInterleaved, CImage8::ImageType(5)}) {
                SCOPED_TRACE(testing::Message() << width << "x" << height << " type " << type);
                CImage8 input(width, height, type, false);
                CImage8 ours(width, height, type, false);
                CImage8 reference(width, height, type, false);
                FillRandom(&input, seed++);
                // The seed advances only after the second output is filled: the first round uses 1
                // for the input and 2 for both outputs.
                FillRandom(&ours, seed);
                FillRandom(&reference, seed++);
                ImageProcessor::GaussianSmooth3x3(&input, &ours);
                ReferenceImageProcessor::GaussianSmooth3x3(&input, &reference);
                ASSERT_EQ(0, memcmp(ours.pixels, reference.pixels, DataBytes(ours)));

                // Replaces the smoothed result with the unsmoothed input again, each version using
                // its own conversion between images of equal type. The filter then has one image
                // as source and destination, where reading a row that was already overwritten
                // would change the result.
                ImageProcessor::ConvertImage(&input, &ours);
                ImageProcessor::GaussianSmooth3x3(&ours, &ours);
                ReferenceImageProcessor::ConvertImage(&input, &reference);
                ReferenceImageProcessor::GaussianSmooth3x3(&reference, &reference);
                ASSERT_EQ(0, memcmp(ours.pixels, reference.pixels, DataBytes(ours)));
            }
        }
    }
}

TEST_P(FiltersAgainstReference, SobelGivesTheReferenceValuesSignedAndAbsolute) {
    uint32_t seed = 1000;
    for (int width : kWidths) {
        for (int height : kHeights) {
            CImage8 input(width, height, CImage8::eGrayScale, false);
            // One input serves all four combinations of direction and absolute value; only the
            // outputs are filled anew.
            FillRandom(&input, seed++);
            for (bool horizontal : {true, false}) {
                for (bool absoluteValue : {false, true}) {
                    SCOPED_TRACE(testing::Message() << width << "x" << height << " horizontal " << horizontal
                                                    << " absolute " << absoluteValue);
                    CImage16 ours(width, height, false);
                    CImage16 reference(width, height, false);
                    FillRandom(&ours, seed);
                    FillRandom(&reference, seed++);
                    if (horizontal) {
                        ImageProcessor::SobelX(&input, &ours, absoluteValue);
                        ReferenceImageProcessor::SobelX(&input, &reference, absoluteValue);
                    } else {
                        ImageProcessor::SobelY(&input, &ours, absoluteValue);
                        ReferenceImageProcessor::SobelY(&input, &reference, absoluteValue);
                    }
                    // A fatal check: the first mismatch ends the test, and the trace above names
                    // the size and the mode.
                    ASSERT_EQ(0, memcmp(ours.pixels, reference.pixels,
                                        sizeof(int16_t) * size_t(width) * size_t(height)));
                }
            }
        }
    }
}

// The extreme responses: steps from 0 to 255 in both directions give +-1020 in every lane.
TEST_P(FiltersAgainstReference, ExtremeStepsGiveTheReferenceValues) {
    const int width = 100, height = 8;
    CImage8 input(width, height, CImage8::eGrayScale, false);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Blocks 3 wide and 2 high alternate between 0 and 255. Around (1, 1) the row above
            // holds 0, 0, 0 and the row below 255, 255, 255, so the vertical Sobel weights 1, 2, 1
            // give a response of magnitude 255 * 4 = 1020.
            input.pixels[y * width + x] = uint8_t(((x / 3) + (y / 2)) % 2 ? 255 : 0);
        }
    }
    for (bool absoluteValue : {false, true}) {
        CImage16 ours(width, height, false), reference(width, height, false);
        ImageProcessor::SobelX(&input, &ours, absoluteValue);
        ReferenceImageProcessor::SobelX(&input, &reference, absoluteValue);
        // Not fatal, so a mismatch in one filter or mode still lets the others be compared.
        EXPECT_EQ(0, memcmp(ours.pixels, reference.pixels, sizeof(int16_t) * width * height));
        ImageProcessor::SobelY(&input, &ours, absoluteValue);
        ReferenceImageProcessor::SobelY(&input, &reference, absoluteValue);
        EXPECT_EQ(0, memcmp(ours.pixels, reference.pixels, sizeof(int16_t) * width * height));
    }
    CImage8 ours(width, height, CImage8::eGrayScale, false),
        reference(width, height, CImage8::eGrayScale, false);
    // Smoothing gets the same pattern, whose steps take up the full range of a byte.
    ImageProcessor::GaussianSmooth3x3(&input, &ours);
    ReferenceImageProcessor::GaussianSmooth3x3(&input, &reference);
    EXPECT_EQ(0, memcmp(ours.pixels, reference.pixels, DataBytes(ours)));
}

// Each test of the fixture runs once per value, and the lambda turns the value into the last part
// of the test's name.
INSTANTIATE_TEST_SUITE_P(VectorPaths, FiltersAgainstReference, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Enabled" : "Disabled";
                         });

}  // namespace
