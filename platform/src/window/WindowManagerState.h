// The window manager's own state and the helpers its units share (not the rest of the stand-in,
// which goes through platform/src/WindowManager.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/src/WindowManager.h"

namespace platform {

// The error codes SetLastError reports, with Windows' numbers.
const DWORD kErrorInvalidWindowHandle = 1400;
const DWORD kErrorClassAlreadyExists = 1410;
const DWORD kErrorClassDoesNotExist = 1411;
const DWORD kErrorClassHasWindows = 1412;
const DWORD kErrorCannotFindWindowClass = 1407;
const DWORD kErrorTopLevelWithChildStyle = 1406;

struct WindowManagerState {
    std::list<WindowClass> classes;  // a list keeps the records in place while windows use them
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    std::vector<HWND> topLevels;  // creation order
    uintptr_t nextHandle = 0x10010;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    std::deque<MSG> posted;
    bool quitPosted = false;
    int quitCode = 0;
    bool systemClassesRegistered = false;
};

// The one window manager of the process (WindowManagerState.cpp).
WindowManagerState& WindowManager();

// Calls the window's procedure; 0 for a window that is gone.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
RECT ClientRectOf(const Window* window);
bool IsDescendantOrSelf(HWND ancestor, HWND window);

// WindowClasses.cpp: a class by name, the application's own before the standard ones.
WindowClass* FindClass(LPCSTR name, HINSTANCE instance);

// Focus.cpp.
void Activate(HWND topLevel);         // WM_ACTIVATE to the old and the new active window
void MoveFocusOutOf(Window* window);  // before the window or one of its ancestors disappears

// Painting.cpp.
void InvalidateTree(Window* window, bool erase);  // the window and its visible descendants, whole
void ExposeBeneath(Window* window);               // what the window covered shows again

}  // namespace platform
