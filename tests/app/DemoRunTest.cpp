// The demo's real Run on the headless screen, scripted through the idle hook.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoScript.h"
#include "TempDirectory.h"
#include "TestScenes.h"
#include "app/HoughCirclesDemo.h"
#include "image/Image8.h"
#include "platform/testing.h"

namespace {

// Window class names compare without regard to case.
bool SameClassName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; i++) {
        // The cast to unsigned char keeps characters above 127 from reaching std::tolower as
        // negative values, for which its behaviour is undefined.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    // Both names must end together, so a name that is merely the beginning of the other does not
    // match.
    return i == a.size() && b[i] == '\0';
}

using TestScenes::PixelPosition;
using TestScenes::Rgb;

// The numbers are those of MinRadiusAboveMaxRadiusReportsEachFrameAndDrawsNoCircle: 200 is the end
// of the min radius slider and 115 is the untouched default of the max radius slider.
const char kHoughRangeError[] =
    "error: rmin (200) may not be greater than rmax (115) for ImageProcessor::HoughTransformCircles\n";

// The widgets of the demo's window, found by their places in the client area.
struct DemoWidgets {
    HWND imageView;
    HWND lowThresholdSlider;
    HWND highThresholdSlider;
    HWND circleCountSlider;
    HWND minRadiusSlider;
    HWND maxRadiusSlider;
    HWND viewButton;
    HWND timeLabel;
    HWND fpsLabel;
};

DemoWidgets FindWidgets(HWND window) {
    // The corners must equal those in the table of WindowHoldsTheControlsOfTheLayout, because
    // ChildAt compares them exactly; a widget that has moved comes back as a null handle.
    return {ChildAt(window, 0, 190),  ChildAt(window, 15, 30),  ChildAt(window, 15, 85),
            ChildAt(window, 260, 30), ChildAt(window, 260, 85), ChildAt(window, 260, 140),
            ChildAt(window, 510, 80), ChildAt(window, 560, 15), ChildAt(window, 560, 45)};
}

bool HasLabel(HWND window, const std::string& text) {
    return TestFindWindow(window, "static", text.c_str()) != nullptr;
}

// "<digits>.<two digits> <unit>", the label format "%2.2f <unit>" of a non-negative value.
bool IsFixedTwoDecimals(const std::string& text, const std::string& unit) {
    const size_t dot = text.find('.');
    const std::string suffix = " " + unit;
    // The length is compared first, so that dot + 3 lies inside the text when compare starts
    // there; beyond the end it would throw. For "16.67 ms" dot is 2 and the suffix has 3
    // characters, which gives the required 2 + 3 + 3 = 8.
    if (dot == std::string::npos || dot == 0 || text.size() != dot + 3 + suffix.size() ||
        text.compare(dot + 3, std::string::npos, suffix) != 0) {
        return false;
    }
    // Covers the digits before the dot and the two after it, so a minus sign or padding blank is
    // refused as well.
    for (size_t i = 0; i < dot + 3; i++) {
        if (i != dot && (text[i] < '0' || text[i] > '9')) {
            return false;
        }
    }
    return true;
}

int CountOf(const std::string& text, const std::string& line) {
    int count = 0;
    // The search resumes behind the match, so matches never overlap. line must not be empty, or
    // the search would stay at the same place for good.
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) {
        count++;
    }
    return count;
}

// Red pixels within tolerance of the circle of radius r around (cx, cy).
int RedOnCircle(const std::vector<PixelPosition>& red, double cx, double cy, double r, double tolerance) {
    int count = 0;
    for (const PixelPosition& p : red) {
        // The comparison adds 0 or 1. For centre (120, 120), radius 112 and tolerance 2, the pixel
        // (233, 120) lies 113 from the centre, 1 off the circle, and is counted.
        count += std::fabs(std::hypot(p.x - cx, p.y - cy) - r) <= tolerance;
    }
    return count;
}

