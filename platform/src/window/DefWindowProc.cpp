// The default handling of every message a window procedure passes on.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/src/window/WindowManagerState.h"

using namespace platform;

extern "C" {

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        return 0;
    }
    switch (message) {
        // The initial window text comes from the creation data. TRUE is required, since 0 from
        // this message refuses the creation.
        case WM_NCCREATE: {
            const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            w->text = cs != nullptr && cs->lpszName != nullptr ? cs->lpszName : "";
            return TRUE;
        }
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        // The pair draws nothing itself but clears the update area and has the background erased.
        // Without it the queue would hand out WM_PAINT for this window again and again.
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(window, &ps);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH brush = w->windowClass->background;
            // 0 tells BeginPaint that nothing was erased, which it passes on in fErase.
            if (brush == nullptr) {
                return 0;
            }
            RECT r = ClientRectOf(w);
            FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
            return 1;
        }
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            w->text = text != nullptr ? text : "";
            // Only a top-level window has a title that the screen shows.
            if (w->parent == nullptr) {
                if (Screen* screen = CurrentScreen()) {
                    screen->WindowRetitled(window, w->text.c_str());
                }
            }
            return TRUE;
        }
        case WM_GETTEXT: {
            char* buffer = reinterpret_cast<char*>(lParam);
            int size = static_cast<int>(wParam);
            if (buffer == nullptr || size <= 0) {
                return 0;
            }
            // One byte is kept for the terminator: a buffer of 5 receives "Capt" from "Caption",
            // and 4 is returned.
            size_t n = std::min(w->text.size(), static_cast<size_t>(size - 1));
            memcpy(buffer, w->text.data(), n);
            buffer[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(w->text.size());
        case WM_SYSCOMMAND:
            // The low four bits of the command are reserved for the system and must be masked off
            // before comparing.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                Send(window, WM_CLOSE, 0, 0);
            }
            return 0;
        case WM_SYSKEYDOWN:
            // Bit 29 is set while Alt is held. The close request is posted to the top-level
            // window, because the key may have arrived at a child, and is handled only once this
            // key message is done.
            if (wParam == VK_F4 && (lParam & (1 << 29))) {
                Window* top = TopLevelOf(w);
                PostMessageA(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_ACTIVATE:
            // SetFocus activates again, but Activate returns at once because this window is
            // already recorded as active.
            if (LOWORD(wParam) != WA_INACTIVE && w->parent == nullptr) {
                SetFocus(window);
            }
            return 0;
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_MOUSEACTIVATE:
            return MA_ACTIVATE;
        default:
            return 0;
    }
}

}  // extern "C"
