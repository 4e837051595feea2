// How the standard controls look. Each function paints one control's whole client area through a
// canvas; the controls' procedures decide what state to show and call these. A screen with a font
// engine restyles the controls here (text comes from GetTextRenderer()).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/src/Canvas.h"

namespace platform {

struct ButtonLook {
    const char* text;
    bool pressed;
    bool focused;
    bool checkBox;
    bool checked;
    bool enabled;
};

struct EditLook {
    const char* text;
    int caret;  // byte offset into text
    bool focused;
    bool border;
    int scroll;  // pixels the text is shifted left to keep the caret in view
};

struct ComboLook {
    const char* text;  // the selected entry's text, "" when none
    bool focused;
    bool dropped;
    RECT field;  // client coordinates
    RECT list;   // client coordinates, valid while dropped
    int itemHeight;
    const std::vector<std::string>* items;
    int selected;
    int hot;  // the entry under the mouse while dropped, -1 for none
};

struct TrackbarLook {
    RECT channel;
    RECT thumb;
    std::vector<int> ticX;  // every tick mark's x, both ends included
    int ticTop;
    bool focused;
};

void PaintButton(Canvas& canvas, const RECT& client, const ButtonLook& look);
void PaintStatic(Canvas& canvas, const RECT& client, const char* text);
void PaintEdit(Canvas& canvas, const RECT& client, const EditLook& look);
void PaintComboBox(Canvas& canvas, const RECT& client, const ComboLook& look);
void PaintTrackbar(Canvas& canvas, const RECT& client, const TrackbarLook& look);

// The x of the caret before byte `offset` of text drawn from the left edge.
int TextOffsetX(const char* text, int offset);

}  // namespace platform
