// The main window's widgets: creation, identifiers, set-up messages and the accessors of every kind.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gui/win32/WidgetRecords.h"
#include "gui/win32/Win32MainWindow.h"
#include "tests/gui/GuiFixture.h"
#include "tests/windows/Wine.h"

namespace {

struct AllKinds {
    WidgetHandle image, button, label, check, edit, slider, combo;
};

const char* kEntries[] = {"first", "second", "third"};

AllKinds AddAll(CMainWindowInterface* w) {
    AllKinds k;
    k.image = w->AddImageWidget(0, 0, 100, 80);
    k.button = w->AddButton(110, 0, 80, 24, "Push");
    k.label = w->AddLabel(110, 30, 80, 20, "Label text");
    k.check = w->AddCheckBox(110, 60, 80, 20, "Check", true);
    k.edit = w->AddTextEdit(200, 0, 100, 24, "edit me");
    k.slider = w->AddSlider(0, 100, 300, 40, 0, 1020, 102, 510);
    k.combo = w->AddComboBox(200, 30, 120, 25, 3, kEntries, 1);
    return k;
}

}  // namespace

TEST_F(GuiTest, WidgetsTakeIndicesInCreationOrderAndControlsTheNextIdentifier) {
    CMainWindowInterface* w = Open();
    AllKinds k = AddAll(w);
    const WidgetHandle handles[] = {k.image, k.button, k.label, k.check, k.edit, k.slider, k.combo};
    const WidgetKind kinds[] = {eImageWidget, eButton, eLabel, eCheckBox, eTextEdit, eSlider, eComboBox};
    for (int i = 0; i < 7; i++) {
        ASSERT_NE(handles[i], nullptr) << i;
        EXPECT_EQ(handles[i]->kind, kinds[i]);
        EXPECT_EQ(handles[i]->index, i);
        EXPECT_EQ(GetParent(handles[i]->window), Top());
        // Image widgets use up an index but carry no control identifier.
        EXPECT_EQ(GetDlgCtrlID(handles[i]->window), i == 0 ? 0 : i + 1) << i;
    }
    EXPECT_EQ(TestFindWindow(Top(), "msctls_trackbar32", "Trackbar"), k.slider->window);
    EXPECT_EQ(TestFindWindow(Top(), "combobox", nullptr), k.combo->window);
    EXPECT_EQ(TestTakeMessageBoxes(), "");
}