// Runs the demo in a folder of its own that holds the scene (or nothing), capturing its output.
class DemoRunTest : public testing::Test {
protected:
    static void SetUpTestSuite() { TestUseHeadlessScreen(); }

    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs the demo
        // without a folder.
        ASSERT_FALSE(folder.Path().empty());
        TestTakeMessageBoxes();
    }

    void UseBundledScene() {
        std::error_code error;
        // The overload with an error code reports a failed copy through error instead of throwing,
        // so the next line can show its message.
        std::filesystem::copy_file(BUNDLED_SCENE, folder.File("geometric_scene.bmp"), error);
        ASSERT_FALSE(error) << error.message();
        ASSERT_TRUE(scene.ReadImageFile(BUNDLED_SCENE));
    }

    void UseDrawnScene(const CImage8& drawn) {
        ASSERT_TRUE(TestScenes::WriteBmp24(folder.File("geometric_scene.bmp"), drawn));
        // The reference is read back from the file instead of copied from drawn, so the view is
        // compared with what the file really holds. It also means that drawn is no longer needed
        // after this call.
        ASSERT_TRUE(scene.ReadImageFile(folder.File("geometric_scene.bmp").c_str()));
    }

    // Runs the demo to its end; out is what it printed on standard output.
    int RunDemo() {
        // The folder is entered before the demo is made, since the scene is put there under a
        // plain file name.
        ScopedWorkingDirectory inFolder(folder.Path());
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns int.
        EXPECT_TRUE(inFolder.Entered());
        testing::internal::CaptureStdout();
        CHoughCirclesDemo demo;
        const int result = demo.Run();
        // Text still in the stdio buffer must reach the capture before it is read. The demo object
        // is destroyed after that, so anything its destructor printed would not be in out.
        fflush(stdout);
        out = testing::internal::GetCapturedStdout();
        return result;
    }

    // The image starts at y = 190, below the controls. Call it from a script step: the script has
    // no window before the first hook call. The size comes from scene, so one of the Use functions
    // or a direct read must have filled that first.
    ViewPixels View() { return ReadView(script.Window(), 0, 190, scene.width, scene.height); }

    // The view shows the scene with only pure red pixels added; returns those red pixels.
    std::vector<PixelPosition> RedOverScene(const ViewPixels& view) {
        std::vector<PixelPosition> red;
        int otherChanges = 0;
        for (int y = 0; y < view.height; y++) {
            for (int x = 0; x < view.width; x++) {
                // Pixels are packed as three bytes without row padding: in a view 300 wide, pixel
                // (2, 1) starts at byte 3 * (1 * 300 + 2) = 906.
                const unsigned char* v = view.rgb.data() + 3 * (y * view.width + x);
                // Pure red is taken for outline and not compared with the scene, so a scene used
                // here must not contain that colour itself.
                if (v[0] == 255 && v[1] == 0 && v[2] == 0) {
                    red.push_back({x, y});
                    continue;
                }
                const int i = y * scene.width + x;
                for (int c = 0; c < 3; c++) {
                    // A grey scene has one byte per pixel, which is expected in all three
                    // channels: 205 must show as (205, 205, 205).
                    const int s =
                        scene.type == CImage8::eGrayScale ? scene.pixels[i] : scene.pixels[3 * i + c];
                    // Counts channels, not pixels: a pixel that is wrong in all three adds 3.
                    otherChanges += v[c] != s;
                }
            }
        }
        EXPECT_EQ(0, otherChanges) << "the view differs from the scene beyond the red outlines";
        return red;
    }

    // Declared first and therefore destroyed last, after the script has removed its idle hook.
    TempDirectory folder;
    CImage8 scene;
    DemoScript script;
    // Filled by RunDemo after the run has ended, so script steps cannot check it yet.
    std::string out;
};

