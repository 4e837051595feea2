// The message pump, close counting, and window classes over the lives of main windows.
#include "tests/gui/GuiFixture.h"

TEST_F(GuiTest, ProcessEventsWithAnEmptyQueueReturnsFalse) {
    Open();
    Pump();
    EXPECT_FALSE(app->ProcessEvents());
}

TEST_F(GuiTest, QuitRequestBehindOtherMessagesIsTakenAfterThemAndOnlyOnce) {
    CMainWindowInterface* w = Open();
    WidgetHandle button = w->AddButton(0, 0, 50, 20, "B");
    Pump();
    PostMessageA(Top(), WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), reinterpret_cast<LPARAM>(button->window));
    PostQuitMessage(0);
    EXPECT_TRUE(app->ProcessEvents());
    ASSERT_EQ(handler.Named("push").size(), 1u);
    EXPECT_FALSE(app->ProcessEvents());
}

// The code of the quit request taken is kept: a failure's code (the display went away) makes the
// demo fail, a close's 0 does not.
TEST_F(GuiTest, TheQuitRequestsCodeIsKeptForTheApplication) {
    Open();
    Pump();
    EXPECT_EQ(app->QuitCode(), 0);
    PostQuitMessage(1);
    EXPECT_TRUE(app->ProcessEvents());
    EXPECT_EQ(app->QuitCode(), 1);
    PostQuitMessage(0);
    EXPECT_TRUE(app->ProcessEvents());
    EXPECT_EQ(app->QuitCode(), 0);
}

// Posts one more click from inside the first one's callback.
class RepostingHandler : public RecordingHandler {
public:
    void OnButtonPushed(WidgetHandle w) override {
        RecordingHandler::OnButtonPushed(w);
        if (events.size() == 1) {
            PostMessageA(GetParent(w->window), WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), 0);
        }
    }
};

TEST_F(GuiTest, MessagesPostedDuringDispatchAreHandledInTheSameCall) {
    CMainWindowInterface* w = Open();
    RepostingHandler reposting;
    w->SetEventHandler(&reposting);
    w->AddButton(0, 0, 50, 20, "B");
    PostMessageA(Top(), WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), 0);
    EXPECT_FALSE(app->ProcessEvents());
    EXPECT_EQ(reposting.events.size(), 2u);
}

TEST_F(GuiTest, ClosingTheOnlyWindowAsksToQuitAndLeavesItShown) {
    CMainWindowInterface* w = Open();
    w->Show(nullptr);
    Pump();
    TestRequestClose(Top());
    EXPECT_TRUE(app->ProcessEvents());
    EXPECT_TRUE(IsWindow(Top()));
    EXPECT_TRUE(IsWindowVisible(Top()));
    EXPECT_FALSE(app->ProcessEvents());
}

TEST_F(GuiTest, WithTwoWindowsTheFirstCloseHidesAndTheSecondQuits) {
    CMainWindowInterface* first = Open(200, 100, "First");
    CMainWindowInterface* second = Open(200, 100, "Second");
    first->SetEventHandler(nullptr);  // close requests count without a handler too
    first->Show(nullptr);
    second->Show(nullptr);
    Pump();
    TestRequestClose(Top("First"));
    EXPECT_FALSE(Pump());
    EXPECT_FALSE(IsWindowVisible(Top("First")));
    EXPECT_TRUE(IsWindowVisible(Top("Second")));
    TestRequestClose(Top("Second"));
    EXPECT_TRUE(Pump());
}

TEST_F(GuiTest, AWindowShownAgainCountsItsNextCloseAgain) {
    CMainWindowInterface* first = Open(200, 100, "First");
    CMainWindowInterface* second = Open(200, 100, "Second");
    first->Show(nullptr);
    TestRequestClose(Top("First"));
    EXPECT_FALSE(Pump());
    first->Show(nullptr);
    TestRequestClose(Top("First"));
    EXPECT_TRUE(Pump());  // two close requests for two open windows

    // Destroying the window takes both of its close requests back: two new windows need two.
    Close(first);
    Close(second);
    Open(200, 100, "Third");
    Open(200, 100, "Fourth");
    TestRequestClose(Top("Third"));
    EXPECT_FALSE(Pump());
}

TEST_F(GuiTest, DestroyingAClosedWindowTakesItsCloseAwayToo) {
    CMainWindowInterface* first = Open(200, 100, "First");
    Open(200, 100, "Second");
    TestRequestClose(Top("First"));
    EXPECT_FALSE(Pump());
    Close(first);
    Open(200, 100, "Third");
    TestRequestClose(Top("Second"));
    EXPECT_FALSE(Pump());  // one of the two open windows has been asked to close
    TestRequestClose(Top("Third"));
    EXPECT_TRUE(Pump());
}

TEST_F(GuiTest, ANewWindowAfterTheLastWasDestroyedRegistersTheClassesAfresh) {
    WNDCLASSA wc;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    Close(Open());
    EXPECT_FALSE(GetClassInfoA(instance, "MainWindow", &wc));
    Open();
    EXPECT_TRUE(GetClassInfoA(instance, "MainWindow", &wc));
    EXPECT_TRUE(GetClassInfoA(instance, "ImageWindow", &wc));
    EXPECT_NE(Top(), nullptr);
    EXPECT_EQ(TestTakeMessageBoxes(), "");
}

LRESULT CALLBACK PlainProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(GuiTest, AFailedClassRegistrationLeavesTheCountsBalanced) {
    // The class name taken by someone else makes the window's registration fail.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PlainProcedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MainWindow";
    ASSERT_NE(RegisterClassA(&wc), 0);
    CMainWindowInterface* failed = Open(100, 100, "Failed");
    EXPECT_EQ(TestTakeMessageBoxes(), "ERROR: Failed To Register The MainWindow Class.\n");
    EXPECT_EQ(Top("Failed"), nullptr);
    Close(failed);
    ASSERT_TRUE(UnregisterClassA("MainWindow", GetModuleHandleA(nullptr)));

    // With the counts as they were, a new window registers its classes and its close quits.
    Open();
    EXPECT_EQ(TestTakeMessageBoxes(), "");
    ASSERT_NE(Top(), nullptr);
    TestRequestClose(Top());
    EXPECT_TRUE(Pump());
}

TEST_F(GuiTest, AnIdleHookCanScriptAProgramThatPumpsItsOwnLoop) {
    CMainWindowInterface* w = Open();
    WidgetHandle button = w->AddButton(10, 10, 80, 30, "Go");
    w->Show(nullptr);
    int idle = 0;
    TestSetIdleHook([&idle]() {
        idle++;
        if (idle == 3) {
            TestClick(Top(), 20, 20);
        } else if (idle == 6) {
            TestRequestClose(Top());
        }
    });
    int frames = 0;
    while (!app->ProcessEvents() && frames < 100) {
        frames++;
    }
    EXPECT_LT(frames, 100);
    EXPECT_EQ(handler.Named("push"), (std::vector<Event>{{"push", button, 0, 0, 0, 0}}));
}
