// USER32 over an in-process window manager: classes, the window tree, focus and activation, the
// message queue, invalidation and painting order.
#include <windows.h>

#include <strings.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <unordered_map>

#include "platform/src/WindowManager.h"

namespace platform {

namespace {

const DWORD kErrorInvalidWindowHandle = 1400;
const DWORD kErrorClassAlreadyExists = 1410;
const DWORD kErrorClassDoesNotExist = 1411;
const DWORD kErrorClassHasWindows = 1412;
const DWORD kErrorCannotFindWindowClass = 1407;
const DWORD kErrorTopLevelWithChildStyle = 1406;
// Bound on each side of a top-level window in pixels. CreateWindowExA and SetWindowPos both apply
// it, because each of them sizes a framebuffer from the result.
const int kMaxTopLevelSize = 8192;

// Everything the window manager remembers between calls. Windows refer to each other by handle and
// go through GetWindowRecord, so a stale handle gives null instead of a dangling pointer.
// DestroyTree must clear any handle kept here when its window goes.
struct State {
    std::list<WindowClass> classes;  // a list keeps the records in place while windows use them
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    std::vector<HWND> topLevels;  // creation order
    // Rises by 4 for each window and never goes back, so the handle of a destroyed window is not
    // handed to a new one.
    uintptr_t nextHandle = 0x10010;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    std::deque<MSG> posted;
    // The quit request is a flag beside the queue, not an entry in it, so posted messages that
    // pass the caller's filter are delivered before WM_QUIT.
    bool quitPosted = false;
    int quitCode = 0;
    bool systemClassesRegistered = false;
};

State& S() {
    static State* state = new State();  // never destroyed: windows may outlive static destructors
    return *state;
}

void EnsureSystemClasses() {
    if (!S().systemClassesRegistered) {
        // Set before the call, so that registration code which comes back here through FindClass
        // or RegisterClassA returns at once instead of recursing.
        S().systemClassesRegistered = true;
        RegisterSystemClasses();
    }
}

// A class registered by the program wins over a system class of the same name: the loop returns on
// the first private match, but only remembers a system match until the list is done. Names compare
// without regard to case, and a null instance accepts a private class of any instance.
WindowClass* FindClass(LPCSTR name, HINSTANCE instance) {
    if (name == nullptr) {
        return nullptr;
    }
    EnsureSystemClasses();
    WindowClass* systemMatch = nullptr;
    for (WindowClass& c : S().classes) {
        if (strcasecmp(c.name.c_str(), name) == 0) {
            if (!c.system && (instance == nullptr || c.instance == instance)) {
                return &c;
            }
            if (c.system) {
                systemMatch = &c;
            }
        }
    }
    return systemMatch;
}

// Calls the window procedure directly, before returning to the caller. The procedure may destroy
// any window, including this one, so callers must look a record up again after Send before they
// use a Window pointer they held earlier. A handle without a record yields 0.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr || w->procedure == nullptr) {
        return 0;
    }
    return w->procedure(window, message, wParam, lParam);
}

// The client area starts at 0,0 and has the full size of the window's rectangle, since windows
// have no frame here. A rect of {10, 20, 40, 60} gives {0, 0, 30, 40}.
RECT ClientRectOf(const Window* w) {
    RECT r = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return r;
}

// Climbs from the window towards its top level, so the cost is the depth of the tree. A null or
// unknown window has no record to start from and gives false.
bool IsDescendantOrSelf(HWND ancestor, HWND window) {
    for (Window* w = GetWindowRecord(window); w != nullptr; w = GetWindowRecord(w->parent)) {
        if (w->handle == ancestor) {
            return true;
        }
    }
    return false;
}

void SendActivate(HWND window, WPARAM state, HWND other) {
    if (window != nullptr) {
        Send(window, WM_ACTIVATE, state, reinterpret_cast<LPARAM>(other));
    }
}

// The new active window is stored before either message goes out. A handler that activates the
// same window again then returns at the comparison above, and GetActiveWindow already gives the
// new value during both messages. The old window hears first; a null topLevel only deactivates.
void Activate(HWND topLevel) {
    State& s = S();
    if (s.active == topLevel) {
        return;
    }
    HWND old = s.active;
    s.active = topLevel;
    SendActivate(old, WA_INACTIVE, topLevel);
    SendActivate(topLevel, WA_ACTIVE, old);
}

// Invalidates each window of the subtree whole, whatever its WS_CLIPCHILDREN style, which would
// stop InvalidateWindow from reaching the children. Hidden children are skipped together with
// everything below them.
void InvalidateTree(Window* w, bool erase) {
    InvalidateWindow(w, nullptr, erase);
    for (HWND child : w->children) {
        Window* c = GetWindowRecord(child);
        if (c != nullptr && (c->style & WS_VISIBLE)) {
            InvalidateTree(c, erase);
        }
    }
}

// The window's outer rectangle in framebuffer coordinates of its top-level window.
RECT RectInFramebuffer(const Window* w) {
    // The framebuffer begins at the top-level window's own corner, so its screen position must not
    // be added. For a child at {5, 5, 25, 15} whose parent's client area starts at 10,20 the
    // result is {15, 25, 35, 35}.
    if (w->parent == nullptr) {
        return ClientRectOf(w);
    }
    RECT parentClient = ClientInFramebuffer(GetWindowRecord(w->parent));
    RECT r = w->rect;
    r.left += parentClient.left;
    r.right += parentClient.left;
    r.top += parentClient.top;
    r.bottom += parentClient.top;
    return r;
}

// When a child disappears from where it was, what lay beneath shows again.
void ExposeBeneath(Window* w) {
    if (w->parent == nullptr || !IsShownOnScreen(GetWindowRecord(w->parent))) {
        return;
    }
    // Uses the window's present rectangle, so callers must run this before they change w->rect.
    InvalidateFramebufferArea(TopLevelOf(w), RectInFramebuffer(w));
}

// Acts when the focus is on the window or anywhere below it. The focus goes to the parent if that
// is on screen, otherwise to no window at all.
void MoveFocusOutOf(Window* w) {
    State& s = S();
    if (s.focus != nullptr && IsDescendantOrSelf(w->handle, s.focus)) {
        SetFocus(w->parent != nullptr && IsShownOnScreen(GetWindowRecord(w->parent)) ? w->parent : nullptr);
    }
}

