// GDI32 and WGL: device contexts over the top-level framebuffers, bitmaps and DIB sections, brushes,
// block transfers, and the OpenGL calls handed to the screen.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/src/WindowManager.h"

namespace platform {

namespace {

// A pixel store reached through a handle. The record owns `bits`: CreateDIBSection allocates them
// and DeleteObject frees them. The stock bitmap leaves `bits` null, which is how SelectedDib tells
// it from a real one.
struct Bitmap {
    int width = 0;
    int height = 0;
    int bitCount = 1;
    // Bytes from one stored row to the next, padding included, so it can exceed width times bytes
    // per pixel.
    int stride = 0;
    bool bottomUp = true;
    uint8_t* bits = nullptr;
    // The one memory context holding this bitmap, or null. While it is set, DeleteObject refuses
    // the bitmap. It stays null for the stock bitmap, which many contexts share.
    HDC selectedInto = nullptr;
    bool stock = false;
};

struct Brush {
    COLORREF color = 0;
    bool stock = false;
};

// State behind one HDC. A memory context draws into its selected bitmap, while a window context
// draws into the framebuffer of the window's top-level parent. The selected brush is only stored
// and handed back by SelectObject, since FillRect takes its brush as an argument.
struct DeviceContext {
    bool memory = false;
    HWND window = nullptr;  // null for a memory context, or a window context of no window
    // Set for a context that belongs to the window itself: ReleaseDC leaves it alive and DeleteDC
    // refuses it. Only FreeWindowDC removes it.
    bool classOwned = false;
    bool hasPaintClip = false;
    RECT paintClip = {0, 0, 0, 0};  // client coordinates
    HGDIOBJ bitmap = nullptr;       // memory contexts: the selected bitmap
    HGDIOBJ brush = nullptr;
};

// Pairs the screen's own context pointer with the window it was created for, so that
// ReleaseGLOfWindow can find it when that window goes.
struct GLContext {
    void* native = nullptr;
    HWND window = nullptr;
};

// The tables behind every handle given out here. Contexts, bitmaps, brushes and GL contexts draw
// their handles from the one counter, so a value found in one map is in no other.
struct GdiState {
    std::unordered_map<HDC, DeviceContext> dcs;
    std::unordered_map<HGDIOBJ, Bitmap> bitmaps;
    std::unordered_map<HGDIOBJ, Brush> brushes;
    std::unordered_map<HGLRC, GLContext> contexts;
    uintptr_t nextHandle = 0x20010;
    HGDIOBJ stockBitmap = nullptr;
    HGDIOBJ stockBrush = nullptr;
    HGDIOBJ stockFont = nullptr;
    HGDIOBJ sysBrushes[32] = {};
    HGLRC current = nullptr;
    HDC currentDC = nullptr;
};

// Built on first use and never destroyed, so the tables stay usable until the process ends, even
// while static objects are being torn down.
GdiState& G() {
    static GdiState* state = new GdiState();
    return *state;
}

// Handles are plain numbers, not addresses, and must not be dereferenced. They start far above 31,
// which keeps them clear of the small values that BrushColor reads as colour indexes.
void* NewHandle() {
    GdiState& g = G();
    void* h = reinterpret_cast<void*>(g.nextHandle);
    g.nextHandle += 4;
    return h;
}

// Made on first request and shared by each new memory context. Its pixels are never allocated, so
// drawing into a context that still holds it does nothing.
HGDIOBJ StockBitmap() {
    GdiState& g = G();
    if (g.stockBitmap == nullptr) {
        g.stockBitmap = NewHandle();
        Bitmap b;
        b.width = 1;
        b.height = 1;
        b.stock = true;
        g.bitmaps[g.stockBitmap] = b;
    }
    return g.stockBitmap;
}

HGDIOBJ StockBrush() {
    GdiState& g = G();
    if (g.stockBrush == nullptr) {
        g.stockBrush = NewHandle();
        Brush b;
        b.color = RGB(255, 255, 255);
        b.stock = true;
        g.brushes[g.stockBrush] = b;
    }
    return g.stockBrush;
}

// Fixed palette used for GetSysColor, GetSysColorBrush and class backgrounds, so all three agree.
// An index without its own case gives the light grey of the default.
COLORREF SysColor(int index) {
    switch (index) {
        case COLOR_WINDOW:
        case COLOR_BTNHIGHLIGHT:
        case COLOR_HIGHLIGHTTEXT:
            return RGB(255, 255, 255);
        case COLOR_WINDOWTEXT:
        case COLOR_BTNTEXT:
            return RGB(0, 0, 0);
        case COLOR_BTNFACE:
            return RGB(240, 240, 240);
        case COLOR_BTNSHADOW:
            return RGB(160, 160, 160);
        case COLOR_GRAYTEXT:
            return RGB(109, 109, 109);
        case COLOR_HIGHLIGHT:
            return RGB(0, 120, 215);
        default:
            return RGB(192, 192, 192);
    }
}

// The pointer refers into the map. Adding other contexts does not move the entry, but erasing this
// one leaves the pointer dangling, so read what is needed before the erase.
DeviceContext* FindDC(HDC dc) {
    auto it = G().dcs.find(dc);
    return it == G().dcs.end() ? nullptr : &it->second;
}

Bitmap* FindBitmap(HGDIOBJ object) {
    auto it = G().bitmaps.find(object);
    return it == G().bitmaps.end() ? nullptr : &it->second;
}

// Null covers three cases: an unknown handle, a window context, and a memory context still holding
// the stock bitmap. Callers that must tell them apart also call FindDC.
Bitmap* SelectedDib(HDC dc) {
    DeviceContext* d = FindDC(dc);
    if (d == nullptr || !d->memory) {
        return nullptr;
    }
    Bitmap* b = FindBitmap(d->bitmap);
    return b != nullptr && b->bits != nullptr ? b : nullptr;
}

// Finds the first byte of a pixel, with y counted from the top. A bottom-up bitmap stores its last
// row first: with height 4, y = 0 is stored row 3 and y = 3 is row 0. Nothing is range-checked, so
// x and y must already lie inside the bitmap, and `bits` must not be null.
uint8_t* BitmapPixel(Bitmap* b, int x, int y) {
    int row = b->bottomUp ? b->height - 1 - y : y;
    return b->bits + static_cast<size_t>(row) * static_cast<size_t>(b->stride) +
           static_cast<size_t>(x) * static_cast<size_t>(b->bitCount / 8);
}

}  // namespace

// Discards the old picture: every byte becomes 0, which is black, even if the size is unchanged.
// Pixels are three bytes, red first, with no padding between rows, unlike a DIB. Negative sizes
// count as 0.
void Framebuffer::Resize(int newWidth, int newHeight) {
    width = std::max(newWidth, 0);
    height = std::max(newHeight, 0);
    rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3u, 0);
}

