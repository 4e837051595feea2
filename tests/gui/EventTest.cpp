// Events from user input: controls' notifications, the image widget's mouse events and selection
// drags, keys and the modifier mask. Input goes through the test API only.
#include <windows.h>

#include <commctrl.h>

#include <cstring>

#include "tests/gui/GuiFixture.h"

namespace {

// Drives main windows on a headless screen with synthetic mouse and key input and checks which
// callbacks come out. A typical test injects input at client coordinates of the main window, calls
// Pump to dispatch it, and compares the recorder's events with an expected list in which unused
// numbers are 0. The two fixtures build one window each, holding either a set of controls or a
// single image widget, and clear the recorder once the first paint is over. That clearing matters
// because sliders report a value when they are painted, which would otherwise stand at the front
// of the exact comparisons.
const char* kEntries[] = {"zero", "one", "two", "three"};

// Picks one widget's "value" events out of the log, in the order they arrived, so that a slider
// repainting meanwhile does not disturb a check on another control. The result is empty when the
// widget reported nothing, hence the ASSERT_FALSE on empty() before back() is used.
std::vector<Event> ValuesOf(const RecordingHandler& handler, WidgetHandle widget) {
    std::vector<Event> out;
    for (const Event& e : handler.Named("value")) {
        if (e.widget == widget) {
            out.push_back(e);
        }
    }
    return out;
}

}  // namespace

// One window with a control of each kind, placed so that they do not overlap. The tests click at
// literal coordinates taken from SetUp, so moving a control there means changing the clicks too.
class ControlEventTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        w = Open();
        button = w->AddButton(10, 10, 80, 30, "Button");
        check = w->AddCheckBox(10, 50, 100, 20, "Check", false);
        edit = w->AddTextEdit(10, 80, 150, 24, "");
        // The start value 510 is the middle of 0 to 1020, and 102 is the page step. The paging and
        // dragging tests depend on these numbers.
        slider = w->AddSlider(10, 120, 300, 40, 0, 1020, 102, 510);
        combo = w->AddComboBox(200, 10, 120, 25, 4, kEntries, 0);
        label = w->AddLabel(10, 170, 100, 20, "Label");
        w->Show(nullptr);
        Pump();
        handler.events.clear();
        top = Top();
    }

    // Owned by the base fixture's window list, whose TearDown deletes it; a test must not delete
    // it directly.
    CMainWindowInterface* w = nullptr;
    WidgetHandle button, check, edit, slider, combo, label;
    HWND top = nullptr;
};

TEST_F(ControlEventTest, SlidersReportTheirPositionOnEveryRepaintMovedOrNot) {
    // The base versions are called by name, so the controls of SetUp are not rebuilt, and w,
    // slider and the other members refer to a deleted window from here on. TearDown also empties
    // the window list, so the run at the end of the test deletes only the fresh window.
    GuiTest::TearDown();  // a fresh window, to see its first paint
    GuiTest::SetUp();
    CMainWindowInterface* fresh = Open();
    WidgetHandle a = fresh->AddSlider(0, 0, 200, 40, 0, 100, 10, 30);
    WidgetHandle b = fresh->AddSlider(0, 50, 200, 40, 0, 100, 10, 70);
    EXPECT_TRUE(handler.events.empty());  // not shown yet, so not painted
    fresh->Show(nullptr);
    Pump();
    ASSERT_FALSE(ValuesOf(handler, a).empty());
    EXPECT_EQ(ValuesOf(handler, a).back().a, 30);
    EXPECT_EQ(ValuesOf(handler, b).back().a, 70);
    handler.events.clear();
    // Only the first slider is invalidated, so exactly one event is expected: its unchanged 30,
    // and nothing from the second slider.
    InvalidateRect(a->window, nullptr, FALSE);
    Pump();
    EXPECT_EQ(handler.events, (std::vector<Event>{{"value", a, 30, 0, 0, 0}}));
}