// Looks for a window with an invalid area, parent before children and children from the front of
// the list, which is the top of the z-order. A parent is thus painted before the children that lie
// on it. A hidden window ends the search for its whole subtree.
bool FindPaintTarget(Window* w, HWND* target) {
    if (!(w->style & WS_VISIBLE)) {
        return false;
    }
    if (w->hasUpdate) {
        *target = w->handle;
        return true;
    }
    for (HWND child : w->children) {
        Window* c = GetWindowRecord(child);
        if (c != nullptr && FindPaintTarget(c, target)) {
            return true;
        }
    }
    return false;
}

// Makes up a WM_PAINT from the invalid areas; none is ever stored in the queue. The area is left
// as it is, so the same message comes back on each call until BeginPaint or ValidateRect clears
// it.
bool TakePaint(MSG* msg, HWND filter) {
    for (HWND top : S().topLevels) {
        Window* w = GetWindowRecord(top);
        HWND target = nullptr;
        if (w != nullptr && FindPaintTarget(w, &target)) {
            if (filter != nullptr && !IsDescendantOrSelf(filter, target)) {
                continue;
            }
            msg->hwnd = target;
            msg->message = WM_PAINT;
            msg->wParam = 0;
            msg->lParam = 0;
            return true;
        }
    }
    return false;
}

// A window filter also admits messages for the window's descendants, but not messages posted with
// a null window. A range of 0 to 0 means no range; otherwise both ends are included.
bool MatchesFilter(const MSG& m, HWND filter, UINT low, UINT high) {
    if (filter != nullptr && !IsDescendantOrSelf(filter, m.hwnd)) {
        return false;
    }
    if (low == 0 && high == 0) {
        return true;
    }
    return m.message >= low && m.message <= high;
}

void DestroyTree(HWND window);

}  // namespace

// The one way from a handle to its record. The pointer is owned by the map and is good only until
// DestroyTree erases the entry, so do not keep it across a call that may run a window procedure.
Window* GetWindowRecord(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    auto it = S().windows.find(window);
    return it == S().windows.end() ? nullptr : it->second.get();
}

Window* TopLevelOf(Window* w) {
    while (w != nullptr && w->parent != nullptr) {
        w = GetWindowRecord(w->parent);
    }
    return w;
}

// True only if the window and each ancestor up to the top level have WS_VISIBLE. A child can carry
// the style and still be off screen because its parent is hidden. Null gives false.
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

// Adds up the offsets of the window and its ancestors but stops before the top-level window, whose
// rectangle is a screen position. A 30 by 40 child at 10,20 in a top-level window at 100,100 gives
// {10, 20, 40, 60}.
RECT ClientInFramebuffer(const Window* w) {
    RECT r = ClientRectOf(w);
    for (const Window* p = w; p != nullptr && p->parent != nullptr; p = GetWindowRecord(p->parent)) {
        r.left += p->rect.left;
        r.right += p->rect.left;
        r.top += p->rect.top;
        r.bottom += p->rect.top;
    }
    return r;
}

// Computes the parts of the client area that may be drawn, as rectangles in framebuffer
// coordinates. It starts with the whole client area, cuts out the visible children, then climbs
// the tree, clipping to each ancestor and cutting out what lies above. The children are cut out
// even without WS_CLIPCHILDREN. The window's own visibility is not tested here.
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
        // The front of the children list is the top of the z-order, so the siblings that come
        // before p cover it. This is repeated at each level because a sibling of an ancestor can
        // cover the window too.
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

// Adds a client rectangle, or the whole client area for null, to the window's pending update.
// Nothing is painted here: TakePaint or UpdateWindow finds hasUpdate later and sends WM_PAINT.
void InvalidateWindow(Window* w, const RECT* clientRect, bool erase) {
    if (w == nullptr || !IsShownOnScreen(w)) {
        return;  // a hidden window is repainted whole when it is shown
    }
    RECT client = ClientRectOf(w);
    RECT r = clientRect != nullptr ? Intersect(*clientRect, client) : client;
    if (RectIsEmpty(r)) {
        return;
    }
    // The update is kept as one bounding rectangle, so it can grow past what was asked for: {0, 0,
    // 10, 10} and then {20, 20, 30, 30} give {0, 0, 30, 30}.
    w->update = w->hasUpdate ? Union(w->update, r) : r;
    w->hasUpdate = true;
    // Once an erase is asked for it stays until the next BeginPaint or ValidateRect, even if later
    // calls pass false.
    w->erase = w->erase || erase;
    // Without WS_CLIPCHILDREN the invalid area reaches into the children as well. The rectangle is
    // shifted to each child's origin, and the call clips it to the child: {10, 10, 50, 50} for a
    // child at 30,30 becomes {-20, -20, 20, 20} and is cut to {0, 0, 20, 20}.
    if (!(w->style & WS_CLIPCHILDREN)) {
        for (HWND child : w->children) {
            Window* c = GetWindowRecord(child);
            if (c == nullptr) {
                continue;
            }
            RECT inChild = {r.left - c->rect.left, r.top - c->rect.top, r.right - c->rect.left,
                            r.bottom - c->rect.top};
            InvalidateWindow(c, &inChild, erase);
        }
    }
}

// Like InvalidateWindow, but the area is in framebuffer coordinates and is turned into client
// coordinates for each window it meets. A subtree whose root lies outside the area is left out, as
// children show only within their parent.
void InvalidateFramebufferArea(Window* w, const RECT& area) {
    if (w == nullptr || !(w->style & WS_VISIBLE)) {
        return;
    }
    RECT client = ClientInFramebuffer(w);
    RECT hit = Intersect(client, area);
    if (!RectIsEmpty(hit)) {
        RECT local = {hit.left - client.left, hit.top - client.top, hit.right - client.left,
                      hit.bottom - client.top};
        InvalidateWindow(w, &local, true);
        // The children are visited here in any case, since InvalidateWindow does not pass the area
        // on for a WS_CLIPCHILDREN window. Where it did, the second visit adds the same rectangle
        // to the union and changes nothing.
        for (HWND child : w->children) {
            InvalidateFramebufferArea(GetWindowRecord(child), area);
        }
    }
}

