// A GL widget on a real X server: the colour it is cleared to is what glReadPixels reads back and
// what a screenshot of the screen shows.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/e2e/E2eSupport.h"
#include "tests/x11/XvfbServer.h"

TEST(GlWidget, ClearColourIsReadBackAndShownOnScreen) {
    CXvfbServer server;
    std::string why;
    if (!server.Start(320, 240, true, &why)) {
        GTEST_SKIP() << "cannot start Xvfb: " << why;
    }
    e2e::CProgram program;
    ASSERT_TRUE(program.Start(GL_PROGRAM_PATH, {}, server.DisplayName(), "/"));
    const unsigned long window = e2e::WaitForWindow(server.DisplayName(), "GL Clear", 10000);
    ASSERT_NE(window, 0u) << program.Output();

    int r = -1, g = -1, b = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::sscanf(program.Output().c_str(), "read %d %d %d", &r, &g, &b) != 3 &&
           std::chrono::steady_clock::now() < deadline && !program.HasExited()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(std::sscanf(program.Output().c_str(), "read %d %d %d", &r, &g, &b), 3) << program.Output();
    // 0.25, 0.5 and 0.75 of 255 in an 8-bit colour buffer.
    EXPECT_NEAR(r, 64, 1);
    EXPECT_NEAR(g, 128, 1);
    EXPECT_NEAR(b, 191, 1);

    // The widget covers (40, 30) to (160, 120) of the window, which sits at the screen's corner.
    e2e::Screenshot shot;
    bool shown = false;
    for (int attempt = 0; attempt < 100 && !shown; ++attempt) {
        ASSERT_TRUE(e2e::TakeScreenshot(server.DisplayName(), &shot));
        shown = true;
        for (const auto& point :
             {std::make_pair(40, 30), std::make_pair(159, 119), std::make_pair(100, 75)}) {
            const e2e::Rgb c = shot.At(point.first, point.second);
            shown = shown && c.r == r && c.g == g && c.b == b;
        }
        if (!shown) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (!shown) {
        e2e::SaveForInspection(shot, "GlWidget");
    }
    EXPECT_TRUE(shown) << "the screen does not show the colour read back";
    // Around the widget the window shows its own background, not the GL colour.
    for (const auto& point : {std::make_pair(39, 30), std::make_pair(160, 119), std::make_pair(100, 29)}) {
        const e2e::Rgb c = shot.At(point.first, point.second);
        EXPECT_FALSE(c.r == r && c.g == g && c.b == b) << point.first << "," << point.second;
    }

    ASSERT_TRUE(e2e::SendCloseRequest(server.DisplayName(), window));
    int status = 0;
    ASSERT_TRUE(program.WaitForExit(2000, &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
