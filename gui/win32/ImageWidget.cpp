// The image widget: its device contexts, SetImage with its DIB section, painting with the
// selection outline, the selection drag, the release of it all, and the display layout.
#include "gui/win32/ImageWidget.h"

#include <windows.h>

#include <cstring>

#include "gui/win32/Warnings.h"

namespace {

// The box of two corners as a platform rectangle: right and bottom exclusive.
RECT BoxOf(int ax, int ay, int bx, int by) {
    RECT r;
    r.left = ax < bx ? ax : bx;
    r.top = ay < by ? ay : by;
    r.right = ax > bx ? ax : bx;
    r.bottom = ay > by ? ay : by;
    return r;
}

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

size_t DisplayStride(int width) {
    return (3u * static_cast<size_t>(width) + 3u) & ~static_cast<size_t>(3);
}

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
                row[0] = in[2];
                row[1] = in[1];
                row[2] = in[0];
                in += 3;
                row += 3;
            }
        }
    }
}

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

bool ImageWidgetRecord::SetImage(const CImage8* image) {
    if (image == nullptr || (image->pixels == nullptr && image->width > 0 && image->height > 0)) {
        return false;  // nothing to show
    }
    lastImage = image;
    const size_t bytes = DisplayStride(image->width) * static_cast<size_t>(image->height);
    if (image->width != width || image->height != height) {
        ReleaseDibSection();
        delete[] cleanCopy;
        cleanCopy = nullptr;
        dibBits = nullptr;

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
        dibSection = CreateDIBSection(windowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (dibSection == nullptr) {
            Warn("Couldn't create DIB.");
            bits = nullptr;
        }
        dibBits = static_cast<uint8_t*>(bits);
        previousBitmap = SelectObject(memoryDC, dibSection);
        if (previousBitmap == nullptr) {
            Warn("Couldn't Select Object.");
        }
        width = image->width;
        height = image->height;
        // Zeroed, so that the fill bytes at the ends of the rows are defined.
        cleanCopy = new uint8_t[bytes > 0 ? bytes : 1]();
    }
    ConvertToDisplayLayout(*image, cleanCopy);
    // Without a DIB section the converted picture has nowhere to go, and the widget is not
    // painted; the next image of another size tries again.
    if (dibBits != nullptr) {
        memcpy(dibBits, cleanCopy, bytes);
    }
    InvalidateRect(window, nullptr, FALSE);
    return true;
}

// Only with a DIB section to show; until the first picture the window is left to DefWindowProc.
bool ImageWidgetRecord::Paint() {
    if (dibSection == nullptr) {
        return false;
    }
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (selecting && (currentX != anchorX || currentY != anchorY)) {
        memcpy(dibBits, cleanCopy, DisplayStride(width) * static_cast<size_t>(height));
        int left = anchorX < currentX ? anchorX : currentX;
        int top = anchorY < currentY ? anchorY : currentY;
        int right = anchorX > currentX ? anchorX : currentX;
        int bottom = anchorY > currentY ? anchorY : currentY;
        DrawSelectionRectangle(dibBits, width, height, left, top, right, bottom);
    }
    // The platform limits the copy to the invalidated area.
    BitBlt(dc, 0, 0, width, height, memoryDC, 0, 0, SRCCOPY);
    EndPaint(window, &paint);
    return true;
}

ImageWidgetRecord::~ImageWidgetRecord() {
    delete[] cleanCopy;
    ReleaseDibSection();
    if (memoryDC != nullptr && !DeleteDC(memoryDC)) {
        ShutdownWarn("Release Compatible Device Context Failed.");
    }
    if (windowDC != nullptr && !ReleaseDC(window, windowDC)) {
        ShutdownWarn("Release Device Context Failed.");
    }
}

bool ImageWidgetRecord::CreateContexts() {
    windowDC = GetDC(window);
    if (windowDC == nullptr) {
        Warn("Couldn't create device context.");
        return false;
    }
    memoryDC = CreateCompatibleDC(windowDC);
    if (memoryDC == nullptr) {
        Warn("Couldn't create compatible device context.");
        return false;
    }
    return true;
}

void ImageWidgetRecord::ReleaseDibSection() {
    if (dibSection != nullptr) {
        SelectObject(memoryDC, previousBitmap);
        DeleteObject(dibSection);
        dibSection = nullptr;
        previousBitmap = nullptr;
    }
}

// The left button drags the selection; the other buttons leave it alone.
void ImageWidgetRecord::OnMouse(UINT message, int x, int y, CMainWindowEventInterface* handler) {
    switch (message) {
        case WM_LBUTTONDOWN:
            SelectionStart(x, y);
            break;
        case WM_MOUSEMOVE:
            SelectionTrack(x, y);
            break;
        case WM_LBUTTONUP:
            SelectionEnd(handler);
            break;
        default:
            break;
    }
}

void ImageWidgetRecord::SelectionStart(int x, int y) {
    if (selecting) {
        selecting = false;  // a second press cancels the drag, without a callback
        return;
    }
    anchorX = x;
    anchorY = y;
    currentX = x;
    currentY = y;
    selecting = x >= 0 && x < width && y >= 0 && y < height;
}

void ImageWidgetRecord::SelectionTrack(int x, int y) {
    if (!selecting || x < 0 || x >= width || y < 0 || y >= height) {
        return;
    }
    int oldX = currentX;
    int oldY = currentY;
    currentX = x;
    currentY = y;
    // The outline at its new place, and the area of the old one so that it is wiped.
    RECT now = BoxOf(anchorX, anchorY, x, y);
    RECT before = BoxOf(anchorX, anchorY, oldX, oldY);
    InvalidateRect(window, &now, FALSE);
    InvalidateRect(window, &before, FALSE);
}

void ImageWidgetRecord::SelectionEnd(CMainWindowEventInterface* handler) {
    if (!selecting) {
        return;
    }
    selecting = false;
    if (handler != nullptr) {
        if (currentX == anchorX && currentY == anchorY) {
            handler->OnPointClicked(this, anchorX, anchorY);
        } else {
            RECT box = BoxOf(anchorX, anchorY, currentX, currentY);
            handler->OnRectangleSelected(this, box.left, box.top, box.right, box.bottom);
        }
    }
    // The callback may have replaced the picture; either way the outline goes.
    if (dibBits != nullptr && cleanCopy != nullptr) {
        memcpy(dibBits, cleanCopy, DisplayStride(width) * static_cast<size_t>(height));
    }
    InvalidateRect(window, nullptr, FALSE);
}
