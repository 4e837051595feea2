/*
 * Checks CX11Screen against a real Xvfb server: what it draws, which input events it returns, its
 * GLX surfaces and how it behaves once the server is gone. For the parameterised tests the fixture
 * starts a server, points DISPLAY at it, opens the screen and then a second Xlib connection, the
 * observer, which judges results from outside. Pixels go from a Framebuffer through Present to the
 * server and come back from the root window; input made by xdotool or the observer comes back
 * through NextEvent. The clients are not synchronised, so results are polled for about two
 * seconds.
 */
#include "x11/X11Screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

// Xlib's macros (None, Bool, Status) would clash with GoogleTest's names if included first.
#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/x11/XvfbServer.h"
#include "x11/KeyMap.h"

using platform::CX11Screen;
using platform::PixelRect;
using platform::SurfaceView;
using platform::X11InputEvent;

namespace {

struct Rgb {
    int r, g, b;
};

// A 3-byte RGB framebuffer filled with one colour.
struct Framebuffer {
    int width, height;
    std::vector<uint8_t> bytes;
    Framebuffer(int w, int h, Rgb c) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 3) {
        Fill(c, {0, 0, w, h});
    }
    // Right and bottom are exclusive and nothing is clipped, so the area must lie inside the
    // buffer. Rows are packed: in a buffer 64 pixels wide, pixel 10,12 starts at byte (12 * 64 +
    // 10) * 3 = 2334.
    void Fill(Rgb c, PixelRect area) {
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 3];
                p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g),
                p[2] = static_cast<uint8_t>(c.b);
            }
        }
    }
    // The view points into bytes, so the Framebuffer has to outlive its use. The stride counts
    // bytes without row padding: 64 pixels give 192.
    SurfaceView View() const {
        SurfaceView view;
        view.pixels = bytes.data();
        view.width = width;
        view.height = height;
        view.stride = width * 3;
        return view;
    }
};

int owner1, owner2, surfaceToken;  // addresses serve as owner tokens

// The parameter says whether the server offers shared memory, so each test of this fixture runs
// once with it and once without.
class X11Screen : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        std::string why;
        if (!server.Start(320, 240, GetParam(), &why)) {
            GTEST_SKIP() << "no X server for this test: " << why;
        }
        // Open takes no display name, so the environment has to name this test's server first. The
        // 1 overwrites the value left by an earlier test.
        setenv("DISPLAY", server.DisplayName().c_str(), 1);
        screen.reset(CX11Screen::Open());
        ASSERT_NE(screen, nullptr);
        observer = XOpenDisplay(server.DisplayName().c_str());
        ASSERT_NE(observer, nullptr);
    }
    void TearDown() override {
        // Xlib by default ends the process when it uses a broken connection, so the observer is
        // left alone if the server has been killed.
        if (observer != nullptr && server.IsRunning()) {
            XCloseDisplay(observer);
        }
    }

    // What the server shows at a root-window pixel, as a client other than ours reads it.
    Rgb ScreenPixel(int x, int y) {
        // An image of the root window includes the mapped windows above it. The shifts below
        // expect red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xC81E28 gives 200,
        // 30, 40.
        XImage* image = XGetImage(observer, DefaultRootWindow(observer), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) {
            // No wanted colour has a channel of -1, so a failed read cannot pass as a match.
            return {-1, -1, -1};
        }
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                static_cast<int>(pixel & 0xFF)};
    }
    // Requests of two clients interleave freely, so the observer waits for the colour to show.
    bool ShowsSoon(int x, int y, Rgb want) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        do {
            X11InputEvent ignored;
            while (screen->NextEvent(&ignored)) {
            }
            const Rgb got = ScreenPixel(x, y);
            if (got.r == want.r && got.g == want.g && got.b == want.b) {
                return true;
            }
            usleep(5000);
        } while (std::chrono::steady_clock::now() < deadline);
        const Rgb got = ScreenPixel(x, y);
        ADD_FAILURE() << "at " << x << "," << y << " the screen shows " << got.r << "," << got.g << ","
                      << got.b;
        return false;
    }
    // The next event of one kind, skipping others; false after two seconds without it.
    bool NextOfKind(X11InputEvent::Kind kind, X11InputEvent* event) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            while (screen->NextEvent(event)) {
                if (event->kind == kind) {
                    return true;
                }
            }
            usleep(2000);
        }
        return false;
    }
    // The command inherits DISPLAY from SetUp and so reaches the same server. A failed ASSERT
    // leaves just this helper; the calling test goes on.
    void Run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

    // Members are destroyed in reverse order, so screen closes its connection before the server is
    // stopped.
    CXvfbServer server;
    std::unique_ptr<CX11Screen> screen;
    Display* observer = nullptr;
};

}  // namespace