// The origin is where the client area's (0, 0) falls in the framebuffer. The clip rectangles are
// already in framebuffer coordinates, so drawing methods shift their input by the origin before
// comparing.
Canvas::Canvas(Framebuffer* fb, int x, int y, std::vector<RECT> clipRects)
    : framebuffer(fb), originX(x), originY(y), clip(std::move(clipRects)) {}

// Right and bottom edges are exclusive. An empty clip list contains no point, so a canvas that
// draws nowhere answers false for any position.
bool Canvas::Contains(int x, int y) const {
    int fx = x + originX;
    int fy = y + originY;
    for (const RECT& r : clip) {
        if (fx >= r.left && fx < r.right && fy >= r.top && fy < r.bottom) {
            return true;
        }
    }
    return false;
}

// Fills the part of the rectangle inside each clip rectangle in turn. There is no separate check
// against the framebuffer size, so the clip must already lie within it, as CanvasForDC arranges.
void Canvas::FillRect(const RECT& rect, COLORREF color) {
    if (framebuffer == nullptr) {
        return;
    }
    RECT target = {rect.left + originX, rect.top + originY, rect.right + originX, rect.bottom + originY};
    for (const RECT& c : clip) {
        RECT r = Intersect(target, c);
        for (int y = r.top; y < r.bottom; y++) {
            uint8_t* p = &framebuffer->rgb[(static_cast<size_t>(y) * framebuffer->width + r.left) * 3u];
            for (int x = r.left; x < r.right; x++) {
                *p++ = GetRValue(color);
                *p++ = GetGValue(color);
                *p++ = GetBValue(color);
            }
        }
    }
}

