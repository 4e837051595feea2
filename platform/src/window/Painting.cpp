// Invalid areas, the visible region of a window, painting and presenting the framebuffer.
#include <windows.h>

#include <cstring>

#include "platform/src/window/WindowManagerState.h"

namespace platform {

namespace {

// The window's outer rectangle in framebuffer coordinates of its top-level window.
RECT RectInFramebuffer(const Window* w) {
    // The framebuffer starts at the top-level window's client origin, so its own position does not
    // count.
    if (w->parent == nullptr) {
        return ClientRectOf(w);
    }
    RECT parentClient = ClientInFramebuffer(GetWindowRecord(w->parent));
    // A child's rectangle is relative to its parent's client area: left 5 in a parent whose client
    // area starts at 10 becomes 15.
    RECT r = w->rect;
    r.left += parentClient.left;
    r.right += parentClient.left;
    r.top += parentClient.top;
    r.bottom += parentClient.top;
    return r;
}

}  // namespace

// Visits the visible children itself, because InvalidateWindow does not go down into them when the
// window has WS_CLIPCHILDREN.
void InvalidateTree(Window* w, bool erase) {
    InvalidateWindow(w, nullptr, erase);
    for (HWND child : w->children) {
        Window* c = GetWindowRecord(child);
        if (c != nullptr && (c->style & WS_VISIBLE)) {
            InvalidateTree(c, erase);
        }
    }
}

// When a child disappears from where it was, what lay beneath shows again.
void ExposeBeneath(Window* w) {
    if (w->parent == nullptr || !IsShownOnScreen(GetWindowRecord(w->parent))) {
        return;
    }
    // Starts at the top-level window, so the parent and overlapped siblings are reached. The
    // rectangle is read from w now, so w must still hold its old position.
    InvalidateFramebufferArea(TopLevelOf(w), RectInFramebuffer(w));
}

// The window and all its ancestors must have WS_VISIBLE. A broken parent chain counts as not
// shown.
bool IsShownOnScreen(const Window* w) {
    while (w != nullptr) {
        if (!(w->style & WS_VISIBLE)) {
            return false;
        }
        if (w->parent == nullptr) {
            return true;
        }
        w = GetWindowRecord(w->parent);
    }
    return false;
}

RECT ClientInFramebuffer(const Window* w) {
    RECT r = ClientRectOf(w);
    // Adds the offsets of the window and its ancestors but stops before the top-level window,
    // whose position belongs to the screen and not to the framebuffer.
    for (const Window* p = w; p != nullptr && p->parent != nullptr; p = GetWindowRecord(p->parent)) {
        r.left += p->rect.left;
        r.right += p->rect.left;
        r.top += p->rect.top;
        r.bottom += p->rect.top;
    }
    return r;
}

// Starts with the client area and cuts out the visible children. At each level up it then clips to
// the parent and cuts out the visible siblings above. The result is in framebuffer coordinates and
// may be several rectangles or none.
std::vector<RECT> VisibleRegion(const Window* w) {
    std::vector<RECT> region;
    region.push_back(ClientInFramebuffer(w));
    for (HWND child : w->children) {
        Window* c = GetWindowRecord(child);
        if (c != nullptr && (c->style & WS_VISIBLE)) {
            SubtractRect(region, RectInFramebuffer(c));
        }
    }
    for (const Window* p = w; p->parent != nullptr; p = GetWindowRecord(p->parent)) {
        Window* parent = GetWindowRecord(p->parent);
        IntersectRegion(region, ClientInFramebuffer(parent));
        // Children are listed topmost first, so only those before this window can cover it.
        for (HWND sibling : parent->children) {
            if (sibling == p->handle) {
                break;  // the rest lie below
            }
            Window* above = GetWindowRecord(sibling);
            if (above != nullptr && (above->style & WS_VISIBLE)) {
                SubtractRect(region, RectInFramebuffer(above));
            }
        }
    }
    return region;
}

// Adds an area in client coordinates, or the whole client area for null, to what awaits painting.
// Nothing is drawn here; WM_PAINT follows from the queue or UpdateWindow.
void InvalidateWindow(Window* w, const RECT* clientRect, bool erase) {
    if (w == nullptr || !IsShownOnScreen(w)) {
        return;  // a hidden window is repainted whole when it is shown
    }
    RECT client = ClientRectOf(w);
    RECT r = clientRect != nullptr ? Intersect(*clientRect, client) : client;
    if (RectIsEmpty(r)) {
        return;
    }
    // One bounding rectangle is kept, so distant areas grow together: (0,0,10,10) and
    // (20,20,30,30) become (0,0,30,30).
    w->update = w->hasUpdate ? Union(w->update, r) : r;
    w->hasUpdate = true;
    // Once asked for, erasing stays due until the update area is cleared, even if later calls do
    // not ask for it.
    w->erase = w->erase || erase;
    if (!(w->style & WS_CLIPCHILDREN)) {
        for (HWND child : w->children) {
            Window* c = GetWindowRecord(child);
            if (c == nullptr) {
                continue;
            }
            // Moves the area into the child's coordinates, and the recursive call clips it: 40..80
            // over a child at 50 becomes -10..30, then 0..30.
            RECT inChild = {r.left - c->rect.left, r.top - c->rect.top, r.right - c->rect.left,
                            r.bottom - c->rect.top};
            InvalidateWindow(c, &inChild, erase);
        }
    }
}

void InvalidateFramebufferArea(Window* w, const RECT& area) {
    if (w == nullptr || !(w->style & WS_VISIBLE)) {
        return;
    }
    RECT client = ClientInFramebuffer(w);
    RECT hit = Intersect(client, area);
    if (!RectIsEmpty(hit)) {
        RECT local = {hit.left - client.left, hit.top - client.top, hit.right - client.left,
                      hit.bottom - client.top};
        // Uncovered pixels hold stale content, so erasing is always requested. The loop below also
        // reaches children of WS_CLIPCHILDREN windows; for others the union absorbs the
        // repetition.
        InvalidateWindow(w, &local, true);
        for (HWND child : w->children) {
            InvalidateFramebufferArea(GetWindowRecord(child), area);
        }
    }
}

// Notes drawn pixels for the next PresentChanges. This is separate from the update area, which
// holds what is still to be painted.
void MarkChanged(Window* top, const RECT& area) {
    if (top == nullptr || top->framebuffer == nullptr) {
        return;
    }
    RECT r = Intersect(area, ClientRectOf(top));
    if (!RectIsEmpty(r)) {
        top->dirty = RectIsEmpty(top->dirty) ? r : Union(top->dirty, r);
    }
}

void PresentChanges() {
    Screen* screen = CurrentScreen();
    for (HWND top : WindowManager().topLevels) {
        Window* w = GetWindowRecord(top);
        if (w == nullptr || RectIsEmpty(w->dirty)) {
            continue;
        }
        RECT r = w->dirty;
        // Emptied before presenting, so changes marked meanwhile are kept for the next call.
        // Changes of a hidden window are dropped here.
        w->dirty = RECT{0, 0, 0, 0};
        if (screen != nullptr && (w->style & WS_VISIBLE)) {
            screen->Present(top, r);
        }
    }
}

}  // namespace platform

