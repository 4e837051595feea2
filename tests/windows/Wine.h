#pragma once

#if defined(_WIN32)
#include <windows.h>
#endif

// True in a Windows program that Wine runs: Wine's ntdll exports wine_get_version. Tests use it
// only where Wine is known to answer differently from Windows, and say how.
inline bool RunningUnderWine() {
#if defined(_WIN32)
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}
