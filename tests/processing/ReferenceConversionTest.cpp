// The optimised conversions against the plain reference, byte for byte, with the vector paths on
// and off.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "image/Image8.h"
#include "processing/CpuFeatures.h"
#include "processing/ImageProcessor.h"
#include "processing/RegionOfInterest.h"
#include "tests/processing/reference/ReferenceImageProcessor.h"

namespace {

// Each combination of size, type pair, grey formula and region converts one random input twice,
// with ImageProcessor and with ReferenceImageProcessor, and the whole output buffers are compared.
// Both outputs are filled from the same seed beforehand, so pixels that neither conversion writes
// compare equal, while a write by just one of them outside the region shows up. The fixture sets
// the vector path switch before the test body and turns it back on afterwards.
size_t DataBytes(const CImage8& image) {
    return size_t(image.bytesPerPixel) * size_t(image.width) * size_t(image.height);
}

void FillRandom(CImage8* image, uint32_t seed) {
    std::mt19937 random(seed);
    for (size_t i = 0; i < DataBytes(*image); ++i) {
        image->pixels[i] = uint8_t(random());
    }
}

struct Size {
    int width;
    int height;
};

// Widths around the 16-pixel vector step, and a full frame.
const Size kSizes[] = {{1, 1}, {15, 1}, {16, 1}, {17, 3}, {33, 7}, {47, 5}, {640, 480}};
const CImage8::ImageType kTypes[] = {CImage8::eGrayScale, CImage8::eRGBInterleaved, CImage8::eRGBPlanar};

class ConversionAgainstReference : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { CpuFeatures::SetVectorPathsEnabled(GetParam()); }
    // Turned on whatever the parameter was, because the switch outlives the fixture and would
    // otherwise leave later tests without the vector paths.
    void TearDown() override { CpuFeatures::SetVectorPathsEnabled(true); }
};

TEST_P(ConversionAgainstReference, EveryTypePairSizeFormulaAndRegionGivesTheReferenceBytes) {
    uint32_t seed = 1;
    for (const Size& size : kSizes) {
        for (CImage8::ImageType from : kTypes) {
            for (CImage8::ImageType to : kTypes) {
                for (bool fastGray : {false, true}) {
                    // No region, a region with an odd span starting at an odd column, and one that
                    // reaches beyond the image.
                    const RegionOfInterest inner = {1, 0, size.width - 2, size.height - 1};
                    // For the 1 x 1 size the inner region comes out as {1, 0, -1, 0} and this one
                    // as {-3, -1, 6, 0}, so degenerate regions are compared too.
                    const RegionOfInterest beyond = {-3, -1, size.width + 5, size.height / 2};
                    // The cast gives the null entry the same type as the two addresses; a braced
                    // list of mixed types could not be deduced.
                    for (const RegionOfInterest* region :
                         {static_cast<const RegionOfInterest*>(nullptr), &inner, &beyond}) {
                        SCOPED_TRACE(testing::Message()
                                     << size.width << "x" << size.height << " " << from << "->" << to
                                     << " fast " << fastGray << " region " << (region != nullptr));
                        CImage8 input(size.width, size.height, from, false);
                        CImage8 ours(size.width, size.height, to, false);
                        CImage8 reference(size.width, size.height, to, false);
                        // The first round fills the input from seed 1 and both outputs from seed
                        // 2; the next round starts at 3.
                        FillRandom(&input, seed++);
                        FillRandom(&ours, seed);
                        FillRandom(&reference, seed++);
                        ImageProcessor::ConvertImage(&input, &ours, fastGray, region);
                        ReferenceImageProcessor::ConvertImage(&input, &reference, fastGray, region);
                        ASSERT_EQ(0, memcmp(ours.pixels, reference.pixels, DataBytes(ours)));
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(VectorPaths, ConversionAgainstReference, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Enabled" : "Disabled";
                         });

}  // namespace