TEST_F(DemoRunTest, WindowHoldsTheControlsOfTheLayout) {
    UseBundledScene();
    // This step is on the first hook call, which comes before any frame is computed. An ASSERT
    // that fails in it leaves just the lambda; the close queued below still ends the run.
    script.Do([this] {
        HWND window = script.Window();
        ASSERT_NE(nullptr, window);
        RECT client;
        GetClientRect(window, &client);
        // The client area is as wide as the 640 pixel image and 190 + 480 = 670 high: the controls
        // with the image below them.
        EXPECT_EQ(640, client.right);
        EXPECT_EQ(670, client.bottom);
        EXPECT_TRUE(IsWindowVisible(window));

        struct Expected {
            const char* className;
            int x, y, width, height;
            const char* text;  // null: not compared
        };
        // Before the first frame the labels still show their placeholders.
        const Expected expected[] = {
            {"ImageWindow", 0, 190, 640, 480, nullptr},
            {"static", 15, 15, 200, 30, "Canny low threshold: 0"},
            {"msctls_trackbar32", 15, 30, 200, 40, nullptr},
            {"static", 15, 70, 200, 30, "Canny high threshold: 0"},
            {"msctls_trackbar32", 15, 85, 200, 40, nullptr},
            {"static", 260, 15, 200, 30, "Circles to extract: 0 lines"},
            {"msctls_trackbar32", 260, 30, 200, 40, nullptr},
            {"static", 260, 70, 200, 30, "Min radius: 0"},
            {"msctls_trackbar32", 260, 85, 200, 40, nullptr},
            {"static", 260, 125, 200, 30, "Max radius: 0"},
            {"msctls_trackbar32", 260, 140, 200, 40, nullptr},
            {"button", 510, 80, 110, 35, "Show Edges"},
            {"static", 560, 15, 70, 20, "0 ms"},
            {"static", 560, 45, 70, 20, "0 fps"},
        };
        const std::vector<ChildWindow> children = ChildrenOf(window);
        // The table has 14 entries with distinct places. Together with the search for each of
        // them, the exact count rules out additional widgets.
        EXPECT_EQ(14u, children.size());
        for (const Expected& e : expected) {
            bool found = false;
            for (const ChildWindow& c : children) {
                // Place and class identify the widget; size and text are compared afterwards, so a
                // wrong size is reported as such and not as a missing widget.
                if (c.x == e.x && c.y == e.y && SameClassName(c.className, e.className)) {
                    found = true;
                    EXPECT_EQ(e.width, c.width) << e.className << " at " << e.x << "," << e.y;
                    EXPECT_EQ(e.height, c.height) << e.className << " at " << e.x << "," << e.y;
                    if (e.text != nullptr) {
                        EXPECT_EQ(e.text, c.text);
                    }
                }
            }
            EXPECT_TRUE(found) << e.className << " at " << e.x << "," << e.y;
        }

        struct SliderSetup {
            int x, y, minimum, maximum, step, position;
        };
        // The last column holds the start values 50, 200, 1, 105 and 115, on which the expected
        // labels and circles of the other tests depend.
        const SliderSetup sliders[] = {{15, 30, 0, 1020, 102, 50},
                                       {15, 85, 0, 1020, 102, 200},
                                       {260, 30, 0, 30, 5, 1},
                                       {260, 85, 1, 200, 5, 105},
                                       {260, 140, 1, 200, 5, 115}};
        for (const SliderSetup& s : sliders) {
            HWND slider = ChildAt(window, s.x, s.y);
            ASSERT_NE(nullptr, slider);
            EXPECT_EQ(s.minimum, SendMessageA(slider, TBM_GETRANGEMIN, 0, 0));
            EXPECT_EQ(s.maximum, SendMessageA(slider, TBM_GETRANGEMAX, 0, 0));
            EXPECT_EQ(s.step, SendMessageA(slider, TBM_GETPAGESIZE, 0, 0));
            EXPECT_EQ(s.position, SliderPosition(slider));
        }
    });
    script.Close();
    // Up to here the steps are just queued; they run inside this call.
    EXPECT_EQ(0, RunDemo());
    // Without this check a demo that returned early would pass, because the expectations in steps
    // that never ran cannot fail.
    EXPECT_TRUE(script.Finished());
}

