// The main window: window classes, construction and destruction with the window counts, the Add
// operations and the state accessors.
#include "gui/win32/Win32MainWindow.h"

#include <windows.h>

#include <commctrl.h>

#include <cstring>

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

void Warn(const char* text) {
    MessageBoxA(nullptr, text, "ERROR", MB_ICONWARNING);
}

void ShutdownWarn(const char* text) {
    MessageBoxA(nullptr, text, "SHUTDOWN ERROR", MB_ICONINFORMATION);
}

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

void DeleteRecord(WidgetRecord* record) {
    switch (record->kind) {
        case eImageWidget:
            delete static_cast<ImageWidgetRecord*>(record);
            break;
        case eGLWidget:
            delete static_cast<GLWidgetRecord*>(record);
            break;
        default:
            delete record;
            break;
    }
}

WidgetRecord* NewRecord(WidgetKind kind) {
    WidgetRecord* record = new WidgetRecord();
    record->kind = kind;
    record->index = 0;
    record->window = nullptr;
    return record;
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
    // message sent while the next one is destroyed never finds a freed record.
    for (int i = widgets.count - 1; i >= 0; i--) {
        WidgetRecord* record = widgets.items[i];
        if (record->kind == eImageWidget) {
            ImageWidgetRecord* image = static_cast<ImageWidgetRecord*>(record);
            delete[] image->cleanCopy;
            image->cleanCopy = nullptr;
            if (image->dibSection != nullptr) {
                SelectObject(image->memoryDC, image->previousBitmap);
                DeleteObject(image->dibSection);
                image->dibSection = nullptr;
                image->previousBitmap = nullptr;
            }
            if (image->memoryDC != nullptr && !DeleteDC(image->memoryDC)) {
                ShutdownWarn("Release Compatible Device Context Failed.");
                image->memoryDC = nullptr;
            }
            if (image->windowDC != nullptr && !ReleaseDC(image->window, image->windowDC)) {
                ShutdownWarn("Release Device Context Failed.");
                image->windowDC = nullptr;
            }
        } else if (record->kind == eGLWidget) {
            GLWidgetRecord* gl = static_cast<GLWidgetRecord*>(record);
            wglMakeCurrent(nullptr, nullptr);
            if (gl->renderingContext != nullptr && !wglDeleteContext(gl->renderingContext)) {
                ShutdownWarn("Release Device Context Failed.");
                gl->renderingContext = nullptr;
            }
            if (gl->windowDC != nullptr && !ReleaseDC(gl->window, gl->windowDC)) {
                ShutdownWarn("Release Device Context Failed.");
                gl->windowDC = nullptr;
            }
        }
        if (record->window != nullptr && !DestroyWindow(record->window)) {
            ShutdownWarn("Could Not Release hWnd.");
            record->window = nullptr;
        }
        widgets.count = i;
        DeleteRecord(record);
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

// A standard control's record and child window, which carries the control identifier; null, after
// the kind's warning, when the window cannot be made.
WidgetRecord* CWin32MainWindow::CreateControl(WidgetKind kind, const char* className, const char* text,
                                              DWORD exStyle, DWORD style, int x, int y, int width, int height,
                                              const char* warning, WidgetHandle parent) {
    WidgetRecord* record = NewRecord(kind);
    record->window = CreateChild(className, text, exStyle, style, x, y, width, height, true, parent);
    if (record->window == nullptr) {
        Warn(warning);
        DeleteRecord(record);
        return nullptr;
    }
    return record;
}

// The new widget's index is the list's size before it is added.
WidgetHandle CWin32MainWindow::Append(WidgetRecord* record) {
    record->index = widgets.count;
    widgets.AddElement(record);
    return record;
}

WidgetHandle CWin32MainWindow::AddImageWidget(int x, int y, int width, int height, WidgetHandle parent) {
    ImageWidgetRecord* record = new ImageWidgetRecord();
    record->kind = eImageWidget;
    record->window = CreateChild(kImageWindowClass, "", 0, kChildStyle, x, y, width, height, false, parent);
    if (record->window == nullptr) {
        Warn("Couldn't create image window.");
        delete record;
        return nullptr;
    }
    PlaceOnTop(record->window);
    record->windowDC = GetDC(record->window);
    if (record->windowDC == nullptr) {
        Warn("Couldn't create device context.");
        DestroyWindow(record->window);
        delete record;
        return nullptr;
    }
    record->memoryDC = CreateCompatibleDC(record->windowDC);
    if (record->memoryDC == nullptr) {
        Warn("Couldn't create compatible device context.");
        ReleaseDC(record->window, record->windowDC);
        DestroyWindow(record->window);
        delete record;
        return nullptr;
    }
    return Append(record);
}

WidgetHandle CWin32MainWindow::AddButton(int x, int y, int width, int height, const char* caption,
                                         WidgetHandle parent) {
    WidgetRecord* record = CreateControl(eButton, "button", caption, 0, kChildStyle, x, y, width, height,
                                         "Couldn't create button.", parent);
    if (record == nullptr) {
        return nullptr;
    }
    PlaceOnTop(record->window);
    return Append(record);
}

WidgetHandle CWin32MainWindow::AddLabel(int x, int y, int width, int height, const char* text,
                                        WidgetHandle parent) {
    WidgetRecord* record = CreateControl(eLabel, "STATIC", text, 0, kChildStyle, x, y, width, height,
                                         "Couldn't create label.", parent);
    if (record == nullptr) {
        return nullptr;
    }
    PlaceOnTop(record->window);
    return Append(record);
}

WidgetHandle CWin32MainWindow::AddCheckBox(int x, int y, int width, int height, const char* caption,
                                           bool checked, WidgetHandle parent) {
    WidgetRecord* record =
        CreateControl(eCheckBox, "button", caption, 0, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, x, y, width,
                      height, "Couldn't create check box.", parent);
    if (record == nullptr) {
        return nullptr;
    }
    PlaceOnTop(record->window);
    WidgetHandle handle = Append(record);
    // Through the main window: a check box inside another widget is not reached this way.
    CheckDlgButton(window, record->index + 1, checked ? BST_CHECKED : BST_UNCHECKED);
    return handle;
}

WidgetHandle CWin32MainWindow::AddTextEdit(int x, int y, int width, int height, const char* text,
                                           WidgetHandle parent) {
    WidgetRecord* record =
        CreateControl(eTextEdit, "Edit", text, WS_EX_STATICEDGE, WS_CHILD | WS_VISIBLE | WS_BORDER, x, y,
                      width, height, "Couldn't create text edit.", parent);
    if (record == nullptr) {
        return nullptr;
    }
    PlaceOnTop(record->window);
    return Append(record);
}

WidgetHandle CWin32MainWindow::AddSlider(int x, int y, int width, int height, int minValue, int maxValue,
                                         int step, int value, WidgetHandle parent) {
    // Its warning is worded like the other controls'.
    WidgetRecord* record =
        CreateControl(eSlider, TRACKBAR_CLASSA, "Trackbar", 0, WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS, x, y,
                      width, height, "Couldn't create slider.", parent);
    if (record == nullptr) {
        return nullptr;
    }
    // The step is both the page size and the distance between tick marks.
    SendMessageA(record->window, TBM_SETRANGE, TRUE, MAKELONG(minValue & 0xFFFF, maxValue & 0xFFFF));
    SendMessageA(record->window, TBM_SETPAGESIZE, 0, step);
    SendMessageA(record->window, TBM_SETTICFREQ, static_cast<WPARAM>(step), 0);
    SendMessageA(record->window, TBM_SETPOS, TRUE, value);
    PlaceOnTop(record->window);
    return Append(record);
}

WidgetHandle CWin32MainWindow::AddComboBox(int x, int y, int width, int /*height*/, int entryCount,
                                           const char** entries, int selectedIndex, WidgetHandle parent) {
    // A drop-down list is created as high as the control with its open list: twice the width.
    // Its warning is worded like the other controls'.
    WidgetRecord* record = CreateControl(eComboBox, "combobox", "ComboBox", 0,
                                         WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, x, y, width,
                                         2 * width, "Couldn't create combo box.", parent);
    if (record == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < entryCount; i++) {
        SendMessageA(record->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries[i]));
    }
    SendMessageA(record->window, CB_SETCURSEL, static_cast<WPARAM>(selectedIndex), 0);
    PlaceOnTop(record->window);
    return Append(record);
}

WidgetHandle CWin32MainWindow::AddGLWidget(int x, int y, int width, int height, WidgetHandle parent) {
    GLWidgetRecord* record = new GLWidgetRecord();
    record->kind = eGLWidget;
    record->width = width;
    record->height = height;
    record->window = CreateChild(kImageWindowClass, "", 0, kChildStyle, x, y, width, height, false, parent);
    if (record->window == nullptr) {
        Warn("Couldn't create image window.");
        delete record;
        return nullptr;
    }
    PlaceOnTop(record->window);

    record->windowDC = GetDC(record->window);
    if (record->windowDC == nullptr) {
        Warn("Couldn't create device context.");
        DestroyWindow(record->window);
        delete record;
        return nullptr;
    }
    PIXELFORMATDESCRIPTOR descriptor;
    memset(&descriptor, 0, sizeof(descriptor));
    descriptor.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 24;
    descriptor.cDepthBits = 32;
    descriptor.iLayerType = PFD_MAIN_PLANE;
    int format = ChoosePixelFormat(record->windowDC, &descriptor);
    if (!SetPixelFormat(record->windowDC, format, &descriptor)) {
        Warn("ERROR: SetPixelFormat failed");
        ReleaseDC(record->window, record->windowDC);
        DestroyWindow(record->window);
        delete record;
        return nullptr;
    }
    record->renderingContext = wglCreateContext(record->windowDC);
    if (record->renderingContext == nullptr) {
        Warn("ERROR: couldn't allocate HGLRC");
        // Released here too: the widget is not added, so nothing else would ever free them.
        ReleaseDC(record->window, record->windowDC);
        DestroyWindow(record->window);
        delete record;
        return nullptr;
    }
    wglMakeCurrent(record->windowDC, record->renderingContext);
    return Append(record);
}

bool CWin32MainWindow::GetText(WidgetHandle widget, char* text, int size) {
    if (widget == nullptr) {
        return false;  // a widget that could not be created
    }
    switch (widget->kind) {
        case eButton:
        case eLabel:
        case eCheckBox:
        case eTextEdit:
            GetWindowTextA(widget->window, text, size);
            return true;
        default:
            return false;
    }
}

bool CWin32MainWindow::SetText(WidgetHandle widget, const char* text) {
    if (widget == nullptr) {
        return false;  // a widget that could not be created
    }
    switch (widget->kind) {
        case eButton:
        case eLabel:
        case eCheckBox:
        case eTextEdit:
            SetWindowTextA(widget->window, text);
            return true;
        default:
            return false;
    }
}

bool CWin32MainWindow::GetValue(WidgetHandle widget, int* value) {
    if (widget == nullptr) {
        return false;  // a widget that could not be created
    }
    switch (widget->kind) {
        case eCheckBox:
            *value = IsDlgButtonChecked(window, widget->index + 1) != 0 ? 1 : 0;
            return true;
        case eSlider:
            *value = static_cast<int>(SendMessageA(widget->window, TBM_GETPOS, 0, 0));
            return true;
        case eComboBox:
            *value = static_cast<int>(SendMessageA(widget->window, CB_GETCURSEL, 0, 0));
            return true;
        default:
            return false;
    }
}

bool CWin32MainWindow::SetValue(WidgetHandle widget, int value) {
    if (widget == nullptr) {
        return false;  // a widget that could not be created
    }
    switch (widget->kind) {
        case eCheckBox:
            CheckDlgButton(window, widget->index + 1, value != 0 ? BST_CHECKED : BST_UNCHECKED);
            return true;
        case eSlider:
            SendMessageA(widget->window, TBM_SETPOS, TRUE, value);
            return true;
        case eComboBox:
            SendMessageA(widget->window, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
            return true;
        default:
            return false;
    }
}

void CWin32MainWindow::Show(WidgetHandle widget) {
    HWND target = widget != nullptr ? widget->window : window;
    ShowWindow(target, SW_SHOW);
    InvalidateRect(target, nullptr, FALSE);
}

void CWin32MainWindow::Hide(WidgetHandle widget) {
    ShowWindow(widget != nullptr ? widget->window : window, SW_HIDE);
}

int CWin32MainWindow::GetModifierKeys() {
    int mask = 0;
    if (GetAsyncKeyState(VK_SHIFT) & 0x8000) {
        mask |= 1;
    }
    if (GetAsyncKeyState(VK_MENU) & 0x8000) {
        mask |= 4;
    }
    if (GetAsyncKeyState(VK_CONTROL) & 0x8000) {
        mask |= 2;
    }
    return mask;
}

void CWin32MainWindow::SetEventHandler(CMainWindowEventInterface* handler) {
    eventHandler = handler;
}
