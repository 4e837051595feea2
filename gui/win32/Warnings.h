#pragma once

#include <windows.h>

// The main window's two kinds of message box: a warning while it builds its widgets, and a note when
// releasing something fails on the way out.
inline void Warn(const char* text) {
    MessageBoxA(nullptr, text, "ERROR", MB_ICONWARNING);
}

inline void ShutdownWarn(const char* text) {
    MessageBoxA(nullptr, text, "SHUTDOWN ERROR", MB_ICONINFORMATION);
}
