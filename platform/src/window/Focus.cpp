// Activation of top-level windows, the keyboard focus, the mouse capture and enabled state.
#include <windows.h>

#include "platform/src/window/WindowManagerState.h"

namespace platform {

namespace {

void SendActivate(HWND window, WPARAM state, HWND other) {
    if (window != nullptr) {
        Send(window, WM_ACTIVATE, state, reinterpret_cast<LPARAM>(other));
    }
}

}  // namespace

// The new window is recorded before either message goes out, so handlers that ask for the active
// window see the new one, and a nested call for the same window ends at the first test. The old
// window is told first.
void Activate(HWND topLevel) {
    WindowManagerState& s = WindowManager();
    if (s.active == topLevel) {
        return;
    }
    HWND old = s.active;
    s.active = topLevel;
    SendActivate(old, WA_INACTIVE, topLevel);
    SendActivate(topLevel, WA_ACTIVE, old);
}

// Does nothing unless the focus is on w or inside it. The parent takes over the focus if it is
// shown on screen, otherwise no window has it.
void MoveFocusOutOf(Window* w) {
    WindowManagerState& s = WindowManager();
    if (s.focus != nullptr && IsDescendantOrSelf(w->handle, s.focus)) {
        SetFocus(w->parent != nullptr && IsShownOnScreen(GetWindowRecord(w->parent)) ? w->parent : nullptr);
    }
}

HWND FocusWindow() {
    return WindowManager().focus;
}

HWND CaptureWindow() {
    return WindowManager().capture;
}

void ActivateTopLevel(HWND topLevel) {
    Activate(topLevel);
}

}  // namespace platform

using namespace platform;

extern "C" {

// Returns whether the window was disabled before the call, not whether the call succeeded.
// WM_ENABLE is sent only when the state really changes.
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
        // Set before the focus is taken away, so a WM_KILLFOCUS handler already finds the window
        // disabled.
        w->style |= WS_DISABLED;
        if (WindowManager().focus != nullptr && IsDescendantOrSelf(window, WindowManager().focus)) {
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

// Activates the top-level window first, then records the new focus, and only then tells the loser
// and the winner. Each step sends messages whose handlers may change the state again, hence the
// repeated checks.
HWND WINAPI SetFocus(HWND window) {
    WindowManagerState& s = WindowManager();
    if (window != nullptr) {
        Window* w = GetWindowRecord(window);
        if (w == nullptr) {
            SetLastError(kErrorInvalidWindowHandle);
            return nullptr;
        }
        Activate(TopLevelOf(w)->handle);
        // A handler of the activation messages may have destroyed the window.
        if (GetWindowRecord(window) == nullptr) {
            return nullptr;
        }
    }
    // Read only after the activation, which can move the focus itself: the default WM_ACTIVATE
    // handling focuses the top-level window.
    HWND old = s.focus;
    if (old == window) {
        return old;
    }
    s.focus = window;
    if (old != nullptr) {
        Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    }
    // A WM_KILLFOCUS handler may have moved the focus elsewhere; the window must not then be told
    // that it has it.
    if (window != nullptr && s.focus == window) {
        Send(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND WINAPI GetFocus() {
    return WindowManager().focus;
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
    return WindowManager().active;
}

HWND WINAPI GetActiveWindow() {
    return WindowManager().active;
}

HWND WINAPI SetActiveWindow(HWND window) {
    HWND old = WindowManager().active;
    Window* w = GetWindowRecord(window);
    // A null or unknown handle leaves no window active.
    Activate(w != nullptr ? TopLevelOf(w)->handle : nullptr);
    return old;
}

HWND WINAPI SetCapture(HWND window) {
    WindowManagerState& s = WindowManager();
    HWND old = s.capture;
    // An unknown handle leaves the capture as it was; giving it up takes ReleaseCapture.
    if (GetWindowRecord(window) == nullptr) {
        return old;
    }
    s.capture = window;
    if (old != nullptr && old != window) {
        Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    }
    return old;
}

BOOL WINAPI ReleaseCapture() {
    WindowManagerState& s = WindowManager();
    HWND old = s.capture;
    // Cleared before the message, so a handler that releases the capture again finds none and the
    // exchange ends.
    s.capture = nullptr;
    if (old != nullptr) {
        Send(old, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND WINAPI GetCapture() {
    return WindowManager().capture;
}

}  // extern "C"