// Draws a border one pixel thick, inside the rectangle. As right and bottom are exclusive, the far
// edges sit at right - 1 and bottom - 1.
void Canvas::FrameRect(const RECT& r, COLORREF color) {
    FillRect(RECT{r.left, r.top, r.right, r.top + 1}, color);
    FillRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, color);
    FillRect(RECT{r.left, r.top, r.left + 1, r.bottom}, color);
    FillRect(RECT{r.right - 1, r.top, r.right, r.bottom}, color);
}

void Canvas::SetPixel(int x, int y, COLORREF color) {
    BlendPixel(x, y, color, 255);
}

// Mixes the colour into what is already there, with alpha 255 replacing it and 0 or less leaving
// it alone. The Contains test also keeps the index inside the framebuffer.
void Canvas::BlendPixel(int x, int y, COLORREF color, int alpha) {
    if (framebuffer == nullptr || alpha <= 0 || !Contains(x, y)) {
        return;
    }
    alpha = std::min(alpha, 255);
    uint8_t* p =
        &framebuffer->rgb[(static_cast<size_t>(y + originY) * framebuffer->width + (x + originX)) * 3u];
    const int c[3] = {GetRValue(color), GetGValue(color), GetBValue(color)};
    for (int i = 0; i < 3; i++) {
        // Adding 127 before dividing rounds to nearest. Colour 200 over 100 at alpha 128 gives
        // (25600 + 12700 + 127) / 255 = 150. At alpha 255 the result is exactly the new colour,
        // which SetPixel relies on.
        p[i] = static_cast<uint8_t>((c[i] * alpha + p[i] * (255 - alpha) + 127) / 255);
    }
}

// Turns a window context into something that can be drawn on. Memory contexts and windows not
// shown get a canvas with a null framebuffer and no clip, on which the drawing methods do nothing.
// The clip is taken at the time of the call, so a canvas should not be kept while windows move or
// resize.
Canvas CanvasForDC(HDC dc) {
    DeviceContext* d = FindDC(dc);
    Window* w = d != nullptr && !d->memory ? GetWindowRecord(d->window) : nullptr;
    if (w == nullptr || !IsShownOnScreen(w)) {
        return Canvas(nullptr, 0, 0, {});
    }
    Window* top = TopLevelOf(w);
    RECT client = ClientInFramebuffer(w);
    std::vector<RECT> clip = VisibleRegion(w);
    // Canvas::FillRect and BitBlt index the pixels straight from the clip, so without this step a
    // window reaching past the framebuffer would make them write outside it.
    IntersectRegion(clip, RECT{0, 0, top->framebuffer->width, top->framebuffer->height});
    if (d->hasPaintClip) {
        // The paint clip is kept in client coordinates and is shifted here to match the rest of
        // the clip.
        RECT pc = {d->paintClip.left + client.left, d->paintClip.top + client.top,
                   d->paintClip.right + client.left, d->paintClip.bottom + client.top};
        IntersectRegion(clip, pc);
    }
    RECT bounds = {0, 0, 0, 0};
    for (const RECT& r : clip) {
        bounds = Union(bounds, r);
    }
    // The whole clip area is marked before anything is drawn, however little the caller then
    // changes. Asking for a canvas therefore counts as a change, which is why GetPixel reads the
    // framebuffer directly. It must also come before the clip is moved away below.
    MarkChanged(top, bounds);
    return Canvas(top->framebuffer.get(), client.left, client.top, std::move(clip));
}

HDC CreateWindowDC(HWND window, bool classOwned) {
    HDC dc = reinterpret_cast<HDC>(NewHandle());
    DeviceContext d;
    d.window = window;
    d.classOwned = classOwned;
    d.brush = StockBrush();
    G().dcs[dc] = d;
    return dc;
}