// Records that framebuffer pixels have changed, in one bounding rectangle per top-level window.
// This is separate from the update area: the update says what must be painted, dirty says what has
// been painted but not yet handed to the screen.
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
    for (HWND top : S().topLevels) {
        Window* w = GetWindowRecord(top);
        if (w == nullptr || RectIsEmpty(w->dirty)) {
            continue;
        }
        RECT r = w->dirty;
        // Cleared before Present and also when there is no screen or the window is hidden.
        // Dropping it for a hidden window loses nothing, because ShowWindow invalidates the whole
        // tree when the window appears again.
        w->dirty = RECT{0, 0, 0, 0};
        if (screen != nullptr && (w->style & WS_VISIBLE)) {
            screen->Present(top, r);
        }
    }
}

// Right and bottom are exclusive, so equal edges already mean empty, as do edges in the wrong
// order.
bool RectIsEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    if (RectIsEmpty(r)) {
        // Every empty result becomes the zero rectangle, so no caller sees edges in the wrong
        // order. {0, 0, 10, 10} and {10, 0, 20, 10} only touch and therefore give zeros.
        r = RECT{0, 0, 0, 0};
    }
    return r;
}

// The smallest rectangle around both. Empty inputs are ignored; otherwise a zero rectangle would
// pull the result out to the origin.
RECT Union(const RECT& a, const RECT& b) {
    if (RectIsEmpty(a)) {
        return b;
    }
    if (RectIsEmpty(b)) {
        return a;
    }
    RECT r = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
    return r;
}

// Replaces each rectangle by what remains of it outside the cut. {0, 0, 10, 10} without {2, 3, 5,
// 6} leaves {0, 0, 10, 3} above, {0, 6, 10, 10} below, {0, 3, 2, 6} left and {5, 3, 10, 6} right.
// The left and right pieces span just the height of the cut, so the pieces do not overlap.
void SubtractRect(std::vector<RECT>& region, const RECT& cut) {
    if (RectIsEmpty(cut)) {
        return;
    }
    std::vector<RECT> out;
    for (const RECT& r : region) {
        // The cut is first limited to this rectangle, so the four comparisons below can only yield
        // pieces inside it. If the cut covers the rectangle entirely, none of them holds and it
        // disappears.
        RECT i = Intersect(r, cut);
        if (RectIsEmpty(i)) {
            out.push_back(r);
            continue;
        }
        // Up to four pieces around the cut: above, below, left, right.
        if (r.top < i.top) {
            out.push_back(RECT{r.left, r.top, r.right, i.top});
        }
        if (i.bottom < r.bottom) {
            out.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
        }
        if (r.left < i.left) {
            out.push_back(RECT{r.left, i.top, i.left, i.bottom});
        }
        if (i.right < r.right) {
            out.push_back(RECT{i.right, i.top, r.right, i.bottom});
        }
    }
    region.swap(out);
}

void IntersectRegion(std::vector<RECT>& region, const RECT& with) {
    std::vector<RECT> out;
    for (const RECT& r : region) {
        RECT i = Intersect(r, with);
        if (!RectIsEmpty(i)) {
            out.push_back(i);
        }
    }
    region.swap(out);
}

// Adds the class without looking for duplicates; RegisterClassA does that for programs. The
// returned pointer stays good while other classes come and go, until this class itself is erased.
WindowClass* RegisterClassRecord(const WindowClass& windowClass) {
    S().classes.push_back(windowClass);
    return &S().classes.back();
}

void PostInputMessage(const MSG& msg);

namespace {

void DestroyTree(HWND window) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        return;
    }
    // Children first, so each window's WM_NCDESTROY comes after its children's.
    std::vector<HWND> children = w->children;
    // Walks a copy, because each call removes the child from its parent's list.
    for (HWND child : children) {
        DestroyTree(child);
    }
    // The children's handlers ran in the loop above and may have destroyed this window already, so
    // the old pointer cannot be used. The same holds after WM_NCDESTROY.
    w = GetWindowRecord(window);
    if (w == nullptr) {
        return;
    }
    Send(window, WM_NCDESTROY, 0, 0);
    w = GetWindowRecord(window);
    if (w == nullptr) {
        return;
    }
    State& s = S();
    // The handles are cleared without WM_KILLFOCUS, WM_CAPTURECHANGED or WM_ACTIVATE: the window
    // has had its last message. Left in place, they would name a window that no longer exists.
    if (s.focus == window) {
        s.focus = nullptr;
    }
    if (s.capture == window) {
        s.capture = nullptr;
    }
    if (s.active == window) {
        s.active = nullptr;
    }
    // The GL state and the window's own DC are given up while the record is still in the map;
    // after the erase below w can no longer be used.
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
    // Must come before the erase, which frees w. UnregisterClassA relies on this count to know
    // when no window points to the class any more.
    w->windowClass->windowCount--;
    s.windows.erase(window);
}

// Sends WM_DESTROY to the parent before its children, the opposite order to WM_NCDESTROY in
// DestroyTree. A parent can therefore still reach its controls while it handles the message. The
// records all stay in place during this pass unless a handler removes them.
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

// Tells the ancestors that a child was created or destroyed, climbing until the top level or an
// ancestor with WS_EX_NOPARENTNOTIFY, which is itself still told. The event goes in the low word
// and the control id in the high word, so only 16 bits of the id arrive. A top-level window has no
// one to tell.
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

// Hooks of the message loop for the input queue and the test API.
bool TakePosted(MSG* msg, HWND filter, UINT low, UINT high, bool remove) {
    State& s = S();
    for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
        if (MatchesFilter(*it, filter, low, high)) {
            *msg = *it;
            if (remove) {
                s.posted.erase(it);
            }
            return true;
        }
    }
    return false;
}

// Puts a message ahead of everything already posted, so it is the next one an unfiltered
// TakePosted returns.
void PostFront(const MSG& msg) {
    S().posted.push_front(msg);
}

HWND FocusWindow() {
    return S().focus;
}

HWND CaptureWindow() {
    return S().capture;
}

void ActivateTopLevel(HWND topLevel) {
    Activate(topLevel);
}

// Returns the live list, not a copy. Creating or destroying a top-level window changes it, so a
// caller that may run window procedures while looping must copy it first.
const std::vector<HWND>& TopLevelWindows() {
    return S().topLevels;
}

}  // namespace platform

