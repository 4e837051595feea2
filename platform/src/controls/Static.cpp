// The "static" class: a label that mouse clicks pass through.
#include <windows.h>

#include <string>

#include "platform/src/controls/Control.h"

namespace platform {
namespace controls {

// Paints a label from the window record's text and, having no state of its own, is a window
// procedure by itself rather than one made by ControlProcedure.
LRESULT CALLBACK StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            // Copied so that painting does not depend on the record.
            std::string text = GetWindowRecord(window)->text;
            PaintWith(window,
                      [&](Canvas& canvas, const RECT& client) { PaintStatic(canvas, client, text.c_str()); });
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case WM_SETTEXT: {
            LRESULT result = DefWindowProcA(window, message, wParam, lParam);
            // Setting the text does not by itself guarantee a repaint.
            InvalidateRect(window, nullptr, TRUE);
            return result;
        }
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace controls
}  // namespace platform
