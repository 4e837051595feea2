// The seam between the window manager and what shows its top-level windows.
//
// A screen is told about every top-level window (created, shown, hidden, moved or resized,
// retitled, destroyed) and about every change of a framebuffer (Present). Each top-level window has
// one RGB framebuffer of its client size, kept by the window manager (GetFramebuffer); controls
// paint into it and image windows blit into it, whatever the screen.
//
// Input. PeekMessageA calls PollInput before it looks at the input queue. A screen reads its native
// events there without blocking and feeds each through the Input* functions below, with client
// coordinates of the top-level window and Win32 virtual-key codes (the screen maps its native key
// codes to VK_*). Those functions are the very ones the test API's injection calls: they queue raw
// input, and PeekMessageA turns it into window messages when it takes it, hit-testing the point to
// the child window under it (or to the window that holds the mouse capture) and sending keys to the
// focus window. A native close request (the window manager's close button) is InputClose; an
// exposed area that the screen cannot restore itself is InputExpose, which invalidates it.
//
// Selection (SelectScreen): the headless screen when the test API asked for it; otherwise the X11
// screen when one is compiled in and a display opens; otherwise none, and the first top-level window
// ends the process with a clear message.
#pragma once

#include <windows.h>

#include "platform/src/Canvas.h"

namespace platform {

class Screen {
public:
    virtual ~Screen() {}

    // x, y: the client area's screen position; width, height: its size (also the framebuffer's).
    virtual void WindowCreated(HWND window, int x, int y, int width, int height, const char* title) = 0;
    virtual void WindowShown(HWND window) = 0;
    virtual void WindowHidden(HWND window) = 0;
    virtual void WindowMoved(HWND window, int x, int y, int width, int height) = 0;
    virtual void WindowRetitled(HWND window, const char* title) = 0;
    virtual void WindowDestroyed(HWND window) = 0;
    // rect (client coordinates, inside the framebuffer) of the window's framebuffer has changed.
    virtual void Present(HWND window, const RECT& rect) = 0;
    // Reads native events without blocking and feeds them through the Input* functions.
    virtual void PollInput() = 0;

    // OpenGL, on the window's own surface. A screen without OpenGL fails every call, as Windows
    // does on a device without OpenGL: ChoosePixelFormat gives 0, SetPixelFormat false,
    // CreateGLContext null.
    virtual int ChoosePixelFormat(HWND window, const PIXELFORMATDESCRIPTOR* descriptor) = 0;
    virtual bool SetPixelFormat(HWND window, int format, const PIXELFORMATDESCRIPTOR* descriptor) = 0;
    virtual void* CreateGLContext(HWND window) = 0;
    // window and context both null: no context is current any more.
    virtual bool MakeGLCurrent(HWND window, void* context) = 0;
    virtual bool DeleteGLContext(void* context) = 0;
    virtual bool SwapGLBuffers(HWND window) = 0;
};

// Text drawing for the standard controls. The default draws nothing and measures every text as
// empty; a screen with a font engine installs its own with SetTextRenderer.
class TextRenderer {
public:
    virtual ~TextRenderer() {}

    virtual int TextWidth(const char* text) = 0;
    // Height of a line: ascent plus descent.
    virtual int LineHeight() = 0;
    // Draws text with the top of its line at (x, y), client coordinates of the canvas's window.
    virtual void DrawText(Canvas& canvas, int x, int y, const char* text, COLORREF color) = 0;
};

void SetTextRenderer(TextRenderer* renderer);  // null restores the default
TextRenderer& GetTextRenderer();

// The screen in use, chosen at the first top-level window; null before.
Screen* CurrentScreen();
// Opens the X11 screen; null when no display opens. Defined by the X11 screen when the build has one
// (TOOLKIT_HAVE_X11), otherwise by Screen.cpp, always null.
Screen* OpenX11Screen();

// The framebuffer of a top-level window; null for any other handle.
const Framebuffer* GetFramebuffer(HWND topLevel);

// Native input, in client coordinates of a top-level window. button: 0 left, 1 right, 2 middle.
void InputMouseMove(HWND topLevel, int x, int y);
void InputMouseButton(HWND topLevel, int x, int y, int button, bool down);
// virtualKey: VK_* (letters and digits as their upper-case ASCII codes).
void InputKey(HWND topLevel, UINT virtualKey, bool down);
void InputClose(HWND topLevel);
void InputExpose(HWND topLevel, const RECT& rect);

}  // namespace platform
