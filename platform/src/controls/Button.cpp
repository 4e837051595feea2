// The "button" class: push buttons and check boxes.
#include <windows.h>

#include "platform/src/controls/Control.h"

namespace platform {
namespace controls {

namespace {

// Runs push buttons and check boxes as one message handler over a small per-window state. Mouse
// and Space input change the pressed look and request a repaint; a completed press goes through
// ButtonClicked, which toggles an automatic check box and then notifies with BN_CLICKED. Mouse
// tracking starts once capture is taken and ends in WM_CAPTURECHANGED, while a Space press has its
// own flag, so either can be cancelled without a click.
struct ButtonState : ControlState {
    bool tracking = false;
    bool pressed = false;
    bool spacePressed = false;
    bool focused = false;
    UINT check = BST_UNCHECKED;
};

bool IsCheckBox(HWND window) {
    DWORD type = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)) & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
}

void ButtonClicked(HWND window, ButtonState* s) {
    if ((static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)) & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        // Toggled before the notification, so a handler that asks for BM_GETCHECK gets the new
        // value. A plain BS_CHECKBOX keeps its mark until BM_SETCHECK.
        s->check = s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        InvalidateRect(window, nullptr, FALSE);
    }
    NotifyCommand(window, BN_CLICKED);
}

LRESULT HandleButton(HWND window, ButtonState* s, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            Window* w = GetWindowRecord(window);
            ButtonLook look = {w->text.c_str(),
                               s->pressed,
                               s->focused,
                               IsCheckBox(window),
                               s->check == BST_CHECKED,
                               IsWindowEnabled(window) != FALSE};
            PaintWith(window, [&](Canvas& canvas, const RECT& client) { PaintButton(canvas, client, look); });
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            SetFocus(window);
            SetCapture(window);
            // Focus and capture changes send messages whose handlers may destroy the window, so
            // the state is fetched again and may be null.
            s = StateOf<ButtonState>(window);
            if (s != nullptr) {
                s->tracking = true;
                s->pressed = true;
                InvalidateRect(window, nullptr, FALSE);
            }
            return 0;
        case WM_MOUSEMOVE:
            if (s->tracking) {
                bool inside = Inside(Client(window), PointOf(lParam));
                // Repaints only when the pointer crosses the edge; dragging back in presses the
                // button again.
                if (inside != s->pressed) {
                    s->pressed = inside;
                    InvalidateRect(window, nullptr, FALSE);
                }
            }
            return 0;
        case WM_LBUTTONUP:
            if (s->tracking) {
                bool inside = Inside(Client(window), PointOf(lParam));
                // Releasing capture brings WM_CAPTURECHANGED, which clears tracking and pressed.
                // The state is then looked up afresh, and a release outside gives no click.
                ReleaseCapture();
                if ((s = StateOf<ButtonState>(window)) != nullptr && inside) {
                    ButtonClicked(window, s);
                }
            }
            return 0;
        case WM_CAPTURECHANGED:
            if (s->tracking) {
                s->tracking = false;
                s->pressed = false;
                InvalidateRect(window, nullptr, FALSE);
            }
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE && !s->tracking) {
                s->spacePressed = true;
                s->pressed = true;
                InvalidateRect(window, nullptr, FALSE);
            }
            return 0;
        case WM_KEYUP:
            // A Space release counts only if the press began here.
            if (wParam == VK_SPACE && s->spacePressed) {
                s->spacePressed = false;
                s->pressed = false;
                InvalidateRect(window, nullptr, FALSE);
                ButtonClicked(window, s);
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            s->focused = message == WM_SETFOCUS;
            // Losing focus cancels a Space press without a click, as the key-up will go elsewhere.
            if (!s->focused && s->spacePressed) {
                s->spacePressed = false;
                s->pressed = false;
            }
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_SETTEXT:
        case WM_ENABLE: {
            // The default procedure must store the new text before the repaint reads it.
            LRESULT result = message == WM_SETTEXT ? DefWindowProcA(window, message, wParam, lParam) : 0;
            InvalidateRect(window, nullptr, TRUE);
            return result;
        }
        case BM_GETCHECK:
            return IsCheckBox(window) ? s->check : BST_UNCHECKED;
        case BM_SETCHECK:
            if (IsCheckBox(window)) {
                // Any value but BST_CHECKED, BST_INDETERMINATE included, clears the mark. No
                // BN_CLICKED is sent.
                s->check = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
                InvalidateRect(window, nullptr, FALSE);
            }
            return 0;
        case BM_GETSTATE:
            // A checked box that is pressed and focused gives 4 | 8 | 1 = 13.
            return (s->pressed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0) |
                   (IsCheckBox(window) ? s->check : 0);
        case BM_CLICK:
            // Clicks at once, leaving focus, capture and the pressed look alone.
            ButtonClicked(window, s);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

const WNDPROC ButtonProcedure = ControlProcedure<ButtonState, HandleButton>;

}  // namespace controls
}  // namespace platform
