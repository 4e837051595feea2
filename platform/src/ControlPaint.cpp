// Plain shapes for the standard controls: faces, borders, check marks, a thumb and ticks; the text
// through the installed text renderer.
#include "platform/src/ControlPaint.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/src/Screen.h"

namespace platform {

namespace {

// Paints buttons, check boxes, labels, edit fields, combo boxes and trackbars onto a Canvas, each
// from the rectangle and look its caller passes in. Nothing is remembered between calls, so a
// change of state shows only after another paint. Every painter works from back to front, fill,
// then frame, then text or marks, because later pixels cover earlier ones. Text is measured and
// drawn by the one renderer from GetTextRenderer, which keeps centring and caret positions in line
// with the glyphs.
const COLORREF kFace = RGB(240, 240, 240);
const COLORREF kPressedFace = RGB(204, 228, 247);
const COLORREF kBorder = RGB(173, 173, 173);
const COLORREF kFocusBorder = RGB(0, 120, 215);
const COLORREF kText = RGB(0, 0, 0);
const COLORREF kWindow = RGB(255, 255, 255);
const COLORREF kSelection = RGB(0, 120, 215);

// Centres one text line in the box: 23 pixels high with a 13-pixel line gives an offset of 5. A
// line taller than the box gives a negative offset and starts above it.
int TextTop(const RECT& box) {
    int line = GetTextRenderer().LineHeight();
    return box.top + ((box.bottom - box.top) - line) / 2;
}

// An anti-aliased stroke of half width `half` along a segment, for the check box's tick.
void StrokeLine(Canvas& canvas, float x0, float y0, float x1, float y1, float half, COLORREF color) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float length2 = dx * dx + dy * dy;
    // Coverage fades to zero at half + 0.5 from the segment, so one extra pixel on each side takes
    // in all that the stroke touches.
    const int left = static_cast<int>(std::floor(std::min(x0, x1) - half - 1));
    const int right = static_cast<int>(std::ceil(std::max(x0, x1) + half + 1));
    const int top = static_cast<int>(std::floor(std::min(y0, y1) - half - 1));
    const int bottom = static_cast<int>(std::ceil(std::max(y0, y1) + half + 1));
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            // Distance from the pixel's centre to the segment.
            const float px = x + 0.5f - x0, py = y + 0.5f - y0;
            // Clamping t to 0..1 measures to the nearer end beyond the segment, which rounds the
            // caps. A zero-length segment uses t = 0 and becomes a dot instead of dividing by
            // zero.
            const float t =
                length2 > 0 ? std::max(0.0f, std::min(1.0f, (px * dx + py * dy) / length2)) : 0.0f;
            const float ex = px - t * dx, ey = py - t * dy;
            // With half 0.9, a pixel centre on the line gets full coverage, one at distance 1.0
            // gets 0.4 (alpha 102) and one at 1.4 gets none.
            const float coverage = std::max(0.0f, std::min(1.0f, half + 0.5f - std::sqrt(ex * ex + ey * ey)));
            if (coverage > 0) {
                canvas.BlendPixel(x, y, color, static_cast<int>(coverage * 255.0f + 0.5f));
            }
        }
    }
}

}  // namespace

