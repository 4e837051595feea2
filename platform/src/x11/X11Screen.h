// The X11 side of the stand-in's real screen: one X window per top-level window, its framebuffer
// shown with XShm (or XPutImage), X input turned into neutral events, and GLX for GL widgets.
// Windows are named by an opaque owner token chosen by the caller (its top-level window).
#pragma once

#include <cstdint>

#include "platform/src/Surface.h"

namespace platform {

struct X11InputEvent {
    enum Kind {
        eClose,           // the window manager asks the window to close (WM_DELETE_WINDOW)
        eExpose,          // `area` must be shown again
        eButtonDown,      // `button` at (x, y)
        eButtonUp,        //
        eMotion,          // pointer at (x, y)
        eKeyDown,         // `virtualKey`; repeats while held, without key-ups in between
        eKeyUp,           //
        eFocusLost,       // keys held until now are no longer seen: treat them as released
        eConnectionLost,  // the X server is gone; reported once, after which nothing else comes
    };
    Kind kind = eClose;
    void* owner = nullptr;  // the window's owner token; null for eConnectionLost
    int x = 0;              // client coordinates of the pointer
    int y = 0;
    int button = 0;  // 0 left, 1 right, 2 middle
    uint32_t virtualKey = 0;
    PixelRect area;
};

class CX11Screen {
public:
    // Connects to the display named by DISPLAY; null when there is none or it refuses.
    static CX11Screen* Open();
    ~CX11Screen();
    CX11Screen(const CX11Screen&) = delete;
    CX11Screen& operator=(const CX11Screen&) = delete;

    bool IsConnected() const;
    bool HasSharedMemory() const;  // whether presenting goes through XShm
    // The connection's file descriptor, readable when events arrive; -1 once it is lost.
    int ConnectionFd() const;

    // A top-level window, created unmapped at (x, y) with its client size. Titles are in the ANSI
    // code page (1252), as the toolkit writes them.
    bool CreateTopLevel(void* owner, int x, int y, int width, int height, const char* title);
    void DestroyTopLevel(void* owner);
    void SetTitle(void* owner, const char* title);
    void SetClientSize(void* owner, int width, int height);
    void Move(void* owner, int x, int y);
    void SetVisible(void* owner, bool visible);
    unsigned long NativeWindow(void* owner) const;  // the X window id, 0 when unknown

    // Shows the part `changed` of the window's framebuffer (clipped to both sizes).
    void Present(void* owner, const SurfaceView& framebuffer, const PixelRect& changed);

    // The next input event, without blocking; false when none is pending.
    bool NextEvent(X11InputEvent* event);

    // GL surfaces: child X windows of a top-level window, at client coordinates, with a visual that
    // GLX renders into. A format is 1-based; 0 means none fits.
    int ChooseGLFormat(bool doubleBuffer, int colorBits, int depthBits);
    bool CreateGLSurface(void* owner, void* surface, int format, const PixelRect& area);
    void DestroyGLSurface(void* surface);
    // Moves, sizes, shows or hides the surface; only what changed reaches the server.
    void PlaceGLSurface(void* surface, const PixelRect& area, bool visible);
    bool HasGLSurface(void* surface) const;
    void* CreateGLContext(void* surface);  // null on failure
    bool DeleteGLContext(void* context);
    bool MakeGLCurrent(void* surface, void* context);  // both null: nothing current
    bool SwapGLBuffers(void* surface);

private:
    struct Impl;
    explicit CX11Screen(Impl* impl);
    Impl* impl;
};

}  // namespace platform
