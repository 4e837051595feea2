// The widget records of the standard controls, and what every record does by default.
#include <windows.h>

#include <commctrl.h>

#include "gui/win32/Warnings.h"
#include "gui/win32/WidgetRecords.h"

// Lets a main window drive standard Win32 controls through one set of virtual calls. The base
// record answers every request with false, meaning the widget does not support it, and the derived
// records override what their control can do by sending it window messages. Notifications come the
// other way, through OnCommand and OnNotify, to an event handler that may be null. The base
// destructor runs after the derived ones, so the window outlives whatever they release.
WidgetRecord::~WidgetRecord() {
    if (window != nullptr && !DestroyWindow(window)) {
        ShutdownWarn("Could Not Release hWnd.");
    }
}

bool WidgetRecord::GetText(char*, int) {
    return false;
}

bool WidgetRecord::SetText(const char*) {
    return false;
}

bool WidgetRecord::GetValue(HWND, int*) {
    return false;
}

bool WidgetRecord::SetValue(HWND, int) {
    return false;
}

bool WidgetRecord::SetImage(const CImage8*) {
    return false;
}

bool WidgetRecord::SwapGLBuffers() {
    return false;
}

bool WidgetRecord::MakeGLCurrent() {
    return false;
}

bool WidgetRecord::IsView() const {
    return false;
}

bool WidgetRecord::OnCommand(HWND, WORD, CMainWindowEventInterface*) {
    return false;
}

bool WidgetRecord::OnNotify(const NMHDR*, CMainWindowEventInterface*) {
    return false;
}

bool WidgetRecord::Paint() {
    return false;
}

void WidgetRecord::OnMouse(UINT, int, int, CMainWindowEventInterface*) {}

// The size counts the terminating zero: with size 4, "Show" comes back as "Sho". True means that
// the widget has text, not that all of it fitted.
bool TextWidgetRecord::GetText(char* text, int size) {
    GetWindowTextA(window, text, size);
    return true;
}

bool TextWidgetRecord::SetText(const char* text) {
    SetWindowTextA(window, text);
    return true;
}

// The notification code is not looked at, so each command routed here counts as a push. It is
// reported as handled even with no handler set.
bool ButtonRecord::OnCommand(HWND, WORD, CMainWindowEventInterface* handler) {
    if (handler != nullptr) {
        handler->OnButtonPushed(this);
    }
    return true;
}

// Through the main window: a check box inside another widget is not reached this way.
bool CheckBoxRecord::GetValue(HWND mainWindow, int* value) {
    *value = IsDlgButtonChecked(mainWindow, index + 1) != 0 ? 1 : 0;
    return true;
}

// The control is found by its id, which is index + 1, so index 4 means id 5. Setting the state
// this way sends no click, and OnValueChanged is therefore not called.
bool CheckBoxRecord::SetValue(HWND mainWindow, int value) {
    CheckDlgButton(mainWindow, index + 1, value != 0 ? BST_CHECKED : BST_UNCHECKED);
    return true;
}

bool CheckBoxRecord::OnCommand(HWND mainWindow, WORD, CMainWindowEventInterface* handler) {
    if (handler != nullptr) {
        handler->OnValueChanged(this, IsDlgButtonChecked(mainWindow, index + 1) != 0 ? 1 : 0);
    }
    return true;
}

bool TextEditRecord::OnCommand(HWND, WORD code, CMainWindowEventInterface* handler) {
    if (code != EN_CHANGE) {
        return false;
    }
    if (handler != nullptr) {
        // Text has no number to report, so -1 is passed and the handler fetches the text with
        // GetText.
        handler->OnValueChanged(this, -1);
    }
    return true;
}

bool SliderRecord::GetValue(HWND, int* value) {
    *value = static_cast<int>(SendMessageA(window, TBM_GETPOS, 0, 0));
    return true;
}

bool SliderRecord::SetValue(HWND, int value) {
    // TRUE redraws the slider at once with its new position, and that repaint reaches the handler
    // through OnNotify.
    SendMessageA(window, TBM_SETPOS, TRUE, value);
    return true;
}

// Every repaint of a slider reports its position, moved or not.
bool SliderRecord::OnNotify(const NMHDR* header, CMainWindowEventInterface* handler) {
    if (header->code == NM_CUSTOMDRAW) {
        int position = static_cast<int>(SendMessageA(window, TBM_GETPOS, 0, 0));
        if (handler != nullptr) {
            handler->OnValueChanged(this, position);
        }
    }
    return true;
}

bool ComboBoxRecord::GetValue(HWND, int* value) {
    *value = static_cast<int>(SendMessageA(window, CB_GETCURSEL, 0, 0));
    return true;
}

// An index of -1 clears the selection, and GetValue then gives -1. CB_SETCURSEL sends no
// CBN_SELCHANGE, so only a choice by the user reaches OnCommand's handler call.
bool ComboBoxRecord::SetValue(HWND, int value) {
    SendMessageA(window, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
    return true;
}

bool ComboBoxRecord::OnCommand(HWND, WORD code, CMainWindowEventInterface* handler) {
    if (code != CBN_SELCHANGE) {
        return false;
    }
    if (handler != nullptr) {
        int index = static_cast<int>(SendMessageA(window, CB_GETCURSEL, 0, 0));
        handler->OnValueChanged(this, index);
    }
    return true;
}