// Removes the context without looking at `classOwned`, so it is also the way to drop a window's
// own context.
void FreeWindowDC(HDC dc) {
    G().dcs.erase(dc);
}

// Limits later drawing through this context to one client rectangle; null lifts the limit. It acts
// through CanvasForDC, so a canvas already obtained keeps its old clip.
void SetPaintClip(HDC dc, const RECT* clientRect) {
    DeviceContext* d = FindDC(dc);
    if (d == nullptr) {
        return;
    }
    d->hasPaintClip = clientRect != nullptr;
    d->paintClip = clientRect != nullptr ? *clientRect : RECT{0, 0, 0, 0};
}

HWND WindowOfDC(HDC dc) {
    DeviceContext* d = FindDC(dc);
    return d != nullptr && !d->memory ? d->window : nullptr;
}

// Drops every GL context created for the window. One that is current is released first, so the
// screen is not asked to delete a context still in use.
void ReleaseGLOfWindow(HWND window) {
    GdiState& g = G();
    for (auto it = g.contexts.begin(); it != g.contexts.end();) {
        if (it->second.window == window) {
            if (Screen* screen = CurrentScreen()) {
                if (g.current == it->first) {
                    screen->MakeGLCurrent(nullptr, nullptr);
                    g.current = nullptr;
                    g.currentDC = nullptr;
                }
                screen->DeleteGLContext(it->second.native);
            }
            // Erasing returns the next entry, so the iterator advances only in the other branch;
            // stepping here as well would skip one.
            it = g.contexts.erase(it);
        } else {
            ++it;
        }
    }
}

// Accepts either a brush handle or a small number standing for a system colour. COLOR_WINDOW is 5,
// so a class background of 6 gives SysColor(5), white. `valid` must not be null; it separates an
// unknown brush from a black one, since both return 0.
COLORREF BrushColor(HBRUSH brush, bool* valid) {
    uintptr_t value = reinterpret_cast<uintptr_t>(brush);
    if (value > 0 && value <= 31) {  // a class background given as colour index + 1
        *valid = true;
        return SysColor(static_cast<int>(value) - 1);
    }
    auto it = G().brushes.find(brush);
    *valid = it != G().brushes.end();
    return *valid ? it->second.color : 0;
}

}  // namespace platform

using namespace platform;

extern "C" {

HDC WINAPI GetDC(HWND window) {
    if (window == nullptr) {
        return CreateWindowDC(nullptr, false);  // the screen: draws nowhere
    }
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        return nullptr;
    }
    // A window with its own context gets that same handle each time. Otherwise each call makes a
    // new context, which lasts until ReleaseDC or DeleteDC.
    return w->ownDC != nullptr ? w->ownDC : CreateWindowDC(window, false);
}

// The window must be the one the context was made for, null for a screen context. Releasing is
// also the point where finished drawing is passed on through PresentChanges, for a class-owned
// context too.
int WINAPI ReleaseDC(HWND window, HDC dc) {
    DeviceContext* d = FindDC(dc);
    if (d == nullptr || d->memory || d->window != window) {
        return 0;
    }
    if (!d->classOwned) {
        FreeWindowDC(dc);
    }
    PresentChanges();
    return 1;
}

// The given context is only checked for existence. Nothing is copied from it, because the pixel
// format comes from whichever DIB section is selected later.
HDC WINAPI CreateCompatibleDC(HDC dc) {
    if (dc != nullptr && FindDC(dc) == nullptr) {
        return nullptr;
    }
    HDC memory = reinterpret_cast<HDC>(NewHandle());
    DeviceContext d;
    d.memory = true;
    d.bitmap = StockBitmap();
    d.brush = StockBrush();
    G().dcs[memory] = d;
    return memory;
}

BOOL WINAPI DeleteDC(HDC dc) {
    DeviceContext* d = FindDC(dc);
    if (d == nullptr) {
        return FALSE;
    }
    if (d->classOwned) {
        return FALSE;  // the window's own context lives as long as the window
    }
    // Lets go of the selected bitmap; otherwise it would stay marked as in use and DeleteObject
    // would refuse it for good. The bitmap itself survives.
    if (Bitmap* b = FindBitmap(d->bitmap)) {
        if (b->selectedInto == dc) {
            b->selectedInto = nullptr;
        }
    }
    G().dcs.erase(dc);
    return TRUE;
}

