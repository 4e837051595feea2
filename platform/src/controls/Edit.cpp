// The "edit" class: one line of text with a caret.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/src/controls/Control.h"

namespace platform {
namespace controls {

namespace {

// Edits a single line whose text lives in the window record, while this state adds the caret, the
// scroll offset and the length limit. The caret is a byte index from 0 to the text's length and
// names the gap before that character. A typed character changes the text, moves the caret,
// scrolls it into view through KeepCaretInView and then reaches the parent through EditChanged.
// There is no selected range, so the selection messages work on the caret alone.
struct EditState : ControlState {
    size_t caret = 0;
    bool focused = false;
    int scroll = 0;
    size_t limit = 30000;
};

// The parent's code runs inside both notifications, so the text and caret must already agree when
// this is called.
void EditChanged(HWND window) {
    InvalidateRect(window, nullptr, FALSE);
    NotifyCommand(window, EN_UPDATE);
    NotifyCommand(window, EN_CHANGE);
}

// `scroll` is the number of text pixels hidden on the left, and 3 pixels on each side are kept
// free. In a control 106 wide, a caret at 130 sets the scroll to 30; moving it back to 10 then
// sets it to 10.
void KeepCaretInView(HWND window, EditState* s) {
    Window* w = GetWindowRecord(window);
    int width = (w->rect.right - w->rect.left) - 6;
    int x = TextOffsetX(w->text.c_str(), static_cast<int>(s->caret));
    if (x - s->scroll > width) {
        s->scroll = x - width;
    }
    // Tested second so that it wins in a control narrower than 6 pixels, where `width` is
    // negative.
    if (x - s->scroll < 0) {
        s->scroll = x;
    }
}

LRESULT HandleEdit(HWND window, EditState* s, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = GetWindowRecord(window);
    bool readOnly = (w->style & ES_READONLY) != 0;
    switch (message) {
        case WM_PAINT: {
            EditLook look = {w->text.c_str(), static_cast<int>(s->caret), s->focused,
                             (w->style & WS_BORDER) != 0, s->scroll};
            // Painting reads this copy, which must outlive PaintWith because `look` points into
            // it.
            std::string text = w->text;
            look.text = text.c_str();
            PaintWith(window, [&](Canvas& canvas, const RECT& client) { PaintEdit(canvas, client, look); });
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_SETTEXT: {
            DefWindowProcA(window, message, wParam, lParam);
            // The old caret could lie beyond the end of the new text, so it goes back to 0. The
            // limit and the read-only style apply to typing, not to this message.
            if ((s = StateOf<EditState>(window)) != nullptr) {
                s->caret = 0;
                s->scroll = 0;
            }
            EditChanged(window);
            return TRUE;
        }
        case WM_CHAR: {
            // Unsigned, so that bytes from 128 up pass the test for printable characters; control
            // characters such as Tab and Enter are dropped.
            unsigned char c = static_cast<unsigned char>(wParam);
            if (readOnly) {
                return 0;
            }
            if (c == '\b') {
                if (s->caret > 0) {
                    // In "abc" with the caret at 2, this leaves "ac" and the caret at 1.
                    w->text.erase(s->caret - 1, 1);
                    s->caret--;
                    KeepCaretInView(window, s);
                    EditChanged(window);
                }
            } else if (c >= 32 && c != 127) {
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
                    // The caret may stand after the last character, so the bound is the length
                    // itself.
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
            // The loop includes the gap after the last character. With gaps at 0, 7 and 14, a
            // click at 9 picks gap 1; on a tie the earlier gap wins.
            size_t best = 0;
            int bestDistance = 1 << 30;
            for (size_t i = 0; i <= w->text.size(); i++) {
                int d = std::abs(TextOffsetX(w->text.c_str(), static_cast<int>(i)) - x);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            // If the whole text measures 0 wide, the distances tell nothing and the caret goes to
            // the end.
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
        // Start and end are both the caret. The return value keeps only 16 bits of each; the
        // pointers receive the full value.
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
        // Only the end of the range counts: the pair 0 and -1 puts the caret at the end.
        case EM_SETSEL: {
            int end = static_cast<int>(lParam);
            s->caret = end < 0 || static_cast<size_t>(end) > w->text.size() ? w->text.size()
                                                                            : static_cast<size_t>(end);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        case EM_LIMITTEXT:
            // Zero means the largest limit. Text that is already longer is not cut; it only stops
            // further typing.
            s->limit = wParam == 0 ? 0x7FFFFFFE : static_cast<size_t>(wParam);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(s->limit);
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

const WNDPROC EditProcedure = ControlProcedure<EditState, HandleEdit>;

}  // namespace controls
}  // namespace platform