TEST_F(DemoRunTest, DefaultsDrawOneRedCircleOnTheRingAndFillTheLabels) {
    UseBundledScene();
    // The first hook call comes before the first frame. This step uses it up, one frame is
    // computed, and the checks run on the second call.
    script.Frames(1);
    script.Do([this] {
        const std::vector<PixelPosition> red = RedOverScene(View());
        // Even an outline that steps diagonally wherever it can takes about 8 * 110 / 1.414 = 622
        // pixels at this radius, so 600 asks for a full circle and not an arc. The ASSERT also
        // keeps the fit from working on too few points.
        ASSERT_GT(red.size(), 600u);
        const TestScenes::CircleFit fit = TestScenes::FitCircle(red);
        // The bundled scene's ring: centre (320, 240), radius 110.
        EXPECT_NEAR(320, fit.cx, 1.5);
        EXPECT_NEAR(240, fit.cy, 1.5);
        EXPECT_NEAR(110, fit.radius, 2.5);
        EXPECT_LT(fit.maxResidual, 1.0) << "more than one circle drawn";

        HWND window = script.Window();
        EXPECT_TRUE(HasLabel(window, "Canny low threshold: 50"));
        EXPECT_TRUE(HasLabel(window, "Canny high threshold: 200"));
        EXPECT_TRUE(HasLabel(window, "Min radius: 105"));
        EXPECT_TRUE(HasLabel(window, "Max radius: 115"));
        EXPECT_TRUE(HasLabel(window, "Circles to extract: 1"));
        const DemoWidgets w = FindWidgets(window);
        EXPECT_TRUE(IsFixedTwoDecimals(TextOf(w.timeLabel), "ms")) << TextOf(w.timeLabel);
        // The frame rate label may also hold the text "-- fps" in place of a number, so both forms
        // are accepted.
        EXPECT_TRUE(IsFixedTwoDecimals(TextOf(w.fpsLabel), "fps") || TextOf(w.fpsLabel) == "-- fps")
            << TextOf(w.fpsLabel);
    });
    script.Close();
    EXPECT_EQ(0, RunDemo());
    EXPECT_TRUE(script.Finished());
    // The close ended the loop after the pass in which it came: no further event processing.
    EXPECT_EQ(0, script.CallsAfterEnd());
    // The window must be gone once Run has returned.
    EXPECT_EQ(nullptr, TestFindWindow(nullptr, nullptr, "Hough Line Detection Demo"));
    EXPECT_EQ("", out);
    EXPECT_EQ("", TestTakeMessageBoxes());
}

TEST_F(DemoRunTest, GreyFileShowsAsColourWithTheRedCircle) {
    CImage8 drawn(300, 260, CImage8::eGrayScale, false);
    TestScenes::Fill(&drawn, Rgb{205, 0, 0});
    TestScenes::DrawRing(&drawn, 150, 130, 110, 1.5, Rgb{40, 0, 0});
    // Written here directly because UseDrawnScene stores 24 bit colour, which would not exercise
    // the grey path.
    ASSERT_TRUE(TestScenes::WriteBmp8(folder.File("geometric_scene.bmp"), drawn));
    ASSERT_TRUE(scene.ReadImageFile(folder.File("geometric_scene.bmp").c_str()));
    // Makes sure that the file is read back as grey; otherwise the test would merely repeat the
    // colour case.
    ASSERT_EQ(CImage8::eGrayScale, scene.type);
    script.Frames(1);
    script.CheckAndClose([this] {
        RECT client;
        GetClientRect(script.Window(), &client);
        EXPECT_EQ(300, client.right);
        // The window follows the size of the scene: 190 for the controls plus the image height
        // 260.
        EXPECT_EQ(450, client.bottom);
        // Every pixel but the outline is the grey value in all three channels.
        const std::vector<PixelPosition> red = RedOverScene(View());
        ASSERT_GT(red.size(), 600u);
        const TestScenes::CircleFit fit = TestScenes::FitCircle(red);
        EXPECT_NEAR(150, fit.cx, 1.5);
        EXPECT_NEAR(130, fit.cy, 1.5);
        EXPECT_NEAR(110, fit.radius, 2.5);
        EXPECT_LT(fit.maxResidual, 1.0);
    });
    EXPECT_EQ(0, RunDemo());
    EXPECT_TRUE(script.Finished());
}

