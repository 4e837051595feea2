// Event dispatch: the window procedure of the toolkit's classes, and the translation of messages
// into the event handler's callbacks, the close counting and the image widget's selection drag.
#include <windows.h>

#include <commctrl.h>

#include <cstring>

#include "gui/win32/ImageDisplay.h"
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

// The box of two corners as a platform rectangle: right and bottom exclusive.
RECT BoxOf(int ax, int ay, int bx, int by) {
    RECT r;
    r.left = ax < bx ? ax : bx;
    r.top = ay < by ? ay : by;
    r.right = ax > bx ? ax : bx;
    r.bottom = ay > by ? ay : by;
    return r;
}

bool IsViewWidget(const WidgetRecord* widget) {
    return widget != nullptr && (widget->kind == eImageWidget || widget->kind == eGLWidget);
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

LRESULT CWin32MainWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WidgetRecord* widget = FindWidget(hwnd);
    ImageWidgetRecord* image =
        widget != nullptr && widget->kind == eImageWidget ? static_cast<ImageWidgetRecord*>(widget) : nullptr;
    int x = MouseX(lParam);
    int y = MouseY(lParam);
    switch (message) {
        case WM_ACTIVATE:
            return 0;
        case WM_PAINT:
            if (image != nullptr && image->dibSection != nullptr) {
                PaintImageWidget(image);
                return 0;
            }
            break;
        case WM_CLOSE:
            CloseRequested();
            return 0;  // a close request never destroys the window
        case WM_NOTIFY: {
            WPARAM id = wParam;
            if (id >= 1 && id <= static_cast<WPARAM>(widgets.count) &&
                widgets.items[id - 1]->kind == eSlider) {
                WidgetRecord* slider = widgets.items[id - 1];
                const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
                if (header->code == NM_CUSTOMDRAW) {
                    // Every repaint of a slider reports its position, moved or not.
                    int position = static_cast<int>(SendMessageA(slider->window, TBM_GETPOS, 0, 0));
                    if (eventHandler != nullptr) {
                        eventHandler->OnValueChanged(slider, position);
                    }
                }
                return 0;
            }
            break;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
            if (IsViewWidget(widget) && eventHandler != nullptr) {
                int key = TranslateKey(wParam);
                if (message == WM_KEYDOWN) {
                    eventHandler->OnKeyDown(widget, key);
                } else {
                    eventHandler->OnKeyUp(widget, key);
                }
            }
            break;
        case WM_COMMAND:
            return ControlNotification(hwnd, message, wParam, lParam);
        case WM_MOUSEMOVE:
            if (image != nullptr) {
                SelectionTrack(image, x, y);
            }
            if (IsViewWidget(widget) && eventHandler != nullptr) {
                eventHandler->OnMouseMove(widget, x, y);
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (image != nullptr && message == WM_LBUTTONDOWN) {
                SelectionStart(image, x, y);
            }
            if (IsViewWidget(widget)) {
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
            if (image != nullptr && message == WM_LBUTTONUP) {
                SelectionEnd(image);
            }
            if (IsViewWidget(widget) && eventHandler != nullptr) {
                int button = message == WM_LBUTTONUP ? 0 : message == WM_RBUTTONUP ? 1 : 2;
                eventHandler->OnMouseUp(widget, button, x, y);
            }
            break;
        default:
            break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT CWin32MainWindow::ControlNotification(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    unsigned id = LOWORD(wParam);
    unsigned code = HIWORD(wParam);
    if (id == 0 || id > static_cast<unsigned>(widgets.count)) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    WidgetRecord* control = widgets.items[id - 1];
    switch (control->kind) {
        case eButton:
            if (eventHandler != nullptr) {
                eventHandler->OnButtonPushed(control);
            }
            return 0;
        case eCheckBox:
            if (eventHandler != nullptr) {
                eventHandler->OnValueChanged(control,
                                             IsDlgButtonChecked(window, static_cast<int>(id)) != 0 ? 1 : 0);
            }
            return 0;
        case eTextEdit:
            if (code == EN_CHANGE) {
                if (eventHandler != nullptr) {
                    eventHandler->OnValueChanged(control, -1);
                }
                return 0;
            }
            break;
        case eComboBox:
            if (code == CBN_SELCHANGE) {
                if (eventHandler != nullptr) {
                    int index = static_cast<int>(SendMessageA(control->window, CB_GETCURSEL, 0, 0));
                    eventHandler->OnValueChanged(control, index);
                }
                return 0;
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

void CWin32MainWindow::SelectionStart(ImageWidgetRecord* record, int x, int y) {
    if (record->selecting) {
        record->selecting = false;  // a second press cancels the drag, without a callback
        return;
    }
    record->anchorX = x;
    record->anchorY = y;
    record->currentX = x;
    record->currentY = y;
    record->selecting = x >= 0 && x < record->width && y >= 0 && y < record->height;
}

void CWin32MainWindow::SelectionTrack(ImageWidgetRecord* record, int x, int y) {
    if (!record->selecting || x < 0 || x >= record->width || y < 0 || y >= record->height) {
        return;
    }
    int oldX = record->currentX;
    int oldY = record->currentY;
    record->currentX = x;
    record->currentY = y;
    // The outline at its new place, and the area of the old one so that it is wiped.
    RECT now = BoxOf(record->anchorX, record->anchorY, x, y);
    RECT before = BoxOf(record->anchorX, record->anchorY, oldX, oldY);
    InvalidateRect(record->window, &now, FALSE);
    InvalidateRect(record->window, &before, FALSE);
}

void CWin32MainWindow::SelectionEnd(ImageWidgetRecord* record) {
    if (!record->selecting) {
        return;
    }
    record->selecting = false;
    if (eventHandler != nullptr) {
        if (record->currentX == record->anchorX && record->currentY == record->anchorY) {
            eventHandler->OnPointClicked(record, record->anchorX, record->anchorY);
        } else {
            RECT box = BoxOf(record->anchorX, record->anchorY, record->currentX, record->currentY);
            eventHandler->OnRectangleSelected(record, box.left, box.top, box.right, box.bottom);
        }
    }
    // The callback may have replaced the picture; either way the outline goes.
    if (record->dibBits != nullptr && record->cleanCopy != nullptr) {
        memcpy(record->dibBits, record->cleanCopy,
               DisplayStride(record->width) * static_cast<size_t>(record->height));
    }
    InvalidateRect(record->window, nullptr, FALSE);
}
