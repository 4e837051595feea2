// The stand-in's windows on a real X server: X input arrives as the Win32 messages and key state
// that the toolkit reads, and the window manager's close request as WM_CLOSE.
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/x11/XvfbServer.h"

// After the standard and Win32 headers: Xlib's macros would clash with their names.
#include <X11/Xlib.h>

namespace {

// One message kept by Record. For key messages wParam is the virtual key, for WM_COMMAND the
// control id and notification code.
struct Seen {
    UINT message;
    WPARAM wParam;
    int ascii;  // ToAscii of a key message, -1 when it gave no single character
};

// Record fills this while messages are dispatched, and the tests read it through Find. SetUp
// empties it, and a test empties it again before a step that an older entry could seem to fulfil.
std::vector<Seen> seen;

// Window procedure of the test's own class, which the GL child window uses too. It notes the
// messages the tests look for and still passes them on, except WM_CLOSE.
LRESULT CALLBACK Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CLOSE || message == WM_COMMAND ||
        message == WM_LBUTTONUP) {
        Seen entry{message, wParam, -1};
        if (message == WM_KEYDOWN) {
            BYTE state[256];
            // The keyboard state goes with the message being handled, so it is read here and not
            // later in the test. The A key gives 'A' with shift down and 'a' without; the left
            // arrow gives no character, so ascii stays -1.
            GetKeyboardState(state);
            WORD chars = 0;
            if (ToAscii(static_cast<UINT>(wParam), MapVirtualKeyA(static_cast<UINT>(wParam), 0), state,
                        &chars, 0) == 1) {
                entry.ascii = chars & 0xFF;
            }
        }
        seen.push_back(entry);
        // The default procedure would destroy the window, which TearDown still has to do.
        if (message == WM_CLOSE) {
            return 0;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// One X server for the whole test program: the stand-in picks its screen once per process.
CXvfbServer* server = nullptr;
// Kept from the one attempt to start the server, so that each skipped test can give the reason.
std::string skipReason;

class X11WindowScreen : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new CXvfbServer();
        if (!server->Start(320, 240, true, &skipReason)) {
            // A null server is the sign for SetUp to skip.
            delete server;
            server = nullptr;
            return;
        }
        // This must precede the first window, because the choice of screen then holds for the
        // whole process.
        setenv("DISPLAY", server->DisplayName().c_str(), 1);
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = Record;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "X11WindowScreenTest";
        RegisterClassA(&windowClass);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (server == nullptr) {
            GTEST_SKIP() << "cannot start Xvfb: " << skipReason;
        }
        seen.clear();
        window = CreateWindowExA(0, "X11WindowScreenTest", "Input", WS_CAPTION | WS_SYSMENU, 0, 0, 160, 120,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        // For a child window the menu argument is the control id, so a click reports 7 in the low
        // word of WM_COMMAND. The button covers x 20 to 99 and y 20 to 49.
        button = CreateWindowExA(0, "button", "Push", WS_CHILD | WS_VISIBLE, 20, 20, 80, 30, window,
                                 reinterpret_cast<HMENU>(7), GetModuleHandleA(nullptr), nullptr);
        ShowWindow(window, SW_SHOW);
        // The server may map the window later than ShowWindow returns, and input sent before that
        // would miss it.
        xWindow = WaitForXWindow();
        ASSERT_NE(xWindow, 0u);
    }
    void TearDown() override {
        // The window is null after a skip. Destroying it takes the button along.
        if (window != nullptr) {
            DestroyWindow(window);
        }
    }

    // The mapped X window titled "Input", found from a connection of the test's own.
    unsigned long WaitForXWindow() {
        Display* display = XOpenDisplay(server->DisplayName().c_str());
        unsigned long found = 0;
        for (int attempt = 0; attempt < 200 && found == 0 && display != nullptr; ++attempt) {
            // The window belongs to this very process, so its messages have to be handled while
            // the test waits.
            Pump();
            ::Window root, parent, *children = nullptr;
            unsigned count = 0;
            XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
            for (unsigned i = 0; i < count; ++i) {
                char* name = nullptr;
                XWindowAttributes attributes;
                // The name is fetched last, for viewable windows alone, and has to be given back
                // with XFree.
                if (XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable && XFetchName(display, children[i], &name) &&
                    name != nullptr) {
                    if (std::string(name) == "Input") {
                        // The loop goes on after a match. XQueryTree lists windows from bottom to
                        // top, so the topmost match wins.
                        found = children[i];
                    }
                    XFree(name);
                }
            }
            XFree(children);
            usleep(10000);
        }
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        return found;
    }

    // Returns as soon as the queue is empty instead of waiting for a message, so callers have to
    // poll.
    static void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    // Runs the message loop until `done` holds, for two seconds at most.
    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 2000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The condition is tested before the first pump, so one that already holds returns at
        // once. It is tested again after the loop, so that the last pump counts.
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            Pump();
            usleep(2000);
        }
        return done();
    }

    // A failed ASSERT leaves just this helper, so the test goes on to its own wait.
    void Xdotool(const std::string& arguments) {
        const std::string command = "DISPLAY=" + server->DisplayName() + " xdotool " + arguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Returns the first match, or null. The pointer leads into seen and is valid until seen grows
    // or is cleared.
    static const Seen* Find(UINT message, WPARAM wParam) {
        for (const Seen& entry : seen) {
            if (entry.message == message && entry.wParam == wParam) {
                return &entry;
            }
        }
        return nullptr;
    }

    HWND window = nullptr;
    HWND button = nullptr;
    unsigned long xWindow = 0;
};

}  // namespace

