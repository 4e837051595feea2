// Drawing surface of one window inside its top-level window's framebuffer, clipped to what of the
// window may be drawn on. Controls paint and text is drawn through it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace platform {

// The pixels of one top-level window's client area: RGB, 3 bytes a pixel, rows from the top, no
// padding between rows.
struct Framebuffer {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    void Resize(int newWidth, int newHeight);
};

class Canvas {
public:
    // originX, originY: where the window's client (0, 0) lies in the framebuffer; clip: framebuffer
    // rectangles (disjoint) that may be written.
    Canvas(Framebuffer* framebuffer, int originX, int originY, std::vector<RECT> clip);

    // All coordinates below are client coordinates of the window.
    void FillRect(const RECT& rect, COLORREF color);
    void FrameRect(const RECT& rect, COLORREF color);
    void SetPixel(int x, int y, COLORREF color);
    // Mixes color over the pixel with coverage alpha (0 keeps the pixel, 255 replaces it).
    void BlendPixel(int x, int y, COLORREF color, int alpha);
    bool Contains(int x, int y) const;

    Framebuffer* framebuffer;
    int originX;
    int originY;
    std::vector<RECT> clip;
};

}  // namespace platform