TEST_F(DemoRunTest, ButtonSwitchesToTheEdgeViewAndBack) {
    UseBundledScene();
    // Shared by steps of different frames. Capturing it by reference works because the steps run
    // within RunDemo, while this function is still active.
    std::vector<PixelPosition> firstRed;
    script.Frames(1);
    script.Do([&] {
        firstRed = RedOverScene(View());
        ClickChild(script.Window(), FindWidgets(script.Window()).viewButton);
    });
    // The click is handled in the same event processing, and this step takes the hook call that
    // follows it. It injects nothing, so a frame is computed with the new mode before the next
    // step looks at the view.
    script.Frames(1);
    script.Do([&] {
        const DemoWidgets w = FindWidgets(script.Window());
        EXPECT_EQ("Show Result", TextOf(w.viewButton));
        const ViewPixels view = View();
        int edgePixels = 0;
        int otherValues = 0;
        for (size_t i = 0; i < view.rgb.size(); i += 3) {
            const unsigned char v = view.rgb[i];
            const bool grey = view.rgb[i + 1] == v && view.rgb[i + 2] == v;
            edgePixels += grey && v == 255;
            // Everything that is not pure black or white counts, including a red outline left over
            // from the result view.
            otherValues += !grey || (v != 0 && v != 255);
        }
        EXPECT_EQ(0, otherValues);
        EXPECT_GT(edgePixels, 1000);
        ClickChild(script.Window(), w.viewButton);
    });
    script.Frames(1);
    script.Do([&] {
        EXPECT_EQ("Show Edges", TextOf(FindWidgets(script.Window()).viewButton));
        const std::vector<PixelPosition> red = RedOverScene(View());
        // Must be fatal, since the loop below uses the same index for both lists. RedOverScene
        // collects row by row, so equal outlines also have equal order.
        ASSERT_EQ(firstRed.size(), red.size());
        for (size_t i = 0; i < red.size(); i++) {
            EXPECT_EQ(firstRed[i].x, red[i].x);
            EXPECT_EQ(firstRed[i].y, red[i].y);
        }
    });
    script.Close();
    EXPECT_EQ(0, RunDemo());
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ("", out);
}

// Two rings whose radii both lie in the default range, far enough apart to be found one by one.
CImage8* TwoRingScene() {
    // The caller owns the image and has to delete it. The rings cover about x = 8 to 232 and x =
    // 253 to 467, so they neither touch each other nor leave the image.
    CImage8* image = new CImage8(480, 240, CImage8::eRGBInterleaved, false);
    TestScenes::Fill(image, Rgb{210, 205, 200});
    TestScenes::DrawRing(image, 120, 120, 112, 1.5, Rgb{30, 40, 60});
    TestScenes::DrawRing(image, 360, 120, 107, 1.5, Rgb{60, 30, 40});
    return image;
}

TEST_F(DemoRunTest, CircleCountSliderFindsMoreOfTheScenesCircles) {
    CImage8* drawn = TwoRingScene();
    UseDrawnScene(*drawn);
    delete drawn;
    int count = -1;
    script.Frames(1);
    script.Do([&] {
        // One circle: on one ring or the other, whichever has the stronger peak.
        const std::vector<PixelPosition> red = RedOverScene(View());
        const bool onLeft = RedOnCircle(red, 120, 120, 112, 2.0) > 500;
        const bool onRight = RedOnCircle(red, 360, 120, 107, 2.0) > 500;
        // With a count of 1 exactly one of the two must hold; no circle at all fails here just
        // like two circles.
        EXPECT_NE(onLeft, onRight);
        // About one tick of five to the right.
        DragSlider(script.Window(), FindWidgets(script.Window()).circleCountSlider, 30);
    });
    // A step of its own, because the drag takes effect after the step that injected it has
    // returned. The value is kept to compare it with the label later.
    script.Do([&] { count = SliderPosition(FindWidgets(script.Window()).circleCountSlider); });
    script.Frames(1);
    script.Do([&] {
        // The exact position depends on the slider's geometry, so at least 2 is required, enough
        // for both rings.
        EXPECT_GE(count, 2);
        EXPECT_TRUE(HasLabel(script.Window(), "Circles to extract: " + std::to_string(count)));
        const std::vector<PixelPosition> red = RedOverScene(View());
        EXPECT_GT(RedOnCircle(red, 120, 120, 112, 2.0), 500);
        EXPECT_GT(RedOnCircle(red, 360, 120, 107, 2.0), 500);
    });
    script.Close();
    EXPECT_EQ(0, RunDemo());
    EXPECT_TRUE(script.Finished());
}