TEST(X11ScreenOpen, FailsWithoutADisplay) {
    // This changes the environment of the whole process; the fixture sets DISPLAY again for each
    // of its tests.
    unsetenv("DISPLAY");
    EXPECT_EQ(CX11Screen::Open(), nullptr);
}

// Each row pairs an X keysym with the Win32 virtual-key code expected for it. Letters lose their
// case ('a' gives 'A'), left and right shift keep separate codes, and 0 stands for a keysym
// without a virtual key.
TEST(X11KeyMap, GivesUsLayoutVirtualKeys) {
    const struct {
        unsigned long keySym;
        uint32_t virtualKey;
    } cases[] = {{'a', 'A'},     {'Z', 'Z'},     {'7', '7'},     {0xff0d, 0x0D}, {0xff1b, 0x1B},
                 {0xff08, 0x08}, {0xff51, 0x25}, {0xff52, 0x26}, {0xff53, 0x27}, {0xff54, 0x28},
                 {0xffe1, 0xA0}, {0xffe2, 0xA1}, {0xffe3, 0xA2}, {0xffe9, 0xA4}, {0xffbe, 0x70},
                 {0xffc9, 0x7B}, {0xffb5, 0x65}, {' ', 0x20},    {0xffff, 0x2E}, {'-', 0xBD},
                 {0xfe03, 0xA5}, {0x1008ff11, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::VirtualKeyFromKeySym(c.keySym), c.virtualKey) << std::hex << c.keySym;
    }
}

TEST_P(X11Screen, PresentsOnlyTheChangedRegion) {
    // The screen is not told how the server was started, so it has to find out by itself whether
    // shared memory is there.
    EXPECT_EQ(screen->HasSharedMemory(), GetParam());
    ASSERT_TRUE(screen->CreateTopLevel(&owner1, 0, 0, 64, 48, "Test"));
    screen->SetVisible(&owner1, true);
    Framebuffer framebuffer(64, 48, {200, 30, 40});
    screen->Present(&owner1, framebuffer.View(), {0, 0, 64, 48});
    ASSERT_TRUE(ShowsSoon(0, 0, {200, 30, 40}));
    ASSERT_TRUE(ShowsSoon(63, 47, {200, 30, 40}));

    // The whole buffer turns blue, but just columns 10 to 19 and rows 12 to 29 are presented. The
    // probes sit on both sides of the edges: 19,29 is the last new pixel, while 9,12 and 20,29 and
    // 19,30 must keep the old colour. The window is at 0,0, so window and root coordinates agree.
    framebuffer.Fill({10, 20, 250}, {0, 0, 64, 48});
    screen->Present(&owner1, framebuffer.View(), {10, 12, 20, 30});
    EXPECT_TRUE(ShowsSoon(10, 12, {10, 20, 250}));
    EXPECT_TRUE(ShowsSoon(19, 29, {10, 20, 250}));
    EXPECT_TRUE(ShowsSoon(9, 12, {200, 30, 40}));
    EXPECT_TRUE(ShowsSoon(20, 29, {200, 30, 40}));
    EXPECT_TRUE(ShowsSoon(19, 30, {200, 30, 40}));

    // A rectangle reaching past the window is clipped, not written out of bounds.
    screen->Present(&owner1, framebuffer.View(), {-50, -50, 500, 500});
    EXPECT_TRUE(ShowsSoon(63, 47, {10, 20, 250}));
    // Outside the window the root keeps its own contents.
    EXPECT_FALSE(ScreenPixel(64, 10).b == 250);
}

