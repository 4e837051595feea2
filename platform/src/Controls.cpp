// The standard controls: "button" (push button and check box), "static", "edit", "combobox" (drop-
// down list) and, after InitCommonControls, the trackbar "msctls_trackbar32". Each paints itself
// and notifies its parent as the Windows controls do.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/src/ControlPaint.h"
#include "platform/src/WindowManager.h"

namespace platform {

namespace {

// Looks up the window's private state by type. The result is null when the window has no record,
// has no state yet, or holds the state of another kind of control. Procedures call it again after
// anything that can run other handlers, since the window may be gone by then and an earlier
// pointer would dangle.
template <typename T>
T* StateOf(HWND window) {
    Window* w = GetWindowRecord(window);
    return w != nullptr ? dynamic_cast<T*>(w->control.get()) : nullptr;
}

// Called from WM_NCCREATE, so the window record must already exist. The record owns the new state;
// callers only borrow the pointer. Creating a second state would free the first one.
template <typename T>
T* CreateState(HWND window) {
    Window* w = GetWindowRecord(window);
    w->control = std::make_unique<T>();
    return static_cast<T*>(w->control.get());
}

RECT Client(HWND window) {
    // The zeros remain if GetClientRect fails, so callers then work with an empty rectangle
    // instead of uninitialised numbers.
    RECT r = {0, 0, 0, 0};
    GetClientRect(window, &r);
    return r;
}

// Reports an event to the parent as WM_COMMAND: control id in the low word, notification code in
// the high word, the control's handle in lParam. The send is synchronous, so the parent's handler
// runs before this returns and may change or destroy the control. Finish all state changes before
// calling it, and fetch the state again if it is needed afterwards.
void NotifyCommand(HWND window, WORD code) {
    SendMessageA(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), code),
                 reinterpret_cast<LPARAM>(window));
}

// The casts to SHORT keep the sign. While the mouse is captured the pointer can be left of or
// above the client area: an x word of 0xFFFB has to read as -5, not 65531.
POINT PointOf(LPARAM lParam) {
    POINT p = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    return p;
}

// The right and bottom edges are outside, as is usual for RECT: in a 10 pixel wide rectangle
// starting at 0, x = 9 is inside and x = 10 is not.
bool Inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Brackets one WM_PAINT with BeginPaint and EndPaint and hands the callback a canvas and the
// client rectangle. BeginPaint also validates the update region; without it Windows would go on
// sending WM_PAINT.
template <typename Paint>
void PaintWith(HWND window, Paint paint) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    Canvas canvas = CanvasForDC(dc);
    paint(canvas, Client(window));
    EndPaint(window, &ps);
}

// --- button -----------------------------------------------------------------------------------

struct ButtonState : ControlState {
    // True from the mouse press until capture is lost. It stays true when the pointer slides off
    // the button, while pressed turns false.
    bool tracking = false;
    bool pressed = false;
    // The space bar went down here and has not come up yet. It is kept apart from tracking so that
    // releasing the key clicks only if this button also saw it go down.
    bool spacePressed = false;
    bool focused = false;
    UINT check = BST_UNCHECKED;
};

// The button type is a number in the low style bits, not a set of flags, so it must be masked and
// compared whole. BS_CHECKBOX is 2 and BS_AUTOCHECKBOX is 3; a plain bit test would mix them up
// with other types.
bool IsCheckBox(HWND window) {
    DWORD type = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)) & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
}

// An automatic check box flips before the parent is told, so a handler that sends BM_GETCHECK sees
// the new value. A BS_CHECKBOX is left as it is, because its parent decides the check. The state
// pointer must not be used after the notification.
void ButtonClicked(HWND window, ButtonState* s) {
    if ((static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)) & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        s->check = s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        InvalidateRect(window, nullptr, FALSE);
    }
    NotifyCommand(window, BN_CLICKED);
}

