// Child windows found by their identifier, as dialog boxes address their controls.
#include <windows.h>

#include "platform/src/window/WindowManagerState.h"

using namespace platform;

extern "C" {

// Looks at direct children only and returns the first match in list order; a control nested deeper
// is not found.
HWND WINAPI GetDlgItem(HWND dialog, int id) {
    Window* w = GetWindowRecord(dialog);
    if (w == nullptr) {
        return nullptr;
    }
    for (HWND child : w->children) {
        Window* c = GetWindowRecord(child);
        // Casting through UINT keeps a negative id from being sign-extended to pointer width: -1
        // is compared as 0xFFFFFFFF.
        if (c != nullptr && c->id == static_cast<UINT_PTR>(static_cast<UINT>(id))) {
            return child;
        }
    }
    SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND window) {
    Window* w = GetWindowRecord(window);
    return w != nullptr ? static_cast<int>(w->id) : 0;
}

// 0 can be the control's own answer or mean that there is no such control; in the second case
// GetDlgItem has set the last error.
LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? Send(item, message, wParam, lParam) : 0;
}

// TRUE means only that the control exists, whatever it made of the message.
BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) {
        return FALSE;
    }
    Send(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? static_cast<UINT>(Send(item, BM_GETCHECK, 0, 0)) : 0;
}

}  // extern "C"