using namespace platform;

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) {
        SetLastError(87);
        return 0;
    }
    EnsureSystemClasses();
    for (WindowClass& c : S().classes) {
        // Only a private class of the same instance counts as a duplicate. The name of a system
        // class may be taken, and FindClass then prefers the new class.
        if (!c.system && c.instance == wc->hInstance && strcasecmp(c.name.c_str(), wc->lpszClassName) == 0) {
            SetLastError(kErrorClassAlreadyExists);
            return 0;
        }
    }
    WindowClass c;
    c.name = wc->lpszClassName;
    c.style = wc->style;
    c.procedure = wc->lpfnWndProc;
    c.windowExtra = wc->cbWndExtra < 0 ? 0 : wc->cbWndExtra;
    c.instance = wc->hInstance;
    c.background = wc->hbrBackground;
    c.icon = wc->hIcon;
    c.cursor = wc->hCursor;
    RegisterClassRecord(c);
    // The atom is a running number that tells the caller of success. It is not stored with the
    // class, which is looked up by name.
    static ATOM nextAtom = 0xC000;
    return nextAtom++;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    State& s = S();
    for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
        if (!it->system && it->instance == instance && className != nullptr &&
            strcasecmp(it->name.c_str(), className) == 0) {
            // Windows hold a plain pointer to their class record, so the record must stay until
            // the last of them is gone.
            if (it->windowCount > 0) {
                SetLastError(kErrorClassHasWindows);
                return FALSE;
            }
            s.classes.erase(it);
            return TRUE;
        }
    }
    SetLastError(kErrorClassDoesNotExist);
    return FALSE;
}

BOOL WINAPI GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* wc) {
    WindowClass* c = FindClass(className, instance);
    if (c == nullptr || wc == nullptr) {
        SetLastError(kErrorClassDoesNotExist);
        return FALSE;
    }
    memset(wc, 0, sizeof(*wc));
    wc->style = c->style;
    wc->lpfnWndProc = c->procedure;
    wc->cbWndExtra = c->windowExtra;
    wc->hInstance = c->instance;
    wc->hIcon = c->icon;
    wc->hCursor = c->cursor;
    wc->hbrBackground = c->background;
    // This is the caller's own pointer, not the registered name, so it lasts only as long as the
    // string passed in.
    wc->lpszClassName = className;
    return TRUE;
}

int WINAPI GetClassNameA(HWND window, LPSTR className, int maxCount) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr || className == nullptr || maxCount <= 0) {
        return 0;
    }
    // maxCount includes the terminator. With maxCount 4 the name "Button" is cut to "But" and the
    // result is 3.
    size_t n = std::min(w->windowClass->name.size(), static_cast<size_t>(maxCount - 1));
    memcpy(className, w->windowClass->name.data(), n);
    className[n] = '\0';
    return static_cast<int>(n);
}

// Icons and cursors are not drawn: any non-null handle stands for the stock resource.
HICON WINAPI LoadIconA(HINSTANCE, LPCSTR iconName) {
    // The low 16 bits of the name pointer tell resources given by number apart, and the added base
    // keeps the handle non-null even for 0. Number 1 gives 0x2004.
    return reinterpret_cast<HICON>(0x2000 + (reinterpret_cast<uintptr_t>(iconName) & 0xffff) * 4);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR cursorName) {
    return reinterpret_cast<HCURSOR>(0x6000 + (reinterpret_cast<uintptr_t>(cursorName) & 0xffff) * 4);
}

// Creates the record, sends the creation messages and shows the window last. The window must be
// fully in the tree before the first message, since its procedure may call back into any function
// here. Each handler may also destroy the window, so it is looked up again by handle between the
// steps, and null is returned if it is gone.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                            LPVOID param) {
    State& s = S();
    WindowClass* c = FindClass(className, instance);
    if (c == nullptr) {
        SetLastError(kErrorCannotFindWindowClass);
        return nullptr;
    }
    Window* parentRecord = GetWindowRecord(parent);
    // A child needs a living parent. The two errors tell a parent that was not given apart from a
    // handle that is no longer known.
    if ((style & WS_CHILD) && parentRecord == nullptr) {
        SetLastError(parent == nullptr ? kErrorTopLevelWithChildStyle : kErrorInvalidWindowHandle);
        return nullptr;
    }
    if (!(style & WS_CHILD)) {
        parentRecord = nullptr;  // owner windows are not kept: a popup is a top-level window here
        RequireScreen();
    }
    // The default in x or width decides for the pair: y or height is then replaced too, whatever
    // the caller passed.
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
        width = std::min(width, kMaxTopLevelSize);
        height = std::min(height, kMaxTopLevelSize);
    }

    auto record = std::make_unique<Window>();
    Window* w = record.get();
    HWND handle = reinterpret_cast<HWND>(s.nextHandle);
    s.nextHandle += 4;
    w->handle = handle;
    w->windowClass = c;
    w->procedure = c->procedure;
    w->parent = parentRecord != nullptr ? parent : nullptr;
    w->rect = RECT{x, y, x + width, y + height};
    // The window starts hidden even if WS_VISIBLE was asked for. ShowWindow at the end then finds
    // a real change from hidden to shown and does the invalidation, screen and activation work;
    // with the bit already set it would skip the first two.
    w->style = style & ~static_cast<DWORD>(WS_VISIBLE);
    w->exStyle = exStyle;
    // For a child the menu argument carries the control id that GetDlgItem looks for; a top-level
    // window gets id 0.
    w->id = (style & WS_CHILD) ? reinterpret_cast<UINT_PTR>(menu) : 0;
    w->instance = instance;
    w->extraBytes.assign(static_cast<size_t>(c->windowExtra), 0);
    c->windowCount++;
    // The map takes over ownership. Moving the unique_ptr does not move the Window itself, so w
    // remains usable.
    s.windows[handle] = std::move(record);
    if (parentRecord != nullptr) {
        parentRecord->children.push_back(handle);  // a new child starts at the bottom of the z-order
    } else {
        // Only top-level windows own pixels; children draw into the framebuffer of their top-level
        // window, which is why their coordinates are converted by ClientInFramebuffer.
        w->framebuffer = std::make_unique<Framebuffer>();
        w->framebuffer->Resize(width, height);
        s.topLevels.push_back(handle);
        if (Screen* screen = CurrentScreen()) {
            screen->WindowCreated(handle, x, y, width, height, windowName != nullptr ? windowName : "");
        }
    }
    // A CS_OWNDC window gets one DC that lives as long as it does. BeginPaint reuses it and
    // EndPaint leaves it alone; DestroyTree frees it.
    if (c->style & CS_OWNDC) {
        w->ownDC = CreateWindowDC(handle, true);
    }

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
    // A result of 0 refuses the window. It is then removed without WM_DESTROY, since WM_CREATE has
    // not been sent. DefWindowProcA returns TRUE, so a procedure that handles this message itself
    // must return nonzero or pass it on.
    if (!Send(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyTree(handle);
        return nullptr;
    }
    if (GetWindowRecord(handle) == nullptr) {
        return nullptr;
    }
    // Refusing here takes -1, not 0. The window counts as created by now, so it goes through
    // DestroyWindow with the full sequence of messages.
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
    // Tests the caller's argument, because the bit was removed from the stored style above.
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
    // A handler for WM_DESTROY or WM_PARENTNOTIFY may call DestroyWindow on the same window again.
    // The flag makes that inner call succeed without a second round of messages.
    if (w->destroying) {
        return TRUE;
    }
    w->destroying = true;
    if (w->style & WS_VISIBLE) {
        MoveFocusOutOf(w);
        // Runs while the window still has its place and its parent, so the area it covered can be
        // worked out and whatever lay beneath is painted again.
        ExposeBeneath(w);
        w->style &= ~static_cast<DWORD>(WS_VISIBLE);
        if (w->parent == nullptr) {
            if (Screen* screen = CurrentScreen()) {
                screen->WindowHidden(window);
            }
        }
    }
    NotifyParents(w, WM_DESTROY);
    // Two passes over the tree: WM_DESTROY goes to everyone first, from the top down, and only
    // then are the records removed from the bottom up. w must not be used after this line.
    SendDestroy(window);
    DestroyTree(window);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND window) {
    return GetWindowRecord(window) != nullptr ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND window) {
    return IsShownOnScreen(GetWindowRecord(window)) ? TRUE : FALSE;
}

