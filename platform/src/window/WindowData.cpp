// What a window holds: its text, its style, its user data and its extra bytes.
#include <windows.h>

#include <cstring>

#include "platform/src/window/WindowManagerState.h"

using namespace platform;

extern "C" {

// Gives access to what a window record holds. Text travels as messages through the window's
// procedure, so a procedure can supply or store it in its own way, while styles, id, user data,
// procedure and extra bytes are read and written directly in the record. Negative indexes choose a
// named field and the others are byte offsets into the extra bytes; the 32-bit calls go through
// the pointer-sized ones.
BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
    if (GetWindowRecord(window) == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    return Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : "")) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND window, LPSTR text, int maxCount) {
    if (text == nullptr || maxCount <= 0) {
        return 0;
    }
    text[0] = '\0';  // terminated even when the window is gone, as Windows leaves it
    if (GetWindowRecord(window) == nullptr) {
        return 0;
    }
    return static_cast<int>(
        Send(window, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
}

// Needs no check of the handle, because Send returns 0 for a window that has no record.
int WINAPI GetWindowTextLengthA(HWND window) {
    return static_cast<int>(Send(window, WM_GETTEXTLENGTH, 0, 0));
}

// A failure returns 0, which can also be a stored value; only a failure sets the last error, and
// success does not clear it.
LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    switch (index) {
        case GWL_STYLE:
            // The cast through LONG extends the sign, so style 0x80000000 comes back as a negative
            // number where LONG_PTR is 64 bits wide.
            return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
        case GWLP_ID:
            return static_cast<LONG_PTR>(w->id);
        case GWLP_USERDATA:
            return w->userData;
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->procedure);
        default:
            break;
    }
    // The whole value must fit: with 16 extra bytes and an 8-byte LONG_PTR, offset 8 is the last
    // one accepted. A negative index is rejected before the cast to size_t could turn it into a
    // huge offset.
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extraBytes.size()) {
        LONG_PTR value;
        // Copied bytewise because the offset need not be aligned for a LONG_PTR.
        memcpy(&value, &w->extraBytes[static_cast<size_t>(index)], sizeof(value));
        return value;
    }
    SetLastError(1413);  // ERROR_INVALID_INDEX
    return 0;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR newLong) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr) {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    // Read before the switch overwrites the field, since the previous value is the return value.
    LONG_PTR old = GetWindowLongPtrA(window, index);
    switch (index) {
        case GWL_STYLE:
            // Changes only the stored bits; showing, hiding and repainting are done by ShowWindow.
            w->style = static_cast<DWORD>(newLong);
            return old;
        case GWL_EXSTYLE:
            w->exStyle = static_cast<DWORD>(newLong);
            return old;
        case GWLP_ID:
            w->id = static_cast<UINT_PTR>(newLong);
            return old;
        case GWLP_USERDATA:
            w->userData = newLong;
            return old;
        case GWLP_WNDPROC:
            // Takes effect with the next message, as Send reads the procedure from the record on
            // each call.
            w->procedure = reinterpret_cast<WNDPROC>(newLong);
            return old;
        default:
            break;
    }
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extraBytes.size()) {
        memcpy(&w->extraBytes[static_cast<size_t>(index)], &newLong, sizeof(newLong));
        return old;
    }
    SetLastError(1413);
    return 0;
}

// The 32-bit forms keep only 32 bits of the value, as on 64-bit Windows.
LONG WINAPI GetWindowLongA(HWND window, int index) {
    return static_cast<LONG>(GetWindowLongPtrA(window, index));
}

LONG WINAPI SetWindowLongA(HWND window, int index, LONG newLong) {
    return static_cast<LONG>(SetWindowLongPtrA(window, index, static_cast<LONG_PTR>(newLong)));
}

}  // extern "C"