TEST_F(GuiTest, AccessorsActOnTheirKindsAndRefuseTheOthers) {
    CMainWindowInterface* w = Open();
    AllKinds k = AddAll(w);
    struct Row {
        WidgetHandle widget;
        bool text;
        bool value;
    };
    const Row rows[] = {{k.image, false, false}, {k.button, true, false}, {k.label, true, false},
                        {k.check, true, true},   {k.edit, true, false},   {k.slider, false, true},
                        {k.combo, false, true}};
    CImage8 image(2, 2, CImage8::eGrayScale, false);
    memset(image.pixels, 0, 4);
    for (const Row& row : rows) {
        char buffer[32] = "untouched";
        int value = 12345;
        EXPECT_EQ(w->GetText(row.widget, buffer, sizeof(buffer)), row.text) << row.widget->kind;
        if (!row.text) {
            EXPECT_STREQ(buffer, "untouched");
        }
        EXPECT_EQ(w->GetValue(row.widget, &value), row.value) << row.widget->kind;
        if (!row.value) {
            EXPECT_EQ(value, 12345);
        }
        EXPECT_EQ(w->SetText(row.widget, "new"), row.text) << row.widget->kind;
        EXPECT_EQ(w->SetImage(row.widget, &image), row.widget == k.image) << row.widget->kind;
        EXPECT_FALSE(w->SwapGLBuffers(row.widget));
        EXPECT_FALSE(w->MakeGLCurrent(row.widget));
    }
    char buffer[32];
    ASSERT_TRUE(w->GetText(k.edit, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "new");
    EXPECT_EQ(GetWindowTextLengthA(k.slider->window), 8);  // "Trackbar": SetText left it alone
}

// A widget that could not be created has a null handle, and a program that does not test the
// results of its Add calls hands it back to the window.
TEST_F(GuiTest, AccessorsRefuseANullHandle) {
    CMainWindowInterface* w = Open();
    CImage8 image(2, 2, CImage8::eGrayScale, false);
    memset(image.pixels, 0, 4);
    char buffer[8] = "same";
    int value = 12345;
    EXPECT_FALSE(w->GetText(nullptr, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "same");
    EXPECT_FALSE(w->SetText(nullptr, "text"));
    EXPECT_FALSE(w->GetValue(nullptr, &value));
    EXPECT_EQ(value, 12345);
    EXPECT_FALSE(w->SetValue(nullptr, 1));
    EXPECT_FALSE(w->SetImage(nullptr, &image));
    EXPECT_FALSE(w->SwapGLBuffers(nullptr));
    EXPECT_FALSE(w->MakeGLCurrent(nullptr));
}

TEST_F(GuiTest, GetTextCutsToTheBufferAndTerminatesIt) {
    CMainWindowInterface* w = Open();
    WidgetHandle label = w->AddLabel(0, 0, 100, 20, "Label text");
    char buffer[6];
    memset(buffer, 'x', sizeof(buffer));
    ASSERT_TRUE(w->GetText(label, buffer, 4));
    EXPECT_STREQ(buffer, "Lab");
    EXPECT_EQ(buffer[4], 'x');
}

// The demo's frame-rate label is 70 x 20 pixels. Read back from the screen, it must show the same
// pixels as a label wide enough for any text, whose ink ends before 70 pixels: nothing is cut off.
// (Windows' static controls start in the System font, in which this text does not fit.)
TEST_F(GuiTest, ALabelAsNarrowAsTheFrameRateLabelShowsItsWholeText) {
#if !defined(_WIN32)
    GTEST_SKIP() << "the stand-in's headless screen draws no text";
#endif
    CMainWindowInterface* w = Open();
    const char* text = "571.76 fps";
    const int kWidth = 70;
    const int kHeight = 20;
    WidgetHandle narrow = w->AddLabel(10, 10, kWidth, kHeight, text);
    WidgetHandle wide = w->AddLabel(10, 50, 300, kHeight, text);
    ASSERT_NE(narrow, nullptr);
    ASSERT_NE(wide, nullptr);
    w->Show(nullptr);
    Pump();
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(TestReadFramebuffer(Top(), &width, &height, &rgb));
    auto pixel = [&](int x, int y) {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return (static_cast<unsigned>(p[0]) << 16) | (static_cast<unsigned>(p[1]) << 8) | p[2];
    };
    const unsigned background = pixel(10 + 299, 50 + kHeight / 2);
    int inkRight = -1;
    int differing = 0;
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < 300; x++) {
            if (pixel(10 + x, 50 + y) != background) {
                inkRight = std::max(inkRight, x);
            }
            if (x < kWidth && pixel(10 + x, 10 + y) != pixel(10 + x, 50 + y)) {
                differing++;
            }
        }
    }
    EXPECT_GE(inkRight, 20) << "the text is drawn";
    EXPECT_LT(inkRight, kWidth - 1) << "the text needs " << inkRight + 1 << " of the label's " << kWidth
                                    << " pixels";
    EXPECT_EQ(differing, 0) << "pixels where the narrow label differs from the wide one";
    if (HasFailure()) {
        // Both labels as the screen showed them, for a look at what went wrong.
        const char* path = "narrow-label.ppm";
        if (FILE* out = fopen(path, "wb")) {
            fprintf(out, "P6 %d %d 255\n", 320, 70);
            for (int y = 0; y < 70; y++) {
                fwrite(&rgb[(static_cast<size_t>(y) * width) * 3], 3, 320, out);
            }
            fclose(out);
            ADD_FAILURE() << "screenshot of the labels in " << path;
        }
    }
}