// True at any depth below parent, not just for direct children. A window is not its own child.
BOOL WINAPI IsChild(HWND parent, HWND window) {
    return parent != window && GetWindowRecord(parent) != nullptr && IsDescendantOrSelf(parent, window)
               ? TRUE
               : FALSE;
}

// Any command other than SW_HIDE shows the window; there is no minimised or maximised state. The
// result is the window's own WS_VISIBLE bit before the call, whatever the state of its ancestors.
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
            if ((w = GetWindowRecord(window)) == nullptr) {
                return TRUE;
            }
            // Focus and exposed area are dealt with before the style bit is cleared, while the
            // window still counts as part of the visible tree.
            MoveFocusOutOf(w);
            ExposeBeneath(w);
            w->style &= ~static_cast<DWORD>(WS_VISIBLE);
            if (w->parent == nullptr) {
                if (S().active == window) {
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
        // The bit must be set before InvalidateTree, because InvalidateWindow ignores windows that
        // are not shown. Invalidation asked for while the window was hidden was dropped for that
        // reason, so the whole tree is marked now.
        w->style |= WS_VISIBLE;
        InvalidateTree(w, true);
        if (w->parent == nullptr) {
            if (Screen* screen = CurrentScreen()) {
                screen->WindowShown(window);
            }
        }
    }
    // Activation also happens when the window was already visible, so SW_SHOW can bring an
    // inactive one back. Children are never activated by this.
    if (w->parent == nullptr && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE) {
        Activate(window);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND window) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        return FALSE;
    }
    // Sends WM_PAINT straight to the procedure, ahead of anything in the queue, and only if this
    // window has an update pending. Children with updates of their own wait for the message loop.
    if (w->hasUpdate && IsShownOnScreen(w)) {
        Send(window, WM_PAINT, 0, 0);
    }
    return TRUE;
}

