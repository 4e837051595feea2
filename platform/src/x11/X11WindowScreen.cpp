// The stand-in's screen on an X display: the window manager's top-level windows become X windows,
// their framebuffers are shown there, and X input comes back as the stand-in's raw input.
#include <windows.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "platform/src/Screen.h"
#include "platform/src/WindowManager.h"
#include "text/TextRenderer.h"
#include "x11/X11Screen.h"

namespace platform {

namespace {

// The controls' text, drawn with FreeType into the parts of the framebuffer the canvas may touch.
class FreeTypeText : public TextRenderer {
public:
    explicit FreeTypeText(CTextRenderer& fonts) : fonts(fonts) {}

    int TextWidth(const char* text) override {
        return fonts.MeasureString(text, -1, CTextRenderer::kDefaultPixelSize);
    }
    int LineHeight() override { return fonts.GetMetrics(CTextRenderer::kDefaultPixelSize).height; }
    void DrawText(Canvas& canvas, int x, int y, const char* text, COLORREF color) override {
        if (canvas.framebuffer == nullptr || text == nullptr) {
            return;
        }
        Surface surface;
        surface.pixels = canvas.framebuffer->rgb.data();
        surface.width = canvas.framebuffer->width;
        surface.height = canvas.framebuffer->height;
        surface.stride = canvas.framebuffer->width * 3;
        const TextColor rgb{GetRValue(color), GetGValue(color), GetBValue(color)};
        // The clip rectangles are disjoint, so every pixel is blended at most once.
        for (const RECT& clip : canvas.clip) {
            fonts.DrawString(surface, canvas.originX + x, canvas.originY + y, text, -1,
                             CTextRenderer::kDefaultPixelSize, rgb,
                             PixelRect{clip.left, clip.top, clip.right, clip.bottom});
        }
    }

private:
    CTextRenderer& fonts;
};

SurfaceView ViewOf(const Framebuffer& framebuffer) {
    SurfaceView view;
    view.pixels = framebuffer.rgb.data();
    view.width = framebuffer.width;
    view.height = framebuffer.height;
    view.stride = framebuffer.width * 3;
    return view;
}

class X11WindowScreen : public Screen {
public:
    explicit X11WindowScreen(CX11Screen* x11) : x11(x11) {}

    void WindowCreated(HWND window, int x, int y, int width, int height, const char* title) override {
        x11->CreateTopLevel(window, x, y, width, height, title);
    }
    void WindowShown(HWND window) override {
        x11->SetVisible(window, true);  // the server's Expose then brings the contents
    }
    void WindowHidden(HWND window) override { x11->SetVisible(window, false); }
    void WindowMoved(HWND window, int x, int y, int width, int height) override {
        x11->SetClientSize(window, width, height);
        x11->Move(window, x, y);
    }
    void WindowRetitled(HWND window, const char* title) override { x11->SetTitle(window, title); }
    void WindowDestroyed(HWND window) override { x11->DestroyTopLevel(window); }

    void Present(HWND window, const RECT& rect) override {
        const Framebuffer* framebuffer = GetFramebuffer(window);
        if (framebuffer != nullptr) {
            x11->Present(window, ViewOf(*framebuffer),
                         PixelRect{rect.left, rect.top, rect.right, rect.bottom});
        }
    }