TEST_F(DemoRunTest, MinRadiusAboveMaxRadiusReportsEachFrameAndDrawsNoCircle) {
    UseBundledScene();
    const int framesInError = 3;
    script.Frames(1);
    script.Do([&] {
        EXPECT_GT(RedOverScene(View()).size(), 600u);
        // Far more than the slider's width, so the thumb stops at the end of its range, 200, above
        // the maximum radius of 115.
        DragSlider(script.Window(), FindWidgets(script.Window()).minRadiusSlider, 1000);
    });
    script.Frames(framesInError);
    // Check and close share one step to keep the number of frames exact. The three Frames steps
    // give three frames with the bad range; a separate Close step would let a fourth one print the
    // error again.
    script.CheckAndClose([&] {
        EXPECT_EQ(200, SliderPosition(FindWidgets(script.Window()).minRadiusSlider));
        EXPECT_TRUE(HasLabel(script.Window(), "Min radius: 200"));
        EXPECT_TRUE(RedOverScene(View()).empty());
    });
    EXPECT_EQ(0, RunDemo());
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(framesInError, CountOf(out, kHoughRangeError));
    // Three messages and a total length of three messages mean that nothing else was printed.
    EXPECT_EQ(out.size(), framesInError * std::string(kHoughRangeError).size()) << out;
}

TEST_F(DemoRunTest, CircleCountZeroDrawsNoCircle) {
    UseBundledScene();
    script.Frames(1);
    // Dragged far beyond the left end, so the slider stops at its minimum of 0.
    script.Do([&] { DragSlider(script.Window(), FindWidgets(script.Window()).circleCountSlider, -1000); });
    script.Frames(1);
    script.Do([&] {
        EXPECT_EQ(0, SliderPosition(FindWidgets(script.Window()).circleCountSlider));
        EXPECT_TRUE(HasLabel(script.Window(), "Circles to extract: 0"));
        EXPECT_TRUE(RedOverScene(View()).empty());
    });
    script.Close();
    EXPECT_EQ(0, RunDemo());
    EXPECT_TRUE(script.Finished());
}

TEST_F(DemoRunTest, ThresholdSlidersReachTheLabelsAfterTheNextFrame) {
    UseBundledScene();
    int low = -1;
    int high = -1;
    script.Frames(1);
    script.Do([&] {
        const DemoWidgets w = FindWidgets(script.Window());
        // Both drags are injected in one step and handled before the next hook call.
        DragSlider(script.Window(), w.lowThresholdSlider, 25);
        DragSlider(script.Window(), w.highThresholdSlider, 40);
    });
    // No Frames step stands between the drags and this one, so the sliders have moved but no new
    // frame has been computed.
    script.Do([&] {
        const DemoWidgets w = FindWidgets(script.Window());
        low = SliderPosition(w.lowThresholdSlider);
        high = SliderPosition(w.highThresholdSlider);
        // Handled during this event processing: the labels still show the frame on display.
        EXPECT_TRUE(HasLabel(script.Window(), "Canny low threshold: 50"));
    });
    script.Frames(1);
    script.Do([&] {
        EXPECT_GT(low, 50);
        EXPECT_GT(high, 200);
        EXPECT_TRUE(HasLabel(script.Window(), "Canny low threshold: " + std::to_string(low)));
        EXPECT_TRUE(HasLabel(script.Window(), "Canny high threshold: " + std::to_string(high)));
    });
    script.Close();
    EXPECT_EQ(0, RunDemo());
    EXPECT_TRUE(script.Finished());
}

TEST_F(DemoRunTest, MissingSceneReportsTheCameraWithoutAWindow) {
    bool hookRan = false;
    // Serves as a probe: the run must end before its first event processing, so this step must not
    // run. For the same reason the test does not ask for Finished().
    script.Do([&] { hookRan = true; });
    EXPECT_EQ(1, RunDemo());
    EXPECT_EQ("error: could not open camera\n", out);
    EXPECT_FALSE(hookRan);
    EXPECT_EQ(nullptr, TestFindWindow(nullptr, nullptr, nullptr));
    EXPECT_EQ("", TestTakeMessageBoxes());
}

}  // namespace
