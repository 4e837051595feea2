/*
 * Tests CVideoFileCapture in two variants chosen at compile time. Outside Windows, WriteVideo
 * makes a tiny lossless clip with the ffmpeg program, and ExpectFrame compares captured images
 * with the values the clip was made from. This covers reading to the end, looping, and refusing
 * bad files or images. On Windows a single test expects the class to report that video is not
 * supported.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "capture/VideoFileCapture.h"
#include "image/Image8.h"

namespace {

#ifndef _WIN32

// The ffmpeg command in WriteVideo spells the size out as 8x6, so a change here has to be made
// there as well.
const int kWidth = 8, kHeight = 6, kFrames = 3;

std::string TestFile(const std::string& name) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "_" + info->name() + "_" + name;
}

// Grey pixels (R = G = B), different in every frame, so that colour and grey captures both know
// what to expect.
uint8_t Value(int frame, int x, int y) {
    // The largest value is 20 + 140 + 63 + 25 = 248, so nothing wraps, and the same pixel differs
    // by 70 from one frame to the next.
    return uint8_t(20 + frame * 70 + x * 9 + y * 5);
}

// A lossless video (FFV1 in Matroska) of the frames, written by Debian's ffmpeg.
std::string WriteVideo() {
    const std::string raw = TestFile("frames.rgb");
    const std::string video = TestFile("frames.mkv");
    std::ofstream out(raw, std::ios::binary);
    for (int f = 0; f < kFrames; ++f) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const char v = char(Value(f, x, y));
                // Streaming a char writes exactly one raw byte; an integer type would be written
                // as decimal digits.
                out << v << v << v;
            }
        }
    }
    // Flushes the buffered pixels to disk before the separate ffmpeg process reads them.
    out.close();
    const std::string command = "/usr/bin/ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 8x6 -r 10 -i " +
                                raw + " -c:v ffv1 -pix_fmt bgr0 " + video;
    // EXPECT is used because ASSERT can only return from functions without a return value; a
    // failure here usually shows again when the caller opens the video.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return video;
}

void ExpectFrame(const CImage8& image, int frame) {
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The loop covers one byte for grey and three for interleaved. Because R = G = B, the
            // same expected value holds for each of them.
            for (int c = 0; c < image.bytesPerPixel; ++c) {
                ASSERT_EQ(image.pixels[(y * kWidth + x) * image.bytesPerPixel + c], Value(frame, x, y))
                    << "frame " << frame << " at " << x << ", " << y;
            }
        }
    }
}

TEST(VideoFileCapture, GivesEveryFrameAsItWasWrittenThenEnds) {
    CVideoFileCapture video(WriteVideo().c_str());
    // Constructing the object does not open the file, so there is no size yet.
    EXPECT_EQ(video.GetWidth(), -1);
    ASSERT_TRUE(video.Open()) << video.ErrorMessage();
    EXPECT_EQ(video.GetWidth(), kWidth);
    EXPECT_EQ(video.GetHeight(), kHeight);
    EXPECT_EQ(video.GetType(), CImage8::eRGBInterleaved);
    EXPECT_EQ(video.GetCameraCount(), 1);
    EXPECT_EQ(video.GetFrameCountEstimate(), kFrames);  // from the container's duration
    CImage8 colour(kWidth, kHeight, CImage8::eRGBInterleaved, false);
    CImage8 grey(kWidth, kHeight, CImage8::eGrayScale, false);
    CImage8* images[1] = {&colour};
    for (int f = 0; f < kFrames; ++f) {
        // Colour and grey targets alike: every other frame into the grey one.
        images[0] = f % 2 ? &grey : &colour;
        ASSERT_TRUE(video.CaptureImage(images)) << f << ": " << video.ErrorMessage();
        ExpectFrame(*images[0], f);
    }
    // The end of the video and a read error both make CaptureImage return false; AtEnd together
    // with an empty message tells them apart.
    EXPECT_FALSE(video.CaptureImage(images));
    EXPECT_TRUE(video.AtEnd());
    EXPECT_EQ(video.ErrorMessage(), "");
}

TEST(VideoFileCapture, LoopingStartsAgainAtTheFirstFrame) {
    CVideoFileCapture video(WriteVideo().c_str(), true);
    ASSERT_TRUE(video.Open()) << video.ErrorMessage();
    CImage8 colour(kWidth, kHeight, CImage8::eRGBInterleaved, false);
    CImage8* images[1] = {&colour};
    // Ten captures of a three-frame clip pass the end three times; the last one, f = 9, must be
    // frame 0 again.
    for (int f = 0; f < 3 * kFrames + 1; ++f) {
        ASSERT_TRUE(video.CaptureImage(images)) << f << ": " << video.ErrorMessage();
        ExpectFrame(colour, f % kFrames);
    }
    EXPECT_FALSE(video.AtEnd());
}

TEST(VideoFileCapture, RefusesWhatIsNoVideoAndImagesOfTheWrongFormat) {
    const std::string text = TestFile("notes.txt");
    std::ofstream(text) << "no video here\n";
    // One name does not exist and the other is a readable file without video; both must fail with
    // a message.
    for (const std::string& name : {std::string("missing.mkv"), text}) {
        CVideoFileCapture video(name.c_str());
        EXPECT_FALSE(video.Open()) << name;
        EXPECT_FALSE(video.ErrorMessage().empty()) << name;
        EXPECT_EQ(video.GetWidth(), -1);
        EXPECT_FALSE(CVideoFileCapture::LooksLikeVideo(name.c_str())) << name;
    }

    CVideoFileCapture video(WriteVideo().c_str());
    ASSERT_TRUE(video.Open());
    // One column too narrow, while planar has the right size but a layout that is not accepted for
    // video.
    CImage8 small(kWidth - 1, kHeight, CImage8::eRGBInterleaved, false);
    CImage8 planar(kWidth, kHeight, CImage8::eRGBPlanar, false);
    for (CImage8* image : {&small, &planar}) {
        CImage8* images[1] = {image};
        testing::internal::CaptureStdout();
        EXPECT_FALSE(video.CaptureImage(images));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "error: images are not compatible in CVideoFileCapture::CaptureImage\n");
    }
}

#else

// Open must fail with this exact message whether or not clip.mkv exists, so no file is written
// first.
TEST(VideoFileCapture, SaysThatTheBuildReadsNoVideo) {
    CVideoFileCapture video("clip.mkv");
    EXPECT_FALSE(CVideoFileCapture::IsSupported());
    EXPECT_FALSE(video.Open());
    EXPECT_EQ(video.ErrorMessage(), "video files are not supported in this build (it has no FFmpeg)");
    EXPECT_EQ(video.GetWidth(), -1);
}

#endif

}  // namespace