// offset counts bytes and must lie between 0 and the text's length, since the string constructor
// copies that many without stopping at the terminator.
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
        // The box stays 13 pixels square whatever the control's size; in a client 20 high it
        // starts 3 pixels down.
        RECT box = {client.left, top, client.left + size, top + size};
        // Flat: a checked box is filled with the accent colour and carries a white tick.
        if (look.checked) {
            canvas.FillRect(box, look.pressed ? RGB(0, 84, 153) : kSelection);
            StrokeLine(canvas, box.left + 2.5f, box.top + 6.5f, box.left + 5.0f, box.top + 9.0f, 0.9f,
                       kWindow);
            StrokeLine(canvas, box.left + 5.0f, box.top + 9.0f, box.left + 10.5f, box.top + 3.5f, 0.9f,
                       kWindow);
        } else {
            canvas.FillRect(box, look.pressed ? kPressedFace : kWindow);
            canvas.FrameRect(box, look.focused ? kFocusBorder : RGB(51, 51, 51));
        }
        text.DrawText(canvas, box.right + 4, TextTop(client), look.text, ink);
        return;
    }
    canvas.FillRect(client, look.pressed ? kPressedFace : RGB(225, 225, 225));
    canvas.FrameRect(client, look.focused ? kFocusBorder : kBorder);
    int width = text.TextWidth(look.text);
    int x = client.left + ((client.right - client.left) - width) / 2;
    // A pressed button's label moves one pixel right and down, so that it seems to sink with the
    // face.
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
    // scroll moves the text left, and the caret is placed from the same x, so the two cannot drift
    // apart.
    int x = client.left + 3 - look.scroll;
    int top = TextTop(client);
    GetTextRenderer().DrawText(canvas, x, top, look.text, kText);
    if (look.focused) {
        int caretX = x + TextOffsetX(look.text, look.caret);
        int line = GetTextRenderer().LineHeight();
        // Without a usable line height the caret would have no rows, so it takes the box's height
        // less 3 pixels at top and bottom: 14 in a box 20 high.
        if (line <= 0) {
            line = (client.bottom - client.top) - 6;
            top = client.top + 3;
        }
        canvas.FillRect(RECT{caretX, top, caretX + 1, top + line}, kText);
    }
}

// Draws the closed field first and the list only when dropped; items is not touched otherwise.
void PaintComboBox(Canvas& canvas, const RECT& client, const ComboLook& look) {
    TextRenderer& text = GetTextRenderer();
    canvas.FillRect(look.field, RGB(225, 225, 225));
    canvas.FrameRect(look.field, look.focused ? kFocusBorder : kBorder);
    // The drop-down arrow: a small triangle at the right.
    int cx = look.field.right - 9;
    int cy = (look.field.top + look.field.bottom) / 2 - 2;
    for (int i = 0; i < 4; i++) {
        // Each row loses a pixel on both sides, giving widths of 7, 5, 3 and 1 that point down.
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
        // Rows that would begin on or below the list's bottom border are left out, and so is
        // everything after them.
        if (row.top >= look.list.bottom - 1) {
            break;
        }
        // The hot row takes the highlight from the selected one, so at most one row is lit; if
        // both are negative, none is.
        bool highlighted = static_cast<int>(i) == (look.hot >= 0 ? look.hot : look.selected);
        if (highlighted) {
            canvas.FillRect(row, kSelection);
        }
        text.DrawText(canvas, row.left + 3, TextTop(row), (*look.items)[i].c_str(),
                      highlighted ? kWindow : kText);
    }
    (void)client;
}

// The thumb goes on after the channel and ticks so that it covers them where they overlap.
void PaintTrackbar(Canvas& canvas, const RECT& client, const TrackbarLook& look) {
    canvas.FillRect(client, kFace);
    canvas.FillRect(look.channel, RGB(231, 234, 234));
    canvas.FrameRect(look.channel, RGB(214, 214, 214));
    for (int x : look.ticX) {
        canvas.FillRect(RECT{x, look.ticTop, x + 1, look.ticTop + 4}, kText);
    }
    // The thumb points down at the tick marks: its last rows narrow to a tip.
    const COLORREF thumb = look.focused ? kFocusBorder : RGB(0, 122, 217);
    const int width = look.thumb.right - look.thumb.left;
    // The tip takes at most a third of the thumb's height. A thumb 11 wide and 15 high gives
    // min(6, 5) = 5 tapering rows.
    const int taper = std::min((width + 1) / 2, (look.thumb.bottom - look.thumb.top) / 3);
    for (int y = look.thumb.top; y < look.thumb.bottom; ++y) {
        // Zero above the tip, then one more on each row: in that example 1 to 5, leaving the last
        // row 11 - 10 = 1 pixel wide.
        const int inset = std::max(0, y - (look.thumb.bottom - taper) + 1);
        canvas.FillRect(RECT{look.thumb.left + inset, y, look.thumb.right - inset, y + 1}, thumb);
    }
    if (look.focused) {
        canvas.FrameRect(client, RGB(100, 100, 100));
    }
}

}  // namespace platform
