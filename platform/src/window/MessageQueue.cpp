// The message queue: posted messages, the quit request, input and WM_PAINT, taken in Windows' order;
// sending and dispatching.
#include <windows.h>

#include <time.h>

#include "platform/src/window/WindowManagerState.h"

namespace platform {

namespace {

// Depth first, a parent before its children, so a parent's background is painted before the
// children on top of it. A hidden window rules out its whole subtree.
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

// Only reports the paint and leaves the update area alone. The same WM_PAINT keeps coming until
// BeginPaint or ValidateRect clears that area.
bool TakePaint(MSG* msg, HWND filter) {
    for (HWND top : WindowManager().topLevels) {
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

bool MatchesFilter(const MSG& m, HWND filter, UINT low, UINT high) {
    if (filter != nullptr && !IsDescendantOrSelf(filter, m.hwnd)) {
        return false;
    }
    // Two zeros mean no range at all; otherwise both ends are included.
    if (low == 0 && high == 0) {
        return true;
    }
    return m.message >= low && m.message <= high;
}

}  // namespace

// Hooks of the message loop for the input queue and the test API.
bool TakePosted(MSG* msg, HWND filter, UINT low, UINT high, bool remove) {
    WindowManagerState& s = WindowManager();
    for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
        if (MatchesFilter(*it, filter, low, high)) {
            *msg = *it;
            if (remove) {
                // Erasing invalidates the iterator, which is why the function returns right after
                // it.
                s.posted.erase(it);
            }
            return true;
        }
    }
    return false;
}

// Goes ahead of all messages already posted, so it is the first one looked at by the next take.
void PostFront(const MSG& msg) {
    WindowManager().posted.push_front(msg);
}

}  // namespace platform

using namespace platform;

extern "C" {

// Order of taking, as on Windows: posted messages, then the quit request, then input, then
// WM_PAINT for a window with an invalid area. With nothing to take, the test API's idle hook runs
// once and the queue is looked at again.
BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (msg == nullptr) {
        return FALSE;
    }
    WindowManagerState& s = WindowManager();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    // The second pass gives messages produced by the idle hook a chance before the call reports an
    // empty queue.
    for (int attempt = 0; attempt < 2; attempt++) {
        // Drawing done since the last call reaches the screen here, even when it happened outside
        // BeginPaint and EndPaint.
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
            // A mere peek leaves the request standing. It is a flag rather than a queue entry, so
            // posted messages that match the filter still come first.
            if (remove) {
                s.quitPosted = false;
            }
            found = true;
        } else if (window == nullptr && TakeInput(msg, remove)) {
            found = true;
        } else if ((filterMin == 0 && filterMax == 0) || (WM_PAINT >= filterMin && WM_PAINT <= filterMax)) {
            // The remove flag plays no part here, since a paint message is derived from the update
            // area and never stored.
            found = TakePaint(msg, window);
        }
        if (found) {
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
        // The result has three values despite its type: -1 for a null message pointer, 0 for
        // WM_QUIT and 1 for anything else.
        return -1;
    }
    // Each round that finds nothing has also presented changes, polled input and run the idle
    // hook.
    while (!PeekMessageA(msg, window, filterMin, filterMax, PM_REMOVE)) {
        Sleep(1);
    }
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

// A null window is accepted and queued; DispatchMessageA later drops such a message, so the loop
// itself must look at it.
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != nullptr && GetWindowRecord(window) == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    MSG m = {};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    WindowManager().posted.push_back(m);
    return TRUE;
}

// Only notes the request, and the message loop ends when it takes WM_QUIT. A second call before
// that replaces the exit code.
void WINAPI PostQuitMessage(int exitCode) {
    WindowManager().quitPosted = true;
    WindowManager().quitCode = exitCode;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) {
        return 0;
    }
    // The window may have been destroyed since the message was taken, so its record is looked up
    // anew.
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

LRESULT WINAPI CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

// Milliseconds of a monotonic clock, cut to 32 bits, so the count wraps after about 49.7 days.
// Unsigned differences stay right across the wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
DWORD WINAPI GetTickCount() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 12 s and 345678901 ns give 12000 + 345 = 12345. The sum is made in 64 bits, so only the
    // final cast drops high bits.
    return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                              static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

}  // extern "C"