TEST_P(X11Screen, GivesWindowManagersTheTitleInUtf8) {
    // The title is in Windows-1252, where 0x80 is the euro sign and 0x96 an en dash. Its 10 bytes
    // become 15 in UTF-8. The literal is split because a 6 right after \x96 would be read as part
    // of the escape.
    ASSERT_TRUE(screen->CreateTopLevel(&owner1, 0, 0, 40, 30,
                                       "Caf\xE9 \x80 5\x96"
                                       "6"));
    // The observer may ask before the server has read our requests: it asks until the name is there.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* value = nullptr;
    for (int attempt = 0; attempt < 200 && value == nullptr; ++attempt) {
        // A property that does not exist yet gives Success with a null value, so both are checked.
        // The length of 64 counts 32-bit units, which is room for 256 bytes.
        if (XGetWindowProperty(observer, screen->NativeWindow(&owner1),
                               XInternAtom(observer, "_NET_WM_NAME", False), 0, 64, False,
                               XInternAtom(observer, "UTF8_STRING", False), &type, &format, &count, &left,
                               &value) != Success ||
            value == nullptr) {
            usleep(10000);
        }
    }
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(value), count),
              "Caf\xC3\xA9 \xE2\x82\xAC 5\xE2\x80\x93"
              "6");
    XFree(value);
}

TEST_P(X11Screen, TurnsPointerKeysAndCloseIntoEvents) {
    ASSERT_TRUE(screen->CreateTopLevel(&owner1, 30, 20, 100, 80, "Input"));
    screen->SetVisible(&owner1, true);
    X11InputEvent event;
    // The expose shows that the window is on the screen, so the pointer is not moved into it too
    // early.
    ASSERT_TRUE(NextOfKind(X11InputEvent::eExpose, &event));
    EXPECT_EQ(event.owner, &owner1);
    const std::string window = std::to_string(screen->NativeWindow(&owner1));

    // The event must carry window coordinates, 15,25, and not the root position 45,45. X button 3,
    // the right one, is expected as 1.
    Run("xdotool mousemove --window " + window + " 15 25 click 3");
    ASSERT_TRUE(NextOfKind(X11InputEvent::eButtonDown, &event));
    EXPECT_EQ(event.owner, &owner1);
    EXPECT_EQ(event.button, 1);
    EXPECT_EQ(event.x, 15);
    EXPECT_EQ(event.y, 25);
    ASSERT_TRUE(NextOfKind(X11InputEvent::eButtonUp, &event));
    EXPECT_EQ(event.button, 1);

    // The server's default focus follows the pointer, which sits over the window now.
    Run("xdotool key shift+a");
    ASSERT_TRUE(NextOfKind(X11InputEvent::eKeyDown, &event));
    EXPECT_EQ(event.virtualKey, 0xA0u);
    ASSERT_TRUE(NextOfKind(X11InputEvent::eKeyDown, &event));
    EXPECT_EQ(event.virtualKey, static_cast<uint32_t>('A'));
    // xdotool lets go of the keys in the order it pressed them.
    ASSERT_TRUE(NextOfKind(X11InputEvent::eKeyUp, &event));
    EXPECT_EQ(event.virtualKey, 0xA0u);
    ASSERT_TRUE(NextOfKind(X11InputEvent::eKeyUp, &event));
    EXPECT_EQ(event.virtualKey, static_cast<uint32_t>('A'));

    // What a window manager sends when the user closes the window.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = screen->NativeWindow(&owner1);
    close.xclient.message_type = XInternAtom(observer, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(observer, "WM_DELETE_WINDOW", False));
    // With an empty event mask the server delivers the event to the client that created the
    // window, here the screen under test. XSync then pushes the request out of the observer's
    // buffer.
    XSendEvent(observer, close.xclient.window, False, NoEventMask, &close);
    XSync(observer, False);
    ASSERT_TRUE(NextOfKind(X11InputEvent::eClose, &event));
    EXPECT_EQ(event.owner, &owner1);
}

