// Event dispatch: the window procedure of the toolkit's classes, the translation of messages into
// the event handler's callbacks, and the close counting. What a notification means is the widget
// record's to say (WidgetRecords.h).
#include <windows.h>

#include "gui/win32/Win32MainWindow.h"
#include "gui/win32/WindowCounts.h"

namespace {

// Mouse positions: the low and high words of lParam, each a signed 16-bit value.
int MouseX(LPARAM lParam) {
    return static_cast<SHORT>(LOWORD(lParam));
}

int MouseY(LPARAM lParam) {
    return static_cast<SHORT>(HIWORD(lParam));
}

// The character a key produces with the current keyboard state, as a signed 8-bit value; 0 when
// it produces none, a dead key or two characters.
int TranslateKey(WPARAM virtualKey) {
    BYTE state[256];
    GetKeyboardState(state);
    UINT scanCode = MapVirtualKeyA(static_cast<UINT>(virtualKey), 0);
    WORD buffer = 0;
    if (ToAscii(static_cast<UINT>(virtualKey), scanCode, state, &buffer, 0) == 1) {
        return static_cast<signed char>(buffer & 0xFF);
    }
    return 0;
}

}  // namespace

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        // A pointer-sized slot: the same one on 32-bit Windows, and no truncation on 64-bit.
        const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return 0;
    }
    CWin32MainWindow* object = reinterpret_cast<CWin32MainWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (object == nullptr) {
        return DefWindowProcA(hwnd, message, wParam, lParam);  // what comes before WM_CREATE
    }
    return object->HandleMessage(hwnd, message, wParam, lParam);
}

WidgetRecord* CWin32MainWindow::FindWidget(HWND hwnd) {
    for (int i = 0; i < widgets.count; i++) {
        if (widgets.items[i]->window == hwnd) {
            return widgets.items[i];
        }
    }
    return nullptr;
}

WidgetRecord* CWin32MainWindow::ControlWithId(WPARAM id) {
    return id >= 1 && id <= static_cast<WPARAM>(widgets.count) ? widgets.items[id - 1] : nullptr;
}

LRESULT CWin32MainWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WidgetRecord* widget = FindWidget(hwnd);
    const bool view = widget != nullptr && widget->IsView();
    int x = MouseX(lParam);
    int y = MouseY(lParam);
    switch (message) {
        case WM_ACTIVATE:
            return 0;
        case WM_PAINT:
            if (widget != nullptr && widget->Paint()) {
                return 0;
            }
            break;
        case WM_CLOSE:
            CloseRequested();
            return 0;  // a close request never destroys the window
        case WM_NOTIFY: {
            WidgetRecord* control = ControlWithId(wParam);
            if (control != nullptr &&
                control->OnNotify(reinterpret_cast<const NMHDR*>(lParam), eventHandler)) {
                return 0;
            }
            break;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
            if (view && eventHandler != nullptr) {
                int key = TranslateKey(wParam);
                if (message == WM_KEYDOWN) {
                    eventHandler->OnKeyDown(widget, key);
                } else {
                    eventHandler->OnKeyUp(widget, key);
                }
            }
            break;
        case WM_COMMAND: {
            WidgetRecord* control = ControlWithId(LOWORD(wParam));
            if (control != nullptr && control->OnCommand(window, HIWORD(wParam), eventHandler)) {
                return 0;
            }
            break;
        }
        case WM_MOUSEMOVE:
            if (widget != nullptr) {
                widget->OnMouse(message, x, y, eventHandler);
            }
            if (view && eventHandler != nullptr) {
                eventHandler->OnMouseMove(widget, x, y);
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (widget != nullptr) {
                widget->OnMouse(message, x, y, eventHandler);
            }
            if (view) {
                int button = message == WM_LBUTTONDOWN ? 0 : message == WM_RBUTTONDOWN ? 1 : 2;
                if (eventHandler != nullptr) {
                    eventHandler->OnMouseDown(widget, button, x, y);
                }
                SetFocus(hwnd);
            }
            break;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            if (widget != nullptr) {
                widget->OnMouse(message, x, y, eventHandler);
            }
            if (view && eventHandler != nullptr) {
                int button = message == WM_LBUTTONUP ? 0 : message == WM_RBUTTONUP ? 1 : 2;
                eventHandler->OnMouseUp(widget, button, x, y);
            }
            break;
        default:
            break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Closing ends the application once every counted window has been asked to close; until then a
// closed window only hides.
void CWin32MainWindow::CloseRequested() {
    closedWindowCount++;
    closeCount++;
    closed = true;
    if (closedWindowCount >= openWindowCount) {
        PostQuitMessage(0);
    } else {
        ShowWindow(window, SW_HIDE);
    }
}