// Swaps in a bitmap or brush and returns the one it replaces, so the caller can put it back.
// Selecting the old bitmap again is what frees a DIB section for DeleteObject or for another
// context.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    DeviceContext* d = FindDC(dc);
    if (d == nullptr || object == nullptr) {
        return nullptr;
    }
    if (Bitmap* b = FindBitmap(object)) {
        if (!d->memory) {
            return nullptr;  // bitmaps go only into memory contexts
        }
        if (b->selectedInto != nullptr && b->selectedInto != dc && !b->stock) {
            return nullptr;  // a bitmap is in at most one context
        }
        HGDIOBJ previous = d->bitmap;
        // The old bitmap is released before the new one is marked. When the same bitmap is
        // selected twice, both are one record, and the reverse order would leave it marked as
        // free.
        if (Bitmap* old = FindBitmap(previous)) {
            if (old->selectedInto == dc) {
                old->selectedInto = nullptr;
            }
        }
        if (!b->stock) {
            b->selectedInto = dc;
        }
        d->bitmap = object;
        return previous;
    }
    if (G().brushes.count(object) != 0) {
        HGDIOBJ previous = d->brush;
        d->brush = object;
        return previous;
    }
    return nullptr;
}

// Stock objects report success but stay, because their handles are cached in the state and handed
// out again.
BOOL WINAPI DeleteObject(HGDIOBJ object) {
    GdiState& g = G();
    if (Bitmap* b = FindBitmap(object)) {
        if (b->stock) {
            return TRUE;
        }
        if (b->selectedInto != nullptr) {
            return FALSE;  // still selected into a context
        }
        // Pairs with the calloc in CreateDIBSection. The pointer that call gave to the application
        // is invalid from here on.
        free(b->bits);
        g.bitmaps.erase(object);
        return TRUE;
    }
    if (object != nullptr && object == g.stockFont) {
        return TRUE;
    }
    auto brush = g.brushes.find(object);
    if (brush != g.brushes.end()) {
        if (!brush->second.stock) {
            g.brushes.erase(brush);
        }
        return TRUE;
    }
    return FALSE;
}

HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    // Cleared before any check, so a call that fails leaves the caller with null and not an old
    // pointer.
    if (bits != nullptr) {
        *bits = nullptr;
    }
    if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr) {
        SetLastError(87);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 ||
        (h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB) {
        SetLastError(87);
        return nullptr;
    }
    int64_t width = h.biWidth;
    // Widened before negating, because the most negative 32-bit height has no positive 32-bit
    // counterpart.
    int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    // Rows are padded to a multiple of four bytes. Three pixels at 24 bits are 72 bits: (72 + 31)
    // / 32 = 3 words, so 12 bytes for 9 bytes of colour.
    int64_t stride = ((width * h.biBitCount + 31) / 32) * 4;
    // Far beyond any screen; keeps the size inside 32-bit arithmetic as GDI's own limits do.
    if (width > 65536 || height > 65536 || stride * height > (int64_t(1) << 30)) {
        SetLastError(8);  // ERROR_NOT_ENOUGH_MEMORY
        return nullptr;
    }
    // Zeroed, so a new section starts black. The application writes to this same memory directly,
    // and BitBlt and GetPixel see its changes with no further call.
    uint8_t* memory = static_cast<uint8_t*>(calloc(static_cast<size_t>(stride * height), 1));
    if (memory == nullptr) {
        SetLastError(8);
        return nullptr;
    }
    HGDIOBJ handle = NewHandle();
    Bitmap b;
    b.width = static_cast<int>(width);
    b.height = static_cast<int>(height);
    b.bitCount = h.biBitCount;
    b.stride = static_cast<int>(stride);
    // A positive height means the rows are stored from the bottom up, a negative one from the top
    // down.
    b.bottomUp = h.biHeight > 0;
    b.bits = memory;
    G().bitmaps[handle] = b;
    if (bits != nullptr) {
        *bits = memory;
    }
    return reinterpret_cast<HBITMAP>(handle);
}

