// The demo's command line, seen from the outside: another picture or a video as the camera, the
// finder, and bad arguments refused before any window opens. The input files are written at test
// time by ImageMagick and ffmpeg from the bundled scene.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/E2eSupport.h"
#include "tests/x11/XvfbServer.h"

using e2e::CProgram;
using e2e::Rgb;
using e2e::Screenshot;

namespace {

const char* const kTitle = "Hough Line Detection Demo";
// The picture sits below the 190-pixel band of controls; the scene's ring has its centre at
// (320, 240) of the picture and radius 110.
const int kRingX = 320, kRingY = 240 + 190, kRingRadius = 110;

bool IsDrawnRed(const Rgb& c) {
    return c.r >= 230 && c.g <= 30 && c.b <= 30;
}

// The share of 72 directions from the ring's centre with a red pixel near the ring.
double RedShareOnTheRing(const Screenshot& shot) {
    int hits = 0;
    for (int step = 0; step < 72; ++step) {
        const double angle = step * 5.0 * M_PI / 180.0;
        for (double r = kRingRadius - 4; r <= kRingRadius + 4; r += 0.2) {
            if (IsDrawnRed(shot.At(kRingX + int(std::lround(r * std::cos(angle))),
                                   kRingY + int(std::lround(r * std::sin(angle)))))) {
                ++hits;
                break;
            }
        }
    }
    return hits / 72.0;
}

// A folder of the test's own (under the test's working folder) holding the scene in another form,
// written by `before` SCENE `after` FILE.
std::string MakeInput(const std::string& name, const std::string& before, const std::string& after = "") {
    const std::string folder = std::string("demo_options_") +
                               testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string path = folder + "/" + name;
    const std::string scene = std::string(DATA_DIR) + "/geometric_scene.bmp";
    const std::string full =
        "rm -rf " + folder + " && mkdir " + folder + " && " + before + " " + scene + " " + after + " ";
    EXPECT_EQ(std::system((full + path).c_str()), 0) << full;
    return path;
}

class DemoOptions : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!server.Start(800, 720, true, &why)) {
            GTEST_SKIP() << "cannot start Xvfb: " << why;
        }
    }

    // Starts the demo in the test's working folder (where there is no geometric_scene.bmp) and waits
    // for its window.
    void StartDemo(const std::vector<std::string>& arguments) {
        ASSERT_TRUE(demo.Start(DEMO_PATH, arguments, server.DisplayName(), "."));
        window = e2e::WaitForWindow(server.DisplayName(), kTitle, 10000);
        ASSERT_NE(window, 0u) << "no window; the demo said: " << demo.Output();
    }

    // The largest share of the ring covered in red seen within the time.
    double BestRedShare(int timeoutMs) {
        double best = 0.0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            Screenshot shot;
            if (e2e::TakeScreenshot(server.DisplayName(), &shot)) {
                best = std::max(best, RedShareOnTheRing(shot));
                if (best > 0.9) {
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < deadline && !demo.HasExited());
        return best;
    }

    void CloseAndExpectExitZero() {
        ASSERT_TRUE(e2e::SendCloseRequest(server.DisplayName(), window));
        int status = 0;
        ASSERT_TRUE(demo.WaitForExit(3000, &status)) << "still running after the close request";
        ASSERT_TRUE(WIFEXITED(status)) << demo.Output();
        EXPECT_EQ(WEXITSTATUS(status), 0) << demo.Output();
    }

    CXvfbServer server;
    CProgram demo;
    unsigned long window = 0;
};

TEST_F(DemoOptions, ImageShowsTheCircleFoundInAPngFile) {
    const std::string png = MakeInput("scene.png", "/usr/bin/convert");
    StartDemo({"--image", png});
    EXPECT_GT(BestRedShare(15000), 0.9) << demo.Output();
    CloseAndExpectExitZero();
}

TEST_F(DemoOptions, VideoLoopsAndKeepsShowingTheCircle) {
    const std::string video =
        MakeInput("scene.mkv", "/usr/bin/ffmpeg -v error -loop 1 -i", "-frames:v 3 -r 10 -c:v ffv1 -pix_fmt bgr0");
    StartDemo({"--video", video});
    EXPECT_GT(BestRedShare(15000), 0.9) << demo.Output();
    // Three frames are long gone by now: the video has started again, more than once.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(demo.HasExited()) << demo.Output();
    EXPECT_GT(BestRedShare(5000), 0.9) << demo.Output();
    CloseAndExpectExitZero();
}

TEST_F(DemoOptions, FinderRunsOnTheImage) {
    const std::string png = MakeInput("scene.png", "/usr/bin/convert");
    StartDemo({"--image", png, "--finder"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(demo.HasExited()) << demo.Output();
    CloseAndExpectExitZero();
    EXPECT_EQ(demo.Output().find("error"), std::string::npos) << demo.Output();
}

TEST(DemoCommandLine, BadArgumentsPrintTheUsageAndExit2BeforeAnyWindow) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"}, {"--image"}, {"--image", "a.png", "--video", "b.mkv"}, {"stray"}, {"--video", ""}};
    for (const auto& arguments : cases) {
        CProgram demo;
        // No display at all: a window attempt would fail differently.
        ASSERT_TRUE(demo.Start(DEMO_PATH, arguments, "", "."));
        int status = 0;
        ASSERT_TRUE(demo.WaitForExit(3000, &status));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2) << arguments[0];
        EXPECT_NE(demo.Output().find("usage: hough_circles_demo"), std::string::npos) << demo.Output();
    }
}

TEST(DemoCommandLine, AnUnreadableImageSaysWhyAndExits1) {
    CProgram demo;
    ASSERT_TRUE(demo.Start(DEMO_PATH, {"--image", "missing.png"}, "", "."));
    int status = 0;
    ASSERT_TRUE(demo.WaitForExit(3000, &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(demo.Output().find("error: cannot read missing.png: cannot open"), std::string::npos) << demo.Output();
    EXPECT_NE(demo.Output().find("error: could not open camera\n"), std::string::npos) << demo.Output();
}

}  // namespace