TEST_F(X11WindowScreen, KeysArriveWithTheStateThatToAsciiAndGetAsyncKeyStateRead) {
    // A held key is down for GetAsyncKeyState until the server reports it let go of.
    Xdotool("mousemove --window " + std::to_string(xWindow) + " 120 100 keydown shift");
    ASSERT_TRUE(PumpUntil([] { return Find(WM_KEYDOWN, VK_SHIFT) != nullptr; }));
    // The message names the general VK_SHIFT, while the key state must show both that and the left
    // key.
    EXPECT_TRUE((GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0);
    EXPECT_TRUE((GetAsyncKeyState(VK_LSHIFT) & 0x8000) != 0);
    Xdotool("key a");
    // The key-up follows the key-down, so the entry read next exists by then.
    ASSERT_TRUE(PumpUntil([] { return Find(WM_KEYUP, 'A') != nullptr; }));
    EXPECT_EQ(Find(WM_KEYDOWN, 'A')->ascii, 'A') << "the keyboard state of the message holds shift";
    Xdotool("keyup shift");
    ASSERT_TRUE(PumpUntil([] { return Find(WM_KEYUP, VK_SHIFT) != nullptr; }));
    EXPECT_FALSE((GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0);

    // Otherwise Find would return the older 'A' entry, made with shift down.
    seen.clear();
    Xdotool("key a Left");
    ASSERT_TRUE(PumpUntil([] { return Find(WM_KEYUP, VK_LEFT) != nullptr; }));
    EXPECT_EQ(Find(WM_KEYDOWN, 'A')->ascii, 'a');
    EXPECT_EQ(Find(WM_KEYDOWN, VK_LEFT)->ascii, -1);
}

TEST_F(X11WindowScreen, ClicksAreHitTestedToChildControls) {
    // 60,35 is the middle of the button: 20 + 80 / 2 and 20 + 30 / 2. The button takes the mouse
    // messages itself, so the parent learns of the click through WM_COMMAND.
    Xdotool("mousemove --window " + std::to_string(xWindow) + " 60 35 click 1");
    ASSERT_TRUE(PumpUntil([] { return Find(WM_COMMAND, MAKEWPARAM(7, BN_CLICKED)) != nullptr; }));
    seen.clear();
    // Outside the button the window itself gets the click, and nothing is clicked.
    Xdotool("mousemove --window " + std::to_string(xWindow) + " 140 100 click 1");
    // A wParam of 0 means that no button or modifier is held any more. This button-up ends the
    // click, so the absence of WM_COMMAND can be judged now.
    ASSERT_TRUE(PumpUntil([] { return Find(WM_LBUTTONUP, 0) != nullptr; }));
    EXPECT_EQ(Find(WM_COMMAND, MAKEWPARAM(7, BN_CLICKED)), nullptr);
}

TEST_F(X11WindowScreen, TheWindowManagersCloseRequestIsWmClose) {
    Display* display = XOpenDisplay(server->DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = xWindow;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, xWindow, False, NoEventMask, &close);
    // Closing the connection also sends the buffered request, so no XSync is needed.
    XCloseDisplay(display);
    EXPECT_TRUE(PumpUntil([] { return Find(WM_CLOSE, 0) != nullptr; }));
}

namespace {

// The defaults describe a surface that is not there. The position is relative to the parent
// window.
struct ChildWindow {
    bool exists = false;
    bool mapped = false;
    int x = 0, y = 0, width = 0, height = 0;
};

// The one X child window of the test window, as the server has it.
ChildWindow GlSurfaceOf(const std::string& displayName, unsigned long parentWindow) {
    ChildWindow child;
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) {
        return child;
    }
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    XWindowAttributes attributes;
    if (XQueryTree(display, parentWindow, &root, &parent, &children, &count) && count == 1 &&
        XGetWindowAttributes(display, children[0], &attributes)) {
        child = ChildWindow{true,
                            attributes.map_state != IsUnmapped,
                            attributes.x,
                            attributes.y,
                            attributes.width,
                            attributes.height};
    }
    XFree(children);
    XCloseDisplay(display);
    return child;
}

}  // namespace

TEST_F(X11WindowScreen, AGlWindowsSurfaceFollowsItsPlaceAndVisibilityAndGoesWithIt) {
    HWND gl = CreateWindowExA(0, "X11WindowScreenTest", "", WS_CHILD | WS_VISIBLE, 30, 40, 64, 48, window,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(gl, nullptr);
    HDC dc = GetDC(gl);
    PIXELFORMATDESCRIPTOR descriptor = {};
    descriptor.nSize = sizeof descriptor;
    descriptor.nVersion = 1;
    // Double buffering gives SwapBuffers a back buffer to show.
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 24;
    descriptor.cDepthBits = 32;
    const int format = ChoosePixelFormat(dc, &descriptor);
    ASSERT_GT(format, 0);
    // wglCreateContext needs a device context whose pixel format is already set.
    ASSERT_TRUE(SetPixelFormat(dc, format, &descriptor));
    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    EXPECT_TRUE(SwapBuffers(dc));
    const std::string name = server->DisplayName();

    // The server gets the requests of two clients in no fixed order: wait for the state to show.
    ChildWindow surface;
    auto showsSoon = [&](const std::function<bool(const ChildWindow&)>& want) {
        return PumpUntil([&] {
            surface = GlSurfaceOf(name, xWindow);
            return want(surface);
        });
    };
    EXPECT_TRUE(showsSoon([](const ChildWindow& c) {
        return c.exists && c.mapped && c.x == 30 && c.y == 40 && c.width == 64 && c.height == 48;
    })) << surface.exists
        << surface.mapped << " " << surface.x << "," << surface.y << " " << surface.width << "x"
        << surface.height;

    // The surface is moved and hidden in one go: it must take its new place and size even while
    // unmapped.
    MoveWindow(gl, 10, 12, 50, 30, TRUE);
    ShowWindow(gl, SW_HIDE);
    EXPECT_TRUE(showsSoon([](const ChildWindow& c) {
        return c.exists && !c.mapped && c.x == 10 && c.y == 12 && c.width == 50 && c.height == 30;
    }));
    ShowWindow(gl, SW_SHOW);
    EXPECT_TRUE(showsSoon([](const ChildWindow& c) { return c.mapped; }));

    // The context is released before it is deleted, and both happen before its window goes.
    wglMakeCurrent(nullptr, nullptr);
    EXPECT_TRUE(wglDeleteContext(context));
    ReleaseDC(gl, dc);
    DestroyWindow(gl);
    EXPECT_TRUE(showsSoon([](const ChildWindow& c) { return !c.exists; }));
}
