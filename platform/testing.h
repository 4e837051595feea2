// Driving the windowing platform from tests: choose the headless screen, inject input as a user
// would give it, request a close, find windows, read back what a top-level window shows, and run a
// hook whenever the message queue has run empty. Tests drive and read back only through these
// functions and the public Win32 calls, so that one set of tests serves the stand-in and Windows.
//
// Input is queued as real input is: the messages it makes are taken by the program's own message
// loop (PeekMessageA), hit-tested at that moment to the visible, enabled child window under the
// point (static controls let the mouse through) or to the window that holds the mouse capture.
// Key input goes to the window with the keyboard focus when that lies in the given top-level
// window, else to the top-level window itself. Coordinates are client coordinates of the top-level
// window; buttons are 0 (left), 1 (right), 2 (middle); keys are virtual-key codes (VK_*, letters
// and digits as their upper-case ASCII codes). Pressing or releasing a button moves the pointer to
// the point without a separate WM_MOUSEMOVE.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Selects the in-memory screen for every window created after it. Call before the first window.
void TestUseHeadlessScreen();

void TestMousePress(HWND topLevel, int x, int y, int button = 0);
void TestMouseMove(HWND topLevel, int x, int y);
void TestMouseRelease(HWND topLevel, int x, int y, int button = 0);
// Press and release at one point.
void TestClick(HWND topLevel, int x, int y, int button = 0);

void TestKeyDown(HWND topLevel, UINT virtualKey);
void TestKeyUp(HWND topLevel, UINT virtualKey);

// The window manager's close request (the frame's close button): WM_CLOSE to the window.
void TestRequestClose(HWND topLevel);

// The first window below parent (any depth, topmost first), or the first top-level window when
// parent is null, of the class (case-insensitive) and with the text; a null class or text matches
// any. Null when there is none.
HWND TestFindWindow(HWND parent, const char* className, const char* text);

// What the top-level window shows: its client area as RGB bytes, rows from the top, 3 bytes a
// pixel, no padding. False for a handle that is not a top-level window.
bool TestReadFramebuffer(HWND topLevel, int* width, int* height, std::vector<unsigned char>* rgb);

// Runs hook each time the message queue has nothing to give (then the queue is looked at once
// more), never inside itself. An empty function removes it.
void TestSetIdleHook(std::function<void()> hook);

// The message boxes shown since the last call, each as the line "TITLE: text\n".
std::string TestTakeMessageBoxes();

// Types printable ASCII text with the US layout, holding Shift where a character needs it. Built
// on TestKeyDown and TestKeyUp alone, so both implementations share it.
inline void TestTypeText(HWND topLevel, const char* text) {
    static const char kShifted[] = "~!@#$%^&*()_+{}|:\"<>?";
    static const char kPlain[] = "`1234567890-=[]\\;',./";
    static const UINT kKeys[] = {VK_OEM_3,     '1',           '2',      '3',      '4',      '5',
                                 '6',          '7',           '8',      '9',      '0',      VK_OEM_MINUS,
                                 VK_OEM_PLUS,  VK_OEM_4,      VK_OEM_6, VK_OEM_5, VK_OEM_1, VK_OEM_7,
                                 VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2};
    for (const char* p = text; p != nullptr && *p != '\0'; p++) {
        char c = *p;
        UINT vk = 0;
        bool shift = false;
        if (c >= 'a' && c <= 'z') {
            vk = static_cast<UINT>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            vk = static_cast<UINT>(c);
            shift = true;
        } else if (c == ' ') {
            vk = VK_SPACE;
        } else {
            for (size_t i = 0; i + 1 < sizeof(kPlain); i++) {
                if (kPlain[i] == c) {
                    vk = kKeys[i];
                } else if (kShifted[i] == c) {
                    vk = kKeys[i];
                    shift = true;
                }
            }
        }
        if (vk == 0) {
            continue;  // not on the US keyboard's printable keys
        }
        if (shift) {
            TestKeyDown(topLevel, VK_SHIFT);
        }
        TestKeyDown(topLevel, vk);
        TestKeyUp(topLevel, vk);
        if (shift) {
            TestKeyUp(topLevel, VK_SHIFT);
        }
    }
}
