/*
 * Checks how the demo's slider and button callbacks change its settings, without opening a window.
 * The fixture plugs a recording window and made-up widget handles into the demo's public fields,
 * then calls OnValueChanged and OnButtonPushed directly, as a window would on user input. The demo
 * tells widgets apart by comparing handles, so the tests read the outcome from its fields and from
 * the captions it sent to the window. The last test uses a bare demo with no handles assigned.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/HoughCirclesDemo.h"
#include "gui/MainWindowInterface.h"

namespace {

// Records the captions set on it; every other operation does nothing.
class RecordingWindow : public CMainWindowInterface {
public:
    WidgetHandle AddImageWidget(int, int, int, int, WidgetHandle) override { return nullptr; }
    WidgetHandle AddButton(int, int, int, int, const char*, WidgetHandle) override { return nullptr; }
    WidgetHandle AddLabel(int, int, int, int, const char*, WidgetHandle) override { return nullptr; }
    WidgetHandle AddCheckBox(int, int, int, int, const char*, bool, WidgetHandle) override { return nullptr; }
    WidgetHandle AddTextEdit(int, int, int, int, const char*, WidgetHandle) override { return nullptr; }
    WidgetHandle AddSlider(int, int, int, int, int, int, int, int, WidgetHandle) override { return nullptr; }
    WidgetHandle AddComboBox(int, int, int, int, int, const char**, int, WidgetHandle) override {
        return nullptr;
    }
    WidgetHandle AddGLWidget(int, int, int, int, WidgetHandle) override { return nullptr; }
    bool GetText(WidgetHandle, char*, int) override { return false; }
    // Copies the text into a string, so a recorded caption stays valid after the caller's buffer
    // is gone. Entries keep call order, which the button test relies on when it reads them by
    // index.
    bool SetText(WidgetHandle widget, const char* text) override {
        captions.emplace_back(widget, text);
        return true;
    }
    bool SetImage(WidgetHandle, const CImage8*) override { return false; }
    bool GetValue(WidgetHandle, int*) override { return false; }
    bool SetValue(WidgetHandle, int) override { return false; }
    bool SwapGLBuffers(WidgetHandle) override { return false; }
    bool MakeGLCurrent(WidgetHandle) override { return false; }
    void Show(WidgetHandle) override {}
    void Hide(WidgetHandle) override {}
    int GetModifierKeys() override { return 0; }
    void SetEventHandler(CMainWindowEventInterface*) override {}

    std::vector<std::pair<WidgetHandle, std::string>> captions;
};

// Distinct handles that are never dereferenced.
char handleStorage[8];
// Each index gives its own address, and the same index gives the same handle again, so tests can
// name a widget by number. The index must stay within 0 to 7, the size of handleStorage.
WidgetHandle Handle(int i) {
    return reinterpret_cast<WidgetHandle>(&handleStorage[i]);
}

class DemoCallbacksTest : public testing::Test {
protected:
    void SetUp() override {
        demo.mainWindow = &window;
        demo.lowThresholdSlider = Handle(0);
        demo.highThresholdSlider = Handle(1);
        demo.minRadiusSlider = Handle(2);
        demo.maxRadiusSlider = Handle(3);
        demo.circleCountSlider = Handle(4);
        demo.viewButton = Handle(5);
    }
    // Detaches the fixture's window, so the demo is destroyed with a null mainWindow.
    void TearDown() override { demo.mainWindow = nullptr; }

    // The order matches handles 0 to 4, so position i holds the value set through Handle(i).
    std::vector<int> Values() const {
        return {demo.lowThreshold, demo.highThreshold, demo.minRadius, demo.maxRadius, demo.circleCount};
    }

    RecordingWindow window;
    CHoughCirclesDemo demo;
};

TEST_F(DemoCallbacksTest, EachSliderSetsItsOwnFieldAsReported) {
    demo.OnValueChanged(Handle(0), 306);
    // Only the first value has moved; the other four are still the demo's defaults.
    EXPECT_EQ((std::vector<int>{306, 200, 105, 115, 1}), Values());
    demo.OnValueChanged(Handle(1), 714);
    demo.OnValueChanged(Handle(2), 3);
    demo.OnValueChanged(Handle(3), 4);
    // No range check: the value is taken as the slider reports it.
    demo.OnValueChanged(Handle(4), -7);
    EXPECT_EQ((std::vector<int>{306, 714, 3, 4, -7}), Values());
}

TEST_F(DemoCallbacksTest, OtherWidgetsChangeNothing) {
    demo.OnValueChanged(Handle(5), 99);
    // Handle(6) is not null but was given to no widget, unlike Handle(5), which is the button.
    demo.OnValueChanged(Handle(6), 99);
    demo.OnValueChanged(nullptr, 99);
    demo.OnButtonPushed(Handle(0));
    demo.OnButtonPushed(nullptr);
    EXPECT_EQ((std::vector<int>{50, 200, 105, 115, 1}), Values());
    EXPECT_FALSE(demo.showEdges);
    EXPECT_TRUE(window.captions.empty());
}

TEST_F(DemoCallbacksTest, ButtonFlipsTheViewAndItsCaption) {
    demo.OnButtonPushed(Handle(5));
    EXPECT_TRUE(demo.showEdges);
    demo.OnButtonPushed(Handle(5));
    EXPECT_FALSE(demo.showEdges);
    ASSERT_EQ(2u, window.captions.size());
    EXPECT_EQ(Handle(5), window.captions[0].first);
    // The caption names the view the next push leads to: with edges now showing, it offers the
    // result.
    EXPECT_EQ("Show Result", window.captions[0].second);
    EXPECT_EQ(Handle(5), window.captions[1].first);
    EXPECT_EQ("Show Edges", window.captions[1].second);
}

TEST(DemoCallbacks, NullHandleNeverMatchesAnUnsetSlider) {
    // Before Run every handle is null; a null widget must not pass for one of them.
    CHoughCirclesDemo demo;
    demo.OnValueChanged(nullptr, 7);
    demo.OnButtonPushed(nullptr);
    // Had null matched the unset low threshold slider, this would read 7.
    EXPECT_EQ(50, demo.lowThreshold);
    EXPECT_FALSE(demo.showEdges);
}

}  // namespace