TEST_F(GuiTest, ValuesOfCheckBoxSliderAndComboBox) {
    CMainWindowInterface* w = Open();
    AllKinds k = AddAll(w);
    struct SetThenRead {
        int set, read;
    };
    struct Case {
        const char* kind;
        WidgetHandle widget;
        int initial;
        std::vector<SetThenRead> steps;
    };
    const Case cases[] = {
        {"check box", k.check, 1, {{0, 0}, {5, 1}}},  // any non-zero value checks
        {"slider", k.slider, 510, {{204, 204}}},
        {"combo box", k.combo, 1, {{2, 2}}},
    };
    for (const Case& c : cases) {
        int value = -7;
        ASSERT_TRUE(w->GetValue(c.widget, &value)) << c.kind;
        EXPECT_EQ(value, c.initial) << c.kind;
        for (const SetThenRead& step : c.steps) {
            ASSERT_TRUE(w->SetValue(c.widget, step.set)) << c.kind;
            ASSERT_TRUE(w->GetValue(c.widget, &value)) << c.kind;
            EXPECT_EQ(value, step.read) << c.kind << " set to " << step.set;
        }
    }
    char text[16];
    EXPECT_EQ(GetWindowTextA(k.combo->window, text, sizeof(text)), 5);
    EXPECT_STREQ(text, "third");
    EXPECT_FALSE(w->SetText(k.combo, "x"));
}