// Copies from a DIB section selected into a memory context, to a window or to another memory
// context. Only SRCCOPY is known. Source pixels outside the bitmap are not copied.
BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                   DWORD rop) {
    DeviceContext* dst = FindDC(destination);
    Bitmap* src = SelectedDib(source);
    // The source is looked up again because a null `src` does not say whether the handle is
    // unknown, which is a failure, or merely has no pixels, which counts as success.
    if (dst == nullptr || FindDC(source) == nullptr || rop != SRCCOPY) {
        return FALSE;
    }
    if (src == nullptr) {
        return TRUE;  // the stock bitmap of an empty memory context holds nothing to show
    }
    // Clip the source rectangle to the bitmap, moving the destination with it.
    if (sourceX < 0) {
        width += sourceX;
        x -= sourceX;
        sourceX = 0;
    }
    if (sourceY < 0) {
        height += sourceY;
        y -= sourceY;
        sourceY = 0;
    }
    // After this the source rectangle lies wholly inside the bitmap, so the loops below check only
    // the destination.
    width = std::min(width, src->width - sourceX);
    height = std::min(height, src->height - sourceY);
    if (width <= 0 || height <= 0) {
        return TRUE;
    }
    int step = src->bitCount / 8;
    if (dst->memory) {
        Bitmap* to = SelectedDib(destination);
        if (to == nullptr) {
            return TRUE;
        }
        int toStep = to->bitCount / 8;
        // Works pixel by pixel because the two bitmaps may differ in depth and row order. Both
        // store blue, green, red, so the first three bytes carry over unchanged.
        for (int j = 0; j < height; j++) {
            int ty = y + j;
            if (ty < 0 || ty >= to->height) {
                continue;
            }
            for (int i = 0; i < width; i++) {
                int tx = x + i;
                if (tx < 0 || tx >= to->width) {
                    continue;
                }
                const uint8_t* p = BitmapPixel(src, sourceX + i, sourceY + j);
                uint8_t* q = BitmapPixel(to, tx, ty);
                q[0] = p[0];
                q[1] = p[1];
                q[2] = p[2];
                // A 32-bit target has a fourth byte. It is taken from a 32-bit source and set to 0
                // when the source has only 24 bits.
                if (toStep == 4) {
                    q[3] = step == 4 ? p[3] : 0;
                }
            }
        }
        return TRUE;
    }
    Canvas canvas = CanvasForDC(destination);
    if (canvas.framebuffer == nullptr) {
        return TRUE;
    }
    Framebuffer* fb = canvas.framebuffer;
    RECT target = {x + canvas.originX, y + canvas.originY, x + width + canvas.originX,
                   y + height + canvas.originY};
    for (const RECT& c : canvas.clip) {
        RECT r = Intersect(target, c);
        for (int fy = r.top; fy < r.bottom; fy++) {
            uint8_t* q = &fb->rgb[(static_cast<size_t>(fy) * fb->width + r.left) * 3u];
            // The source start moves by as much as the clip cut off. With target.left 100 and a
            // clip starting at 120, reading begins 20 columns in. It is found afresh for each row
            // because stored rows may run upwards; within a row, pixels always follow one another.
            const uint8_t* p =
                BitmapPixel(src, sourceX + (r.left - target.left), sourceY + (fy - target.top));
            for (int fx = r.left; fx < r.right; fx++) {
                q[0] = p[2];  // the DIB holds blue, green, red
                q[1] = p[1];
                q[2] = p[0];
                q += 3;
                p += step;
            }
        }
    }
    return TRUE;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    HGDIOBJ handle = NewHandle();
    Brush b;
    b.color = color;
    G().brushes[handle] = b;
    return reinterpret_cast<HBRUSH>(handle);
}

// The standard controls draw their text in one face (TextRenderer), so the GUI font is a handle
// that a control takes with WM_SETFONT and nothing more.
HGDIOBJ WINAPI GetStockObject(int index) {
    if (index != DEFAULT_GUI_FONT) {
        return nullptr;
    }
    GdiState& g = G();
    if (g.stockFont == nullptr) {
        g.stockFont = NewHandle();
    }
    return g.stockFont;
}

