// Showing and hiding, position and size, and the coordinate conversions.
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "platform/src/window/WindowManagerState.h"
#include "support/Limits.h"

using namespace platform;

extern "C" {

// Changes and reports where windows are and whether they show. A child's rectangle is relative to
// its parent and a top-level window's to the screen, so conversions add up the offsets along the
// parent chain. ShowWindow and SetWindowPos update the record, invalidate what needs painting,
// tell the screen about top-level windows and send the matching messages. Those messages run
// window procedures that may destroy the window, so a record is looked up again before it is used
// after one.
BOOL WINAPI IsWindowVisible(HWND window) {
    return IsShownOnScreen(GetWindowRecord(window)) ? TRUE : FALSE;
}

// Returns whether the window was visible before, not whether the call succeeded. Any command other
// than SW_HIDE shows the window.
BOOL WINAPI ShowWindow(HWND window, int command) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    if (command == SW_HIDE) {
        if (wasVisible) {
            Send(window, WM_SHOWWINDOW, FALSE, 0);
            // The handler may have destroyed the window; the answer is still TRUE because it was
            // visible when the call began.
            if ((w = GetWindowRecord(window)) == nullptr) {
                return TRUE;
            }
            // Focus and the area beneath are dealt with while the window still carries WS_VISIBLE;
            // the bit is cleared only afterwards.
            MoveFocusOutOf(w);
            ExposeBeneath(w);
            w->style &= ~static_cast<DWORD>(WS_VISIBLE);
            if (w->parent == nullptr) {
                if (WindowManager().active == window) {
                    Activate(nullptr);
                }
                if (Screen* screen = CurrentScreen()) {
                    screen->WindowHidden(window);
                }
            }
        }
        return wasVisible ? TRUE : FALSE;
    }
    if (!wasVisible) {
        Send(window, WM_SHOWWINDOW, TRUE, 0);
        if ((w = GetWindowRecord(window)) == nullptr) {
            return FALSE;
        }
        w->style |= WS_VISIBLE;
        // Comes after WS_VISIBLE is set, since the invalidation covers visible windows.
        InvalidateTree(w, true);
        if (w->parent == nullptr) {
            if (Screen* screen = CurrentScreen()) {
                screen->WindowShown(window);
            }
        }
    }
    // Runs for a window that was already visible too, so showing it again activates it. Child
    // windows are not activated here.
    if (w->parent == nullptr && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE) {
        Activate(window);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    bool shown = IsShownOnScreen(w);
    bool redraw = !(flags & SWP_NOREDRAW);
    // Starts from the current rectangle, so a part excluded by SWP_NOMOVE or SWP_NOSIZE keeps its
    // value. Moving {10,10,110,60} to 50,20 gives {50,20,150,70}, with the size unchanged.
    RECT newRect = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        newRect.right = x + (newRect.right - newRect.left);
        newRect.bottom = y + (newRect.bottom - newRect.top);
        newRect.left = x;
        newRect.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        // Only top-level windows own a framebuffer, so only their size is held to the limit.
        // Negative sizes become 0.
        int limit = w->parent == nullptr ? Limits::kMaxTopLevelSize : INT32_MAX;
        newRect.right = newRect.left + std::min(std::max(cx, 0), limit);
        newRect.bottom = newRect.top + std::min(std::max(cy, 0), limit);
    }
    bool moved = newRect.left != w->rect.left || newRect.top != w->rect.top;
    bool sized = (newRect.right - newRect.left) != (w->rect.right - w->rect.left) ||
                 (newRect.bottom - newRect.top) != (w->rect.bottom - w->rect.top);
    bool restacked = false;
    // The front of the children list is the top of the z-order. Only children are restacked;
    // insertAfter has no effect on a top-level window.
    if (!(flags & SWP_NOZORDER) && w->parent != nullptr) {
        Window* parent = GetWindowRecord(w->parent);
        std::vector<HWND>& siblings = parent->children;
        std::vector<HWND> before = siblings;
        // Removed first so that the window appears once in the list. Placing 1 after 2 in {1,2,3}
        // goes through {2,3} to {2,1,3}.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
        if (insertAfter == HWND_TOP) {
            siblings.insert(siblings.begin(), window);
        } else if (insertAfter == HWND_BOTTOM) {
            siblings.push_back(window);
        } else {
            auto it = std::find(siblings.begin(), siblings.end(), insertAfter);
            // A handle that is not among the siblings puts the window at the front.
            siblings.insert(it == siblings.end() ? siblings.begin() : it + 1, window);
        }
        // Compared with the earlier order, so that a request which changes nothing causes no
        // repaint.
        restacked = before != siblings;
    }
    if ((moved || sized) && shown && redraw) {
        // Must run while the record still holds the old rectangle, because that is the area being
        // uncovered. The invalidation further down needs the new one.
        ExposeBeneath(w);
    }
    w->rect = newRect;
    if (w->parent == nullptr && (moved || sized)) {
        if (sized) {
            w->framebuffer->Resize(newRect.right - newRect.left, newRect.bottom - newRect.top);
        }
        if (Screen* screen = CurrentScreen()) {
            screen->WindowMoved(window, newRect.left, newRect.top, newRect.right - newRect.left,
                                newRect.bottom - newRect.top);
        }
    }
    if ((moved || sized || restacked) && shown && redraw) {
        InvalidateTree(w, true);
    }
    if (sized) {
        // From here on only the handle and local values are used, as either handler may destroy
        // the window. The size is packed with the width in the low 16 bits: 800 by 600 becomes
        // 0x02580320.
        Send(window, WM_SIZE, 0, MAKELPARAM(newRect.right - newRect.left, newRect.bottom - newRect.top));
    }
    if (moved) {
        Send(window, WM_MOVE, 0, MAKELPARAM(newRect.left, newRect.top));
    }
    if (flags & SWP_SHOWWINDOW) {
        ShowWindow(window, SW_SHOWNA);
    } else if (flags & SWP_HIDEWINDOW) {
        ShowWindow(window, SW_HIDE);
    }
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    // SWP_NOZORDER makes the null insertAfter irrelevant, so the stacking stays as it is.
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr || rect == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    RECT r = w->rect;
    // A child's rectangle is shifted by its parent's screen origin: {10,20,60,50} in a top-level
    // window at 100,200 becomes {110,220,160,250}. A top-level window has no parent record and is
    // returned as stored.
    if (Window* parent = GetWindowRecord(w->parent)) {
        POINT origin = {0, 0};
        ClientToScreen(parent->handle, &origin);
        r.left += origin.x;
        r.right += origin.x;
        r.top += origin.y;
        r.bottom += origin.y;
    }
    *rect = r;
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr || rect == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    *rect = ClientRectOf(w);
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND window, LPPOINT point) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr || point == nullptr) {
        return FALSE;
    }
    // Adding the window's own corner is enough to start with, because its client area begins at
    // the corner of its rectangle.
    for (; w != nullptr; w = GetWindowRecord(w->parent)) {
        point->x += w->rect.left;
        point->y += w->rect.top;
    }
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND window, LPPOINT point) {
    // Converts the client origin to the screen and subtracts it, so the two conversions are exact
    // inverses.
    POINT origin = {0, 0};
    if (point == nullptr || !ClientToScreen(window, &origin)) {
        return FALSE;
    }
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

// Top-level windows have no frame of their own here (the screen's window manager draws it), so
// the window rectangle is the client rectangle.
BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD, BOOL, DWORD) {
    return rect != nullptr ? TRUE : FALSE;
}

// The screen size is a fixed answer, not asked from the current screen; other indexes give 0.
int WINAPI GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
            return 1920;
        case SM_CYSCREEN:
            return 1080;
        default:
            return 0;
    }
}

}  // extern "C"
