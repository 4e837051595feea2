// The main window: window classes, construction and destruction with the window counts, the Add
// operations and the state accessors.
#include "gui/win32/Win32MainWindow.h"

#include <windows.h>

#include <commctrl.h>

#include <cstring>

#include "gui/win32/ImageWidget.h"
#include "gui/win32/Warnings.h"
#include "gui/win32/WindowCounts.h"

int openWindowCount = 0;
int closedWindowCount = 0;

namespace {

const char kMainWindowClass[] = "MainWindow";
const char kImageWindowClass[] = "ImageWindow";

const DWORD kMainStyle = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
const DWORD kMainFrameStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
const DWORD kMainExStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
const DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;

bool RegisterWindowClass(HINSTANCE instance, const char* name, UINT style, HBRUSH background) {
    WNDCLASSA wc;
    memset(&wc, 0, sizeof(wc));
    wc.style = style;
    wc.lpfnWndProc = WindowProcedure;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 8;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = name;
    return RegisterClassA(&wc) != 0;
}

HMENU ControlId(int index) {
    return reinterpret_cast<HMENU>(static_cast<INT_PTR>(index + 1));
}

// A new child goes to the top of its siblings' z-order.
void PlaceOnTop(HWND child) {
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace

CWin32MainWindow::CWin32MainWindow(int x, int y, int width, int height, const char* title)
    : instance(nullptr),
      window(nullptr),
      closed(false),
      eventHandler(nullptr),
      widgets(16),
      counted(false),
      closeCount(0) {
    RECT rect;
    rect.left = x;
    rect.top = y;
    rect.right = x + width;
    rect.bottom = y + height;
    instance = GetModuleHandleA(nullptr);

    if (openWindowCount == 0) {
        if (!RegisterWindowClass(instance, kMainWindowClass, CS_HREDRAW | CS_VREDRAW,
                                 GetSysColorBrush(COLOR_BTNFACE))) {
            Warn("Failed To Register The MainWindow Class.");
            return;
        }
        if (!RegisterWindowClass(instance, kImageWindowClass, CS_OWNDC | CS_HREDRAW | CS_VREDRAW, nullptr)) {
            Warn("Failed To Register The Image Window Class.");
            // Nothing of this window counts, so nothing would unregister the first class: do it
            // now, or the next window could never register it again.
            UnregisterClassA(kMainWindowClass, instance);
            return;
        }
    }
    openWindowCount++;
    counted = true;

    AdjustWindowRectEx(&rect, kMainFrameStyle, FALSE, kMainExStyle);
    // Moved, not shrunk, onto the screen's top and left edges.
    if (rect.top < 0) {
        rect.bottom -= rect.top;
        rect.top = 0;
    }
    if (rect.left < 0) {
        rect.right -= rect.left;
        rect.left = 0;
    }
    window =
        CreateWindowExA(kMainExStyle, kMainWindowClass, title, kMainStyle, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, this);
    if (window == nullptr) {
        Warn("Couldn't create window.");
        return;
    }
    eventHandler = nullptr;
    SetForegroundWindow(window);
    SetFocus(window);
}

CWin32MainWindow::~CWin32MainWindow() {
    // From the last widget to the first. A record leaves the list before it is freed, so that a
    // message sent while it releases its resources and its window never finds it.
    for (int i = widgets.count - 1; i >= 0; i--) {
        WidgetRecord* record = widgets.items[i];
        widgets.count = i;
        delete record;
    }
    widgets.count = 0;

    if (window != nullptr && !DestroyWindow(window)) {
        ShutdownWarn("Could Not Release hWnd.");
        window = nullptr;
    }
    // A window that stopped at the class registration never counted, so it takes nothing away.
    if (counted) {
        openWindowCount--;
        if (closed) {
            closedWindowCount -= closeCount;
        }
        if (openWindowCount == 0 && instance != nullptr) {
            bool mainOk = UnregisterClassA(kMainWindowClass, instance) != FALSE;
            bool imageOk = UnregisterClassA(kImageWindowClass, instance) != FALSE;
            if (!mainOk || !imageOk) {
                ShutdownWarn("Could Not Unregister Class.");
                instance = nullptr;
            }
        }
    }
}

HWND CWin32MainWindow::CreateChild(const char* className, const char* text, DWORD exStyle, DWORD style, int x,
                                   int y, int width, int height, bool withControlId, WidgetHandle parent) {
    HWND parentWindow = parent != nullptr ? parent->window : window;
    HMENU id = withControlId ? ControlId(widgets.count) : nullptr;
    return CreateWindowExA(exStyle, className, text, style, x, y, width, height, parentWindow, id, instance,
                           this);
}

// A standard control's child window, which carries the control identifier and draws in the
// standard GUI font (the one a control starts with is the System font, too wide for the labels).
// Null, after the kind's warning and with the record freed, when the window cannot be made.
WidgetRecord* CWin32MainWindow::CreateControl(WidgetRecord* record, const char* className, const char* text,
                                              DWORD exStyle, DWORD style, int x, int y, int width, int height,
                                              const char* warning, WidgetHandle parent) {
    record->window = CreateChild(className, text, exStyle, style, x, y, width, height, true, parent);
    if (record->window == nullptr) {
        Warn(warning);
        delete record;
        return nullptr;
    }
    SendMessageA(record->window, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    return record;
}

// An image or GL view's child window, without a control identifier, on top of its siblings.
bool CWin32MainWindow::CreateView(WidgetRecord* record, int x, int y, int width, int height,
                                  WidgetHandle parent) {
    record->window = CreateChild(kImageWindowClass, "", 0, kChildStyle, x, y, width, height, false, parent);
    if (record->window == nullptr) {
        Warn("Couldn't create image window.");
        return false;
    }
    PlaceOnTop(record->window);
    return true;
}

// A made control goes on top of its siblings and into the list; null stays null.
WidgetHandle CWin32MainWindow::AddToTop(WidgetRecord* record) {
    if (record == nullptr) {
        return nullptr;
    }
    PlaceOnTop(record->window);
    return Append(record);
}

// The new widget's index is the list's size before it is added.
WidgetHandle CWin32MainWindow::Append(WidgetRecord* record) {
    record->index = widgets.count;
    widgets.AddElement(record);
    return record;
}

WidgetHandle CWin32MainWindow::AddImageWidget(int x, int y, int width, int height, WidgetHandle parent) {
    ImageWidgetRecord* record = new ImageWidgetRecord();
    if (!CreateView(record, x, y, width, height, parent) || !record->CreateContexts()) {
        delete record;
        return nullptr;
    }
    return Append(record);
}

WidgetHandle CWin32MainWindow::AddButton(int x, int y, int width, int height, const char* caption,
                                         WidgetHandle parent) {
    return AddToTop(CreateControl(new ButtonRecord(), "button", caption, 0, kChildStyle, x, y, width, height,
                                  "Couldn't create button.", parent));
}

WidgetHandle CWin32MainWindow::AddLabel(int x, int y, int width, int height, const char* text,
                                        WidgetHandle parent) {
    return AddToTop(CreateControl(new LabelRecord(), "STATIC", text, 0, kChildStyle, x, y, width, height,
                                  "Couldn't create label.", parent));
}

WidgetHandle CWin32MainWindow::AddCheckBox(int x, int y, int width, int height, const char* caption,
                                           bool checked, WidgetHandle parent) {
    WidgetHandle handle = AddToTop(CreateControl(new CheckBoxRecord(), "button", caption, 0,
                                                 WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, x, y, width, height,
                                                 "Couldn't create check box.", parent));
    if (handle != nullptr) {
        handle->SetValue(window, checked ? 1 : 0);
    }
    return handle;
}

WidgetHandle CWin32MainWindow::AddTextEdit(int x, int y, int width, int height, const char* text,
                                           WidgetHandle parent) {
    return AddToTop(CreateControl(new TextEditRecord(), "Edit", text, WS_EX_STATICEDGE,
                                  WS_CHILD | WS_VISIBLE | WS_BORDER, x, y, width, height,
                                  "Couldn't create text edit.", parent));
}

WidgetHandle CWin32MainWindow::AddSlider(int x, int y, int width, int height, int minValue, int maxValue,
                                         int step, int value, WidgetHandle parent) {
    // No wording is given for a slider's warning; this one follows the other controls'.
    WidgetRecord* record = CreateControl(new SliderRecord(), TRACKBAR_CLASSA, "Trackbar", 0,
                                         WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS, x, y, width, height,
                                         "Couldn't create slider.", parent);
    if (record != nullptr) {
        // The step is both the page size and the distance between tick marks.
        SendMessageA(record->window, TBM_SETRANGE, TRUE, MAKELONG(minValue & 0xFFFF, maxValue & 0xFFFF));
        SendMessageA(record->window, TBM_SETPAGESIZE, 0, step);
        SendMessageA(record->window, TBM_SETTICFREQ, static_cast<WPARAM>(step), 0);
        SendMessageA(record->window, TBM_SETPOS, TRUE, value);
    }
    return AddToTop(record);
}

WidgetHandle CWin32MainWindow::AddComboBox(int x, int y, int width, int /*height*/, int entryCount,
                                           const char** entries, int selectedIndex, WidgetHandle parent) {
    // A drop-down list is created as high as the control with its open list: twice the width.
    // No wording is given for its warning; this one follows the other controls'.
    WidgetRecord* record = CreateControl(new ComboBoxRecord(), "combobox", "ComboBox", 0,
                                         WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, x, y, width,
                                         2 * width, "Couldn't create combo box.", parent);
    if (record != nullptr) {
        for (int i = 0; i < entryCount; i++) {
            SendMessageA(record->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries[i]));
        }
        SendMessageA(record->window, CB_SETCURSEL, static_cast<WPARAM>(selectedIndex), 0);
    }
    return AddToTop(record);
}

WidgetHandle CWin32MainWindow::AddGLWidget(int x, int y, int width, int height, WidgetHandle parent) {
    GLWidgetRecord* record = new GLWidgetRecord(width, height);
    if (!CreateView(record, x, y, width, height, parent) || !record->CreateContext()) {
        delete record;  // released here: the widget is not added, so nothing else would free it
        return nullptr;
    }
    return Append(record);
}

// A null widget is one that could not be created; the record refuses what its kind does not have.
bool CWin32MainWindow::GetText(WidgetHandle widget, char* text, int size) {
    return widget != nullptr && widget->GetText(text, size);
}

bool CWin32MainWindow::SetText(WidgetHandle widget, const char* text) {
    return widget != nullptr && widget->SetText(text);
}

bool CWin32MainWindow::GetValue(WidgetHandle widget, int* value) {
    return widget != nullptr && widget->GetValue(window, value);
}

bool CWin32MainWindow::SetValue(WidgetHandle widget, int value) {
    return widget != nullptr && widget->SetValue(window, value);
}

bool CWin32MainWindow::SetImage(WidgetHandle widget, const CImage8* image) {
    return widget != nullptr && widget->SetImage(image);
}

bool CWin32MainWindow::SwapGLBuffers(WidgetHandle widget) {
    return widget != nullptr && widget->SwapGLBuffers();
}

bool CWin32MainWindow::MakeGLCurrent(WidgetHandle widget) {
    return widget != nullptr && widget->MakeGLCurrent();
}

void CWin32MainWindow::Show(WidgetHandle widget) {
    HWND target = widget != nullptr ? widget->window : window;
    ShowWindow(target, SW_SHOW);
    InvalidateRect(target, nullptr, FALSE);
}

void CWin32MainWindow::Hide(WidgetHandle widget) {
    ShowWindow(widget != nullptr ? widget->window : window, SW_HIDE);
}

// The mask: Shift 1, Control 2, Alt 4. The keys are asked in the order Shift, Alt, Control; a key
// is down while bit 15 of its state is set.
int CWin32MainWindow::GetModifierKeys() {
    int mask = 0;
    if (GetAsyncKeyState(VK_SHIFT) & 0x8000) {
        mask |= 1;  // Shift
    }
    if (GetAsyncKeyState(VK_MENU) & 0x8000) {
        mask |= 4;  // Alt
    }
    if (GetAsyncKeyState(VK_CONTROL) & 0x8000) {
        mask |= 2;  // Control
    }
    return mask;
}

void CWin32MainWindow::SetEventHandler(CMainWindowEventInterface* handler) {
    eventHandler = handler;
}