LRESULT CALLBACK ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ButtonState* s = StateOf<ButtonState>(window);
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE has made the state.
    // They take the default path, so the cases below can use s without checking it.
    if (s == nullptr && message != WM_NCCREATE) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    switch (message) {
        case WM_NCCREATE:
            CreateState<ButtonState>(window);
            return DefWindowProcA(window, message, wParam, lParam);
        case WM_PAINT: {
            Window* w = GetWindowRecord(window);
            // The look borrows the buffer of w->text and does not copy it, so the text must stay
            // unchanged until the painting is done.
            ButtonLook look = {w->text.c_str(),
                               s->pressed,
                               s->focused,
                               IsCheckBox(window),
                               s->check == BST_CHECKED,
                               IsWindowEnabled(window) != FALSE};
            PaintWith(window, [&](Canvas& canvas, const RECT& client) { PaintButton(canvas, client, look); });
            return 0;
        }
        // Claims the background as erased. The paint function covers the whole client area, so a
        // separate erase would only add flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
        // The class has CS_DBLCLKS, so the second press of a quick pair arrives as a double click.
        // Without this case every other fast click would be lost.
        case WM_LBUTTONDBLCLK:
            SetFocus(window);
            SetCapture(window);
            // SetFocus and SetCapture send messages to this and other windows, whose handlers may
            // destroy the button, hence the second lookup.
            s = StateOf<ButtonState>(window);
            if (s != nullptr) {
                s->tracking = true;
                s->pressed = true;
                InvalidateRect(window, nullptr, FALSE);
            }
            return 0;
        case WM_MOUSEMOVE:
            if (s->tracking) {
                // Capture keeps the moves coming from outside the button. It pops up when the
                // pointer leaves and goes down again when it returns, and is redrawn only when
                // that changes.
                bool inside = Inside(Client(window), PointOf(lParam));
                if (inside != s->pressed) {
                    s->pressed = inside;
                    InvalidateRect(window, nullptr, FALSE);
                }
            }
            return 0;
        case WM_LBUTTONUP:
            if (s->tracking) {
                // The hit test comes first; ReleaseCapture then sends WM_CAPTURECHANGED, which
                // clears tracking and pressed. Letting go outside the button cancels the click.
                bool inside = Inside(Client(window), PointOf(lParam));
                ReleaseCapture();
                if ((s = StateOf<ButtonState>(window)) != nullptr && inside) {
                    ButtonClicked(window, s);
                }
            }
            return 0;
        // The one place where mouse tracking ends, whether the button released the capture itself
        // or another window took it. No click is sent from here.
        case WM_CAPTURECHANGED:
            if (s->tracking) {
                s->tracking = false;
                s->pressed = false;
                InvalidateRect(window, nullptr, FALSE);
            }
            return 0;
        case WM_KEYDOWN:
            // Space is ignored during a mouse press, so the two ways of pressing cannot overlap.
            // Key repeat merely sets the same flags again.
            if (wParam == VK_SPACE && !s->tracking) {
                s->spacePressed = true;
                s->pressed = true;
                InvalidateRect(window, nullptr, FALSE);
            }
            return 0;
        case WM_KEYUP:
            if (wParam == VK_SPACE && s->spacePressed) {
                // The flags are cleared before the click is reported, because the parent's handler
                // may destroy the button.
                s->spacePressed = false;
                s->pressed = false;
                InvalidateRect(window, nullptr, FALSE);
                ButtonClicked(window, s);
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            s->focused = message == WM_SETFOCUS;
            // When focus leaves while space is held, the key release goes to another window. The
            // press is dropped here without a click, or the button would stay down.
            if (!s->focused && s->spacePressed) {
                s->spacePressed = false;
                s->pressed = false;
            }
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_SETTEXT:
        case WM_ENABLE: {
            // The default procedure handles the new text before the redraw is requested. WM_ENABLE
            // needs nothing but the redraw, since painting asks IsWindowEnabled each time.
            LRESULT result = message == WM_SETTEXT ? DefWindowProcA(window, message, wParam, lParam) : 0;
            InvalidateRect(window, nullptr, TRUE);
            return result;
        }
        case BM_GETCHECK:
            return IsCheckBox(window) ? s->check : BST_UNCHECKED;
        case BM_SETCHECK:
            if (IsCheckBox(window)) {
                // Every value other than BST_CHECKED, BST_INDETERMINATE included, counts as
                // unchecked. The parent is not notified, as the change comes from code and not
                // from the user.
                s->check = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
                InvalidateRect(window, nullptr, FALSE);
            }
            return 0;
        case BM_GETSTATE:
            // The check value occupies the low bits and the other flags lie above it, so they can
            // be combined: a checked box with the focus gives 1 | 8 = 9.
            return (s->pressed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0) |
                   (IsCheckBox(window) ? s->check : 0);
        // Acts like a finished click, so an automatic check box flips and the parent gets
        // BN_CLICKED, but the pressed look is not shown.
        case BM_CLICK:
            ButtonClicked(window, s);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

// --- static -----------------------------------------------------------------------------------

LRESULT CALLBACK StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            // Paints from a copy of the text, so the pointer handed to PaintStatic does not depend
            // on the window record.
            std::string text = GetWindowRecord(window)->text;
            PaintWith(window,
                      [&](Canvas& canvas, const RECT& client) { PaintStatic(canvas, client, text.c_str()); });
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        // Makes the label invisible to the mouse: hit testing goes on to the window beneath it, so
        // clicks on a label reach what lies behind.
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case WM_SETTEXT: {
            LRESULT result = DefWindowProcA(window, message, wParam, lParam);
            InvalidateRect(window, nullptr, TRUE);
            return result;
        }
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

// --- edit -------------------------------------------------------------------------------------

struct EditState : ControlState {
    // A byte index from 0 to the text length, naming the gap before that byte. Each edit must keep
    // it in that range, since insert and erase use it directly.
    size_t caret = 0;
    bool focused = false;
    int scroll = 0;
    // The greatest length in bytes that typing may reach. It is checked only in WM_CHAR, so
    // WM_SETTEXT can store a longer text.
    size_t limit = 30000;
};

// Shared by typing, deleting and WM_SETTEXT. EN_UPDATE goes out before EN_CHANGE, and both run the
// parent's handler at once, so the caret and scroll should be settled before this is called.
void EditChanged(HWND window) {
    InvalidateRect(window, nullptr, FALSE);
    NotifyCommand(window, EN_UPDATE);
    NotifyCommand(window, EN_CHANGE);
}

// Scrolls just far enough to show the caret. The 6 is a margin of 3 pixels on each side, the same
// 3 that a click subtracts. In a window 100 wide the room is 94: a caret at x 120 gives scroll 26,
// and going back to x 0 then gives scroll 0.
void KeepCaretInView(HWND window, EditState* s) {
    Window* w = GetWindowRecord(window);
    int width = (w->rect.right - w->rect.left) - 6;
    int x = TextOffsetX(w->text.c_str(), static_cast<int>(s->caret));
    if (x - s->scroll > width) {
        s->scroll = x - width;
    }
    if (x - s->scroll < 0) {
        s->scroll = x;
    }
}

LRESULT CALLBACK EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    EditState* s = StateOf<EditState>(window);
    if (s == nullptr && message != WM_NCCREATE) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    Window* w = GetWindowRecord(window);
    // Taken from the style on every message, so a changed ES_READONLY bit applies at once. The
    // record must exist even for WM_NCCREATE, as it is read before the switch.
    bool readOnly = (w->style & ES_READONLY) != 0;
    switch (message) {
        case WM_NCCREATE:
            CreateState<EditState>(window);
            return DefWindowProcA(window, message, wParam, lParam);
        case WM_PAINT: {
            EditLook look = {w->text.c_str(), static_cast<int>(s->caret), s->focused,
                             (w->style & WS_BORDER) != 0, s->scroll};
            std::string text = w->text;
            // The look is pointed at the local copy, so the drawing does not depend on the
            // record's own buffer.
            look.text = text.c_str();
            PaintWith(window, [&](Canvas& canvas, const RECT& client) { PaintEdit(canvas, client, look); });
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_SETTEXT: {
            DefWindowProcA(window, message, wParam, lParam);
            // The old caret and scroll may lie beyond the new text, so both return to the start
            // before the parent hears of the change.
            if ((s = StateOf<EditState>(window)) != nullptr) {
                s->caret = 0;
                s->scroll = 0;
            }
            EditChanged(window);
            return TRUE;
        }
        case WM_CHAR: {
            unsigned char c = static_cast<unsigned char>(wParam);
            if (readOnly) {
                return 0;
            }
            // Backspace arrives as a character, while Delete arrives only as a key, so Delete is
            // handled under WM_KEYDOWN. At the start of the text there is nothing to erase and no
            // notification is sent.
            if (c == '\b') {
                if (s->caret > 0) {
                    w->text.erase(s->caret - 1, 1);
                    s->caret--;
                    KeepCaretInView(window, s);
                    EditChanged(window);
                }
            } else if (c >= 32 && c != 127) {
                // The length is checked before inserting: with a limit of 5 the sixth character is
                // refused and the parent gets EN_MAXTEXT in place of EN_CHANGE. Control characters
                // below 32 and code 127 never get this far.
                if (w->text.size() >= s->limit) {
                    NotifyCommand(window, EN_MAXTEXT);
                    return 0;
                }
                w->text.insert(s->caret, 1, static_cast<char>(c));
                s->caret++;
                KeepCaretInView(window, s);
                EditChanged(window);
            }
            return 0;
        }
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_LEFT:
                    s->caret = s->caret > 0 ? s->caret - 1 : 0;
                    break;
                case VK_RIGHT:
                    // The caret may stand after the last character, so the upper bound is the size
                    // itself and not size - 1.
                    s->caret = std::min(s->caret + 1, w->text.size());
                    break;
                case VK_HOME:
                    s->caret = 0;
                    break;
                case VK_END:
                    s->caret = w->text.size();
                    break;
                case VK_DELETE:
                    if (!readOnly && s->caret < w->text.size()) {
                        w->text.erase(s->caret, 1);
                        EditChanged(window);
                    }
                    break;
                default:
                    // Other keys leave the caret alone, so they skip the scrolling and redraw
                    // below.
                    return 0;
            }
            KeepCaretInView(window, s);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_LBUTTONDOWN: {
            SetFocus(window);
            if ((s = StateOf<EditState>(window)) == nullptr) {
                return 0;
            }
            // The caret goes to the gap between characters nearest to the click.
            int x = PointOf(lParam).x - 3 + s->scroll;
            size_t best = 0;
            int bestDistance = 1 << 30;
            for (size_t i = 0; i <= w->text.size(); i++) {
                // Measures every gap, the one after the last character included. With gaps at 0, 8
                // and 16 and a click at 13 the distances are 13, 5 and 3, so the caret goes to gap
                // 2. A tie keeps the earlier gap because the comparison is strict.
                int d = std::abs(TextOffsetX(w->text.c_str(), static_cast<int>(i)) - x);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            // If the whole text measures zero pixels, every gap has the same distance and the
            // search says nothing, so the caret goes to the end.
            s->caret =
                TextOffsetX(w->text.c_str(), static_cast<int>(w->text.size())) == 0 ? w->text.size() : best;
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            s->focused = message == WM_SETFOCUS;
            InvalidateRect(window, nullptr, FALSE);
            NotifyCommand(window, s->focused ? EN_SETFOCUS : EN_KILLFOCUS);
            return 0;
        // This control keeps a caret but no selected range, so start and end are reported as
        // equal. Both pointers are optional. The return value has only 16 bits for each, so larger
        // offsets come through whole only by way of the pointers.
        case EM_GETSEL: {
            DWORD caret = static_cast<DWORD>(s->caret);
            if (wParam != 0) {
                *reinterpret_cast<DWORD*>(wParam) = caret;
            }
            if (lParam != 0) {
                *reinterpret_cast<DWORD*>(lParam) = caret;
            }
            return MAKELONG(caret, caret);
        }
        case EM_SETSEL: {
            // Only the end of the requested range is used, as the new caret. A negative or too
            // large end means the end of the text, so the usual select-all request of 0 and -1
            // puts the caret there.
            int end = static_cast<int>(lParam);
            s->caret = end < 0 || static_cast<size_t>(end) > w->text.size() ? w->text.size()
                                                                            : static_cast<size_t>(end);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        case EM_LIMITTEXT:
            // Zero asks for the largest limit and not for an empty field. Text that is already
            // longer is left as it is.
            s->limit = wParam == 0 ? 0x7FFFFFFE : static_cast<size_t>(wParam);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(s->limit);
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

// --- combobox (drop-down list) ----------------------------------------------------------------

struct ComboState : ControlState {
    std::vector<std::string> items;
    // An index into items, or -1 for none. Whatever inserts or removes entries has to adjust it,
    // since painting and WM_GETTEXT index with it unchecked.
    int selected = -1;
    int hot = -1;
    // Set before the window grows and takes the capture, and cleared before it gives them up.
    // Handlers that run in between rely on this flag.
    bool dropped = false;
    bool focused = false;
    int itemHeight = 18;
    int fieldHeight = 24;
    int droppedHeight = 0;  // the creation height: the field together with its open list
};

// The rows plus a one pixel border above and below, limited to the room left by the creation
// height but never less than one row. With rows of 18, a field of 24, a creation height of 100 and
// 5 entries: 92 wanted, 76 available, so 76. An empty list still gets 20.
int ListHeight(const ComboState* s) {
    int wanted = static_cast<int>(s->items.size()) * s->itemHeight + 2;
    int room = s->droppedHeight - s->fieldHeight;
    return std::max(s->itemHeight + 2, std::min(wanted, room));
}

// Turns a client point into an entry index, or -1 for the field, the border, the space past the
// last entry or a closed list. With a field of 24 and rows of 18 the first row covers y 25 to 42,
// so y 43 gives (43 - 25) / 18 = 1.
int ItemAt(const ComboState* s, POINT p, const RECT& client) {
    if (!s->dropped || p.x < 0 || p.x >= client.right || p.y < s->fieldHeight + 1) {
        return -1;
    }
    int i = (p.y - s->fieldHeight - 1) / s->itemHeight;
    return i >= 0 && i < static_cast<int>(s->items.size()) && p.y < client.bottom - 1 ? i : -1;
}

// The path for choices made by the user. Choosing the current entry again changes nothing and
// sends no CBN_SELCHANGE. The range check also lets the key handlers pass the -1 they compute for
// an empty list.
void ComboChoose(HWND window, ComboState* s, int index) {
    if (index < 0 || index >= static_cast<int>(s->items.size()) || index == s->selected) {
        return;
    }
    s->selected = index;
    InvalidateRect(window, nullptr, FALSE);
    NotifyCommand(window, CBN_SELCHANGE);
}

// Does nothing when the list is already closed, so callers need not check. The chosen flag only
// picks the last notification; the selection itself must have been made through ComboChoose
// beforehand.
void ComboClose(HWND window, bool chosen) {
    ComboState* s = StateOf<ComboState>(window);
    if (s == nullptr || !s->dropped) {
        return;
    }
    // Must be cleared before ReleaseCapture, which sends WM_CAPTURECHANGED. That handler closes an
    // open list, so with the flag still set it would enter this function again and notify twice.
    s->dropped = false;
    s->hot = -1;
    if (GetCapture() == window) {
        ReleaseCapture();
    }
    RECT client = Client(window);
    SetWindowPos(window, nullptr, 0, 0, client.right, s->fieldHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, FALSE);
    // From here on only the window handle is used, because either notification may lead the parent
    // to destroy the control.
    NotifyCommand(window, CBN_CLOSEUP);
    NotifyCommand(window, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
}

// The open list is drawn inside the control, which grows over the controls below it and rises to
// the top of its siblings for as long as the list is open.
void ComboOpen(HWND window, ComboState* s) {
    // The parent is told first so that it can fill the list now; the height below is computed from
    // the entries it leaves. Its handler may also destroy the control or open the list itself,
    // hence the new lookup and the check of dropped.
    NotifyCommand(window, CBN_DROPDOWN);
    if ((s = StateOf<ComboState>(window)) == nullptr || s->dropped) {
        return;
    }
    s->dropped = true;
    // The highlight starts on the current selection. With none it is -1, and the first Down key
    // moves it to entry 0.
    s->hot = s->selected;
    RECT client = Client(window);
    SetWindowPos(window, HWND_TOP, 0, 0, client.right, s->fieldHeight + ListHeight(s),
                 SWP_NOMOVE | SWP_NOACTIVATE);
    // With the capture, presses outside the control arrive here too, which is how a click
    // elsewhere closes the list.
    SetCapture(window);
    InvalidateRect(window, nullptr, FALSE);
}

LRESULT CALLBACK ComboProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ComboState* s = StateOf<ComboState>(window);
    if (s == nullptr && message != WM_NCCREATE) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    switch (message) {
        case WM_NCCREATE: {
            s = CreateState<ComboState>(window);
            const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            int line = GetTextRenderer().LineHeight();
            // Rows are at least 16 high and the field is 6 higher than a row. A text line of 16
            // gives rows of 18 and a field of 24.
            s->itemHeight = std::max(16, line + 2);
            s->fieldHeight = s->itemHeight + 6;
            // The height given at creation covers the field and the open list. It has to be saved
            // here, because WM_CREATE shrinks the window to the field alone.
            s->droppedHeight = cs != nullptr ? cs->cy : 0;
            return DefWindowProcA(window, message, wParam, lParam);
        }
        case WM_CREATE: {
            // A drop-down list is as high as its field; the creation height is kept for the list.
            RECT client = Client(window);
            SetWindowPos(window, nullptr, 0, 0, client.right, s->fieldHeight,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
            return 0;
        }
        case WM_PAINT: {
            // The look points into this copy for its text and entries, so a change to the live
            // list during painting cannot leave it with dangling pointers.
            ComboState copy = *s;
            RECT client = Client(window);
            ComboLook look;
            look.text = copy.selected >= 0 ? copy.items[static_cast<size_t>(copy.selected)].c_str() : "";
            look.focused = copy.focused;
            look.dropped = copy.dropped;
            look.field = RECT{0, 0, client.right, copy.fieldHeight};
            look.list = RECT{0, copy.fieldHeight, client.right, client.bottom};
            look.itemHeight = copy.itemHeight;
            look.items = &copy.items;
            look.selected = copy.selected;
            look.hot = copy.hot;
            PaintWith(window, [&](Canvas& canvas, const RECT& c) { PaintComboBox(canvas, c, look); });
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_GETTEXT: {
            char* buffer = reinterpret_cast<char*>(lParam);
            int size = static_cast<int>(wParam);
            // Sizes of zero or less are turned away here, because size - 1 would become a huge
            // number once converted to size_t.
            if (buffer == nullptr || size <= 0) {
                return 0;
            }
            std::string text = s->selected >= 0 ? s->items[static_cast<size_t>(s->selected)] : "";
            // The size includes the terminator: "Hello" with a size of 4 is copied as "Hel" plus
            // the zero byte, and 3 is returned.
            size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
            memcpy(buffer, text.data(), n);
            buffer[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            return s->selected >= 0 ? static_cast<LRESULT>(s->items[static_cast<size_t>(s->selected)].size())
                                    : 0;
        case WM_SETTEXT:
            return CB_ERR;  // a drop-down list has no text of its own
        case CB_ADDSTRING:
        case CB_INSERTSTRING: {
            const char* text = reinterpret_cast<const char*>(lParam);
            int at = message == CB_ADDSTRING ? -1 : static_cast<int>(wParam);
            // CB_ADDSTRING, an index of -1 and an index past the end all append. Inserting exactly
            // at the size is the same as appending.
            if (at < 0 || at > static_cast<int>(s->items.size())) {
                at = static_cast<int>(s->items.size());
            }
            s->items.insert(s->items.begin() + at, text != nullptr ? text : "");
            // Keeps the selection on the same entry: with entry 2 selected, an insertion at 1
            // moves it to 3. Having no selection stays -1, since at is never negative here.
            if (s->selected >= at) {
                s->selected++;
            }
            return at;
        }
        case CB_DELETESTRING: {
            int at = static_cast<int>(wParam);
            if (at < 0 || at >= static_cast<int>(s->items.size())) {
                return CB_ERR;
            }
            s->items.erase(s->items.begin() + at);
            // Removing the selected entry leaves nothing selected; removing an earlier one shifts
            // the index down so that it still names the same entry. The parent is not notified in
            // either case.
            if (s->selected == at) {
                s->selected = -1;
            } else if (s->selected > at) {
                s->selected--;
            }
            InvalidateRect(window, nullptr, FALSE);
            return static_cast<LRESULT>(s->items.size());
        }
        case CB_RESETCONTENT:
            s->items.clear();
            s->selected = -1;
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case CB_GETCOUNT:
            return static_cast<LRESULT>(s->items.size());
        case CB_SETCURSEL: {
            int index = static_cast<int>(wParam);
            InvalidateRect(window, nullptr, FALSE);
            // An index out of range, -1 included, clears the selection and returns CB_ERR, so
            // clearing on purpose also gets that answer. No CBN_SELCHANGE is sent, because only
            // the user's choices are reported.
            if (index < 0 || index >= static_cast<int>(s->items.size())) {
                s->selected = -1;
                return CB_ERR;
            }
            s->selected = index;
            return index;
        }
        case CB_GETCURSEL:
            // With nothing selected this is -1, which is also the value of CB_ERR.
            return s->selected;
        case CB_GETLBTEXT:
        case CB_GETLBTEXTLEN: {
            int index = static_cast<int>(wParam);
            if (index < 0 || index >= static_cast<int>(s->items.size())) {
                return CB_ERR;
            }
            const std::string& text = s->items[static_cast<size_t>(index)];
            // The message carries no buffer size, so the caller must provide room for the length
            // plus the terminator and can ask CB_GETLBTEXTLEN for it first. The returned length
            // leaves the terminator out.
            if (message == CB_GETLBTEXT && lParam != 0) {
                memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
            }
            return static_cast<LRESULT>(text.size());
        }
        case CB_GETITEMHEIGHT:
            return s->itemHeight;
        case CB_GETDROPPEDCONTROLRECT: {
            RECT* r = reinterpret_cast<RECT*>(lParam);
            if (r == nullptr) {
                return CB_ERR;
            }
            // Reports the saved creation height whether or not the list is open, and not the
            // height the open list really takes. A control at screen y 50 created 120 high gives a
            // bottom of 170.
            RECT outer;
            GetWindowRect(window, &outer);
            *r = RECT{outer.left, outer.top, outer.right, outer.top + s->droppedHeight};
            return TRUE;
        }
        case CB_GETDROPPEDSTATE:
            return s->dropped ? TRUE : FALSE;
        case CB_SHOWDROPDOWN:
            // Acts only on a real change, so repeating the same request sends the parent no
            // further notifications.
            if (wParam && !s->dropped) {
                ComboOpen(window, s);
            } else if (!wParam && s->dropped) {
                ComboClose(window, false);
            }
            return TRUE;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            POINT p = PointOf(lParam);
            RECT client = Client(window);
            SetFocus(window);
            if ((s = StateOf<ComboState>(window)) == nullptr) {
                return 0;
            }
            // A press opens the list or closes it unchosen. A press on an entry does nothing yet,
            // as the choice is made on release.
            if (!s->dropped) {
                if (Inside(client, p)) {
                    ComboOpen(window, s);
                }
            } else if (ItemAt(s, p, client) < 0) {
                ComboClose(window, false);  // on the field or outside: the list closes unchosen
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            if (s->dropped) {
                int item = ItemAt(s, PointOf(lParam), Client(window));
                // Leaving the rows does not clear the highlight, so the last entry pointed at
                // remains the one that Enter takes.
                if (item >= 0 && item != s->hot) {
                    s->hot = item;
                    InvalidateRect(window, nullptr, FALSE);
                }
            }
            return 0;
        case WM_LBUTTONUP:
            if (s->dropped) {
                int item = ItemAt(s, PointOf(lParam), Client(window));
                // The release that follows the opening press is still over the field, where ItemAt
                // gives -1, so the list stays open for a second click. Pressing, dragging to an
                // entry and letting go works as well.
                if (item >= 0) {
                    // Choosing comes before closing, so the parent gets CBN_SELCHANGE ahead of
                    // CBN_CLOSEUP and CBN_SELENDOK. ComboClose looks the state up again in case
                    // that first handler destroyed the control.
                    ComboChoose(window, s, item);
                    ComboClose(window, true);
                }
            }
            return 0;
        case WM_CAPTURECHANGED:
            // lParam names the window that gains the capture. If it is this control, the list must
            // stay open; if it is another or none, the list closes without a choice.
            if (s->dropped && reinterpret_cast<HWND>(lParam) != window) {
                ComboClose(window, false);
            }
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            // This is -1 for an empty list. The sums below may then give -1 or 0, and ComboChoose
            // turns both away.
            int last = static_cast<int>(s->items.size()) - 1;
            if (s->dropped) {
                int hot = s->hot;
                switch (wParam) {
                    case VK_UP:
                        hot = std::max(0, hot - 1);
                        break;
                    case VK_DOWN:
                        hot = std::min(last, hot + 1);
                        break;
                    case VK_RETURN:
                    case VK_F4:
                        // Takes the highlighted entry. If it is already selected there is no
                        // CBN_SELCHANGE, yet the list still closes with CBN_SELENDOK.
                        ComboChoose(window, s, hot);
                        ComboClose(window, true);
                        return 0;
                    case VK_ESCAPE:
                        ComboClose(window, false);
                        return 0;
                    default:
                        return message == WM_SYSKEYDOWN ? DefWindowProcA(window, message, wParam, lParam) : 0;
                }
                s->hot = hot;
                InvalidateRect(window, nullptr, FALSE);
                return 0;
            }
            // F4 or Alt+Down opens the list. Alt+Down arrives as WM_SYSKEYDOWN, which is why that
            // message shares this case.
            if (wParam == VK_F4 || (message == WM_SYSKEYDOWN && wParam == VK_DOWN)) {
                ComboOpen(window, s);
                return 0;
            }
            if (message == WM_SYSKEYDOWN) {
                // Other Alt combinations belong to the system, so the default procedure gets them.
                return DefWindowProcA(window, message, wParam, lParam);
            }
            switch (wParam) {
                case VK_UP:
                case VK_LEFT:
                    // With nothing selected, Up picks the first entry. On the first entry the
                    // result is again 0, which ComboChoose ignores, so there is no wrapping and no
                    // notification.
                    ComboChoose(window, s, s->selected < 0 ? 0 : std::max(0, s->selected - 1));
                    break;
                case VK_DOWN:
                case VK_RIGHT:
                    ComboChoose(window, s, std::min(last, s->selected + 1));
                    break;
                case VK_HOME:
                    ComboChoose(window, s, 0);
                    break;
                case VK_END:
                    ComboChoose(window, s, last);
                    break;
                default:
                    break;
            }
            return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            s->focused = message == WM_SETFOCUS;
            if (!s->focused) {
                // Losing focus cancels an open list, and the closing notifications go out before
                // CBN_KILLFOCUS. The state may be gone after this call, so the code sent below is
                // picked from the message and not from s.
                ComboClose(window, false);
            }
            InvalidateRect(window, nullptr, FALSE);
            NotifyCommand(window, message == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

// --- trackbar ---------------------------------------------------------------------------------

struct TrackbarState : ControlState {
    // minimum <= position <= maximum holds after every message. The range messages swap reversed
    // ends and clamp the position again, and the other changes go through Clamp or PositionOfX.
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    int page = 20;
    int line = 1;
    int frequency = 1;
    bool dragging = false;
    // A press beside the thumb has moved the position by a page, and the closing TB_ENDTRACK is
    // still owed when the button comes up.
    bool paging = false;
    // How far from the thumb's centre it was grabbed. Subtracting it during a drag keeps the thumb
    // from jumping to centre itself under the pointer.
    int dragOffset = 0;
    bool focused = false;
};

// The layout in client coordinates. Painting, hit testing and the rectangle queries all take it
// from Geometry, so what is drawn and what can be clicked agree.
struct TrackbarGeometry {
    RECT channel;
    RECT thumb;
    int ticTop;
};

// Odd, so that the thumb has a centre pixel with 5 on each side.
const int kThumbWidth = 11;

// Works the layout out anew from the client size and the state, so nothing cached can go stale.
// The channel is inset by 5 + 3 = 8 so that the thumb fits at both ends. In a client 216 wide the
// channel runs from 8 to 208; position 25 of 0 to 100 gives (25 * 200 + 50) / 100 = 50, so the
// centre is x 58 and the thumb covers 53 to 63.
TrackbarGeometry Geometry(HWND window, const TrackbarState* s) {
    RECT client = Client(window);
    TrackbarGeometry g;
    int thumbTop = 4;
    int thumbHeight = std::max(6, std::min(20, static_cast<int>(client.bottom) - 12));
    int left = kThumbWidth / 2 + 3;
    // Even in a very narrow window the channel stays at least one pixel wide.
    int right = std::max(left + 1, static_cast<int>(client.right) - (kThumbWidth / 2 + 3));
    int middle = thumbTop + thumbHeight / 2;
    g.channel = RECT{left, middle - 2, right, middle + 2};
    int range = s->maximum - s->minimum;
    int x = left;
    // An empty range keeps the thumb at the left end and avoids dividing by zero. Adding range / 2
    // rounds to the nearest pixel, and the 64-bit product leaves room for large ranges.
    if (range > 0) {
        x = left + static_cast<int>(
                       (static_cast<int64_t>(s->position - s->minimum) * (right - left) + range / 2) / range);
    }
    g.thumb = RECT{x - kThumbWidth / 2, thumbTop, x + kThumbWidth / 2 + 1, thumbTop + thumbHeight};
    g.ticTop = thumbTop + thumbHeight + 2;
    return g;
}

// Uses the same rounding as the thumb in Geometry, so a tick mark lines up exactly with the
// thumb's centre at that position.
int XOfPosition(HWND window, const TrackbarState* s, int position) {
    TrackbarGeometry g = Geometry(window, s);
    int range = s->maximum - s->minimum;
    if (range <= 0) {
        return g.channel.left;
    }
    return g.channel.left + static_cast<int>((static_cast<int64_t>(position - s->minimum) *
                                                  (g.channel.right - g.channel.left) +
                                              range / 2) /
                                             range);
}

// The inverse of XOfPosition, rounded to the nearest position. On a 200 pixel channel with a range
// of 10, an offset of 33 gives (33 * 10 + 100) / 200 = 2. The offset is first limited to the
// channel, so dragging past an end stops at the minimum or maximum.
int PositionOfX(HWND window, const TrackbarState* s, int x) {
    TrackbarGeometry g = Geometry(window, s);
    int width = g.channel.right - g.channel.left;
    int range = s->maximum - s->minimum;
    if (width <= 0 || range <= 0) {
        return s->minimum;
    }
    int64_t offset = std::max<int64_t>(0, std::min<int64_t>(x - g.channel.left, width));
    return s->minimum + static_cast<int>((offset * range + width / 2) / width);
}

int Clamp(const TrackbarState* s, int position) {
    return std::max(s->minimum, std::min(s->maximum, position));
}

// The positions of the automatic tick marks strictly between the ends: 0 to 100 with a frequency
// of 30 gives 30, 60 and 90. Callers add the two ends themselves. A frequency of zero or less is
// refused because the loop would not advance, and the 64-bit counter cannot overflow near the top
// of the int range.
std::vector<int> IntermediateTics(HWND window, const TrackbarState* s) {
    std::vector<int> tics;
    DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
    if (!(style & TBS_AUTOTICKS) || (style & TBS_NOTICKS) || s->frequency <= 0) {
        return tics;
    }
    for (int64_t p = static_cast<int64_t>(s->minimum) + s->frequency; p < s->maximum; p += s->frequency) {
        tics.push_back(static_cast<int>(p));
    }
    return tics;
}

// Only the low 16 bits of the position fit into the message, so a parent using a larger range
// should ask with TBM_GETPOS. The send is synchronous and its handler may destroy the control.
void TrackbarScroll(HWND window, WORD code, int position) {
    SendMessageA(GetParent(window), WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(position)),
                 reinterpret_cast<LPARAM>(window));
}

// Stores the new position before telling the parent, so TBM_GETPOS in its handler agrees with the
// message. The parent is told even when the thumb is already at the end and nothing moved.
void TrackbarMove(HWND window, TrackbarState* s, int position, WORD code) {
    position = Clamp(s, position);
    if (position != s->position) {
        s->position = position;
        InvalidateRect(window, nullptr, FALSE);
    }
    TrackbarScroll(window, code, position);
}

LRESULT CustomDraw(HWND window, HDC dc, DWORD stage, DWORD_PTR item, const RECT& rect) {
    NMCUSTOMDRAW nm;
    // Fields not filled in below, such as the item state, must read as zero to the parent. The
    // structure lives on the stack, so the parent may use it only while handling the message.
    memset(&nm, 0, sizeof(nm));
    nm.hdr.hwndFrom = window;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window));
    nm.hdr.code = NM_CUSTOMDRAW;
    nm.dwDrawStage = stage;
    nm.hdc = dc;
    nm.rc = rect;
    nm.dwItemSpec = item;
    return SendMessageA(GetParent(window), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// Every paint asks the parent first (NM_CUSTOMDRAW, CDDS_PREPAINT); its answer may ask for the
// parts (tics, channel, thumb) and the end of painting to be reported as well.
void TrackbarPaint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client = Client(window);
    LRESULT answer = CustomDraw(window, dc, CDDS_PREPAINT, 0, client);
    // Looked up only after the parent has answered, since its handler may have destroyed the
    // control. EndPaint below still runs in that case, to match BeginPaint.
    TrackbarState* s = StateOf<TrackbarState>(window);
    if (s != nullptr) {
        TrackbarGeometry g = Geometry(window, s);
        // The three parts are announced before anything is drawn, and the answers to these calls
        // are not used. Only the first answer decides whether the default painting happens.
        if (answer & CDRF_NOTIFYITEMDRAW) {
            CustomDraw(window, dc, CDDS_ITEMPREPAINT, TBCD_TICS, client);
            CustomDraw(window, dc, CDDS_ITEMPREPAINT, TBCD_CHANNEL, g.channel);
            CustomDraw(window, dc, CDDS_ITEMPREPAINT, TBCD_THUMB, g.thumb);
        }
        if ((s = StateOf<TrackbarState>(window)) != nullptr && !(answer & CDRF_SKIPDEFAULT)) {
            TrackbarLook look;
            look.channel = g.channel;
            look.thumb = g.thumb;
            look.ticTop = g.ticTop;
            look.focused = s->focused;
            DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
            if (!(style & TBS_NOTICKS)) {
                // Both ends always get a mark unless TBS_NOTICKS is set, even without
                // TBS_AUTOTICKS.
                look.ticX.push_back(XOfPosition(window, s, s->minimum));
                for (int p : IntermediateTics(window, s)) {
                    look.ticX.push_back(XOfPosition(window, s, p));
                }
                look.ticX.push_back(XOfPosition(window, s, s->maximum));
            }
            Canvas canvas = CanvasForDC(dc);
            PaintTrackbar(canvas, client, look);
        }
        // Sent even when the parent skipped the default painting, as long as its first answer
        // asked for it.
        if (answer & CDRF_NOTIFYPOSTPAINT) {
            CustomDraw(window, dc, CDDS_POSTPAINT, 0, client);
        }
    }
    EndPaint(window, &ps);
}

LRESULT CALLBACK TrackbarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TrackbarState* s = StateOf<TrackbarState>(window);
    if (s == nullptr && message != WM_NCCREATE) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    switch (message) {
        case WM_NCCREATE:
            CreateState<TrackbarState>(window);
            return DefWindowProcA(window, message, wParam, lParam);
        case WM_PAINT:
            TrackbarPaint(window);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case TBM_GETPOS:
            return s->position;
        case TBM_GETRANGEMIN:
            return s->minimum;
        case TBM_GETRANGEMAX:
            return s->maximum;
        case TBM_SETPOS:
            s->position = Clamp(s, static_cast<int>(lParam));
            // For this and the range messages wParam only says whether to redraw. The parent gets
            // no scroll message, because the change comes from code.
            if (wParam) {
                InvalidateRect(window, nullptr, FALSE);
            }
            return 0;
        case TBM_SETRANGE:
        case TBM_SETRANGEMIN:
        case TBM_SETRANGEMAX:
            if (message == TBM_SETRANGE) {
                // TBM_SETRANGE packs both ends into signed 16-bit halves, so the casts keep
                // negative ends negative. Wider ranges need the separate minimum and maximum
                // messages.
                s->minimum = static_cast<SHORT>(LOWORD(lParam));
                s->maximum = static_cast<SHORT>(HIWORD(lParam));
            } else if (message == TBM_SETRANGEMIN) {
                s->minimum = static_cast<int>(lParam);
            } else {
                s->maximum = static_cast<int>(lParam);
            }
            // Clamp relies on ordered ends. Setting a minimum of 200 while the maximum is 100
            // therefore gives a range of 100 to 200, and a position of 0 then moves up to 100.
            if (s->maximum < s->minimum) {
                std::swap(s->minimum, s->maximum);
            }
            s->position = Clamp(s, s->position);
            if (wParam) {
                InvalidateRect(window, nullptr, FALSE);
            }
            return 0;
        case TBM_SETTICFREQ:
            s->frequency = static_cast<int>(wParam);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case TBM_SETPAGESIZE: {
            int old = s->page;
            s->page = static_cast<int>(lParam);
            return old;
        }
        case TBM_GETPAGESIZE:
            return s->page;
        case TBM_SETLINESIZE: {
            int old = s->line;
            s->line = static_cast<int>(lParam);
            return old;
        }
        case TBM_GETLINESIZE:
            return s->line;
        case TBM_GETNUMTICS: {
            DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
            if (style & TBS_NOTICKS) {
                return 0;
            }
            return static_cast<LRESULT>(IntermediateTics(window, s).size()) + 2;  // and both ends
        }
        case TBM_GETTIC:
        case TBM_GETTICPOS: {
            std::vector<int> tics = IntermediateTics(window, s);
            // Index 0 is the first mark after the minimum; the two ends are not counted here,
            // although TBM_GETNUMTICS includes them.
            if (wParam >= tics.size()) {
                return -1;
            }
            int p = tics[wParam];
            // TBM_GETTIC answers with a position in the range, TBM_GETTICPOS with the mark's x in
            // client pixels.
            return message == TBM_GETTIC ? p : XOfPosition(window, s, p);
        }
        case TBM_GETTHUMBRECT:
        case TBM_GETCHANNELRECT: {
            RECT* r = reinterpret_cast<RECT*>(lParam);
            if (r != nullptr) {
                TrackbarGeometry g = Geometry(window, s);
                *r = message == TBM_GETTHUMBRECT ? g.thumb : g.channel;
            }
            return 0;
        }
        case WM_LBUTTONDOWN: {
            POINT p = PointOf(lParam);
            SetFocus(window);
            if ((s = StateOf<TrackbarState>(window)) == nullptr) {
                return 0;
            }
            TrackbarGeometry g = Geometry(window, s);
            if (Inside(g.thumb, p)) {
                s->dragging = true;
                // With the thumb centred on 58, a press at 61 stores 3; moving the pointer to 81
                // then asks for the position at 78.
                s->dragOffset = p.x - (g.thumb.left + kThumbWidth / 2);
                SetCapture(window);
            } else if (p.x < g.thumb.left) {
                // Set before the move is reported, because the parent's handler may destroy the
                // control and s is not touched after that.
                s->paging = true;
                TrackbarMove(window, s, s->position - s->page, TB_PAGEUP);
            } else if (p.x >= g.thumb.right) {
                s->paging = true;
                TrackbarMove(window, s, s->position + s->page, TB_PAGEDOWN);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            if (s->dragging) {
                int position = PositionOfX(window, s, PointOf(lParam).x - s->dragOffset);
                // Several neighbouring pixels can stand for the same position, so the parent hears
                // of a drag only when the value really changes.
                if (position != s->position) {
                    s->position = position;
                    InvalidateRect(window, nullptr, FALSE);
                    TrackbarScroll(window, TB_THUMBTRACK, position);
                }
            }
            return 0;
        case WM_LBUTTONUP:
            if (s->dragging) {
                s->dragging = false;
                ReleaseCapture();
                TrackbarScroll(window, TB_THUMBPOSITION, StateOf<TrackbarState>(window)->position);
                // A drag finishes with TB_THUMBPOSITION for the final value and then TB_ENDTRACK.
                // Paging reported its move on the press, so it sends only the end.
                TrackbarScroll(window, TB_ENDTRACK, 0);
            } else if (s->paging) {
                s->paging = false;
                TrackbarScroll(window, TB_ENDTRACK, 0);
            }
            return 0;
        // Losing the capture ends a drag where it stands; the position from before the drag is not
        // restored.
        case WM_CAPTURECHANGED:
            s->dragging = false;
            return 0;
        // Left and Up lower the position, Right and Down raise it. TrackbarMove clamps the result,
        // so the sums here may go past the ends.
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_LEFT:
                case VK_UP:
                    TrackbarMove(window, s, s->position - s->line, TB_LINEUP);
                    break;
                case VK_RIGHT:
                case VK_DOWN:
                    TrackbarMove(window, s, s->position + s->line, TB_LINEDOWN);
                    break;
                case VK_PRIOR:
                    TrackbarMove(window, s, s->position - s->page, TB_PAGEUP);
                    break;
                case VK_NEXT:
                    TrackbarMove(window, s, s->position + s->page, TB_PAGEDOWN);
                    break;
                case VK_HOME:
                    TrackbarMove(window, s, s->minimum, TB_TOP);
                    break;
                case VK_END:
                    TrackbarMove(window, s, s->maximum, TB_BOTTOM);
                    break;
                default:
                    break;
            }
            return 0;
        case WM_KEYUP:
            switch (wParam) {
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN:
                case VK_PRIOR:
                case VK_NEXT:
                case VK_HOME:
                case VK_END:
                    // Key repeat can send many moves for one held key, but its release sends a
                    // single TB_ENDTRACK, which tells the parent that the change is complete.
                    TrackbarScroll(window, TB_ENDTRACK, 0);
                    break;
                default:
                    break;
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            s->focused = message == WM_SETFOCUS;
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_SIZE:
            // The layout is worked out from the client size whenever it is needed, so a redraw is
            // all that a resize takes.
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

void RegisterSystem(const char* name, WNDPROC procedure, UINT style) {
    WindowClass c;
    c.name = name;
    c.procedure = procedure;
    c.style = style;
    c.system = true;
    RegisterClassRecord(c);
}

}  // namespace

// These classes must be registered before a window of one of them is created. The trackbar is left
// out because programs ask for it through InitCommonControls.
void RegisterSystemClasses() {
    // CS_HREDRAW and CS_VREDRAW repaint the whole control when its size changes, since its frame
    // depends on the full width and height.
    RegisterSystem("button", ButtonProcedure, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW);
    RegisterSystem("static", StaticProcedure, CS_DBLCLKS | CS_PARENTDC);
    RegisterSystem("edit", EditProcedure, CS_DBLCLKS | CS_PARENTDC);
    RegisterSystem("combobox", ComboProcedure, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW);
}

void RegisterCommonControlClasses() {
    // Remembers the first call, so a program may call InitCommonControls repeatedly and the class
    // is still registered once.
    static bool registered = false;
    if (!registered) {
        registered = true;
        // Without CS_DBLCLKS a quick second press arrives as another plain WM_LBUTTONDOWN, so fast
        // clicking beside the thumb pages each time.
        RegisterSystem(TRACKBAR_CLASSA, TrackbarProcedure, CS_HREDRAW | CS_VREDRAW);
    }
}

}  // namespace platform

extern "C" {

void WINAPI InitCommonControls() {
    platform::RegisterCommonControlClasses();
}

}  // extern "C"
