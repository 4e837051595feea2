/*
 * Checks ImageDecoder against stored reference pixels, against short byte signatures and against
 * files that must be refused. The first test walks a manifest, decodes each listed file and
 * compares it with the raw bytes stored beside it, within a per-file tolerance. The refusal test
 * damages real fixtures in memory or builds a PNG chunk by chunk, writes the bytes to disk and
 * expects a failed result with an error text and no pixels. Expectations differ where the Windows
 * Imaging Component does the decoding.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "image/Image8.h"
#include "image/ImageDecoder.h"

namespace {

typedef std::vector<uint8_t> Bytes;

const std::string kFixtures = TOOLKIT_DECODER_FIXTURES;

// A file that cannot be opened gives an empty vector, so callers notice it through their size
// checks.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Write(const std::string& name, const Bytes& bytes) {
    // Null outside a running test, so this helper may only be called from a test body.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string path = std::string(info->test_suite_name()) + "_" + info->name() + "_" + name;
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // decoder opens its path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

void Put32BigEndian(Bytes* b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        b->push_back(uint8_t(v >> shift));
    }
}

// The reflected CRC-32 that PNG uses, bit by bit, over data from index `from` to the end.
uint32_t Crc32(const Bytes& data, size_t from) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < data.size(); ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
    }
    return ~crc;
}

void Chunk(Bytes* b, const char* type, const Bytes& data) {
    Put32BigEndian(b, uint32_t(data.size()));
    // Taken after the length field, because a PNG chunk's checksum covers its type and data but
    // not its length.
    const size_t start = b->size();
    b->insert(b->end(), type, type + 4);
    b->insert(b->end(), data.begin(), data.end());
    Put32BigEndian(b, Crc32(*b, start));
}

// A PNG whose header claims any size, with a few bytes of pixel data: a decompression bomb's shape.
Bytes PngClaiming(uint32_t width, uint32_t height) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Put32BigEndian(&header, width);
    Put32BigEndian(&header, height);
    // Bit depth 8, colour type 2 (RGB), then default compression, filter and no interlacing; with
    // the two sizes this makes IHDR's 13 bytes.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    Chunk(&b, "IHDR", header);
    Chunk(&b, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    Chunk(&b, "IEND", {});
    return b;
}

// The picture in the reference's layout: a grey reference read as RGB must have equal channels
// (the Windows Imaging Component hands grey+alpha files out as colour).
Bytes AsLayout(const CImage8& image, int type) {
    const size_t pixels = size_t(image.width) * size_t(image.height);
    Bytes b(image.pixels, image.pixels + pixels * size_t(image.bytesPerPixel));
    if (type == CImage8::eGrayScale && image.type == CImage8::eRGBInterleaved) {
        Bytes grey(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            // Unequal channels become 0, so a tinted pixel shows up as an error against any
            // reference value above the tolerance: 7, 7, 7 gives 7, but 7, 7, 8 gives 0.
            grey[i] = b[3 * i] == b[3 * i + 1] && b[3 * i] == b[3 * i + 2] ? b[3 * i] : 0;
        }
        return grey;
    }
    return b;
}

TEST(ImageDecoder, ReadsEveryPngAndJpegKindAsTheToolsDecodeIt) {
    std::ifstream manifest(kFixtures + "/manifest.txt");
    ASSERT_TRUE(manifest.good()) << kFixtures;
    std::string line;
    int files = 0;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string name;
        int type = 0, width = 0, height = 0, tolerance = 0;
        fields >> name >> type >> width >> height >> tolerance;
#ifdef _WIN32
        // The Windows Imaging Component rounds its own way: 16-bit samples, its JPEG decoder.
        const bool jpeg = name.find(".jpg") != std::string::npos;
        tolerance += jpeg ? 12 : name.find("16") != std::string::npos ? 1 : 0;
        if (name == "cmyk.jpg") {
            continue;  // not every WIC converts CMYK
        }
#endif
        // Starts as a small planar picture, so fields left over from it would not pass for the
        // decoded ones.
        CImage8 image(2, 2, CImage8::eRGBPlanar, false);
        const DecodeResult result = ImageDecoder::ReadImage((kFixtures + "/" + name).c_str(), &image);
        ++files;
        ASSERT_TRUE(result.ok) << name << ": " << result.error;
        EXPECT_EQ(image.width, width) << name;
        EXPECT_EQ(image.height, height) << name;
        EXPECT_TRUE(image.ownsPixels) << name;
#ifndef _WIN32
        // Not checked on Windows, where a grey reference may arrive as RGB; AsLayout folds that
        // case.
        EXPECT_EQ(int(image.type), type) << name;
#endif
        const Bytes expected = ReadAll(kFixtures + "/" + name + ".raw");
        const Bytes got = AsLayout(image, type);
        // Must stop the test on a mismatch, since the loop below indexes both buffers by one size.
        ASSERT_EQ(got.size(), expected.size()) << name;
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            worst = std::max(worst, std::abs(int(got[i]) - int(expected[i])));
        }
        EXPECT_LE(worst, tolerance) << name;
    }
    // Catches a manifest that lost lines. The skipped cmyk.jpg never reaches the counter, hence 12
    // with WIC.
    EXPECT_EQ(files, 13 - (TOOLKIT_WIC ? 1 : 0));
}

TEST(ImageDecoder, SniffsTheFormatFromTheFirstBytes) {
    const struct {
        Bytes bytes;
        ImageDecoder::Format format;
    } cases[] = {
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, ImageDecoder::ePngFormat},
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, ImageDecoder::eUnknownFormat},  // cut short
        {{0xFF, 0xD8, 0xFF, 0xE0}, ImageDecoder::eJpegFormat},
        {{0xFF, 0xD8}, ImageDecoder::eUnknownFormat},
        {{'B', 'M', 0, 0}, ImageDecoder::eBmpFormat},
        {{'P', '5', '\n'}, ImageDecoder::ePnmFormat},
        {{'P', '3', '\n'}, ImageDecoder::ePnmFormat},  // refused by the PNM reader, not unknown
        {{'P', '8'}, ImageDecoder::eUnknownFormat},
        {{'G', 'I', 'F', '8', '9', 'a'}, ImageDecoder::eUnknownFormat},
        {{}, ImageDecoder::eUnknownFormat},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageDecoder::SniffFormat(c.bytes.data(), c.bytes.size()), c.format) << c.bytes.size();
    }
}

TEST(ImageDecoder, RefusesDamagedAndHugeFilesWithAReason) {
    const Bytes png = ReadAll(kFixtures + "/rgb8.png");
    const Bytes jpeg = ReadAll(kFixtures + "/progressive.jpg");
    // Keeps the fixed index 30 and the 12-byte cut below inside the file.
    ASSERT_GT(png.size(), 60u);
    ASSERT_GT(jpeg.size(), 200u);
    Bytes wrongCrc = png;
    // Signature 8, length 4, type 4 and data 13 put the stored checksum at bytes 29 to 32, so this
    // flips the checksum itself and leaves the sizes intact.
    wrongCrc[30] ^= 0xFF;  // inside IHDR: the chunk's checksum no longer matches
    Bytes jpegBomb = ReadAll(kFixtures + "/baseline.jpg");
    // The frame header (SOF0) claims 65500 x 65500.
    for (size_t i = 2; i + 9 < jpegBomb.size(); ++i) {
        if (jpegBomb[i] == 0xFF && jpegBomb[i + 1] == 0xC0) {
            // After the marker come two length bytes and one precision byte, then height at i + 5
            // and width at i + 7, high byte first; 0xFFDC is 65500.
            jpegBomb[i + 5] = 0xFF, jpegBomb[i + 6] = 0xDC, jpegBomb[i + 7] = 0xFF, jpegBomb[i + 8] = 0xDC;
            break;
        }
    }
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
        bool libpngOnly;  // the Windows Imaging Component accepts it, its pixels being intact
    } cases[] = {
        {"png_cut_in_pixels.png", Bytes(png.begin(), png.begin() + long(png.size() / 2)), "", false},
        {"png_cut_before_end.png", Bytes(png.begin(), png.end() - 12), "truncated", true},
        {"png_bad_checksum.png", wrongCrc, "", true},
        {"png_huge.png", PngClaiming(100000, 100000), "too large", false},
        {"png_wide.png", PngClaiming(0x7FFFFFFF, 1), "", false},
        {"jpeg_cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2)), "", false},
        {"jpeg_huge.jpg", jpegBomb, "too large", false},
        {"empty.png", Bytes(), "empty", false},
        {"text.jpg", Bytes{'h', 'e', 'l', 'l', 'o'}, "not a supported image format", false},
    };
    for (const auto& c : cases) {
        if (TOOLKIT_WIC && c.libpngOnly) {
            continue;
        }
        // Owns a buffer beforehand, so null pixels afterwards show that a failed read lets go of
        // the old picture.
        CImage8 image(2, 2, CImage8::eGrayScale, false);
        const DecodeResult result = ImageDecoder::ReadImage(Write(c.name, c.bytes).c_str(), &image);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(image.pixels, nullptr) << c.name;
        EXPECT_FALSE(result.error.empty()) << c.name;
        // An empty reason is found in any text, so those rows only require that some error is
        // given.
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << c.name << ": " << result.error;
    }
}

TEST(ImageDecoder, ReadsOnlyRegularFiles) {
    CImage8 image;
    DecodeResult result = ImageDecoder::ReadImage(".", &image);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "not a regular file");
    result = ImageDecoder::ReadImage("no_such_file.png", &image);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("cannot open"), std::string::npos) << result.error;
}

}  // namespace