using namespace platform;

extern "C" {

BOOL WINAPI UpdateWindow(HWND window) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        return FALSE;
    }
    // Sends the message directly, so painting is done before the call returns, ahead of anything
    // queued.
    if (w->hasUpdate && IsShownOnScreen(w)) {
        Send(window, WM_PAINT, 0, 0);
    }
    return TRUE;
}

HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr || paint == nullptr) {
        return nullptr;
    }
    RECT update = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
    bool erase = w->erase;
    // The update area is taken over and cleared before the erase message goes out, so an
    // invalidation made by its handler counts as new and leads to another paint.
    w->hasUpdate = false;
    w->erase = false;
    w->update = RECT{0, 0, 0, 0};
    HDC dc = w->ownDC != nullptr ? w->ownDC : CreateWindowDC(window, false);
    // Must precede the erase message, so the background is filled only inside the update area.
    SetPaintClip(dc, &update);
    memset(paint, 0, sizeof(*paint));
    paint->hdc = dc;
    paint->rcPaint = update;
    paint->fErase = TRUE;
    if (erase && !RectIsEmpty(update)) {
        paint->fErase = Send(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    }
    return dc;
}

BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (paint == nullptr || paint->hdc == nullptr) {
        return FALSE;
    }
    Window* w = GetWindowRecord(window);
    if (w != nullptr && paint->hdc == w->ownDC) {
        // A window's own DC outlives the painting, so the clip has to be lifted or later drawing
        // would stay confined to this update area. Other DCs are released instead.
        SetPaintClip(paint->hdc, nullptr);
    } else {
        FreeWindowDC(paint->hdc);
    }
    PresentChanges();
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    if (window == nullptr) {
        // A null handle means all top-level windows with their visible children, erased whatever
        // the erase argument says.
        for (HWND top : WindowManager().topLevels) {
            InvalidateTree(GetWindowRecord(top), true);
        }
        return TRUE;
    }
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    InvalidateWindow(w, rect, erase != FALSE);
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND window, const RECT* rect) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        return FALSE;
    }
    // The single rectangle is dropped only when fully covered. With an update area of (0,0,20,20),
    // validating (0,0,20,10) changes nothing, so at worst too much is repainted.
    if (rect == nullptr || (rect->left <= w->update.left && rect->top <= w->update.top &&
                            rect->right >= w->update.right && rect->bottom >= w->update.bottom)) {
        w->hasUpdate = false;
        w->erase = false;
        w->update = RECT{0, 0, 0, 0};
    }
    return TRUE;
}

// Only reads the update area; the paint stays due.
BOOL WINAPI GetUpdateRect(HWND window, LPRECT rect, BOOL) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        return FALSE;
    }
    if (rect != nullptr) {
        *rect = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
    }
    return w->hasUpdate ? TRUE : FALSE;
}

}  // extern "C"
