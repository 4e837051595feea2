// A message box without a dialog.
#include <windows.h>

#include <cstdio>

#include "platform/src/window/WindowManagerState.h"

using namespace platform;

extern "C" {

// No dialog: one line "TITLE: text" on standard error, and the user's answer is always OK.
int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
    const char* title = caption != nullptr ? caption : "Error";
    const char* body = text != nullptr ? text : "";
    fprintf(stderr, "%s: %s\n", title, body);
    fflush(stderr);
    NoteMessageBox(title, body);
    return IDOK;
}

}  // extern "C"
