// The demo as a person uses it: on an X server of its own, looked at through screenshots, driven
// with xdotool, closed through the window manager's protocol.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "tests/e2e/E2eSupport.h"
#include "tests/x11/XvfbServer.h"

using e2e::Area;
using e2e::CProgram;
using e2e::Rgb;
using e2e::Screenshot;

namespace {

const char* const kTitle = "Hough Line Detection Demo";
// The demo's window sits at the screen's corner: client coordinates are screen coordinates. The
// picture is shown below the 190-pixel band of controls; the scene's dark ring, which the default
// radius range finds, has its centre at (320, 240) of the picture and radius 110.
const int kImageTop = 190;
const int kImageWidth = 640, kImageHeight = 480;
const int kRingX = 320, kRingY = 240 + kImageTop, kRingRadius = 110;
// Where the demo places its controls.
const Area kViewButton = {510, 80, 620, 115};
const Area kCircleCountSlider = {260, 30, 460, 70};

// A trackbar's channel runs from 8 pixels inside its left edge to 8 inside its right edge; the
// thumb, 20 pixels high from 4 below the top, is centred on the position there; the tick marks
// lie below it.
const int kChannelInset = 8, kThumbTop = 4, kThumbHeight = 20;

int ThumbCentreX(const Area& slider, int position, int minimum, int maximum) {
    const int width = slider.right - slider.left - 2 * kChannelInset;
    return slider.left + kChannelInset +
           static_cast<int>(
               std::lround(static_cast<double>(position - minimum) * width / (maximum - minimum)));
}

bool IsThumb(const Rgb& c) {
    return c.b >= 200 && c.r <= 40 && c.g >= 100 && c.g <= 140;
}

// The middle of the thumb-coloured run across the thumb's upper half; -1 when there is none.
int FoundThumbX(const Screenshot& shot, const Area& slider) {
    const int y = slider.top + kThumbTop + kThumbHeight / 3;
    int first = -1, last = -1;
    for (int x = slider.left; x < slider.right; ++x) {
        if (IsThumb(shot.At(x, y))) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    return first < 0 ? -1 : (first + last) / 2;
}

// Tick marks: runs of dark pixels along the row below the thumb.
int CountTicks(const Screenshot& shot, const Area& slider) {
    const int y = slider.top + kThumbTop + kThumbHeight + 3;
    int ticks = 0;
    bool inTick = false;
    for (int x = slider.left; x < slider.right; ++x) {
        const Rgb c = shot.At(x, y);
        const bool dark = c.r < 100 && c.g < 100 && c.b < 100;
        ticks += dark && !inTick;
        inTick = dark;
    }
    return ticks;
}

bool IsDrawnRed(const Rgb& c) {
    return c.r >= 230 && c.g <= 30 && c.b <= 30;
}

bool IsWhite(const Rgb& c) {
    return c.r == 255 && c.g == 255 && c.b == 255;
}

// The share of 72 directions from the ring's centre in which a pixel of the kind lies between the
// radii. Each ray is walked in fifth-pixel steps, so the pixels it visits form a 4-connected path
// that no 8-connected outline can slip through.
double ShareAround(const Screenshot& shot, int fromRadius, int toRadius, bool (*isKind)(const Rgb&)) {
    int hits = 0;
    for (int step = 0; step < 72; ++step) {
        const double angle = step * 5.0 * M_PI / 180.0;
        for (double r = fromRadius; r <= toRadius; r += 0.2) {
            if (isKind(shot.At(kRingX + static_cast<int>(std::lround(r * std::cos(angle))),
                               kRingY + static_cast<int>(std::lround(r * std::sin(angle)))))) {
                ++hits;
                break;
            }
        }
    }
    return hits / 72.0;
}

double RedShareAround(const Screenshot& shot, int fromRadius, int toRadius) {
    return ShareAround(shot, fromRadius, toRadius, IsDrawnRed);
}

int RedPixelsInPicture(const Screenshot& shot) {
    int count = 0;
    for (int y = kImageTop; y < kImageTop + kImageHeight; ++y) {
        for (int x = 0; x < kImageWidth; ++x) {
            count += IsDrawnRed(shot.At(x, y));
        }
    }
    return count;
}

// The Canny edge view: a grey picture of black with white edges.
bool LooksLikeEdges(const Screenshot& shot) {
    int black = 0, white = 0;
    for (int y = kImageTop; y < kImageTop + kImageHeight; ++y) {
        for (int x = 0; x < kImageWidth; ++x) {
            const Rgb c = shot.At(x, y);
            if (c.r != c.g || c.g != c.b) {
                return false;
            }
            black += c.r == 0;
            white += c.r == 255;
        }
    }
    return black > kImageWidth * kImageHeight * 8 / 10 && white > 1000 &&
           black + white == kImageWidth * kImageHeight;
}

// Which of the values from..to the text of `format` (one %d) in the area reads best as.
int BestReading(const Screenshot& shot, const Area& area, const char* format, int from, int to) {
    int best = from - 1;
    double bestMatch = -1;
    for (int value = from; value <= to; ++value) {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        const double match = e2e::TextMatch(shot, area, text);
        if (match > bestMatch) {
            best = value, bestMatch = match;
        }
    }
    return best;
}

class Demo : public testing::Test {
protected:
    // Starts the demo on a server of its own and waits for its first result: the red circle on
    // the ring. Skips only when no X server can be started at all.
    void SetUp() override {
        std::string why;
        if (!server.Start(800, 720, true, &why)) {
            GTEST_SKIP() << "cannot start Xvfb: " << why;
        }
        ASSERT_TRUE(demo.Start(DEMO_PATH, {}, server.DisplayName(), DATA_DIR));
        window = e2e::WaitForWindow(server.DisplayName(), kTitle, 10000);
        ASSERT_NE(window, 0u) << "no window titled \"" << kTitle << "\"; the demo said: " << demo.Output();
        ASSERT_TRUE(WaitForScreen([](const Screenshot& shot) {
            return RedShareAround(shot, kRingRadius - 4, kRingRadius + 4) > 0.9;
        })) << "the red circle never appeared on the ring; the demo said: "
            << demo.Output();
    }

    // Takes screenshots until one satisfies the condition; it stays in `shot`.
    bool WaitForScreen(const std::function<bool(const Screenshot&)>& condition, int timeoutMs = 15000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            if (e2e::TakeScreenshot(server.DisplayName(), &shot) && condition(shot)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < deadline && !demo.HasExited());
        e2e::SaveForInspection(shot, testing::UnitTest::GetInstance()->current_test_info()->name());
        return false;
    }

    // The demo must end by itself within the time and with exit code 0.
    // The program ends by itself, not by a signal, with the given exit code.
    void ExpectExit(int timeoutMs, int code) {
        int status = 0;
        ASSERT_TRUE(demo.WaitForExit(timeoutMs, &status)) << "still running after " << timeoutMs << " ms";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                       << "; it said: " << demo.Output();
        EXPECT_EQ(WEXITSTATUS(status), code) << demo.Output();
    }

    CXvfbServer server;
    CProgram demo;
    unsigned long window = 0;
    Screenshot shot;
};

}  // namespace

TEST_F(Demo, ShowsTheCircleOnTheRingWithLabelsAndButton) {
    // The window's client area is as wide as the 640 x 480 scene and 190 pixels taller, at the
    // screen's corner (no window manager runs to move it).
    Area geometry{};
    ASSERT_TRUE(e2e::WindowGeometry(server.DisplayName(), window, &geometry));
    EXPECT_EQ(geometry.left, 0);
    EXPECT_EQ(geometry.top, 0);
    EXPECT_EQ(geometry.right - geometry.left, kImageWidth);
    EXPECT_EQ(geometry.bottom - geometry.top, kImageHeight + kImageTop);

    // The circle follows the ring and nothing red is drawn well inside or outside it.
    EXPECT_GT(RedShareAround(shot, kRingRadius - 4, kRingRadius + 4), 0.9);
    EXPECT_EQ(RedShareAround(shot, kRingRadius - 50, kRingRadius - 15), 0.0);
    EXPECT_EQ(RedShareAround(shot, kRingRadius + 15, kRingRadius + 50), 0.0);
    EXPECT_EQ(shot.At(kRingX, kRingY).r, shot.At(kRingX + 1, kRingY).r) << "the scene shows through";

    // Readable captions: each matches the same words drawn by ImageMagick in the same font. The
    // labels show their text above the sliders that overlap their lower half.
    const struct {
        Area area;
        const char* text;
    } captions[] = {
        {{15, 15, 215, 30}, "Canny low threshold: 50"}, {{15, 70, 215, 85}, "Canny high threshold: 200"},
        {{260, 15, 460, 30}, "Circles to extract: 1"},  {{260, 70, 460, 85}, "Min radius: 105"},
        {{260, 125, 460, 140}, "Max radius: 115"},      {kViewButton, "Show Edges"},
    };
    for (const auto& caption : captions) {
        EXPECT_GT(e2e::TextMatch(shot, caption.area, caption.text), 0.85) << caption.text;
    }
    EXPECT_LT(e2e::TextMatch(shot, kViewButton, "Show Result"), 0.75) << "the match tells words apart";

    // The five sliders, each with its thumb at the demo's default value and a tick every step
    // from the minimum, plus one at the maximum.
    const struct {
        Area area;
        int position, minimum, maximum, ticks;
    } sliders[] = {
        {{15, 30, 215, 70}, 50, 0, 1020, 11},    {{15, 85, 215, 125}, 200, 0, 1020, 11},
        {kCircleCountSlider, 1, 0, 30, 7},       {{260, 85, 460, 125}, 105, 1, 200, 41},
        {{260, 140, 460, 180}, 115, 1, 200, 41},
    };
    for (const auto& slider : sliders) {
        SCOPED_TRACE(slider.area.left * 1000 + slider.area.top);
        EXPECT_NEAR(FoundThumbX(shot, slider.area),
                    ThumbCentreX(slider.area, slider.position, slider.minimum, slider.maximum), 2);
        EXPECT_EQ(CountTicks(shot, slider.area), slider.ticks);
    }
}

TEST_F(Demo, ShowEdgesTurnsTheViewIntoEdgesAndTheCaptionIntoShowResult) {
    const int x = (kViewButton.left + kViewButton.right) / 2, y = (kViewButton.top + kViewButton.bottom) / 2;
    ASSERT_TRUE(e2e::Xdotool(server.DisplayName(),
                             "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"));
    ASSERT_TRUE(WaitForScreen(LooksLikeEdges)) << "the view did not turn into the edge image";
    // The ring is among the edges.
    EXPECT_GT(ShareAround(shot, kRingRadius - 4, kRingRadius + 4, IsWhite), 0.9);
    EXPECT_GT(e2e::TextMatch(shot, kViewButton, "Show Result"), 0.85);
    EXPECT_LT(e2e::TextMatch(shot, kViewButton, "Show Edges"), 0.75);

    ASSERT_TRUE(e2e::Xdotool(server.DisplayName(),
                             "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"));
    ASSERT_TRUE(WaitForScreen([](const Screenshot& s) {
        return RedShareAround(s, kRingRadius - 4, kRingRadius + 4) > 0.9;
    })) << "a second click did not bring back the result view";
    EXPECT_GT(e2e::TextMatch(shot, kViewButton, "Show Edges"), 0.85);
}

TEST_F(Demo, DraggingTheCircleCountSliderDrawsMoreCircles) {
    const int before = RedPixelsInPicture(shot);
    ASSERT_GT(before, 500);
    // From the thumb, near the left end at one circle of thirty, to beyond the right end.
    const int y = kCircleCountSlider.top + kThumbTop + kThumbHeight / 3;
    const int fromX = ThumbCentreX(kCircleCountSlider, 1, 0, 30);
    std::string drag = "mousemove " + std::to_string(fromX) + " " + std::to_string(y) + " mousedown 1";
    for (int x = fromX + 20; x <= kCircleCountSlider.right + 40; x += 20) {
        drag += " mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.02";
    }
    drag += " mouseup 1";
    ASSERT_TRUE(e2e::Xdotool(server.DisplayName(), drag));
    ASSERT_TRUE(WaitForScreen([&](const Screenshot& s) { return RedPixelsInPicture(s) > 5 * before; }))
        << "no more circles after the drag: " << RedPixelsInPicture(shot) << " red pixels, " << before
        << " before";
    const Area label = {260, 15, 460, 30};
    ASSERT_TRUE(WaitForScreen([&](const Screenshot& s) {
        return BestReading(s, label, "Circles to extract: %d", 0, 30) == 30;
    })) << "the label reads \"Circles to extract: "
        << BestReading(shot, label, "Circles to extract: %d", 0, 30) << "\", not 30";
    EXPECT_NEAR(FoundThumbX(shot, kCircleCountSlider), ThumbCentreX(kCircleCountSlider, 30, 0, 30), 1);
}

TEST_F(Demo, ArrowKeysMoveTheFocusedSliderAndItsLabelFollows) {
    const Area minRadiusSlider = {260, 85, 460, 125}, minRadiusLabel = {260, 70, 460, 85};
    ASSERT_EQ(BestReading(shot, minRadiusLabel, "Min radius: %d", 95, 125), 105);
    // A click on the thumb gives the slider the keyboard focus without moving it.
    const int x = ThumbCentreX(minRadiusSlider, 105, 1, 200),
              y = minRadiusSlider.top + kThumbTop + kThumbHeight / 3;
    ASSERT_TRUE(e2e::Xdotool(server.DisplayName(), "mousemove " + std::to_string(x) + " " +
                                                       std::to_string(y) +
                                                       " click 1 key Right Right Right Right Right"));
    ASSERT_TRUE(WaitForScreen([&](const Screenshot& s) {
        return BestReading(s, minRadiusLabel, "Min radius: %d", 95, 125) == 110;
    })) << "the label reads "
        << BestReading(shot, minRadiusLabel, "Min radius: %d", 95, 125);
    EXPECT_NEAR(FoundThumbX(shot, minRadiusSlider), ThumbCentreX(minRadiusSlider, 110, 1, 200), 1);
}

TEST_F(Demo, CloseRequestEndsTheProgramWithExitCodeZero) {
    ASSERT_TRUE(e2e::SendCloseRequest(server.DisplayName(), window));
    ExpectExit(1000, 0);
}

// An ended display is a failure: one line says so, and the exit code is 1.
TEST_F(Demo, LosingTheXServerEndsTheProgramWithoutACrashAndFails) {
    server.Kill();
    ExpectExit(3000, 1);
    EXPECT_NE(demo.Output().find("error: the connection to the X display was lost\n"), std::string::npos)
        << demo.Output();
}

TEST(DemoWithoutDisplay, PrintsOneLineAndFails) {
    CProgram demo;
    ASSERT_TRUE(demo.Start(DEMO_PATH, {}, "", DATA_DIR));
    int status = 0;
    ASSERT_TRUE(demo.WaitForExit(1000, &status)) << "still running after a second without a display";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    const std::string output = demo.Output();
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.find('\n'), output.size() - 1) << "more than one line: " << output;
}

// A display that takes the connection and never answers (a listening socket that accepts nothing):
// after a few seconds the demo gives up with the same one line as without a display.
TEST(DemoWithAnUnansweringDisplay, GivesUpWithTheNoDisplayLine) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    int number = -1;
    for (int n = 40; n < 100 && number < 0; ++n) {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(6000 + n));  // X display n listens on 6000 + n
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            number = n;
        }
    }
    ASSERT_GE(number, 0) << "no free port for a display";
    ASSERT_EQ(listen(listener, 4), 0);
    CProgram demo;
    ASSERT_TRUE(demo.Start(DEMO_PATH, {}, "127.0.0.1:" + std::to_string(number), DATA_DIR));
    int status = 0;
    const bool ended = demo.WaitForExit(15000, &status);
    close(listener);
    ASSERT_TRUE(ended) << "still waiting for the display after 15 s";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(
        demo.Output(),
        "error: cannot open a window: no display (DISPLAY is not set or the X server cannot be reached)\n");
}
