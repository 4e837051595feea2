// Creating and destroying windows, and finding windows in the tree.
#include <windows.h>

#include <strings.h>

#include <algorithm>
#include <memory>

#include "platform/src/window/WindowManagerState.h"
#include "support/Limits.h"

namespace platform {

namespace {

// Builds and tears down the window tree and searches it. Creation stores the record and links it
// to its parent or the top-level list before the first message, because messages find their window
// by handle. Destruction goes in two passes: WM_DESTROY runs from parent to children while the
// records exist, then DestroyTree sends WM_NCDESTROY from the children up, clears the shared state
// that names the window and frees its record. Procedures can destroy windows at any message, hence
// the repeated lookups and the copied child lists.
void DestroyTree(HWND window) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        return;
    }
    // Children first, so each window's WM_NCDESTROY comes after its children's.
    std::vector<HWND> children = w->children;
    // Walks a copy, because each destroyed child removes itself from the parent's own list.
    for (HWND child : children) {
        DestroyTree(child);
    }
    // The children's handlers may have destroyed this window, so the earlier pointer cannot be
    // used.
    w = GetWindowRecord(window);
    if (w == nullptr) {
        return;
    }
    Send(window, WM_NCDESTROY, 0, 0);
    w = GetWindowRecord(window);
    if (w == nullptr) {
        return;
    }
    WindowManagerState& s = WindowManager();
    // Focus, capture and activation must not keep a handle whose record is about to go.
    if (s.focus == window) {
        s.focus = nullptr;
    }
    if (s.capture == window) {
        s.capture = nullptr;
    }
    if (s.active == window) {
        s.active = nullptr;
    }
    ReleaseGLOfWindow(window);
    if (w->ownDC != nullptr) {
        FreeWindowDC(w->ownDC);
        w->ownDC = nullptr;
    }
    ForgetWindowInput(window);
    if (Window* parent = GetWindowRecord(w->parent)) {
        parent->children.erase(std::remove(parent->children.begin(), parent->children.end(), window),
                               parent->children.end());
    } else {
        s.topLevels.erase(std::remove(s.topLevels.begin(), s.topLevels.end(), window), s.topLevels.end());
        if (Screen* screen = CurrentScreen()) {
            screen->WindowDestroyed(window);
        }
    }
    // Must come before the record is erased, as w is freed with it. At a count of 0 the class can
    // be unregistered again.
    w->windowClass->windowCount--;
    s.windows.erase(window);
}

// Sends to the parent before its children, the reverse of DestroyTree. The list is copied since a
// handler may change it.
void SendDestroy(HWND window) {
    Send(window, WM_DESTROY, 0, 0);
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        return;
    }
    std::vector<HWND> children = w->children;
    for (HWND child : children) {
        SendDestroy(child);
    }
}

// Tells each ancestor in turn, up to the top-level window or the first ancestor that has
// WS_EX_NOPARENTNOTIFY. That ancestor still gets the message, because its flag is tested after the
// send.
void NotifyParents(Window* w, UINT event) {
    if (w->exStyle & WS_EX_NOPARENTNOTIFY) {
        return;
    }
    for (Window* p = GetWindowRecord(w->parent); p != nullptr; p = GetWindowRecord(p->parent)) {
        Send(p->handle, WM_PARENTNOTIFY, MAKEWPARAM(event, w->id), reinterpret_cast<LPARAM>(w->handle));
        if (p->parent == nullptr || (p->exStyle & WS_EX_NOPARENTNOTIFY)) {
            break;
        }
    }
}

}  // namespace

// A reference to the live list, so creating or destroying a top-level window changes it under a
// caller that is iterating.
const std::vector<HWND>& TopLevelWindows() {
    return WindowManager().topLevels;
}

}  // namespace platform

using namespace platform;