TEST_P(X11Screen, ReportsALostConnectionOnceAndCarriesOn) {
    ASSERT_TRUE(screen->CreateTopLevel(&owner1, 0, 0, 50, 50, "Lost"));
    ASSERT_TRUE(screen->CreateTopLevel(&owner2, 60, 0, 50, 50, "Also lost"));
    screen->SetVisible(&owner1, true);
    // The observer has to go while the server still answers; the null pointer keeps TearDown from
    // closing it again.
    XCloseDisplay(observer);
    observer = nullptr;
    server.Kill();

    X11InputEvent event;
    ASSERT_TRUE(NextOfKind(X11InputEvent::eConnectionLost, &event));
    EXPECT_FALSE(screen->IsConnected());
    EXPECT_FALSE(screen->NextEvent(&event));
    EXPECT_EQ(screen->ConnectionFd(), -1);
    // Whatever the program still does with its windows goes nowhere, without a crash.
    Framebuffer framebuffer(50, 50, {1, 2, 3});
    screen->Present(&owner1, framebuffer.View(), {0, 0, 50, 50});
    screen->SetTitle(&owner1, "gone");
    screen->DestroyTopLevel(&owner2);
    EXPECT_EQ(screen->ChooseGLFormat(true, 24, 32), 0);
    // Destroying the screen inside the test makes its clean-up run against the dead connection
    // too.
    screen.reset();
}

TEST_P(X11Screen, RendersWithGlxIntoAChildSurface) {
    ASSERT_TRUE(screen->CreateTopLevel(&owner1, 0, 0, 120, 90, "GL"));
    const int format = screen->ChooseGLFormat(true, 24, 32);
    ASSERT_GT(format, 0);
    // The rectangle holds left, top, right and bottom, so the surface is 64 by 48 and its last
    // pixel is 83,57.
    ASSERT_TRUE(screen->CreateGLSurface(&owner1, &surfaceToken, format, {20, 10, 84, 58}));
    void* context = screen->CreateGLContext(&surfaceToken);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(screen->MakeGLCurrent(&surfaceToken, context));
    screen->SetVisible(&owner1, true);
    Framebuffer framebuffer(120, 90, {240, 240, 240});
    screen->Present(&owner1, framebuffer.View(), {0, 0, 120, 90});

    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);
    glClearColor(0.2f, 0.4f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // This reads before the swap, since the back buffer is undefined after it. The clear colour
    // times 255 gives 51, 102 and 204; the tolerance of 1 allows for rounding.
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(pixel[0], 51, 1);
    EXPECT_NEAR(pixel[1], 102, 1);
    EXPECT_NEAR(pixel[2], 204, 1);
    ASSERT_TRUE(screen->SwapGLBuffers(&surfaceToken));
    glFinish();
    EXPECT_TRUE(ShowsSoon(20, 10, {51, 102, 204}));
    EXPECT_TRUE(ShowsSoon(83, 57, {51, 102, 204}));
    // The framebuffer around the surface still shows, and does not cover it.
    EXPECT_TRUE(ShowsSoon(19, 10, {240, 240, 240}));
    EXPECT_TRUE(ShowsSoon(84, 57, {240, 240, 240}));

    EXPECT_TRUE(screen->MakeGLCurrent(nullptr, nullptr));
    EXPECT_TRUE(screen->DeleteGLContext(context));
    // The context is gone after the first deletion, so deleting it again or making it current must
    // report failure.
    EXPECT_FALSE(screen->DeleteGLContext(context));
    EXPECT_FALSE(screen->MakeGLCurrent(&surfaceToken, context));
    screen->DestroyTopLevel(&owner1);
    EXPECT_FALSE(screen->HasGLSurface(&surfaceToken));
}

// The suffix makes the two runs tell themselves apart in the results, as in
// Presenting/X11Screen.PresentsOnlyTheChangedRegion/PutImage.
INSTANTIATE_TEST_SUITE_P(Presenting, X11Screen, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "SharedMemory" : "PutImage";
                         });
