/*
 * Tests CBitmapCapture against BMP files that the tests write themselves. WriteBmp fills a file
 * from the formula in Channel, Capture runs CaptureImage and collects what it prints, and
 * ExpectPicture recomputes the same formula to check the pixels. No reference pictures are needed
 * this way, and a different seed shows which file a captured image came from. The cases cover the
 * closed state, the accepted image layouts, stereo pairs, and when the file is actually read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "capture/BitmapCapture.h"
#include "image/Image8.h"

namespace {

const char kIncompatible[] = "error: images are not compatible in CBitmapCapture::CaptureImage\n";

// Files go into the working directory, so the suite and test names are put in front to keep
// "scene.bmp" of one test apart from that of another. It must be called while a test is running,
// because current_test_info is null otherwise.
std::string TestFile(const std::string& name) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "_" + info->name() + "_" + name;
}

// The colour of pixel (x, y) in the test pictures; seed tells two pictures apart.
uint8_t Channel(int x, int y, int c, int seed) {
    // The sum wraps modulo 256: x = 100 alone gives 300, stored as 44. Two seeds shift every value
    // by the same amount, 91 for neighbouring seeds, so their pictures differ in every pixel.
    return uint8_t(x * 3 + y * 7 + c * 50 + seed * 91);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
}

// A bottom-up BMP of 24 bits (colour) or 8 bits (grey: the red channel as index into a grey ramp).
std::string WriteBmp(const std::string& name, int width, int height, int bits, int seed) {
    const int bytes = bits / 8;
    // Rounds the row up to a multiple of four bytes: 5 grey pixels take 8, and 6 colour pixels
    // take 20 instead of 18.
    const int stride = (width * bytes + 3) / 4 * 4;
    const size_t offset = bits == 8 ? 54 + 1024 : 54;
    // Everything starts at zero, so header fields not set below, such as the compression, and the
    // row padding are already right.
    std::vector<uint8_t> file(offset + size_t(stride) * size_t(height), 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, uint32_t(file.size()));
    Put32(file, 10, uint32_t(offset));
    Put32(file, 14, 40);
    Put32(file, 18, uint32_t(width));
    Put32(file, 22, uint32_t(height));
    file[26] = 1;
    file[28] = uint8_t(bits);
    for (int i = 0; bits == 8 && i < 256; ++i) {  // the grey ramp: each index is its own grey
        // The first three bytes of an entry are blue, green and red; the fourth stays 0.
        file[54 + 4 * size_t(i)] = file[55 + 4 * size_t(i)] = file[56 + 4 * size_t(i)] = uint8_t(i);
    }
    for (int y = 0; y < height; ++y) {
        // The picture's top row goes last in the file. If a reader forgot to flip the rows,
        // ExpectPicture would see it, since Channel depends on y.
        uint8_t* row = &file[offset + size_t(height - 1 - y) * size_t(stride)];
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < bytes; ++c) {
                // For colour, c = 0 is the blue byte and takes channel 2. For grey, bytes is 1, so
                // the index comes from channel 0.
                row[x * bytes + c] = Channel(x, y, bytes - 1 - c, seed);  // B, G, R
            }
        }
    }
    const std::string path = TestFile(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    return path;
}

// Checks every pixel of a captured image against the picture with the given seed.
void ExpectPicture(CImage8& image, int seed, const char* what) {
    const int w = image.width, h = image.height;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A grey image is compared with channel 0 only, matching the index that WriteBmp
            // stores.
            for (int c = 0; c < (image.type == CImage8::eGrayScale ? 1 : 3); ++c) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                // Interleaved keeps the three channels of pixel i side by side, while planar has
                // one full plane of w * h bytes per channel, so channel c of pixel i sits at c * w
                // * h + i.
                const uint8_t value = image.type == CImage8::eGrayScale ? image.pixels[i]
                                      : image.type == CImage8::eRGBInterleaved
                                          ? image.pixels[3 * i + size_t(c)]
                                          : image.pixels[size_t(c * w * h) + i];
                // A failed ASSERT leaves only this helper, which limits the output to the first
                // wrong pixel; the calling test goes on.
                ASSERT_EQ(value, Channel(x, y, c, seed))
                    << what << " at " << x << "," << y << " channel " << c;
            }
        }
    }
}

// The array has two entries even for a device with one file, where second is passed as null.
// Standard output is collected because the refusal message is expected there.
std::string Capture(CBitmapCapture& capture, CImage8* first, CImage8* second, bool* result) {
    CImage8* images[2] = {first, second};
    testing::internal::CaptureStdout();
    *result = capture.CaptureImage(images);
    return testing::internal::GetCapturedStdout();
}

TEST(BitmapCapture, NotOpenGettersAndCameraCount) {
    CBitmapCapture single(TestFile("missing.bmp").c_str());
    CBitmapCapture stereo(TestFile("missing.bmp").c_str(), TestFile("missing2.bmp").c_str());
    // The first round looks at devices that were never opened, the second at devices whose Open
    // has failed; both must behave alike.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(single.GetWidth(), -1);
        EXPECT_EQ(single.GetHeight(), -1);
        EXPECT_EQ(single.GetType(), -1);
        EXPECT_EQ(single.GetCameraCount(), 1);
        EXPECT_EQ(stereo.GetCameraCount(), 2);
        CImage8 image(2, 2, CImage8::eGrayScale, false);
        // Starts as the opposite of the expected value, so a result that was never assigned would
        // be noticed.
        bool result = true;
        EXPECT_EQ(Capture(single, &image, nullptr, &result), "");
        EXPECT_FALSE(result);
        EXPECT_FALSE(single.Open());
        EXPECT_FALSE(stereo.Open());
    }
}

TEST(BitmapCapture, ColourFileIntoInterleavedOrPlanar) {
    CBitmapCapture capture(WriteBmp("scene.bmp", 640, 480, 24, 1).c_str());
    ASSERT_TRUE(capture.Open());
    EXPECT_EQ(capture.GetWidth(), 640);
    EXPECT_EQ(capture.GetHeight(), 480);
    EXPECT_EQ(capture.GetType(), CImage8::eRGBInterleaved);

    bool result = false;
    CImage8 interleaved(640, 480, CImage8::eRGBInterleaved, false);
    EXPECT_EQ(Capture(capture, &interleaved, nullptr, &result), "");
    EXPECT_TRUE(result);
    ExpectPicture(interleaved, 1, "interleaved");

    CImage8 planar(640, 480, CImage8::eRGBPlanar, false);
    EXPECT_EQ(Capture(capture, &planar, nullptr, &result), "");
    EXPECT_TRUE(result);
    ExpectPicture(planar, 1, "planar");

    // One image has the wrong type, the other is a single row short. The marker in the first byte
    // shows that a refused image is left untouched.
    for (CImage8* wrong : {new CImage8(640, 480, CImage8::eGrayScale, false),
                           new CImage8(640, 479, CImage8::eRGBInterleaved, false)}) {
        wrong->pixels[0] = 0x5A;
        EXPECT_EQ(Capture(capture, wrong, nullptr, &result), kIncompatible);
        EXPECT_FALSE(result);
        EXPECT_EQ(wrong->pixels[0], 0x5A);
        delete wrong;
    }

    // Close changes nothing: the picture stays loaded.
    capture.Close();
    EXPECT_EQ(capture.GetWidth(), 640);
    EXPECT_EQ(Capture(capture, &interleaved, nullptr, &result), "");
    EXPECT_TRUE(result);
}

TEST(BitmapCapture, GreyFileOnlyIntoGrey) {
    CBitmapCapture capture(WriteBmp("grey.bmp", 5, 3, 8, 2).c_str());
    ASSERT_TRUE(capture.Open());
    EXPECT_EQ(capture.GetType(), CImage8::eGrayScale);
    bool result = false;
    CImage8 grey(5, 3, CImage8::eGrayScale, false);
    EXPECT_EQ(Capture(capture, &grey, nullptr, &result), "");
    EXPECT_TRUE(result);
    ExpectPicture(grey, 2, "grey");
    // Unlike a colour file, which fits two layouts, a grey file is not expanded into either colour
    // layout.
    for (CImage8::ImageType type : {CImage8::eRGBPlanar, CImage8::eRGBInterleaved}) {
        CImage8 colour(5, 3, type, false);
        EXPECT_EQ(Capture(capture, &colour, nullptr, &result), kIncompatible);
        EXPECT_FALSE(result);
    }
}

TEST(BitmapCapture, StereoPairs) {
    const std::string colour = WriteBmp("colour.bmp", 6, 4, 24, 3);
    const std::string grey = WriteBmp("grey.bmp", 6, 4, 8, 4);
    const std::string other = WriteBmp("other.bmp", 6, 5, 24, 5);
    {
        // The heights 4 and 5 differ, so the pair is refused as a whole, and even the readable
        // first file leaves no size behind.
        CBitmapCapture capture(colour.c_str(), other.c_str());
        EXPECT_FALSE(capture.Open());
        EXPECT_EQ(capture.GetWidth(), -1);
        CBitmapCapture missing(colour.c_str(), TestFile("missing.bmp").c_str());
        EXPECT_FALSE(missing.Open());
        EXPECT_EQ(missing.GetType(), -1);
    }

    // The files of a pair may differ in type as long as their sizes agree; GetType then reports
    // the type of the first one.
    CBitmapCapture capture(grey.c_str(), colour.c_str());
    ASSERT_TRUE(capture.Open());
    EXPECT_EQ(capture.GetCameraCount(), 2);
    EXPECT_EQ(capture.GetType(), CImage8::eGrayScale);
    CImage8 first(6, 4, CImage8::eGrayScale, false);
    CImage8 second(6, 4, CImage8::eRGBPlanar, false);
    bool result = false;
    EXPECT_EQ(Capture(capture, &first, &second, &result), "");
    EXPECT_TRUE(result);
    ExpectPicture(first, 4, "camera 0");
    ExpectPicture(second, 3, "camera 1");

    // Each camera must match its own file; camera 0 is filled before camera 1 is refused.
    CImage8 fresh(6, 4, CImage8::eGrayScale, false);
    CImage8 wrong(6, 4, CImage8::eGrayScale, false);
    EXPECT_EQ(Capture(capture, &fresh, &wrong, &result), kIncompatible);
    EXPECT_FALSE(result);
    ExpectPicture(fresh, 4, "camera 0 before the refusal");
}

TEST(BitmapCapture, FileIsReadOnlyByOpen) {
    const std::string path = WriteBmp("scene.bmp", 4, 4, 24, 6);
    CBitmapCapture capture(path.c_str());
    ASSERT_TRUE(capture.Open());
    // The file is overwritten with another seed while the device is open; the capture must still
    // deliver seed 6 from memory.
    WriteBmp("scene.bmp", 4, 4, 24, 7);
    CImage8 image(4, 4, CImage8::eRGBPlanar, false);
    bool result = false;
    Capture(capture, &image, nullptr, &result);
    EXPECT_TRUE(result);
    ExpectPicture(image, 6, "before reopening");

    // Reopening reads the file again and replaces the planar copy.
    ASSERT_TRUE(capture.Open());
    Capture(capture, &image, nullptr, &result);
    EXPECT_TRUE(result);
    ExpectPicture(image, 7, "after reopening");

    // A failed reopen leaves the device closed.
    WriteBmp("scene.bmp", 0, 4, 24, 7);
    EXPECT_FALSE(capture.Open());
    EXPECT_EQ(capture.GetHeight(), -1);
    Capture(capture, &image, nullptr, &result);
    EXPECT_FALSE(result);
}

}  // namespace
