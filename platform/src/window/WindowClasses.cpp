// Window classes: the registry, with the standard controls' classes registered on first need.
#include <windows.h>

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/src/window/WindowManagerState.h"

namespace platform {

namespace {

// Keeps the registered window classes in one list in the shared state and answers lookups by name,
// ignoring case. Lookup and registration first make sure the system classes are present, and a
// class registered by the application hides a system class of the same name. Windows point
// straight at their class record and are counted in it, which is why a class with a nonzero count
// cannot be unregistered.
void EnsureSystemClasses() {
    if (!WindowManager().systemClassesRegistered) {
        // Set before the call, so that a lookup made during the registration does not start it
        // again.
        WindowManager().systemClassesRegistered = true;
        RegisterSystemClasses();
    }
}

}  // namespace

// A null instance accepts an application class of any instance. A system match is only remembered
// while the loop runs on, because an application class may still follow it in the list.
WindowClass* FindClass(LPCSTR name, HINSTANCE instance) {
    if (name == nullptr) {
        return nullptr;
    }
    EnsureSystemClasses();
    WindowClass* systemMatch = nullptr;
    for (WindowClass& c : WindowManager().classes) {
        if (strcasecmp(c.name.c_str(), name) == 0) {
            if (!c.system && (instance == nullptr || c.instance == instance)) {
                return &c;
            }
            if (c.system) {
                systemMatch = &c;
            }
        }
    }
    return systemMatch;
}

// Stores a copy and returns its address, which stays valid until the record is erased, since list
// nodes do not move.
WindowClass* RegisterClassRecord(const WindowClass& windowClass) {
    WindowManager().classes.push_back(windowClass);
    return &WindowManager().classes.back();
}

}  // namespace platform

using namespace platform;

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) {
        SetLastError(87);
        return 0;
    }
    EnsureSystemClasses();
    for (WindowClass& c : WindowManager().classes) {
        // Only a class of the same instance counts as a duplicate, so two instances may each use
        // the name, and a system class name may be reused.
        if (!c.system && c.instance == wc->hInstance && strcasecmp(c.name.c_str(), wc->lpszClassName) == 0) {
            SetLastError(kErrorClassAlreadyExists);
            return 0;
        }
    }
    WindowClass c;
    c.name = wc->lpszClassName;
    c.style = wc->style;
    c.procedure = wc->lpfnWndProc;
    c.windowExtra = wc->cbWndExtra < 0 ? 0 : wc->cbWndExtra;
    c.instance = wc->hInstance;
    c.background = wc->hbrBackground;
    c.icon = wc->hIcon;
    c.cursor = wc->hCursor;
    RegisterClassRecord(c);
    static ATOM nextAtom = 0xC000;
    // The atom is only handed back to the caller; it is not kept in the record, and classes are
    // found by name.
    return nextAtom++;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    WindowManagerState& s = WindowManager();
    for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
        if (!it->system && it->instance == instance && className != nullptr &&
            strcasecmp(it->name.c_str(), className) == 0) {
            if (it->windowCount > 0) {
                SetLastError(kErrorClassHasWindows);
                return FALSE;
            }
            // The iterator is invalid after the erase, so the function returns without continuing
            // the loop.
            s.classes.erase(it);
            return TRUE;
        }
    }
    SetLastError(kErrorClassDoesNotExist);
    return FALSE;
}

BOOL WINAPI GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* wc) {
    WindowClass* c = FindClass(className, instance);
    if (c == nullptr || wc == nullptr) {
        SetLastError(kErrorClassDoesNotExist);
        return FALSE;
    }
    memset(wc, 0, sizeof(*wc));
    wc->style = c->style;
    wc->lpfnWndProc = c->procedure;
    wc->cbWndExtra = c->windowExtra;
    wc->hInstance = c->instance;
    wc->hIcon = c->icon;
    wc->hCursor = c->cursor;
    wc->hbrBackground = c->background;
    // This is the caller's own string, not a copy, so it lives only as long as the caller keeps
    // it. Fields not assigned here stay zero from the memset.
    wc->lpszClassName = className;
    return TRUE;
}

int WINAPI GetClassNameA(HWND window, LPSTR className, int maxCount) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr || className == nullptr || maxCount <= 0) {
        return 0;
    }
    // One place is kept for the terminator: with maxCount 4, "Button" is cut to "But" and 3 is
    // returned.
    size_t n = std::min(w->windowClass->name.size(), static_cast<size_t>(maxCount - 1));
    memcpy(className, w->windowClass->name.data(), n);
    className[n] = '\0';
    return static_cast<int>(n);
}

// Icons and cursors are not drawn: any non-null handle stands for the stock resource.
HICON WINAPI LoadIconA(HINSTANCE, LPCSTR iconName) {
    // The added base keeps the handle non-null even for a null name. Name 0x7F00 gives 0x2000 +
    // 0x1FC00 = 0x21C00.
    return reinterpret_cast<HICON>(0x2000 + (reinterpret_cast<uintptr_t>(iconName) & 0xffff) * 4);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR cursorName) {
    return reinterpret_cast<HCURSOR>(0x6000 + (reinterpret_cast<uintptr_t>(cursorName) & 0xffff) * 4);
}

}  // extern "C"