TEST_F(GuiTest, SliderGetsItsRangeTickEveryStepAndPageSize) {
    CMainWindowInterface* w = Open();
    WidgetHandle slider = w->AddSlider(0, 0, 300, 40, 0, 1020, 102, 510);
    HWND h = slider->window;
    EXPECT_EQ(SendMessageA(h, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessageA(h, TBM_GETRANGEMAX, 0, 0), 1020);
    EXPECT_EQ(SendMessageA(h, TBM_GETPAGESIZE, 0, 0), 102);
    // Ticks at 102, 204, ..., 918 between the two ends.
    EXPECT_EQ(SendMessageA(h, TBM_GETNUMTICS, 0, 0), 11);
    EXPECT_EQ(SendMessageA(h, TBM_GETTIC, 0, 0), 102);
    EXPECT_EQ(SendMessageA(h, TBM_GETTIC, 8, 0), 918);
    EXPECT_EQ(SendMessageA(h, TBM_GETPOS, 0, 0), 510);
}

TEST_F(GuiTest, ComboBoxIsCreatedTwiceAsHighAsWideWithItsEntries) {
    CMainWindowInterface* w = Open();
    WidgetHandle combo = w->AddComboBox(10, 10, 120, 25, 3, kEntries, 0);
    RECT dropped = {0, 0, 0, 0};
    const LRESULT got =
        SendMessageA(combo->window, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_EQ(dropped.right - dropped.left, 120);
    if (RunningUnderWine()) {
        // Wine answers CB_OKAY (0) where Windows documents non-zero, and its rectangle is the open
        // list's height (creation height less the field's) from the field's top: it does not even
        // reach the bottom of the list that Wine itself opens. The field is the one the control is
        // created with, in the System font, before WM_SETFONT gives it the smaller GUI font: a
        // combo box made here without it shows that field.
        HWND plain = CreateWindowExA(0, "combobox", "", WS_CHILD | CBS_DROPDOWNLIST, 10, 100, 120, 240, Top(),
                                     nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(plain, nullptr);
        RECT plainField = {0, 0, 0, 0};
        GetWindowRect(plain, &plainField);
        DestroyWindow(plain);
        EXPECT_EQ(dropped.bottom - dropped.top, 240 - (plainField.bottom - plainField.top));
    } else {
        EXPECT_TRUE(got);
        EXPECT_EQ(dropped.bottom - dropped.top, 240);
    }
    EXPECT_EQ(SendMessageA(combo->window, CB_GETCOUNT, 0, 0), 3);
    char text[16];
    SendMessageA(combo->window, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "second");
}

TEST_F(GuiTest, ComboBoxWithoutSelectionHasValueMinusOne) {
    CMainWindowInterface* w = Open();
    struct Case {
        int count;
        int selected;
    };
    for (Case c : {Case{3, -1}, Case{0, 0}, Case{3, 7}}) {
        WidgetHandle combo = w->AddComboBox(10, 10, 120, 25, c.count, kEntries, c.selected);
        int value = 99;
        ASSERT_TRUE(w->GetValue(combo, &value));
        EXPECT_EQ(value, -1) << c.count << " " << c.selected;
    }
}

TEST_F(GuiTest, ShowAndHideWithoutWidgetActOnTheMainWindow) {
    CMainWindowInterface* w = Open();
    WidgetHandle button = w->AddButton(0, 0, 50, 20, "B");
    EXPECT_FALSE(IsWindowVisible(Top()));  // created hidden
    w->Show(nullptr);
    EXPECT_TRUE(IsWindowVisible(Top()));
    EXPECT_TRUE(IsWindowVisible(button->window));
    w->Hide(button);
    EXPECT_FALSE(IsWindowVisible(button->window));
    EXPECT_TRUE(IsWindowVisible(Top()));
    w->Show(button);
    EXPECT_TRUE(IsWindowVisible(button->window));
    w->Hide(nullptr);
    EXPECT_FALSE(IsWindowVisible(Top()));
}

TEST_F(GuiTest, WidgetsInsideAnotherWidgetArePlacedInItsWindow) {
    CMainWindowInterface* w = Open();
    WidgetHandle image = w->AddImageWidget(50, 40, 200, 200);
    WidgetHandle button = w->AddButton(10, 20, 60, 24, "Inner", image);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(GetParent(button->window), image->window);
    POINT origin = Origin(button->window);
    EXPECT_EQ(origin.x, 60);
    EXPECT_EQ(origin.y, 60);
    EXPECT_EQ(GetDlgCtrlID(button->window), 2);
}

TEST_F(GuiTest, WindowKeepsItsObjectInAPointerSizedUserDataSlot) {
    CMainWindowInterface* w = Open();
    WidgetHandle image = w->AddImageWidget(0, 0, 10, 10);
    CWin32MainWindow* object = static_cast<CWin32MainWindow*>(w);
    EXPECT_EQ(reinterpret_cast<CWin32MainWindow*>(GetWindowLongPtrA(Top(), GWLP_USERDATA)), object);
    // Image windows lead to the main window object, not to their own record.
    EXPECT_EQ(reinterpret_cast<CWin32MainWindow*>(GetWindowLongPtrA(image->window, GWLP_USERDATA)), object);
    EXPECT_EQ(object->FindWidget(image->window), image);
    EXPECT_EQ(object->FindWidget(Top()), nullptr);
}

TEST_F(GuiTest, GLWidgetGetsAContextOrWarnsAndLeavesNothingBehind) {
    CMainWindowInterface* w = Open();
    WidgetHandle gl = w->AddGLWidget(0, 0, 100, 100);
    if (gl != nullptr) {  // a device with OpenGL
        EXPECT_EQ(gl->kind, eGLWidget);
        EXPECT_TRUE(w->MakeGLCurrent(gl));
        EXPECT_TRUE(w->SwapGLBuffers(gl));
        EXPECT_EQ(TestTakeMessageBoxes(), "");
        return;
    }
    // Without OpenGL (the headless screen): no pixel format can be set.
    EXPECT_EQ(TestTakeMessageBoxes(), "ERROR: ERROR: SetPixelFormat failed\n");
    // The child window made before the failing step is gone, and the list is unchanged.
    EXPECT_EQ(TestFindWindow(Top(), "ImageWindow", nullptr), nullptr);
    WidgetHandle next = w->AddButton(0, 0, 10, 10, "b");
    EXPECT_EQ(next->index, 0);
}

TEST_F(GuiTest, DestroyingAWindowReleasesEverythingWithoutWarnings) {
    CMainWindowInterface* w = Open();
    AllKinds k = AddAll(w);
    CImage8 image(8, 8, CImage8::eRGBInterleaved, false);
    memset(image.pixels, 7, 8 * 8 * 3);
    w->SetImage(k.image, &image);
    w->Show(nullptr);
    Pump();
    HWND top = Top();
    HWND button = k.button->window;
    Close(w);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(button));
    EXPECT_EQ(TestTakeMessageBoxes(), "");
    WNDCLASSA wc;
    EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "MainWindow", &wc));
    EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "ImageWindow", &wc));
}