// Works out the new rectangle and z-order first, then stores them, repaints and finally sends the
// messages. Handlers for WM_SIZE and WM_MOVE thus see the new geometry.
BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    bool shown = IsShownOnScreen(w);
    bool redraw = !(flags & SWP_NOREDRAW);
    RECT newRect = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        // The old width and height must be read before left and top are overwritten. {10, 10, 110,
        // 60} moved to 50,20 becomes {50, 20, 150, 70}.
        newRect.right = x + (newRect.right - newRect.left);
        newRect.bottom = y + (newRect.bottom - newRect.top);
        newRect.left = x;
        newRect.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        int limit = w->parent == nullptr ? kMaxTopLevelSize : INT32_MAX;
        newRect.right = newRect.left + std::min(std::max(cx, 0), limit);
        newRect.bottom = newRect.top + std::min(std::max(cy, 0), limit);
    }
    bool moved = newRect.left != w->rect.left || newRect.top != w->rect.top;
    bool sized = (newRect.right - newRect.left) != (w->rect.right - w->rect.left) ||
                 (newRect.bottom - newRect.top) != (w->rect.bottom - w->rect.top);
    bool restacked = false;
    // Only children are restacked; the list of top-level windows stays in creation order.
    if (!(flags & SWP_NOZORDER) && w->parent != nullptr) {
        Window* parent = GetWindowRecord(w->parent);
        std::vector<HWND>& siblings = parent->children;
        std::vector<HWND> before = siblings;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
        if (insertAfter == HWND_TOP) {
            siblings.insert(siblings.begin(), window);
        } else if (insertAfter == HWND_BOTTOM) {
            siblings.push_back(window);
        } else {
            auto it = std::find(siblings.begin(), siblings.end(), insertAfter);
            // The window goes directly below insertAfter. If that is not a sibling, the window
            // goes to the top. With siblings A, B, C and insertAfter A, moving C gives A, C, B.
            siblings.insert(it == siblings.end() ? siblings.begin() : it + 1, window);
        }
        // Comparing the lists avoids a repaint when the window was already in the requested place.
        restacked = before != siblings;
    }
    if ((moved || sized) && shown && redraw) {
        // Must run before w->rect changes: it marks the area that the window is leaving.
        ExposeBeneath(w);
    }
    w->rect = newRect;
    if (w->parent == nullptr && (moved || sized)) {
        if (sized) {
            // The framebuffer follows the rectangle at once, because ClientRectOf and the clipping
            // built on it take their size from the rectangle.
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
        Send(window, WM_SIZE, 0, MAKELPARAM(newRect.right - newRect.left, newRect.bottom - newRect.top));
    }
    if (moved) {
        Send(window, WM_MOVE, 0, MAKELPARAM(newRect.left, newRect.top));
    }
    if (flags & SWP_SHOWWINDOW) {
        // SW_SHOWNA shows the window without activating it, so SWP_SHOWWINDOW alone does not move
        // the activation.
        ShowWindow(window, SW_SHOWNA);
    } else if (flags & SWP_HIDEWINDOW) {
        ShowWindow(window, SW_HIDE);
    }
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

// A child's stored rectangle is relative to its parent's client area, so the parent's screen
// origin is added. With the parent at 100,50 a child at {10, 20, 40, 60} is reported as {110, 70,
// 140, 110}. A top-level rectangle is already in screen coordinates.
BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr || rect == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    RECT r = w->rect;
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
    // Unlike ClientInFramebuffer, this sum includes the top-level window's own position, which
    // takes the point from the framebuffer to the screen.
    for (; w != nullptr; w = GetWindowRecord(w->parent)) {
        point->x += w->rect.left;
        point->y += w->rect.top;
    }
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND window, LPPOINT point) {
    // Converting the point 0,0 gives the screen position of the client area's corner; subtracting
    // it is the inverse of ClientToScreen.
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
    // For children the list runs from the top of the z-order to the bottom, so GW_HWNDNEXT is the
    // window just below. For top-level windows it runs in creation order.
    const std::vector<HWND>& siblings =
        w->parent != nullptr ? GetWindowRecord(w->parent)->children : S().topLevels;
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

HWND WINAPI GetDlgItem(HWND dialog, int id) {
    Window* w = GetWindowRecord(dialog);
    if (w == nullptr) {
        return nullptr;
    }
    for (HWND child : w->children) {
        Window* c = GetWindowRecord(child);
        // Only direct children are looked at. The id goes through UINT first so that it is widened
        // with zeros: -1 is compared as 0xFFFFFFFF.
        if (c != nullptr && c->id == static_cast<UINT_PTR>(static_cast<UINT>(id))) {
            return child;
        }
    }
    SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND window) {
    Window* w = GetWindowRecord(window);
    return w != nullptr ? static_cast<int>(w->id) : 0;
}

HWND WINAPI FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
    const std::vector<HWND>* list = &S().topLevels;
    if (parent != nullptr) {
        Window* p = GetWindowRecord(parent);
        if (p == nullptr) {
            return nullptr;
        }
        list = &p->children;
    }
    // Without childAfter the search starts at the first window. Otherwise windows are skipped up
    // to and including childAfter, so passing the last result back in continues the search. If
    // childAfter is not in the list, nothing is found.
    bool started = childAfter == nullptr;
    for (HWND h : *list) {
        if (!started) {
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
    // A copy, since the callback may create, destroy or restack children. Those destroyed in the
    // meantime are skipped by the lookup in the loop.
    std::vector<HWND> children = p->children;
    for (HWND child : children) {
        if (GetWindowRecord(child) == nullptr) {
            continue;
        }
        if (!callback(child, lParam)) {
            return TRUE;
        }
        EnumChildWindows(child, callback, lParam);
    }
    return TRUE;
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
    if (GetWindowRecord(window) == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    // Goes through WM_SETTEXT instead of storing the text, so a control's procedure can react to
    // the change. A procedure that does not pass the message on to DefWindowProcA decides itself
    // what is stored.
    return Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : "")) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND window, LPSTR text, int maxCount) {
    if (GetWindowRecord(window) == nullptr || text == nullptr || maxCount <= 0) {
        return 0;
    }
    return static_cast<int>(
        Send(window, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
}

int WINAPI GetWindowTextLengthA(HWND window) {
    return static_cast<int>(Send(window, WM_GETTEXTLENGTH, 0, 0));
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    switch (index) {
        case GWL_STYLE:
            // The cast through LONG extends the sign: a style with the top bit set, such as
            // 0x80000000, comes back as a negative number.
            return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
        case GWLP_ID:
            return static_cast<LONG_PTR>(w->id);
        case GWLP_USERDATA:
            return w->userData;
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->procedure);
        default:
            break;
    }
    // Indexes from 0 up are byte offsets into the extra bytes that the class asked for, and the
    // whole value must fit. With 16 extra bytes and 8-byte values, offsets 0 to 8 are accepted.
    // memcpy is used because the offset need not be aligned.
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extraBytes.size()) {
        LONG_PTR value;
        memcpy(&value, &w->extraBytes[static_cast<size_t>(index)], sizeof(value));
        return value;
    }
    SetLastError(1413);  // ERROR_INVALID_INDEX
    return 0;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR newLong) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    LONG_PTR old = GetWindowLongPtrA(window, index);
    switch (index) {
        case GWL_STYLE:
            // Only the bits are stored. Changing WS_VISIBLE this way sends no message and
            // invalidates nothing; ShowWindow does that work.
            w->style = static_cast<DWORD>(newLong);
            return old;
        case GWL_EXSTYLE:
            w->exStyle = static_cast<DWORD>(newLong);
            return old;
        case GWLP_ID:
            w->id = static_cast<UINT_PTR>(newLong);
            return old;
        case GWLP_USERDATA:
            w->userData = newLong;
            return old;
        case GWLP_WNDPROC:
            // Takes effect with the next message. The old procedure is returned so that the new
            // one can pass messages on to it through CallWindowProcA.
            w->procedure = reinterpret_cast<WNDPROC>(newLong);
            return old;
        default:
            break;
    }
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extraBytes.size()) {
        memcpy(&w->extraBytes[static_cast<size_t>(index)], &newLong, sizeof(newLong));
        return old;
    }
    SetLastError(1413);
    return 0;
}

// The 32-bit forms keep only 32 bits of the value, as on 64-bit Windows.
LONG WINAPI GetWindowLongA(HWND window, int index) {
    return static_cast<LONG>(GetWindowLongPtrA(window, index));
}

LONG WINAPI SetWindowLongA(HWND window, int index, LONG newLong) {
    return static_cast<LONG>(SetWindowLongPtrA(window, index, static_cast<LONG_PTR>(newLong)));
}