TEST_F(ControlEventTest, DraggingTheSliderThumbReportsItsPositions) {
    RECT thumb;
    RECT channel;
    SendMessageA(slider->window, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    SendMessageA(slider->window, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    // The trackbar returns its rectangles in its own client coordinates, while the input calls
    // take those of the main window; adding the origin converts between them.
    POINT o = Origin(slider->window);
    int y = o.y + (thumb.top + thumb.bottom) / 2;
    int x = o.x + (thumb.left + thumb.right) / 2;
    TestMousePress(top, x, y);
    TestMouseMove(top, o.x + channel.right + 40, y);  // past the end: the maximum
    Pump();
    ASSERT_FALSE(ValuesOf(handler, slider).empty());
    EXPECT_EQ(ValuesOf(handler, slider).back().a, 1020);
    // Thirty pixels right of the channel's middle must give a value above 510 and below the
    // maximum. The exact number depends on the channel's width, so only the bounds are checked.
    // The 15 pixels downwards show that the drag follows the horizontal position alone.
    TestMouseMove(top, o.x + (channel.left + channel.right) / 2 + 30, y + 15);
    Pump();
    int middle = ValuesOf(handler, slider).back().a;
    EXPECT_GT(middle, 510);
    EXPECT_LT(middle, 1020);
    TestMouseMove(top, o.x + channel.left - 30, y);
    TestMouseRelease(top, o.x + channel.left - 30, y);
    Pump();
    EXPECT_EQ(ValuesOf(handler, slider).back().a, 0);
    // The stored value must agree with the last one reported.
    int value = -1;
    w->GetValue(slider, &value);
    EXPECT_EQ(value, 0);
}

TEST_F(ControlEventTest, ClickingBesideTheThumbPagesAndArrowKeysStep) {
    RECT thumb;
    SendMessageA(slider->window, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    POINT o = Origin(slider->window);
    // Twenty pixels right of the thumb is still on the slider, so the click pages up once: 510 +
    // 102 = 612. The left arrow then takes one unit off, giving 611.
    TestClick(top, o.x + thumb.right + 20, o.y + (thumb.top + thumb.bottom) / 2);
    Pump();
    EXPECT_EQ(ValuesOf(handler, slider).back().a, 612);
    TestKeyDown(top, VK_LEFT);
    TestKeyUp(top, VK_LEFT);
    Pump();
    EXPECT_EQ(ValuesOf(handler, slider).back().a, 611);
}

TEST_F(ControlEventTest, AButtonClickPushesItOnlyWhenReleasedOverIt) {
    TestClick(top, 20, 20);
    Pump();
    EXPECT_EQ(handler.events, (std::vector<Event>{{"push", button, 0, 0, 0, 0}}));
    handler.events.clear();
    TestMousePress(top, 20, 20);
    // (200, 250) lies outside the button, which spans 10 to 90 across and 10 to 40 down, so this
    // release must not count as a push.
    TestMouseMove(top, 200, 250);
    TestMouseRelease(top, 200, 250);
    Pump();
    EXPECT_TRUE(handler.Named("push").empty());
}

TEST_F(ControlEventTest, ACheckBoxClickReportsItsNewState) {
    TestClick(top, 15, 60);
    Pump();
    TestClick(top, 15, 60);
    Pump();
    EXPECT_EQ(handler.events,
              (std::vector<Event>{{"value", check, 1, 0, 0, 0}, {"value", check, 0, 0, 0, 0}}));
    int value = -1;
    w->GetValue(check, &value);
    EXPECT_EQ(value, 0);
}

TEST_F(ControlEventTest, TypingIntoATextEditReportsEachChange) {
    TestClick(top, 20, 90);
    TestTypeText(top, "a B");
    Pump();
    EXPECT_EQ(ValuesOf(handler, edit).size(), 3u);
    // A text edit's event carries -1 instead of a value; the new text has to be fetched with
    // GetText.
    for (const Event& e : ValuesOf(handler, edit)) {
        EXPECT_EQ(e.a, -1);
    }
    char text[16];
    ASSERT_TRUE(w->GetText(edit, text, sizeof(text)));
    EXPECT_STREQ(text, "a B");
    TestKeyDown(top, VK_BACK);
    TestKeyUp(top, VK_BACK);
    Pump();
    EXPECT_EQ(ValuesOf(handler, edit).size(), 4u);
    w->GetText(edit, text, sizeof(text));
    EXPECT_STREQ(text, "a ");
    handler.events.clear();
    w->SetText(edit, "set");  // setting the text changes it as well
    // There is no Pump before this check, so the event has to arrive while SetText is still
    // running.
    EXPECT_EQ(handler.events, (std::vector<Event>{{"value", edit, -1, 0, 0, 0}}));
}

TEST_F(ControlEventTest, ChoosingAComboBoxEntryReportsItsIndex) {
    RECT field;
    GetWindowRect(combo->window, &field);
    int fieldHeight = field.bottom - field.top;
    // Item 0 asks for the height of a row in the list; the height of the field itself was measured
    // above.
    int itemHeight = static_cast<int>(SendMessageA(combo->window, CB_GETITEMHEIGHT, 0, 0));
    TestClick(top, 210, 15);
    Pump();
    EXPECT_TRUE(SendMessageA(combo->window, CB_GETDROPPEDSTATE, 0, 0));
    // The list opens directly below the field, whose top is at 10. Skipping two rows and half of
    // the next hits the middle of entry 2: with a field of 24 and rows of 16 pixels, 10 + 24 + 32
    // + 8 = 74.
    int y = 10 + fieldHeight + 2 * itemHeight + itemHeight / 2;
    TestMouseMove(top, 230, y);
    TestClick(top, 230, y);
    Pump();
    EXPECT_FALSE(SendMessageA(combo->window, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(handler.events, (std::vector<Event>{{"value", combo, 2, 0, 0, 0}}));
    // The focused list steps with the arrow keys; setting the value is no user's choice.
    TestKeyDown(top, VK_DOWN);
    TestKeyUp(top, VK_DOWN);
    Pump();
    w->SetValue(combo, 0);
    Pump();
    EXPECT_EQ(handler.events,
              (std::vector<Event>{{"value", combo, 2, 0, 0, 0}, {"value", combo, 3, 0, 0, 0}}));
}

TEST_F(ControlEventTest, LabelsProduceNoEvents) {
    TestClick(top, 20, 175);
    TestKeyDown(top, 'A');
    TestKeyUp(top, 'A');
    Pump();
    EXPECT_TRUE(handler.events.empty());
}

TEST_F(ControlEventTest, AHandlerThatOverridesNothingOrNoHandlerIgnoresEverything) {
    CMainWindowEventInterface silent;
    // The null pointer comes last so that the window no longer refers to the local receiver when
    // TearDown deletes it. The cast gives both list elements the same type, without which the
    // braced list would not compile.
    for (CMainWindowEventInterface* receiver : {&silent, static_cast<CMainWindowEventInterface*>(nullptr)}) {
        w->SetEventHandler(receiver);
        TestClick(top, 20, 20);
        TestClick(top, 15, 60);
        InvalidateRect(slider->window, nullptr, FALSE);
        Pump();
    }
    EXPECT_TRUE(handler.events.empty());
    int value = -1;
    w->GetValue(check, &value);
    EXPECT_EQ(value, 0);  // toggled twice
}

// The widget is 200 by 150 but its picture only 100 by 100, which leaves an area inside the widget
// and outside the image for the selection cases. With the widget at the window's corner, window
// and widget coordinates are the same numbers.
class ImageEventTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        w = Open();
        image = w->AddImageWidget(0, 0, 200, 150);
        picture = new CImage8(100, 100, CImage8::eGrayScale, false);
        memset(picture->pixels, 128, 100 * 100);
        w->SetImage(image, picture);
        w->Show(nullptr);
        Pump();
        handler.events.clear();
        top = Top();
    }
    void TearDown() override {
        // The windows go first, so the picture stays valid for as long as a window that was given
        // it exists.
        GuiTest::TearDown();
        delete picture;
    }

    CMainWindowInterface* w = nullptr;
    WidgetHandle image = nullptr;
    CImage8* picture = nullptr;
    HWND top = nullptr;
};

// Runs each mouse sequence on the same window, so a case must not leave a drag pending for the
// next. The expected lists also fix the order: "rect" or "point" comes before "up". Corners are
// sorted, so a drag from (50, 40) to (10, 80) gives left 10, top 40, right 50, bottom 80.
TEST_F(ImageEventTest, SelectionCases) {
    struct Step {
        char kind;  // 'p' press, 'm' move, 'r' release
        int x;
        int y;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Event> expected;  // mouse moves left out
    };
    WidgetHandle i = image;
    const Case cases[] = {
        {"click",
         {{'p', 5, 6}, {'r', 5, 6}},
         {{"down", i, 0, 5, 6, 0}, {"point", i, 5, 6, 0, 0}, {"up", i, 0, 5, 6, 0}}},
        {"drag",
         {{'p', 50, 40}, {'m', 30, 60}, {'m', 10, 80}, {'r', 10, 80}},
         {{"down", i, 0, 50, 40, 0}, {"rect", i, 10, 40, 50, 80}, {"up", i, 0, 10, 80, 0}}},
        {"drag back to the start",
         {{'p', 20, 20}, {'m', 30, 30}, {'m', 20, 20}, {'r', 20, 20}},
         {{"down", i, 0, 20, 20, 0}, {"point", i, 20, 20, 0, 0}, {"up", i, 0, 20, 20, 0}}},
        {"release outside the image keeps the last inside corner",
         {{'p', 50, 40}, {'m', 60, 45}, {'m', 150, 120}, {'r', 150, 120}},
         {{"down", i, 0, 50, 40, 0}, {"rect", i, 50, 40, 60, 45}, {"up", i, 0, 150, 120, 0}}},
        {"press outside the image",
         {{'p', 150, 120}, {'r', 150, 120}},
         {{"down", i, 0, 150, 120, 0}, {"up", i, 0, 150, 120, 0}}},
        {"release outside the widget leaves the drag; the next press cancels it and starts none",
         {{'p', 50, 50}, {'m', 60, 60}, {'m', 300, 250}, {'r', 300, 250}, {'p', 70, 70}, {'r', 70, 70}},
         {{"down", i, 0, 50, 50, 0}, {"down", i, 0, 70, 70, 0}, {"up", i, 0, 70, 70, 0}}},
    };
    for (const Case& c : cases) {
        handler.events.clear();
        for (const Step& s : c.steps) {
            if (s.kind == 'p') {
                TestMousePress(top, s.x, s.y);
            } else if (s.kind == 'm') {
                TestMouseMove(top, s.x, s.y);
            } else {
                TestMouseRelease(top, s.x, s.y);
            }
            // Dispatching after every step lets the widget handle each position by itself. The
            // case that leaves the image needs this: the move to (60, 45) must be seen before the
            // one to (150, 120) for it to remain as the last inside corner.
            Pump();
        }
        EXPECT_EQ(handler.WithoutMoves(), c.expected) << c.name;
    }
}

TEST_F(ImageEventTest, MovesOverTheWidgetAreReportedInItsCoordinates) {
    GuiTest::TearDown();
    GuiTest::SetUp();
    CMainWindowInterface* shifted = Open();
    WidgetHandle view = shifted->AddImageWidget(30, 20, 100, 100);
    shifted->Show(nullptr);
    Pump();
    handler.events.clear();
    // With the widget at (30, 20), the point (35, 27) becomes (5, 7). The widget has no picture
    // here and still reports the move.
    TestMouseMove(Top(), 35, 27);
    TestMouseMove(Top(), 5, 5);  // over the main window: nothing
    Pump();
    EXPECT_EQ(handler.events, (std::vector<Event>{{"move", view, 5, 7, 0, 0}}));
}

TEST_F(ImageEventTest, RightAndMiddlePressesFocusTheWidgetWithoutSelecting) {
    for (int button : {1, 2}) {
        // Takes the focus away from the image before each round, so that the check below proves
        // that this press brought it back.
        SetFocus(top);
        handler.events.clear();
        TestMousePress(top, 10, 10, button);
        TestMouseMove(top, 30, 30);
        TestMouseRelease(top, 30, 30, button);
        Pump();
        EXPECT_EQ(GetFocus(), image->window);
        EXPECT_EQ(handler.WithoutMoves(),
                  (std::vector<Event>{{"down", image, button, 10, 10, 0}, {"up", image, button, 30, 30, 0}}));
    }
}

// A key event carries the character the key gives with the modifiers held at that moment: 'A'
// without Shift is 97, a lower-case a, and '1' with Shift is '!'. Keys without a character, such
// as the arrow and Shift itself, give 0.
TEST_F(ImageEventTest, KeysGiveTheirCharacterOrZero) {
    // The click gives the image the focus, without which the keys would not reach it.
    TestClick(top, 5, 5);
    Pump();
    handler.events.clear();
    TestKeyDown(top, 'A');
    TestKeyUp(top, 'A');
    TestKeyDown(top, VK_LEFT);
    TestKeyUp(top, VK_LEFT);
    TestKeyDown(top, VK_SHIFT);
    TestKeyDown(top, '1');
    TestKeyUp(top, '1');
    TestKeyUp(top, VK_SHIFT);
    Pump();
    EXPECT_EQ(handler.events, (std::vector<Event>{{"keydown", image, 97, 0, 0, 0},
                                                  {"keyup", image, 97, 0, 0, 0},
                                                  {"keydown", image, 0, 0, 0, 0},
                                                  {"keyup", image, 0, 0, 0, 0},
                                                  {"keydown", image, 0, 0, 0, 0},
                                                  {"keydown", image, '!', 0, 0, 0},
                                                  {"keyup", image, '!', 0, 0, 0},
                                                  {"keyup", image, 0, 0, 0, 0}}));
    // Keys reach only the widget with the focus.
    SetFocus(top);
    handler.events.clear();
    TestKeyDown(top, 'A');
    TestKeyUp(top, 'A');
    Pump();
    EXPECT_TRUE(handler.events.empty());
}

// The mask adds 1 for Shift, 2 for Control and 4 for Alt, so Shift with Alt is 5 and all three are
// 7. Each round must end at 0, or its keys would show up in the next.
TEST_F(ImageEventTest, ModifierMaskFollowsTheKeysHeld) {
    struct Case {
        std::vector<UINT> keys;
        int mask;
    };
    const Case cases[] = {{{}, 0},        {{VK_SHIFT}, 1},          {{VK_CONTROL}, 2},
                          {{VK_MENU}, 4}, {{VK_SHIFT, VK_MENU}, 5}, {{VK_SHIFT, VK_CONTROL, VK_MENU}, 7}};
    for (const Case& c : cases) {
        for (UINT key : c.keys) {
            TestKeyDown(top, key);
        }
        Pump();
        EXPECT_EQ(w->GetModifierKeys(), c.mask);
        // Another key in between, so that Alt released alone does not open the window menu.
        TestKeyDown(top, VK_F1);
        TestKeyUp(top, VK_F1);
        for (UINT key : c.keys) {
            TestKeyUp(top, key);
        }
        // On Windows, Alt pressed and released alone puts the window in menu mode (the default
        // procedure's SC_KEYMENU), which then waits for keys inside the dispatch; Escape leaves it,
        // as a user would. Elsewhere the Escape is an ordinary key.
        if (c.keys.size() == 1 && c.keys[0] == VK_MENU) {
            TestKeyDown(top, VK_ESCAPE);
            TestKeyUp(top, VK_ESCAPE);
        }
        Pump();
        EXPECT_EQ(w->GetModifierKeys(), 0);
    }
}

TEST_F(GuiTest, TheTopmostOfOverlappingWidgetsGetsTheMouse) {
    CMainWindowInterface* w = Open();
    WidgetHandle first = w->AddImageWidget(0, 0, 100, 100);
    WidgetHandle second = w->AddImageWidget(50, 50, 100, 100);  // each new widget goes on top
    w->Show(nullptr);
    Pump();
    // The widgets share the square from 50 to 100. At (60, 60) the second one receives the press
    // as (10, 10), while the first, once raised, receives it as (60, 60).
    TestClick(Top(), 60, 60);
    Pump();
    EXPECT_EQ(handler.Named("down"), (std::vector<Event>{{"down", second, 0, 10, 10, 0}}));
    handler.events.clear();
    // The two flags make the zero position and size ignored, so only the stacking order changes.
    SetWindowPos(first->window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    TestClick(Top(), 60, 60);
    Pump();
    EXPECT_EQ(handler.Named("down"), (std::vector<Event>{{"down", first, 0, 60, 60, 0}}));
    EXPECT_EQ(GetFocus(), first->window);
}
