// Internal state of the stand-in's window manager, shared by its sources (not by the toolkit).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/src/Canvas.h"
#include "platform/src/Screen.h"

namespace platform {

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HBRUSH background = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    bool system = false;  // the standard controls: global, never unregistered
    int windowCount = 0;
};

// Per-window state of a standard control, owned by its window.
struct ControlState {
    virtual ~ControlState() {}
};

struct Window {
    HWND handle = nullptr;
    WindowClass* windowClass = nullptr;
    WNDPROC procedure = nullptr;
    HWND parent = nullptr;       // null for a top-level window
    std::vector<HWND> children;  // z-order, topmost first
    RECT rect = {0, 0, 0, 0};    // in the parent's client coordinates (screen for a top-level window)
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    UINT_PTR id = 0;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::vector<BYTE> extraBytes;
    bool hasUpdate = false;
    RECT update = {0, 0, 0, 0};  // client coordinates; one rectangle bounds the invalid region
    bool erase = false;
    HDC ownDC = nullptr;
    int pixelFormat = 0;
    bool destroying = false;
    std::unique_ptr<Framebuffer> framebuffer;  // top-level windows only
    RECT dirty = {0, 0, 0, 0};                 // framebuffer area not yet presented (top-level)
    std::unique_ptr<ControlState> control;
};

Window* GetWindowRecord(HWND window);  // null for an invalid or destroyed handle
Window* TopLevelOf(Window* window);
bool IsShownOnScreen(const Window* window);  // visible itself and every ancestor
// The client rectangle in its top-level window's framebuffer coordinates.
RECT ClientInFramebuffer(const Window* window);
// The framebuffer rectangles the window may paint on: its client area within its ancestors',
// without its visible children and the siblings (its own and its ancestors') above it.
std::vector<RECT> VisibleRegion(const Window* window);
void InvalidateWindow(Window* window, const RECT* clientRect, bool erase);
// Invalidates every window of the top-level window that shows part of the framebuffer area.
void InvalidateFramebufferArea(Window* topLevel, const RECT& area);
// Records a change of the framebuffer; PresentChanges hands the changes to the screen.
void MarkChanged(Window* topLevel, const RECT& area);
void PresentChanges();

// The screen, chosen on first need. A top-level window without one ends the process.
Screen* RequireScreen();
void SelectHeadlessScreen();

// Rectangle lists.
bool RectIsEmpty(const RECT& r);
RECT Intersect(const RECT& a, const RECT& b);
RECT Union(const RECT& a, const RECT& b);
void SubtractRect(std::vector<RECT>& region, const RECT& cut);
void IntersectRegion(std::vector<RECT>& region, const RECT& with);

// GDI.
Canvas CanvasForDC(HDC dc);  // a canvas with no clip for a DC that draws nowhere
HDC CreateWindowDC(HWND window, bool classOwned);
void FreeWindowDC(HDC dc);
void SetPaintClip(HDC dc, const RECT* clientRect);  // null removes it
HWND WindowOfDC(HDC dc);
void ReleaseGLOfWindow(HWND window);
COLORREF BrushColor(HBRUSH brush, bool* valid);

// Keyboard and mouse state.
void NoteKeyInput(UINT virtualKey, bool down);  // the asynchronous state, as input arrives
void NoteKeyTaken(UINT virtualKey, bool down);  // the thread's state, as the message is taken
bool KeyDownNow(UINT virtualKey);
UINT ScanCodeOf(UINT virtualKey);
void NoteMessageBox(const char* caption, const char* text);

// Input queue (Input.cpp) and its hooks for the message loop and the test API.
bool TakeInput(MSG* msg, bool remove);
void RunIdleHook();
void SetIdleHook(std::function<void()> hook);
void ForgetWindowInput(HWND window);
std::string TakeMessageBoxLog();
HWND HitTest(HWND topLevel, int x, int y);

// Window manager hooks (window/).
void PostFront(const MSG& msg);
HWND FocusWindow();
HWND CaptureWindow();
void ActivateTopLevel(HWND topLevel);
const std::vector<HWND>& TopLevelWindows();

// Standard controls (controls/).
void RegisterSystemClasses();
void RegisterCommonControlClasses();
WindowClass* RegisterClassRecord(const WindowClass& windowClass);

}  // namespace platform
