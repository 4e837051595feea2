// The Win32 stand-in's own behaviour where the toolkit relies on it: creation messages, default
// handling, painting order, message boxes, the US keyboard layout and hit testing.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing.h"

namespace {

// Messages in the order the window procedure received them. It lies at file scope because a window
// procedure is a plain function with no test object to write to. SetUp clears it for each test.
std::vector<UINT> seen;
// Set at each WM_CREATE and not reset by SetUp, so it means something only after the test has
// created a window.
LPVOID createParam = nullptr;

// A message is noted before the default procedure handles it, so messages sent from inside another
// one's handling still follow it in the list. The default result must be passed back: a zero
// answer to WM_NCCREATE would stop the creation.
LRESULT CALLBACK RecordingProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back(message);
    if (message == WM_CREATE) {
        createParam = reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Registers the recording class anew for each test. A test must have destroyed its windows by its
// end, since TearDown expects the class to unregister and that fails while a window uses it.
class StandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The screen must be chosen before the first window is created.
        TestUseHeadlessScreen();
        seen.clear();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = RecordingProcedure;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "Recording";
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override {
        MSG msg;
        // Empties the queue so that no leftover message reaches the next test.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
        }
        EXPECT_TRUE(UnregisterClassA("recording", GetModuleHandleA(nullptr)));  // any case
    }
    static bool Seen(UINT message) {
        for (UINT m : seen) {
            if (m == message) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace

TEST_F(StandInTest, CreationSendsNcCreateThenCreateWithTheParameter) {
    int marker = 0;
    HWND w = CreateWindowExA(0, "RECORDING", "title", WS_CAPTION, 0, 0, 100, 50, nullptr, nullptr,
                             GetModuleHandleA(nullptr), &marker);
    ASSERT_NE(w, nullptr);
    // Stops the test here if messages are missing, because the next lines index the list.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], static_cast<UINT>(WM_NCCREATE));
    EXPECT_EQ(seen[1], static_cast<UINT>(WM_CREATE));
    EXPECT_EQ(createParam, &marker);
    char text[16];
    // The count leaves out the terminator: 5 for "title".
    EXPECT_EQ(GetWindowTextA(w, text, sizeof(text)), 5);
    EXPECT_STREQ(text, "title");
    // Unregistering a class in use fails.
    EXPECT_FALSE(UnregisterClassA("Recording", GetModuleHandleA(nullptr)));
    // WM_CLOSE left to the default procedure destroys the window.
    SendMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(Seen(WM_DESTROY));
    EXPECT_TRUE(Seen(WM_NCDESTROY));
    // A destroyed window's text reads as empty: the buffer is still terminated.
    memset(text, 'x', sizeof(text));
    EXPECT_EQ(GetWindowTextA(w, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "");
}

TEST_F(StandInTest, PaintComesOnlyWhenNothingElseIsQueued) {
    HWND w = CreateWindowExA(0, "Recording", "", WS_VISIBLE, 0, 0, 60, 40, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    // The visible window already needs painting when this is posted, yet the posted message must
    // come out first.
    PostMessageA(w, WM_USER + 1, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    // Without this the window would stay invalid and the next peek would find WM_PAINT again.
    DispatchMessageA(&msg);  // the default procedure validates the window
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // The erased background is the class brush.
    std::vector<unsigned char> rgb;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(TestReadFramebuffer(w, &width, &height, &rgb));
    EXPECT_EQ(width, 60);
    EXPECT_EQ(height, 40);
    EXPECT_EQ(rgb[0], 240);
    DestroyWindow(w);
}

TEST_F(StandInTest, MessageBoxIsOneLineOnStandardError) {
    testing::internal::CaptureStderr();
    // The line is built as caption, colon, space, text. The call returns IDOK with nobody there to
    // press a button.
    EXPECT_EQ(MessageBoxA(nullptr, "Couldn't create DIB.", "ERROR", MB_ICONWARNING), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Couldn't create DIB.\n");
    EXPECT_EQ(TestTakeMessageBoxes(), "ERROR: Couldn't create DIB.\n");
}

TEST(StandInKeyboard, UsLayoutCharactersAndScanCodes) {
    struct Case {
        UINT key;
        bool shift;
        bool control;
        bool capsLock;
        int result;
        char character;
    };
    // Shift and Caps Lock together cancel out, giving 'a'. Control with 'A' gives 0x41 - 0x40 = 1.
    // A result of 0 means that the key makes no character.
    const Case cases[] = {
        {'A', false, false, false, 1, 'a'},      {'A', true, false, false, 1, 'A'},
        {'A', false, false, true, 1, 'A'},       {'A', true, false, true, 1, 'a'},
        {'A', false, true, false, 1, 1},         {'7', true, false, false, 1, '&'},
        {VK_OEM_1, false, false, false, 1, ';'}, {VK_OEM_7, true, false, false, 1, '"'},
        {VK_SPACE, false, false, false, 1, ' '}, {VK_RETURN, false, false, false, 1, '\r'},
        {VK_LEFT, false, false, false, 0, 0},    {VK_F1, false, false, false, 0, 0},
        {VK_SHIFT, true, false, false, 0, 0},    {'5', false, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        BYTE state[256] = {};
        // The high bit marks a key held down, the low bit one toggled on, which is what counts for
        // Caps Lock.
        state[VK_SHIFT] = c.shift ? 0x80 : 0;
        state[VK_CONTROL] = c.control ? 0x80 : 0;
        state[VK_CAPITAL] = c.capsLock ? 0x01 : 0;
        WORD out = 0;
        EXPECT_EQ(ToAscii(c.key, MapVirtualKeyA(c.key, 0), state, &out, 0), c.result) << c.key;
        // Where no character is made, the output word is not checked.
        if (c.result == 1) {
            EXPECT_EQ(static_cast<char>(out & 0xFF), c.character) << c.key;
        }
    }
    EXPECT_EQ(MapVirtualKeyA('A', 0), 0x1Eu);
    EXPECT_EQ(MapVirtualKeyA('Z', 0), 0x2Cu);
    EXPECT_EQ(MapVirtualKeyA('1', 0), 0x02u);
    EXPECT_EQ(MapVirtualKeyA(VK_LEFT, 0), 0x4Bu);
    // Map type 1 goes back from scan code to key, the reverse of type 0 above; type 2 gives the
    // key's unshifted character.
    EXPECT_EQ(MapVirtualKeyA(0x1E, 1), static_cast<UINT>('A'));
    EXPECT_EQ(MapVirtualKeyA(VK_OEM_2, 2), static_cast<UINT>('/'));
}

TEST(StandInScreen, WithoutAnyScreenTheFirstWindowEndsTheProgramWithAClearMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, where no screen was chosen
    unsetenv("DISPLAY");
    // The statement runs in a child process, so its exit does not end the test program. Both exit
    // code 1 and the message on standard error must match.
    EXPECT_EXIT(CreateWindowExA(0, "static", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
                testing::ExitedWithCode(1), "error: cannot open a window: no display");
}
