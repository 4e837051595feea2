#pragma once

#include <windows.h>

#include <cstdint>

#include "gui/WidgetHandle.h"
#include "image/Image8.h"

// The head every widget record begins with; a WidgetHandle points at it. Buttons, labels, check
// boxes, text edits, sliders and combo boxes have only the head.
struct WidgetRecord {
    WidgetKind kind;
    int index;    // position in the main window's widget list; index + 1 is the control identifier
    HWND window;  // the widget's own child window
};

// An image view: the displayed picture lives in a DIB section selected into a memory context.
struct ImageWidgetRecord : WidgetRecord {
    HDC windowDC;
    HDC memoryDC;
    HBITMAP dibSection;
    HGDIOBJ previousBitmap;  // what memoryDC held before dibSection
    uint8_t* dibBits;
    int width;  // size of the image held, 0 until the first SetImage
    int height;
    const CImage8* lastImage;  // stored only
    uint8_t* cleanCopy;        // the converted picture without the selection outline
    bool selecting;
    int anchorX;
    int anchorY;
    int currentX;
    int currentY;
};

struct GLWidgetRecord : WidgetRecord {
    HDC windowDC;
    int width;  // the size asked for; stored only
    int height;
    HGLRC renderingContext;
};
