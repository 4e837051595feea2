// Image display: conversion into the display layout, SetImage with its DIB section, painting with
// the selection outline, and the GL widget's presenting calls.
#include "gui/win32/ImageDisplay.h"

#include <windows.h>

#include <cstring>

#include "gui/win32/Win32MainWindow.h"

namespace {

// Shows a CImage8 in an image widget by way of a 24-bit DIB section. SetImage converts the picture
// into cleanCopy, copies that into the section's bits and invalidates the window; PaintImageWidget
// later draws any selection outline into those bits and blits them through memoryDC. The record's
// width and height give the size that both buffers were made for, so they must change together
// with the buffers. The two GL calls share none of this and only forward to the widget's device
// and rendering contexts.
void Warn(const char* text) {
    MessageBoxA(nullptr, text, "ERROR", MB_ICONWARNING);
}

// Takes y from the top, while the rows are stored from the bottom up: with h = 4, y = 0 lands in
// row 3. Points outside the picture are dropped here, so callers may pass negative coordinates.
void PaintOutlinePixel(uint8_t* pixels, int w, int h, size_t stride, int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) {
        return;
    }
    uint8_t* p = pixels + static_cast<size_t>(h - 1 - y) * stride + 3u * static_cast<size_t>(x);
    p[0] = 255;  // blue
    p[1] = 0;
    p[2] = 0;
}

}  // namespace

// Rounds a row of three-byte pixels up to a multiple of 4, as a DIB requires. Width 5 needs 15
// bytes and gives 18 & ~3 = 16; width 4 needs 12 and stays at 12.
size_t DisplayStride(int width) {
    return (3u * static_cast<size_t>(width) + 3u) & ~static_cast<size_t>(3);
}

// The out buffer must hold DisplayStride(width) * height bytes. Input rows are read one after
// another with no fill between them, whereas each output row starts at its own stride; the fill
// bytes at its end are left untouched.
void ConvertToDisplayLayout(const CImage8& image, uint8_t* out) {
    const int w = image.width;
    const int h = image.height;
    const size_t stride = DisplayStride(w);
    const uint8_t* in = image.pixels;
    // The type alone decides how the bytes are read; bytesPerPixel is not consulted.
    for (int y = 0; y < h; y++) {
        uint8_t* row = out + static_cast<size_t>(h - 1 - y) * stride;
        if (image.type == CImage8::eGrayScale) {
            for (int x = 0; x < w; x++) {
                uint8_t v = *in++;
                row[0] = v;
                row[1] = v;
                row[2] = v;
                row += 3;
            }
        } else {
            for (int x = 0; x < w; x++) {
                // The input is red, green, blue and a DIB wants blue first, so the outer two bytes
                // change places.
                row[0] = in[2];
                row[1] = in[1];
                row[2] = in[0];
                in += 3;
                row += 3;
            }
        }
    }
}

// The right and bottom edges are exclusive. In a 10 by 10 picture, (2, 3, 6, 7) paints columns 2
// to 5 in rows 3 and 6, then rows 4 to 6 in columns 2 and 5.
void DrawSelectionRectangle(uint8_t* pixels, int w, int h, int left, int top, int right, int bottom) {
    const size_t stride = DisplayStride(w);
    if (right >= w) {
        right = w - 1;
    }
    if (bottom >= h) {
        bottom = h - 1;
    }
    if (left < right) {
        for (int x = left; x <= right - 1; x++) {
            PaintOutlinePixel(pixels, w, h, stride, x, top);
            PaintOutlinePixel(pixels, w, h, stride, x, bottom - 1);
        }
    }
    if (bottom > top + 1) {
        for (int y = top + 1; y <= bottom - 1; y++) {
            PaintOutlinePixel(pixels, w, h, stride, left, y);
            PaintOutlinePixel(pixels, w, h, stride, right - 1, y);
        }
    }
}

