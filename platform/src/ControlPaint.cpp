// Plain shapes for the standard controls: faces, borders, check marks, a thumb and ticks; the text
// through the installed text renderer.
#include "platform/src/ControlPaint.h"

#include <string>

#include "platform/src/Screen.h"

namespace platform {

namespace {

const COLORREF kFace = RGB(240, 240, 240);
const COLORREF kPressedFace = RGB(204, 228, 247);
const COLORREF kBorder = RGB(173, 173, 173);
const COLORREF kFocusBorder = RGB(0, 120, 215);
const COLORREF kText = RGB(0, 0, 0);
const COLORREF kWindow = RGB(255, 255, 255);
const COLORREF kSelection = RGB(0, 120, 215);

int TextTop(const RECT& box) {
    int line = GetTextRenderer().LineHeight();
    return box.top + ((box.bottom - box.top) - line) / 2;
}

}  // namespace

int TextOffsetX(const char* text, int offset) {
    std::string prefix(text, static_cast<size_t>(offset));
    return GetTextRenderer().TextWidth(prefix.c_str());
}

void PaintButton(Canvas& canvas, const RECT& client, const ButtonLook& look) {
    TextRenderer& text = GetTextRenderer();
    COLORREF ink = look.enabled ? kText : RGB(109, 109, 109);
    if (look.checkBox) {
        canvas.FillRect(client, kFace);
        int size = 13;
        int top = client.top + ((client.bottom - client.top) - size) / 2;
        RECT box = {client.left, top, client.left + size, top + size};
        canvas.FillRect(box, look.pressed ? kPressedFace : kWindow);
        canvas.FrameRect(box, look.focused ? kFocusBorder : RGB(51, 51, 51));
        if (look.checked) {
            RECT mark = {box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
            canvas.FillRect(mark, RGB(51, 51, 51));
        }
        text.DrawText(canvas, box.right + 4, TextTop(client), look.text, ink);
        return;
    }
    canvas.FillRect(client, look.pressed ? kPressedFace : RGB(225, 225, 225));
    canvas.FrameRect(client, look.focused ? kFocusBorder : kBorder);
    int width = text.TextWidth(look.text);
    int x = client.left + ((client.right - client.left) - width) / 2;
    text.DrawText(canvas, x + (look.pressed ? 1 : 0), TextTop(client) + (look.pressed ? 1 : 0), look.text,
                  ink);
}

void PaintStatic(Canvas& canvas, const RECT& client, const char* label) {
    canvas.FillRect(client, kFace);
    GetTextRenderer().DrawText(canvas, client.left, client.top, label, kText);
}

void PaintEdit(Canvas& canvas, const RECT& client, const EditLook& look) {
    canvas.FillRect(client, kWindow);
    if (look.border) {
        canvas.FrameRect(client, look.focused ? kFocusBorder : RGB(122, 122, 122));
    }
    int x = client.left + 3 - look.scroll;
    int top = TextTop(client);
    GetTextRenderer().DrawText(canvas, x, top, look.text, kText);
    if (look.focused) {
        int caretX = x + TextOffsetX(look.text, look.caret);
        int line = GetTextRenderer().LineHeight();
        if (line <= 0) {
            line = (client.bottom - client.top) - 6;
            top = client.top + 3;
        }
        canvas.FillRect(RECT{caretX, top, caretX + 1, top + line}, kText);
    }
}

void PaintComboBox(Canvas& canvas, const RECT& client, const ComboLook& look) {
    TextRenderer& text = GetTextRenderer();
    canvas.FillRect(look.field, RGB(225, 225, 225));
    canvas.FrameRect(look.field, look.focused ? kFocusBorder : kBorder);
    // The drop-down arrow: a small triangle at the right.
    int cx = look.field.right - 9;
    int cy = (look.field.top + look.field.bottom) / 2 - 2;
    for (int i = 0; i < 4; i++) {
        canvas.FillRect(RECT{cx - 3 + i, cy + i, cx + 4 - i, cy + i + 1}, kText);
    }
    text.DrawText(canvas, look.field.left + 4, TextTop(look.field), look.text, kText);
    if (!look.dropped) {
        return;
    }
    canvas.FillRect(look.list, kWindow);
    canvas.FrameRect(look.list, RGB(100, 100, 100));
    for (size_t i = 0; i < look.items->size(); i++) {
        RECT row = {look.list.left + 1, look.list.top + 1 + static_cast<int>(i) * look.itemHeight,
                    look.list.right - 1, look.list.top + 1 + static_cast<int>(i + 1) * look.itemHeight};
        if (row.top >= look.list.bottom - 1) {
            break;
        }
        bool highlighted = static_cast<int>(i) == (look.hot >= 0 ? look.hot : look.selected);
        if (highlighted) {
            canvas.FillRect(row, kSelection);
        }
        text.DrawText(canvas, row.left + 3, TextTop(row), (*look.items)[i].c_str(),
                      highlighted ? kWindow : kText);
    }
    (void)client;
}

void PaintTrackbar(Canvas& canvas, const RECT& client, const TrackbarLook& look) {
    canvas.FillRect(client, kFace);
    canvas.FillRect(look.channel, RGB(231, 234, 234));
    canvas.FrameRect(look.channel, RGB(214, 214, 214));
    for (int x : look.ticX) {
        canvas.FillRect(RECT{x, look.ticTop, x + 1, look.ticTop + 4}, kText);
    }
    canvas.FillRect(look.thumb, look.focused ? kFocusBorder : RGB(0, 122, 217));
    if (look.focused) {
        canvas.FrameRect(client, RGB(100, 100, 100));
    }
}

}  // namespace platform