// Each index gets one brush, made on first use and then returned again. It is marked stock so that
// a caller's DeleteObject cannot invalidate the cached handle.
HBRUSH WINAPI GetSysColorBrush(int index) {
    if (index < 0 || index >= 32) {
        return nullptr;
    }
    GdiState& g = G();
    if (g.sysBrushes[index] == nullptr) {
        g.sysBrushes[index] = NewHandle();
        Brush b;
        b.color = SysColor(index);
        b.stock = true;
        g.brushes[g.sysBrushes[index]] = b;
    }
    return reinterpret_cast<HBRUSH>(g.sysBrushes[index]);
}

DWORD WINAPI GetSysColor(int index) {
    return SysColor(index);
}

// Fills with the given brush, which may also be a system colour index plus one. It returns 0 only
// for a bad context, rectangle or brush; having nothing visible to fill still counts as success.
int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    bool valid = false;
    COLORREF color = BrushColor(brush, &valid);
    DeviceContext* d = FindDC(dc);
    if (d == nullptr || rect == nullptr || !valid) {
        return 0;
    }
    if (d->memory) {
        Bitmap* b = SelectedDib(dc);
        if (b == nullptr) {
            return 1;
        }
        RECT r = Intersect(*rect, RECT{0, 0, b->width, b->height});
        for (int y = r.top; y < r.bottom; y++) {
            for (int x = r.left; x < r.right; x++) {
                uint8_t* p = BitmapPixel(b, x, y);
                // DIB order is blue first. The fourth byte of a 32-bit bitmap keeps its value.
                p[0] = GetBValue(color);
                p[1] = GetGValue(color);
                p[2] = GetRValue(color);
            }
        }
        return 1;
    }
    Canvas canvas = CanvasForDC(dc);
    canvas.FillRect(*rect, color);
    return 1;
}

COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color) {
    Canvas canvas = CanvasForDC(dc);
    // Tested here because the canvas silently ignores points outside its clip, while the caller
    // must be told with -1 that nothing was drawn.
    if (!canvas.Contains(x, y)) {
        return static_cast<COLORREF>(-1);
    }
    canvas.SetPixel(x, y, color);
    return color;
}

// Reads a memory context's DIB or the window's stored picture. For a window only the client area
// and framebuffer bounds count, not visibility, so the answer is whatever was last drawn at that
// spot of the shared framebuffer.
COLORREF WINAPI GetPixel(HDC dc, int x, int y) {
    DeviceContext* d = FindDC(dc);
    if (d == nullptr) {
        return static_cast<COLORREF>(-1);
    }
    if (d->memory) {
        Bitmap* b = SelectedDib(dc);
        if (b == nullptr || x < 0 || y < 0 || x >= b->width || y >= b->height) {
            return static_cast<COLORREF>(-1);
        }
        const uint8_t* p = BitmapPixel(b, x, y);
        return RGB(p[2], p[1], p[0]);
    }
    Window* w = GetWindowRecord(d->window);
    if (w == nullptr) {
        return static_cast<COLORREF>(-1);
    }
    RECT client = ClientInFramebuffer(w);
    Framebuffer* fb = TopLevelOf(w)->framebuffer.get();
    int fx = x + client.left;
    int fy = y + client.top;
    if (x < 0 || y < 0 || fx >= client.right || fy >= client.bottom || fx >= fb->width || fy >= fb->height) {
        return static_cast<COLORREF>(-1);
    }
    const uint8_t* p = &fb->rgb[(static_cast<size_t>(fy) * fb->width + fx) * 3u];
    return RGB(p[0], p[1], p[2]);
}

