// What the standard controls share: their per-window state, the window-procedure preamble that
// makes and finds it, and small helpers for painting and notifying the parent.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/src/ControlPaint.h"
#include "platform/src/WindowManager.h"

namespace platform {
namespace controls {

template <typename T>
T* StateOf(HWND window) {
    Window* w = GetWindowRecord(window);
    return w != nullptr ? dynamic_cast<T*>(w->control.get()) : nullptr;
}

template <typename T>
T* CreateState(HWND window) {
    Window* w = GetWindowRecord(window);
    w->control = std::make_unique<T>();
    return static_cast<T*>(w->control.get());
}

// The window procedure of a control that keeps a `State` and handles its messages with `Handle`:
// WM_NCCREATE makes the state before the handler sees the message; a message that comes without a
// state goes to DefWindowProc.
template <typename State, LRESULT (*Handle)(HWND, State*, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK ControlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    State* s = message == WM_NCCREATE ? CreateState<State>(window) : StateOf<State>(window);
    if (s == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    return Handle(window, s, message, wParam, lParam);
}

inline RECT Client(HWND window) {
    RECT r = {0, 0, 0, 0};
    GetClientRect(window, &r);
    return r;
}

inline void NotifyCommand(HWND window, WORD code) {
    SendMessageA(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), code),
                 reinterpret_cast<LPARAM>(window));
}

inline POINT PointOf(LPARAM lParam) {
    POINT p = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    return p;
}

inline bool Inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

template <typename Paint>
void PaintWith(HWND window, Paint paint) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    Canvas canvas = CanvasForDC(dc);
    paint(canvas, Client(window));
    EndPaint(window, &ps);
}

// The window procedures, one file each.
extern const WNDPROC ButtonProcedure;
LRESULT CALLBACK StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern const WNDPROC EditProcedure;
extern const WNDPROC ComboProcedure;
extern const WNDPROC TrackbarProcedure;

}  // namespace controls
}  // namespace platform
