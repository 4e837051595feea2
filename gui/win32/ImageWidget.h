#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "gui/win32/WidgetRecords.h"
#include "image/Image8.h"

// An image view: the displayed picture lives in a DIB section selected into a memory context, and a
// left-button drag over it draws a selection outline and reports the rectangle or the point.
struct ImageWidgetRecord : WidgetRecord {
    HDC windowDC = nullptr;
    HDC memoryDC = nullptr;
    HBITMAP dibSection = nullptr;
    HGDIOBJ previousBitmap = nullptr;  // what memoryDC held before dibSection
    uint8_t* dibBits = nullptr;
    int width = 0;  // size of the image held, 0 until the first SetImage
    int height = 0;
    const CImage8* lastImage = nullptr;  // stored only
    uint8_t* cleanCopy = nullptr;        // the converted picture without the selection outline
    bool selecting = false;
    int anchorX = 0;
    int anchorY = 0;
    int currentX = 0;
    int currentY = 0;

    ImageWidgetRecord() : WidgetRecord(eImageWidget) {}
    ~ImageWidgetRecord() override;

    // The window's device context and a memory context on it; false after the warning of what
    // failed. The DIB section comes with the first SetImage.
    bool CreateContexts();
    bool SetImage(const CImage8* image) override;
    bool Paint() override;
    bool IsView() const override { return true; }
    void OnMouse(UINT message, int x, int y, CMainWindowEventInterface* handler) override;

private:
    void ReleaseDibSection();
    void SelectionStart(int x, int y);
    void SelectionTrack(int x, int y);
    void SelectionEnd(CMainWindowEventInterface* handler);
};

// The display layout of an image widget: 3 bytes a pixel in the order blue, green, red, rows from
// the bottom up, each row padded to a multiple of 4 bytes (the row alignment of a DIB).

// Bytes in one display row of a picture `width` pixels wide.
size_t DisplayStride(int width);

// Writes the image into `out` (DisplayStride(width) * height bytes) in the display layout. A grey
// byte v gives v, v, v; any other type is read as (r, g, b) triples and gives b, g, r.
void ConvertToDisplayLayout(const CImage8& image, uint8_t* out);

// Draws the selection outline (blue) of the pixels x = left .. right - 1, y = top .. bottom - 1
// into a picture of w x h pixels in the display layout. Pixels outside the picture are skipped.
void DrawSelectionRectangle(uint8_t* pixels, int w, int h, int left, int top, int right, int bottom);