bool CWin32MainWindow::SetImage(WidgetHandle widget, const CImage8* image) {
    if (widget == nullptr || widget->kind != eImageWidget) {
        return false;
    }
    if (image == nullptr || (image->pixels == nullptr && image->width > 0 && image->height > 0)) {
        return false;  // nothing to show
    }
    ImageWidgetRecord* record = static_cast<ImageWidgetRecord*>(widget);
    record->lastImage = image;
    const size_t bytes = DisplayStride(image->width) * static_cast<size_t>(image->height);
    // A picture of the same size reuses the DIB section and cleanCopy, so a stream of equal frames
    // allocates nothing here.
    if (image->width != record->width || image->height != record->height) {
        if (record->dibSection != nullptr) {
            // GDI does not delete a bitmap that is still selected into a device context, so the
            // earlier one is put back first.
            SelectObject(record->memoryDC, record->previousBitmap);
            DeleteObject(record->dibSection);
            record->dibSection = nullptr;
            record->previousBitmap = nullptr;
        }
        delete[] record->cleanCopy;
        record->cleanCopy = nullptr;
        // The bits belong to the DIB section and went with it, so the pointer is only cleared, not
        // freed.
        record->dibBits = nullptr;

        BITMAPINFO info;
        memset(&info, 0, sizeof(info));
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = image->width;
        info.bmiHeader.biHeight = image->height;  // positive: rows from the bottom up
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        info.bmiHeader.biSizeImage = 0;
        info.bmiHeader.biXPelsPerMeter = 1;
        info.bmiHeader.biYPelsPerMeter = 1;
        info.bmiHeader.biClrUsed = 0;
        info.bmiHeader.biClrImportant = 0;
        void* bits = nullptr;
        record->dibSection = CreateDIBSection(record->windowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (record->dibSection == nullptr) {
            Warn("Couldn't create DIB.");
            bits = nullptr;
        }
        record->dibBits = static_cast<uint8_t*>(bits);
        // The bitmap that was in memoryDC is kept, because it has to be selected again before this
        // section can be deleted.
        record->previousBitmap = SelectObject(record->memoryDC, record->dibSection);
        if (record->previousBitmap == nullptr) {
            Warn("Couldn't Select Object.");
        }
        record->width = image->width;
        record->height = image->height;
        // Zeroed, so that the fill bytes at the ends of the rows are defined.
        record->cleanCopy = new uint8_t[bytes > 0 ? bytes : 1]();
    }
    ConvertToDisplayLayout(*image, record->cleanCopy);
    // Without a DIB section the converted picture has nowhere to go, and the widget is not
    // painted; the next image of another size tries again.
    if (record->dibBits != nullptr) {
        memcpy(record->dibBits, record->cleanCopy, bytes);
    }
    // Painting happens later, on WM_PAINT. FALSE skips erasing the background, which the picture
    // covers anyway and which would flicker.
    InvalidateRect(record->window, nullptr, FALSE);
    return true;
}

void CWin32MainWindow::PaintImageWidget(ImageWidgetRecord* record) {
    PAINTSTRUCT paint;
    // BeginPaint also marks the window as painted; without it and the matching EndPaint, WM_PAINT
    // would keep coming.
    HDC dc = BeginPaint(record->window, &paint);
    if (record->selecting && (record->currentX != record->anchorX || record->currentY != record->anchorY)) {
        // The previous outline was drawn straight into the DIB bits, so the clean picture is
        // restored before the new one is drawn; otherwise a drag would leave a trail of
        // rectangles.
        memcpy(record->dibBits, record->cleanCopy,
               DisplayStride(record->width) * static_cast<size_t>(record->height));
        // The drag may run in any direction, so the two corners are sorted: anchor (8, 2) and
        // current (3, 6) give left 3, top 2, right 8, bottom 6.
        int left = record->anchorX < record->currentX ? record->anchorX : record->currentX;
        int top = record->anchorY < record->currentY ? record->anchorY : record->currentY;
        int right = record->anchorX > record->currentX ? record->anchorX : record->currentX;
        int bottom = record->anchorY > record->currentY ? record->anchorY : record->currentY;
        DrawSelectionRectangle(record->dibBits, record->width, record->height, left, top, right, bottom);
    }
    // The platform limits the copy to the invalidated area.
    BitBlt(dc, 0, 0, record->width, record->height, record->memoryDC, 0, 0, SRCCOPY);
    EndPaint(record->window, &paint);
}

bool CWin32MainWindow::SwapGLBuffers(WidgetHandle widget) {
    if (widget == nullptr || widget->kind != eGLWidget) {
        return false;
    }
    SwapBuffers(static_cast<GLWidgetRecord*>(widget)->windowDC);
    return true;
}

bool CWin32MainWindow::MakeGLCurrent(WidgetHandle widget) {
    if (widget == nullptr || widget->kind != eGLWidget) {
        return false;
    }
    // The cast relies on the kind check above. The context becomes current for the calling thread
    // only.
    GLWidgetRecord* record = static_cast<GLWidgetRecord*>(widget);
    wglMakeCurrent(record->windowDC, record->renderingContext);
    return true;
}