    void PollInput() override {
        FollowGLWindows();
        X11InputEvent event;
        while (x11->NextEvent(&event)) {
            HWND window = static_cast<HWND>(event.owner);
            switch (event.kind) {
                case X11InputEvent::eClose:
                    InputClose(window);
                    break;
                case X11InputEvent::eExpose: {
                    // The framebuffer still holds the picture: show it at once, and let the
                    // windows repaint the area as Windows would after an exposure.
                    const RECT area{event.area.left, event.area.top, event.area.right, event.area.bottom};
                    Present(window, area);
                    InputExpose(window, area);
                    break;
                }
                case X11InputEvent::eButtonDown:
                case X11InputEvent::eButtonUp:
                    InputMouseButton(window, event.x, event.y, event.button,
                                     event.kind == X11InputEvent::eButtonDown);
                    break;
                case X11InputEvent::eMotion:
                    InputMouseMove(window, event.x, event.y);
                    break;
                case X11InputEvent::eKeyDown:
                case X11InputEvent::eKeyUp: {
                    const bool down = event.kind == X11InputEvent::eKeyDown;
                    if (down) {
                        held[event.virtualKey] = window;
                    } else {
                        held.erase(event.virtualKey);
                    }
                    InputKey(window, event.virtualKey, down);
                    break;
                }
                case X11InputEvent::eFocusLost:
                    // Keys let go of while another window has the focus are never reported:
                    // release them now so none stays down in the key state.
                    for (const auto& key : held) {
                        InputKey(key.second, key.first, false);
                    }
                    held.clear();
                    break;
                case X11InputEvent::eConnectionLost:
                    // The quit request carries the failure: the program's exit code on Windows.
                    std::fprintf(stderr, "error: the connection to the X display was lost\n");
                    PostQuitMessage(1);
                    break;
            }
        }
    }

    int ChoosePixelFormat(HWND, const PIXELFORMATDESCRIPTOR* descriptor) override {
        if (descriptor == nullptr || descriptor->iPixelType != PFD_TYPE_RGBA) {
            return 0;
        }
        return x11->ChooseGLFormat((descriptor->dwFlags & PFD_DOUBLEBUFFER) != 0, descriptor->cColorBits,
                                   descriptor->cDepthBits);
    }
    bool SetPixelFormat(HWND window, int format, const PIXELFORMATDESCRIPTOR*) override {
        Window* record = GetWindowRecord(window);
        Window* top = record != nullptr ? TopLevelOf(record) : nullptr;
        // As on Windows, a window's pixel format is set once.
        if (top == nullptr || x11->HasGLSurface(window)) {
            return false;
        }
        const RECT area = ClientInFramebuffer(record);
        if (!x11->CreateGLSurface(top->handle, window, format,
                                  PixelRect{area.left, area.top, area.right, area.bottom})) {
            return false;
        }
        glWindows.insert(window);
        FollowGLWindows();
        return true;
    }
    void* CreateGLContext(HWND window) override { return x11->CreateGLContext(window); }
    bool MakeGLCurrent(HWND window, void* context) override { return x11->MakeGLCurrent(window, context); }
    bool DeleteGLContext(void* context) override { return x11->DeleteGLContext(context); }
    bool SwapGLBuffers(HWND window) override {
        FollowGLWindows();
        return x11->SwapGLBuffers(window);
    }

private:
    // A GL window's surface is an X window of its own, which the framebuffer cannot cover: it
    // follows the window's place and visibility, and goes away with the window.
    void FollowGLWindows() {
        for (auto it = glWindows.begin(); it != glWindows.end();) {
            Window* record = GetWindowRecord(*it);
            if (record == nullptr) {
                x11->DestroyGLSurface(*it);
                it = glWindows.erase(it);
                continue;
            }
            const RECT area = ClientInFramebuffer(record);
            x11->PlaceGLSurface(*it, PixelRect{area.left, area.top, area.right, area.bottom},
                                IsShownOnScreen(record));
            ++it;
        }
    }

    std::unique_ptr<CX11Screen> x11;
    std::map<UINT, HWND> held;
    std::set<HWND> glWindows;
};

}  // namespace

Screen* OpenX11Screen() {
    CX11Screen* x11 = CX11Screen::Open();
    if (x11 == nullptr) {
        return nullptr;
    }
    // The controls get their text from FreeType; without the font they stay text-less.
    static FreeTypeText text(CTextRenderer::Shared());
    if (CTextRenderer::Shared().IsAvailable()) {
        SetTextRenderer(&text);
    }
    return new X11WindowScreen(x11);
}

}  // namespace platform
