// The "combobox" class as a drop-down list (CBS_DROPDOWNLIST).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/src/controls/Control.h"

namespace platform {
namespace controls {

namespace {

// Keeps a list of strings with at most one chosen and shows it either as a closed field or with
// the list open below it, all in one window. Messages reach HandleCombo with the window's state;
// opening, closing and choosing go through ComboOpen, ComboClose and ComboChoose, which also
// notify the parent. While the list is open, the mouse and keys move only `hot`, and `selected`
// changes when an item is confirmed. The parent runs its own code during a notification and may
// destroy the control, so the state must be looked up again before it is used after one.
struct ComboState : ControlState {
    std::vector<std::string> items;
    int selected = -1;
    int hot = -1;
    bool dropped = false;
    bool focused = false;
    int itemHeight = 18;
    int fieldHeight = 24;
    int droppedHeight = 0;  // the creation height: the field together with its open list
};

// The height follows the number of items but stays within the room left by the creation height,
// and is at least one row. With rows of 18, a field of 24 and a creation height of 100, five items
// want 92 but get 76, and an empty list gets 20.
int ListHeight(const ComboState* s) {
    int wanted = static_cast<int>(s->items.size()) * s->itemHeight + 2;
    int room = s->droppedHeight - s->fieldHeight;
    return std::max(s->itemHeight + 2, std::min(wanted, room));
}

// Gives -1 for a closed list and for points on the field, the list's border or outside. Rows start
// one pixel below the field: with a field of 24 and rows of 18, y = 60 is item 1 and y = 61 is
// item 2.
int ItemAt(const ComboState* s, POINT p, const RECT& client) {
    if (!s->dropped || p.x < 0 || p.x >= client.right || p.y < s->fieldHeight + 1) {
        return -1;
    }
    int i = (p.y - s->fieldHeight - 1) / s->itemHeight;
    return i >= 0 && i < static_cast<int>(s->items.size()) && p.y < client.bottom - 1 ? i : -1;
}

// An index out of range is ignored, so callers may pass -1 or an index into an empty list.
// Choosing the current item again sends no CBN_SELCHANGE. The notification comes last because `s`
// may be gone after it.
void ComboChoose(HWND window, ComboState* s, int index) {
    if (index < 0 || index >= static_cast<int>(s->items.size()) || index == s->selected) {
        return;
    }
    s->selected = index;
    InvalidateRect(window, nullptr, FALSE);
    NotifyCommand(window, CBN_SELCHANGE);
}

// Looks up the state itself instead of taking it from the caller, so it can be called right after
// ComboChoose, whose notification may have removed it. Closing a closed list does nothing.
void ComboClose(HWND window, bool chosen) {
    ComboState* s = StateOf<ComboState>(window);
    if (s == nullptr || !s->dropped) {
        return;
    }
    // Must be cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this control;
    // with the flag still set, that handler would close the list a second time as cancelled.
    s->dropped = false;
    s->hot = -1;
    if (GetCapture() == window) {
        ReleaseCapture();
    }
    RECT client = Client(window);
    SetWindowPos(window, nullptr, 0, 0, client.right, s->fieldHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, FALSE);
    NotifyCommand(window, CBN_CLOSEUP);
    NotifyCommand(window, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
}

// The open list is drawn inside the control, which grows over the controls below it and rises to
// the top of its siblings for as long as the list is open.
void ComboOpen(HWND window, ComboState* s) {
    // The parent hears of the opening first, so it can still fill the list before the height is
    // computed. It may also destroy the control or open the list itself, hence the new lookup and
    // the second test of `dropped`.
    NotifyCommand(window, CBN_DROPDOWN);
    if ((s = StateOf<ComboState>(window)) == nullptr || s->dropped) {
        return;
    }
    s->dropped = true;
    s->hot = s->selected;
    RECT client = Client(window);
    SetWindowPos(window, HWND_TOP, 0, 0, client.right, s->fieldHeight + ListHeight(s),
                 SWP_NOMOVE | SWP_NOACTIVATE);
    // With the capture, clicks outside the control arrive here too, and that is how they close the
    // list.
    SetCapture(window);
    InvalidateRect(window, nullptr, FALSE);
}

LRESULT HandleCombo(HWND window, ComboState* s, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: {
            const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            int line = GetTextRenderer().LineHeight();
            // A text line of 13 gives rows of 16 and a field of 22; a line of 20 gives 22 and 28.
            s->itemHeight = std::max(16, line + 2);
            s->fieldHeight = s->itemHeight + 6;
            // Has to be read here, because WM_CREATE shrinks the window to its field and the
            // height asked for is then lost.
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
            // `look` holds pointers into this copy, so it must live until PaintWith returns.
            // Changes to the list during painting do not touch it.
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
            if (buffer == nullptr || size <= 0) {
                return 0;
            }
            // The size counts the terminator: with a buffer of 5, "Medium" is copied as "Medi" and
            // 4 is returned. Without a selection the text is empty.
            std::string text = s->selected >= 0 ? s->items[static_cast<size_t>(s->selected)] : "";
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
            // Here -1 stands for the end of the list, and so does an index beyond it.
            int at = message == CB_ADDSTRING ? -1 : static_cast<int>(wParam);
            if (at < 0 || at > static_cast<int>(s->items.size())) {
                at = static_cast<int>(s->items.size());
            }
            s->items.insert(s->items.begin() + at, text != nullptr ? text : "");
            // The selection stays with its item: with item 2 selected, an insertion at 1 makes it
            // 3. An empty selection of -1 is below every valid `at` and stays.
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
            // Deleting the selected item leaves no selection; deleting one before it moves the
            // index down by one.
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
        // Sends no CBN_SELCHANGE, unlike a choice by the user. An index out of range, such as -1,
        // clears the selection and returns CB_ERR.
        case CB_SETCURSEL: {
            int index = static_cast<int>(wParam);
            InvalidateRect(window, nullptr, FALSE);
            if (index < 0 || index >= static_cast<int>(s->items.size())) {
                s->selected = -1;
                return CB_ERR;
            }
            s->selected = index;
            return index;
        }
        case CB_GETCURSEL:
            return s->selected;
        case CB_GETLBTEXT:
        case CB_GETLBTEXTLEN: {
            int index = static_cast<int>(wParam);
            if (index < 0 || index >= static_cast<int>(s->items.size())) {
                return CB_ERR;
            }
            const std::string& text = s->items[static_cast<size_t>(index)];
            if (message == CB_GETLBTEXT && lParam != 0) {
                // The message carries no buffer size, so the caller must provide the length from
                // CB_GETLBTEXTLEN plus one byte for the terminator.
                memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
            }
            return static_cast<LRESULT>(text.size());
        }
        case CB_GETITEMHEIGHT:
            return s->itemHeight;
        // Uses the creation height, not the current one, so the answer in screen coordinates is
        // the same whether the list is open or closed.
        case CB_GETDROPPEDCONTROLRECT: {
            RECT* r = reinterpret_cast<RECT*>(lParam);
            if (r == nullptr) {
                return CB_ERR;
            }
            RECT outer;
            GetWindowRect(window, &outer);
            *r = RECT{outer.left, outer.top, outer.right, outer.top + s->droppedHeight};
            return TRUE;
        }
        case CB_GETDROPPEDSTATE:
            return s->dropped ? TRUE : FALSE;
        case CB_SHOWDROPDOWN:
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
            // The focus change notifies the parent, which may destroy the control.
            if ((s = StateOf<ComboState>(window)) == nullptr) {
                return 0;
            }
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
                if (item >= 0 && item != s->hot) {
                    s->hot = item;
                    InvalidateRect(window, nullptr, FALSE);
                }
            }
            return 0;
        // The release of the click that opened the list falls on the field, where ItemAt gives -1,
        // so the list stays open. Releasing over an item confirms it, even if it was already
        // selected.
        case WM_LBUTTONUP:
            if (s->dropped) {
                int item = ItemAt(s, PointOf(lParam), Client(window));
                if (item >= 0) {
                    ComboChoose(window, s, item);
                    ComboClose(window, true);
                }
            }
            return 0;
        case WM_CAPTURECHANGED:
            // Another window taking the capture cancels the list, since outside clicks would no
            // longer arrive.
            if (s->dropped && reinterpret_cast<HWND>(lParam) != window) {
                ComboClose(window, false);
            }
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            int last = static_cast<int>(s->items.size()) - 1;
            if (s->dropped) {
                int hot = s->hot;
                switch (wParam) {
                    case VK_UP:
                        // With nothing highlighted, Up and Down both go to item 0. In an empty
                        // list Up also gives 0, which ComboChoose rejects.
                        hot = std::max(0, hot - 1);
                        break;
                    case VK_DOWN:
                        hot = std::min(last, hot + 1);
                        break;
                    case VK_RETURN:
                    case VK_F4:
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
            // Alt+Down arrives as WM_SYSKEYDOWN, so it is tested before the other system keys go
            // to DefWindowProcA.
            if (wParam == VK_F4 || (message == WM_SYSKEYDOWN && wParam == VK_DOWN)) {
                ComboOpen(window, s);
                return 0;
            }
            if (message == WM_SYSKEYDOWN) {
                return DefWindowProcA(window, message, wParam, lParam);
            }
            switch (wParam) {
                case VK_UP:
                case VK_LEFT:
                    // With the list closed, keys change the selection at once. In an empty list
                    // `last` is -1, and ComboChoose ignores both that and 0.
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
            // An open list does not outlive the focus; it closes as cancelled before CBN_KILLFOCUS
            // is sent.
            if (!s->focused) {
                ComboClose(window, false);
            }
            InvalidateRect(window, nullptr, FALSE);
            NotifyCommand(window, message == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

const WNDPROC ComboProcedure = ControlProcedure<ComboState, HandleCombo>;

}  // namespace controls
}  // namespace platform