extern "C" {

// Returns null if the class or parent is missing, if WM_NCCREATE answers 0 or WM_CREATE answers
// -1, or if the window is found destroyed at one of the checks between messages.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                            LPVOID param) {
    WindowManagerState& s = WindowManager();
    WindowClass* c = FindClass(className, instance);
    if (c == nullptr) {
        SetLastError(kErrorCannotFindWindowClass);
        return nullptr;
    }
    Window* parentRecord = GetWindowRecord(parent);
    if ((style & WS_CHILD) && parentRecord == nullptr) {
        // Tells a child style without a parent apart from a parent handle that has no record.
        SetLastError(parent == nullptr ? kErrorTopLevelWithChildStyle : kErrorInvalidWindowHandle);
        return nullptr;
    }
    if (!(style & WS_CHILD)) {
        parentRecord = nullptr;  // owner windows are not kept: a popup is a top-level window here
        RequireScreen();
    }
    // The default applies to the pair: with x at CW_USEDEFAULT the given y is dropped, and width
    // does the same to height.
    if (x == CW_USEDEFAULT) {
        x = 0;
        y = 0;
    }
    if (width == CW_USEDEFAULT) {
        width = 640;
        height = 480;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (!(style & WS_CHILD)) {
        // Windows keeps a top-level window within its largest tracking size; this bound keeps
        // the framebuffer of an absurd request from exhausting memory.
        width = std::min(width, Limits::kMaxTopLevelSize);
        height = std::min(height, Limits::kMaxTopLevelSize);
    }

    auto record = std::make_unique<Window>();
    // Stays valid after the record moves into the map, since moving a unique_ptr does not move the
    // window itself.
    Window* w = record.get();
    HWND handle = reinterpret_cast<HWND>(s.nextHandle);
    // Handles only count up, 0x10010 then 0x10014, so a destroyed window's handle is not given out
    // again here.
    s.nextHandle += 4;
    w->handle = handle;
    w->windowClass = c;
    w->procedure = c->procedure;
    w->parent = parentRecord != nullptr ? parent : nullptr;
    w->rect = RECT{x, y, x + width, y + height};
    // WS_VISIBLE is held back until the ShowWindow call at the end. If it were set now, ShowWindow
    // would take the window as already visible and skip WM_SHOWWINDOW and the first invalidation.
    w->style = style & ~static_cast<DWORD>(WS_VISIBLE);
    w->exStyle = exStyle;
    // For a child window the menu argument carries its id.
    w->id = (style & WS_CHILD) ? reinterpret_cast<UINT_PTR>(menu) : 0;
    w->instance = instance;
    // Sized by the class and zeroed, so an offset that was never written reads as 0.
    w->extraBytes.assign(static_cast<size_t>(c->windowExtra), 0);
    c->windowCount++;
    // Needed before the first Send, which would otherwise find no record and return 0.
    s.windows[handle] = std::move(record);
    if (parentRecord != nullptr) {
        parentRecord->children.push_back(handle);  // a new child starts at the bottom of the z-order
    } else {
        w->framebuffer = std::make_unique<Framebuffer>();
        w->framebuffer->Resize(width, height);
        s.topLevels.push_back(handle);
        if (Screen* screen = CurrentScreen()) {
            screen->WindowCreated(handle, x, y, width, height, windowName != nullptr ? windowName : "");
        }
    }
    if (c->style & CS_OWNDC) {
        w->ownDC = CreateWindowDC(handle, true);
    }

    // Carries the adjusted position and size but the style as requested, including WS_VISIBLE.
    // hwndParent is the handle passed in, even for a popup whose record keeps no parent.
    CREATESTRUCTA cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cy = height;
    cs.cx = width;
    cs.y = y;
    cs.x = x;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    // A refusal here removes the window without WM_DESTROY; only WM_NCDESTROY is sent. If the
    // handler already destroyed the window, DestroyTree finds no record and does nothing.
    if (!Send(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyTree(handle);
        return nullptr;
    }
    if (GetWindowRecord(handle) == nullptr) {
        return nullptr;
    }
    // Unlike a refused WM_NCCREATE, this goes through DestroyWindow, so the window gets WM_DESTROY
    // as well.
    if (Send(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    w = GetWindowRecord(handle);
    if (w == nullptr) {
        return nullptr;
    }
    Send(handle, WM_SIZE, 0, MAKELPARAM(width, height));
    Send(handle, WM_MOVE, 0, MAKELPARAM(x, y));
    if (GetWindowRecord(handle) == nullptr) {
        return nullptr;
    }
    NotifyParents(w, WM_CREATE);
    if (GetWindowRecord(handle) == nullptr) {
        return nullptr;
    }
    if (style & WS_VISIBLE) {
        ShowWindow(handle, SW_SHOW);
    }
    return handle;
}

BOOL WINAPI DestroyWindow(HWND window) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    // A handler that calls DestroyWindow again for the same window during its destruction ends
    // here, so the sequence is not started twice.
    if (w->destroying) {
        return TRUE;
    }
    w->destroying = true;
    if (w->style & WS_VISIBLE) {
        // Done while the window is still in the tree and marked visible, as when ShowWindow hides
        // it, but without WM_SHOWWINDOW.
        MoveFocusOutOf(w);
        ExposeBeneath(w);
        w->style &= ~static_cast<DWORD>(WS_VISIBLE);
        if (w->parent == nullptr) {
            if (Screen* screen = CurrentScreen()) {
                screen->WindowHidden(window);
            }
        }
    }
    NotifyParents(w, WM_DESTROY);
    // All WM_DESTROY messages go out before any record is freed, so a parent's handler can still
    // reach its children.
    SendDestroy(window);
    DestroyTree(window);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND window) {
    return GetWindowRecord(window) != nullptr ? TRUE : FALSE;
}

// Counts descendants at any depth, but not the window itself.
BOOL WINAPI IsChild(HWND parent, HWND window) {
    return parent != window && GetWindowRecord(parent) != nullptr && IsDescendantOrSelf(parent, window)
               ? TRUE
               : FALSE;
}

HWND WINAPI GetParent(HWND window) {
    Window* w = GetWindowRecord(window);
    return w != nullptr ? w->parent : nullptr;
}

HWND WINAPI GetWindow(HWND window, UINT command) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        return nullptr;
    }
    if (command == GW_CHILD) {
        return w->children.empty() ? nullptr : w->children.front();
    }
    // Siblings follow the z-order for children and the creation order for top-level windows. The
    // list contains the window itself, so front and back have an element to return.
    const std::vector<HWND>& siblings =
        w->parent != nullptr ? GetWindowRecord(w->parent)->children : WindowManager().topLevels;
    auto it = std::find(siblings.begin(), siblings.end(), window);
    switch (command) {
        case GW_HWNDFIRST:
            return siblings.front();
        case GW_HWNDLAST:
            return siblings.back();
        case GW_HWNDNEXT:
            return it + 1 < siblings.end() ? *(it + 1) : nullptr;
        case GW_HWNDPREV:
            return it != siblings.begin() ? *(it - 1) : nullptr;
        default:
            return nullptr;
    }
}

// A null class name or title matches anything. Class names are compared without regard to case,
// titles exactly.
HWND WINAPI FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
    const std::vector<HWND>* list = &WindowManager().topLevels;
    if (parent != nullptr) {
        Window* p = GetWindowRecord(parent);
        if (p == nullptr) {
            return nullptr;
        }
        list = &p->children;
    }
    bool started = childAfter == nullptr;
    for (HWND h : *list) {
        if (!started) {
            // Skips everything up to and including childAfter, so passing the last result back
            // finds the next match. If childAfter is not in the list, the search never starts and
            // null is returned.
            started = h == childAfter;
            continue;
        }
        Window* w = GetWindowRecord(h);
        if (w == nullptr) {
            continue;
        }
        if (className != nullptr && strcasecmp(w->windowClass->name.c_str(), className) != 0) {
            continue;
        }
        if (windowName != nullptr && w->text != windowName) {
            continue;
        }
        return h;
    }
    return nullptr;
}

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName) {
    return FindWindowExA(nullptr, nullptr, className, windowName);
}

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM lParam) {
    Window* p = GetWindowRecord(parent);
    if (p == nullptr || callback == nullptr) {
        return FALSE;
    }
    // A copy, because the callback may create or destroy windows; handles whose record has gone by
    // their turn are skipped.
    std::vector<HWND> children = p->children;
    for (HWND child : children) {
        if (GetWindowRecord(child) == nullptr) {
            continue;
        }
        if (!callback(child, lParam)) {
            return TRUE;
        }
        // Descends right after the child itself was reported, so a window comes before its own
        // children and they come before its next sibling.
        EnumChildWindows(child, callback, lParam);
    }
    return TRUE;
}

}  // extern "C"
