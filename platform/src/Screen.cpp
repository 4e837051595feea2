// Choosing the screen, the headless screen, and the default text renderer.
#include <cstdio>
#include <cstdlib>

#include "platform/src/WindowManager.h"

namespace platform {

namespace {

// Keeps the framebuffers in memory only; there is no OpenGL, as on a device without a driver.
class HeadlessScreen : public Screen {
public:
    void WindowCreated(HWND, int, int, int, int, const char*) override {}
    void WindowShown(HWND) override {}
    void WindowHidden(HWND) override {}
    void WindowMoved(HWND, int, int, int, int) override {}
    void WindowRetitled(HWND, const char*) override {}
    void WindowDestroyed(HWND) override {}
    void Present(HWND, const RECT&) override {}
    void PollInput() override {}
    int ChoosePixelFormat(HWND, const PIXELFORMATDESCRIPTOR*) override { return 0; }
    bool SetPixelFormat(HWND, int, const PIXELFORMATDESCRIPTOR*) override { return false; }
    void* CreateGLContext(HWND) override { return nullptr; }
    bool MakeGLCurrent(HWND, void*) override { return false; }
    bool DeleteGLContext(void*) override { return false; }
    bool SwapGLBuffers(HWND) override { return false; }
};

// The fallback when no renderer is installed. Its sizes are all 0, so code that divides by or
// steps through line heights must allow for that.
class NoTextRenderer : public TextRenderer {
public:
    int TextWidth(const char*) override { return 0; }
    int LineHeight() override { return 0; }
    void DrawText(Canvas&, int, int, const char*, COLORREF) override {}
};

// Set once, by SelectHeadlessScreen or RequireScreen, and not replaced afterwards.
Screen* currentScreen = nullptr;
bool headlessRequested = false;
TextRenderer* textRenderer = nullptr;

}  // namespace

#ifndef TOOLKIT_HAVE_X11
// In a build without X11 this makes RequireScreen end the process unless the headless screen was
// selected first.
Screen* OpenX11Screen() {
    return nullptr;
}
#endif

Screen* CurrentScreen() {
    return currentScreen;
}

// Must be called before a screen is chosen; a screen already in use stays in use.
void SelectHeadlessScreen() {
    headlessRequested = true;
    if (currentScreen == nullptr) {
        currentScreen = new HeadlessScreen();  // lives as long as the process
    }
}

// Never returns null: it gives the current screen, opens one, or exits with status 1.
Screen* RequireScreen() {
    if (currentScreen != nullptr) {
        return currentScreen;
    }
    if (headlessRequested) {
        SelectHeadlessScreen();
        return currentScreen;
    }
    currentScreen = OpenX11Screen();
    if (currentScreen == nullptr) {
        // A program that cannot show its window must not run on unseen.
        fprintf(stderr,
                "error: cannot open a window: no display (DISPLAY is not set or the X server cannot be "
                "reached)\n");
        fflush(stderr);
        exit(1);
    }
    return currentScreen;
}

// The pointer is kept without taking ownership, so the renderer must live until it is replaced.
void SetTextRenderer(TextRenderer* renderer) {
    textRenderer = renderer;
}

TextRenderer& GetTextRenderer() {
    static NoTextRenderer none;
    return textRenderer != nullptr ? *textRenderer : none;
}

// A child window gives null because of the parent test. The pointer is borrowed from the window's
// record, so do not keep it beyond the window's life.
const Framebuffer* GetFramebuffer(HWND topLevel) {
    Window* w = GetWindowRecord(topLevel);
    return w != nullptr && w->parent == nullptr ? w->framebuffer.get() : nullptr;
}

}  // namespace platform