// Returns whether the window was disabled before the call, not whether the call succeeded.
// WM_ENABLE is sent only on a real change.
BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        return FALSE;
    }
    bool wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable && wasDisabled) {
        w->style &= ~static_cast<DWORD>(WS_DISABLED);
        Send(window, WM_ENABLE, TRUE, 0);
    } else if (!enable && !wasDisabled) {
        w->style |= WS_DISABLED;
        // A disabled window must not keep the keyboard, and neither may its descendants, so the
        // focus is dropped before WM_ENABLE arrives.
        if (S().focus != nullptr && IsDescendantOrSelf(window, S().focus)) {
            SetFocus(nullptr);
        }
        Send(window, WM_ENABLE, FALSE, 0);
    }
    return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND window) {
    Window* w = GetWindowRecord(window);
    return w != nullptr && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND WINAPI SetFocus(HWND window) {
    State& s = S();
    if (window != nullptr) {
        Window* w = GetWindowRecord(window);
        if (w == nullptr) {
            SetLastError(kErrorInvalidWindowHandle);
            return nullptr;
        }
        // The top-level window is activated first. Its WM_ACTIVATE usually reaches DefWindowProcA,
        // which calls SetFocus for the top-level window itself. That inner call ends quickly, as
        // the window is already marked active, and this call then moves the focus on to the child.
        Activate(TopLevelOf(w)->handle);
        if (GetWindowRecord(window) == nullptr) {
            return nullptr;
        }
    }
    // Read only now because the activation above may have moved the focus. WM_KILLFOCUS must go to
    // the window that has it at this moment.
    HWND old = s.focus;
    if (old == window) {
        return old;
    }
    s.focus = window;
    if (old != nullptr) {
        Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    }
    // A WM_KILLFOCUS handler may itself set the focus elsewhere. The inner call has then informed
    // its own window, and a WM_SETFOCUS here would be out of date.
    if (window != nullptr && s.focus == window) {
        Send(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND WINAPI GetFocus() {
    return S().focus;
}

BOOL WINAPI SetForegroundWindow(HWND window) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        return FALSE;
    }
    Activate(TopLevelOf(w)->handle);
    return TRUE;
}

HWND WINAPI GetForegroundWindow() {
    return S().active;
}

HWND WINAPI GetActiveWindow() {
    return S().active;
}

HWND WINAPI SetActiveWindow(HWND window) {
    HWND old = S().active;
    Window* w = GetWindowRecord(window);
    // A null or unknown window leaves no window active.
    Activate(w != nullptr ? TopLevelOf(w)->handle : nullptr);
    return old;
}

HWND WINAPI SetCapture(HWND window) {
    State& s = S();
    HWND old = s.capture;
    // An unknown window leaves the capture where it is; releasing it is the job of ReleaseCapture.
    if (GetWindowRecord(window) == nullptr) {
        return old;
    }
    // Stored before WM_CAPTURECHANGED is sent, so the window that loses the capture already sees
    // the new owner in GetCapture.
    s.capture = window;
    if (old != nullptr && old != window) {
        Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    }
    return old;
}

BOOL WINAPI ReleaseCapture() {
    State& s = S();
    HWND old = s.capture;
    s.capture = nullptr;
    if (old != nullptr) {
        Send(old, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND WINAPI GetCapture() {
    return S().capture;
}

// Order of taking, as on Windows: posted messages, then the quit request, then input, then
// WM_PAINT for a window with an invalid area. With nothing to take, the test API's idle hook runs
// once and the queue is looked at again.
BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (msg == nullptr) {
        return FALSE;
    }
    State& s = S();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    for (int attempt = 0; attempt < 2; attempt++) {
        // Finished drawing is handed to the screen on every look at the queue, so a program that
        // draws outside WM_PAINT still gets its pixels shown.
        PresentChanges();
        if (Screen* screen = CurrentScreen()) {
            screen->PollInput();
        }
        bool found = false;
        if (TakePosted(msg, window, filterMin, filterMax, remove)) {
            found = true;
        } else if (s.quitPosted &&
                   (filterMin == 0 && filterMax == 0 ? true : WM_QUIT >= filterMin && WM_QUIT <= filterMax)) {
            msg->hwnd = nullptr;
            msg->message = WM_QUIT;
            msg->wParam = static_cast<WPARAM>(s.quitCode);
            msg->lParam = 0;
            // With PM_NOREMOVE the quit request stays and is reported again by the next call.
            if (remove) {
                s.quitPosted = false;
            }
            found = true;
        } else if (window == nullptr && TakeInput(msg, remove)) {
            found = true;
        } else if ((filterMin == 0 && filterMax == 0) || (WM_PAINT >= filterMin && WM_PAINT <= filterMax)) {
            found = TakePaint(msg, window);
        }
        if (found) {
            // The time is that of taking the message, not of posting it.
            msg->time = GetTickCount();
            POINT cursor = {0, 0};
            msg->pt = cursor;
            return TRUE;
        }
        if (attempt == 0) {
            RunIdleHook();
        }
    }
    return FALSE;
}

// Waits for a message as Windows does, looking at the screen's input every millisecond; false for
// WM_QUIT.
BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
    if (msg == nullptr) {
        // -1 counts as true in a plain while condition, so a loop that may pass null has to test
        // for a result above 0.
        return -1;
    }
    while (!PeekMessageA(msg, window, filterMin, filterMax, PM_REMOVE)) {
        Sleep(1);
    }
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window is allowed and posts a message that belongs to no window. The loop receives
    // it, but DispatchMessageA ignores it, so the program must look at it itself.
    if (window != nullptr && GetWindowRecord(window) == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    MSG m = {};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    S().posted.push_back(m);
    return TRUE;
}

// A second call before WM_QUIT is taken replaces the exit code; there is still only one WM_QUIT.
void WINAPI PostQuitMessage(int exitCode) {
    S().quitPosted = true;
    S().quitCode = exitCode;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) {
        return 0;
    }
    // The window may have been destroyed after the message was posted, since DestroyTree leaves
    // the posted queue alone. Such messages end here.
    Window* w = GetWindowRecord(msg->hwnd);
    if (w == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    return w->procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (GetWindowRecord(window) == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    return Send(window, message, wParam, lParam);
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? Send(item, message, wParam, lParam) : 0;
}

LRESULT WINAPI CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

// Default handling for what a window procedure does not treat itself. Some messages form chains:
// Alt+F4 posts WM_SYSCOMMAND, which sends WM_CLOSE, which destroys the window. A procedure can
// step in at each of these points by not passing the message on.
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        return 0;
    }
    switch (message) {
        case WM_NCCREATE: {
            const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            // The title is first stored here, so a procedure that keeps this message to itself
            // creates a window without text.
            w->text = cs != nullptr && cs->lpszName != nullptr ? cs->lpszName : "";
            return TRUE;
        }
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // An empty paint still matters: BeginPaint clears the pending update. Without it the
            // message loop would produce WM_PAINT for this window again and again.
            BeginPaint(window, &ps);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH brush = w->windowClass->background;
            if (brush == nullptr) {
                // 0 means that nothing was erased; BeginPaint passes this on to the program as
                // fErase TRUE.
                return 0;
            }
            RECT r = ClientRectOf(w);
            FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
            return 1;
        }
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            w->text = text != nullptr ? text : "";
            if (w->parent == nullptr) {
                if (Screen* screen = CurrentScreen()) {
                    screen->WindowRetitled(window, w->text.c_str());
                }
            }
            return TRUE;
        }
        case WM_GETTEXT: {
            char* buffer = reinterpret_cast<char*>(lParam);
            int size = static_cast<int>(wParam);
            if (buffer == nullptr || size <= 0) {
                return 0;
            }
            // The size counts the terminator, so at most size - 1 characters are copied: "Hello"
            // into 4 bytes gives "Hel" and returns 3.
            size_t n = std::min(w->text.size(), static_cast<size_t>(size - 1));
            memcpy(buffer, w->text.data(), n);
            buffer[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(w->text.size());
        case WM_SYSCOMMAND:
            // The low four bits are not part of the command and must be masked off: 0xF063 still
            // means SC_CLOSE, 0xF060.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                Send(window, WM_CLOSE, 0, 0);
            }
            return 0;
        case WM_SYSKEYDOWN:
            // Bit 29 of lParam says that Alt was down. The close request is posted, not sent, so
            // the key handler finishes before the window goes, and it is addressed to the
            // top-level window even when a control has the focus.
            if (wParam == VK_F4 && (lParam & (1 << 29))) {
                Window* top = TopLevelOf(w);
                PostMessageA(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_ACTIVATE:
            // An activated top-level window takes the focus itself. A program that wants it on a
            // control sets it in its own handler, for example in WM_SETFOCUS.
            if (LOWORD(wParam) != WA_INACTIVE && w->parent == nullptr) {
                SetFocus(window);
            }
            return 0;
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_MOUSEACTIVATE:
            return MA_ACTIVATE;
        default:
            return 0;
    }
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) {
        return FALSE;
    }
    Send(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? static_cast<UINT>(Send(item, BM_GETCHECK, 0, 0)) : 0;
}

HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr || paint == nullptr) {
        return nullptr;
    }
    RECT update = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
    bool erase = w->erase;
    // The update is cleared before any painting, so an area invalidated by the erase or paint code
    // counts as new and leads to another WM_PAINT instead of being lost.
    w->hasUpdate = false;
    w->erase = false;
    w->update = RECT{0, 0, 0, 0};
    HDC dc = w->ownDC != nullptr ? w->ownDC : CreateWindowDC(window, false);
    // Limits drawing to the update area before the background is erased, so erasing leaves the
    // rest of the window as it is.
    SetPaintClip(dc, &update);
    memset(paint, 0, sizeof(*paint));
    paint->hdc = dc;
    paint->rcPaint = update;
    // fErase tells the program that the background is still its own job. It turns FALSE only if an
    // erase was pending and the WM_ERASEBKGND handler returned nonzero.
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
    // The window's own DC outlives the paint, so only its clip is removed. Any other DC was made
    // by BeginPaint for this paint and is freed, even if the window was destroyed in the meantime.
    if (w != nullptr && paint->hdc == w->ownDC) {
        SetPaintClip(paint->hdc, nullptr);
    } else {
        FreeWindowDC(paint->hdc);
    }
    PresentChanges();
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    if (window == nullptr) {
        // A null window means every top-level window with its visible children, always with
        // erasing; rect and erase are not used in this case.
        for (HWND top : S().topLevels) {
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
    // The update is a single rectangle, so it is cleared only if rect covers all of it. For an
    // update of {10, 10, 20, 20}, validating {0, 0, 15, 15} changes nothing.
    if (rect == nullptr || (rect->left <= w->update.left && rect->top <= w->update.top &&
                            rect->right >= w->update.right && rect->bottom >= w->update.bottom)) {
        w->hasUpdate = false;
        w->erase = false;
        w->update = RECT{0, 0, 0, 0};
    }
    return TRUE;
}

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

// A fixed screen size, whatever the real display has. Any other index gives 0.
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

BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (rect == nullptr) {
        return FALSE;
    }
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL WINAPI IsRectEmpty(const RECT* rect) {
    return rect == nullptr || RectIsEmpty(*rect) ? TRUE : FALSE;
}

BOOL WINAPI PtInRect(const RECT* rect, POINT point) {
    // The left and top edges belong to the rectangle, the right and bottom ones do not: in {0, 0,
    // 10, 10} the point 9,9 is inside and 10,0 is outside.
    return rect != nullptr && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
                   point.y < rect->bottom
               ? TRUE
               : FALSE;
}

BOOL WINAPI IntersectRect(LPRECT destination, const RECT* a, const RECT* b) {
    if (destination == nullptr || a == nullptr || b == nullptr) {
        return FALSE;
    }
    *destination = Intersect(*a, *b);
    // The return value tells whether the rectangles overlap; if not, destination holds zeros.
    // destination may be the same object as a or b, since the result is complete before it is
    // stored.
    return RectIsEmpty(*destination) ? FALSE : TRUE;
}

BOOL WINAPI UnionRect(LPRECT destination, const RECT* a, const RECT* b) {
    if (destination == nullptr || a == nullptr || b == nullptr) {
        return FALSE;
    }
    *destination = Union(*a, *b);
    return RectIsEmpty(*destination) ? FALSE : TRUE;
}

// No dialog: one line "TITLE: text" on standard error, and the user's answer is always OK.
int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
    const char* title = caption != nullptr ? caption : "Error";
    const char* body = text != nullptr ? text : "";
    fprintf(stderr, "%s: %s\n", title, body);
    // Flushed at once so that the line is out even if the program ends abruptly afterwards.
    fflush(stderr);
    NoteMessageBox(title, body);
    return IDOK;
}

DWORD WINAPI GetTickCount() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds of a clock that does not jump when the time of day is set: 12 s and 345678901
    // ns give 12345. The cast to 32 bits wraps after about 49.7 days, so compare times by unsigned
    // subtraction.
    return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                              static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

}  // extern "C"
