#pragma once

#include <windows.h>

#include "gui/MainWindowEventInterface.h"
#include "gui/WidgetHandle.h"
#include "image/Image8.h"

// A widget of a main window; a WidgetHandle points at it. The record owns what it holds and
// releases it when it is deleted, its child window last. Each kind answers the operations and the
// notifications it has; for the others the defaults here answer false and do nothing.
struct WidgetRecord {
    WidgetKind kind;
    int index;    // position in the main window's widget list; index + 1 is the control identifier
    HWND window;  // the widget's own child window; null until it is made

    explicit WidgetRecord(WidgetKind widgetKind) : kind(widgetKind), index(0), window(nullptr) {}
    virtual ~WidgetRecord();

    WidgetRecord(const WidgetRecord&) = delete;
    WidgetRecord& operator=(const WidgetRecord&) = delete;

    // The main window's accessors. Check boxes are addressed through `mainWindow`, by their
    // control identifier.
    virtual bool GetText(char* text, int size);
    virtual bool SetText(const char* text);
    virtual bool GetValue(HWND mainWindow, int* value);
    virtual bool SetValue(HWND mainWindow, int value);
    virtual bool SetImage(const CImage8* image);
    virtual bool SwapGLBuffers();
    virtual bool MakeGLCurrent();

    // Events. A view (image or GL widget) reports the mouse and keys over it.
    virtual bool IsView() const;
    // WM_COMMAND from the control with its notification code; true when the kind reports it.
    virtual bool OnCommand(HWND mainWindow, WORD code, CMainWindowEventInterface* handler);
    // WM_NOTIFY from the control; true when the kind answers it.
    virtual bool OnNotify(const NMHDR* header, CMainWindowEventInterface* handler);
    // WM_PAINT of the widget's window; false leaves the painting to DefWindowProc.
    virtual bool Paint();
    // Mouse input over the widget's window, before the view callbacks.
    virtual void OnMouse(UINT message, int x, int y, CMainWindowEventInterface* handler);
};

// Button, label, check box and text edit: their text is the window text.
struct TextWidgetRecord : WidgetRecord {
    explicit TextWidgetRecord(WidgetKind widgetKind) : WidgetRecord(widgetKind) {}
    bool GetText(char* text, int size) override;
    bool SetText(const char* text) override;
};

struct ButtonRecord : TextWidgetRecord {
    ButtonRecord() : TextWidgetRecord(eButton) {}
    bool OnCommand(HWND mainWindow, WORD code, CMainWindowEventInterface* handler) override;
};

struct LabelRecord : TextWidgetRecord {
    LabelRecord() : TextWidgetRecord(eLabel) {}
};

struct CheckBoxRecord : TextWidgetRecord {
    CheckBoxRecord() : TextWidgetRecord(eCheckBox) {}
    bool GetValue(HWND mainWindow, int* value) override;
    bool SetValue(HWND mainWindow, int value) override;
    bool OnCommand(HWND mainWindow, WORD code, CMainWindowEventInterface* handler) override;
};

struct TextEditRecord : TextWidgetRecord {
    TextEditRecord() : TextWidgetRecord(eTextEdit) {}
    bool OnCommand(HWND mainWindow, WORD code, CMainWindowEventInterface* handler) override;
};

struct SliderRecord : WidgetRecord {
    SliderRecord() : WidgetRecord(eSlider) {}
    bool GetValue(HWND mainWindow, int* value) override;
    bool SetValue(HWND mainWindow, int value) override;
    bool OnNotify(const NMHDR* header, CMainWindowEventInterface* handler) override;
};

struct ComboBoxRecord : WidgetRecord {
    ComboBoxRecord() : WidgetRecord(eComboBox) {}
    bool GetValue(HWND mainWindow, int* value) override;
    bool SetValue(HWND mainWindow, int value) override;
    bool OnCommand(HWND mainWindow, WORD code, CMainWindowEventInterface* handler) override;
};

// An OpenGL view (GLWidget.cpp).
struct GLWidgetRecord : WidgetRecord {
    HDC windowDC = nullptr;
    int width;  // the size asked for; stored only
    int height;
    HGLRC renderingContext = nullptr;

    GLWidgetRecord(int askedWidth, int askedHeight)
        : WidgetRecord(eGLWidget), width(askedWidth), height(askedHeight) {}
    ~GLWidgetRecord() override;

    // The window's device context with a double-buffered RGBA pixel format, and a rendering
    // context made current on it; false after the warning of what failed.
    bool CreateContext();
    bool SwapGLBuffers() override;
    bool MakeGLCurrent() override;
    bool IsView() const override { return true; }
};
