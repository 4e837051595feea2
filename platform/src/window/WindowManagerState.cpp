// The window manager's one state record and the lookup of window records.
#include <windows.h>

#include "platform/src/window/WindowManagerState.h"

namespace platform {

// Holds the process-wide state, created on first use, and turns handles into records. The other
// helpers start from that lookup, so a handle without a record yields null, false or 0.
WindowManagerState& WindowManager() {
    static WindowManagerState* state =
        new WindowManagerState();  // never destroyed: windows may outlive static destructors
    return *state;
}

// The state keeps ownership. The pointer dies with the window, so look it up again after any call
// that may run a window procedure.
Window* GetWindowRecord(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    auto it = WindowManager().windows.find(window);
    return it == WindowManager().windows.end() ? nullptr : it->second.get();
}

Window* TopLevelOf(Window* w) {
    while (w != nullptr && w->parent != nullptr) {
        w = GetWindowRecord(w->parent);
    }
    return w;
}

// Calls the procedure directly and returns its result; nothing is queued.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = GetWindowRecord(window);
    if (w == nullptr || w->procedure == nullptr) {
        return 0;
    }
    return w->procedure(window, message, wParam, lParam);
}

RECT ClientRectOf(const Window* w) {
    RECT r = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return r;
}

// Climbs from window towards the root, so the cost is its depth, not the size of the tree.
bool IsDescendantOrSelf(HWND ancestor, HWND window) {
    for (Window* w = GetWindowRecord(window); w != nullptr; w = GetWindowRecord(w->parent)) {
        if (w->handle == ancestor) {
            return true;
        }
    }
    return false;
}

}  // namespace platform