// OpenGL: the pixel format belongs to the window; the rest is the screen's.
int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor) {
    HWND window = WindowOfDC(dc);
    Screen* screen = CurrentScreen();
    if (window == nullptr || descriptor == nullptr || screen == nullptr) {
        SetLastError(2000);  // ERROR_INVALID_PIXEL_FORMAT
        return 0;
    }
    int format = screen->ChoosePixelFormat(window, descriptor);
    if (format == 0) {
        SetLastError(2000);
    }
    return format;
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor) {
    Window* w = GetWindowRecord(WindowOfDC(dc));
    Screen* screen = CurrentScreen();
    // A nonzero `pixelFormat` marks the window as ready for GL; wglCreateContext and SwapBuffers
    // refuse it until then.
    if (w == nullptr || format <= 0 || screen == nullptr || w->pixelFormat != 0) {
        SetLastError(2000);
        return FALSE;  // also a second format for the same window, as on Windows
    }
    if (!screen->SetPixelFormat(w->handle, format, descriptor)) {
        SetLastError(2000);
        return FALSE;
    }
    // Recorded only once the screen has accepted the format, so a refused attempt can be repeated
    // with another one.
    w->pixelFormat = format;
    return TRUE;
}

int WINAPI GetPixelFormat(HDC dc) {
    Window* w = GetWindowRecord(WindowOfDC(dc));
    return w != nullptr ? w->pixelFormat : 0;
}

BOOL WINAPI SwapBuffers(HDC dc) {
    Window* w = GetWindowRecord(WindowOfDC(dc));
    Screen* screen = CurrentScreen();
    if (w == nullptr || w->pixelFormat == 0 || screen == nullptr) {
        return FALSE;
    }
    return screen->SwapGLBuffers(w->handle) ? TRUE : FALSE;
}

// Needs SetPixelFormat to have succeeded on the window first. The application gets a handle from
// this module's counter, and the screen's own pointer stays in the table.
HGLRC WINAPI wglCreateContext(HDC dc) {
    Window* w = GetWindowRecord(WindowOfDC(dc));
    Screen* screen = CurrentScreen();
    if (w == nullptr || w->pixelFormat == 0 || screen == nullptr) {
        SetLastError(2000);
        return nullptr;
    }
    void* native = screen->CreateGLContext(w->handle);
    if (native == nullptr) {
        return nullptr;
    }
    HGLRC handle = reinterpret_cast<HGLRC>(NewHandle());
    G().contexts[handle] = GLContext{native, w->handle};
    return handle;
}

BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context) {
    GdiState& g = G();
    Screen* screen = CurrentScreen();
    // A null context releases the current one and always succeeds; `dc` is not looked at.
    if (context == nullptr) {
        if (g.current != nullptr && screen != nullptr) {
            screen->MakeGLCurrent(nullptr, nullptr);
        }
        g.current = nullptr;
        g.currentDC = nullptr;
        return TRUE;
    }
    auto it = g.contexts.find(context);
    HWND window = WindowOfDC(dc);
    // The order matters: the entry is read only once it is known to exist. If the screen refuses,
    // the recorded context and device context stay as they were.
    if (it == g.contexts.end() || window == nullptr || screen == nullptr ||
        !screen->MakeGLCurrent(window, it->second.native)) {
        SetLastError(2000);
        return FALSE;
    }
    g.current = context;
    g.currentDC = dc;
    return TRUE;
}

BOOL WINAPI wglDeleteContext(HGLRC context) {
    GdiState& g = G();
    auto it = g.contexts.find(context);
    if (it == g.contexts.end()) {
        SetLastError(6);  // ERROR_INVALID_HANDLE
        return FALSE;
    }
    Screen* screen = CurrentScreen();
    // The context is released before it is deleted, and the record cleared, so
    // wglGetCurrentContext cannot return a deleted handle.
    if (g.current == context) {
        if (screen != nullptr) {
            screen->MakeGLCurrent(nullptr, nullptr);
        }
        g.current = nullptr;
        g.currentDC = nullptr;
    }
    bool ok = screen != nullptr && screen->DeleteGLContext(it->second.native);
    // The handle is gone even if the screen could not delete its context, so a second call with it
    // fails as an invalid handle.
    g.contexts.erase(it);
    return ok ? TRUE : FALSE;
}

HGLRC WINAPI wglGetCurrentContext() {
    return G().current;
}

HDC WINAPI wglGetCurrentDC() {
    return G().currentDC;
}

}  // extern "C"
