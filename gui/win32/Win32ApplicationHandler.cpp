#include "gui/win32/Win32ApplicationHandler.h"

#include <windows.h>

#include <commctrl.h>

// Registers the common control classes, the trackbar among them, which sliders need.
CWin32ApplicationHandler::CWin32ApplicationHandler() {
    InitCommonControls();
}

CWin32ApplicationHandler::~CWin32ApplicationHandler() {}

bool CWin32ApplicationHandler::ProcessEvents() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quitCode = static_cast<int>(msg.wParam);
            return true;  // what is queued behind the quit request stays for the next call
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return false;
}

void CWin32ApplicationHandler::Reset() {}

int CWin32ApplicationHandler::QuitCode() const {
    return quitCode;
}
