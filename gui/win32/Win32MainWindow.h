#pragma once

#include <windows.h>

#include "gui/MainWindowEventInterface.h"
#include "gui/MainWindowInterface.h"
#include "gui/WidgetHandle.h"
#include "gui/win32/WidgetRecords.h"
#include "support/DynamicArray.h"

// A top-level window of the class "MainWindow" whose widgets are child windows: "ImageWindow"
// windows for image and GL views, standard controls for the rest.
class CWin32MainWindow : public CMainWindowInterface {
public:
    // x, y, width, height: the wanted client area on the screen.
    CWin32MainWindow(int x, int y, int width, int height, const char* title);
    ~CWin32MainWindow() override;

    CWin32MainWindow(const CWin32MainWindow&) = delete;
    CWin32MainWindow& operator=(const CWin32MainWindow&) = delete;

    WidgetHandle AddImageWidget(int x, int y, int width, int height, WidgetHandle parent = nullptr) override;
    WidgetHandle AddButton(int x, int y, int width, int height, const char* caption,
                           WidgetHandle parent = nullptr) override;
    WidgetHandle AddLabel(int x, int y, int width, int height, const char* text,
                          WidgetHandle parent = nullptr) override;
    WidgetHandle AddCheckBox(int x, int y, int width, int height, const char* caption, bool checked,
                             WidgetHandle parent = nullptr) override;
    WidgetHandle AddTextEdit(int x, int y, int width, int height, const char* text,
                             WidgetHandle parent = nullptr) override;
    WidgetHandle AddSlider(int x, int y, int width, int height, int minValue, int maxValue, int step,
                           int value, WidgetHandle parent = nullptr) override;
    WidgetHandle AddComboBox(int x, int y, int width, int height, int entryCount, const char** entries,
                             int selectedIndex, WidgetHandle parent = nullptr) override;
    WidgetHandle AddGLWidget(int x, int y, int width, int height, WidgetHandle parent = nullptr) override;

    bool GetText(WidgetHandle widget, char* text, int size) override;
    bool SetText(WidgetHandle widget, const char* text) override;
    bool SetImage(WidgetHandle widget, const CImage8* image) override;
    bool GetValue(WidgetHandle widget, int* value) override;
    bool SetValue(WidgetHandle widget, int value) override;
    bool SwapGLBuffers(WidgetHandle widget) override;
    bool MakeGLCurrent(WidgetHandle widget) override;
    void Show(WidgetHandle widget) override;
    void Hide(WidgetHandle widget) override;
    int GetModifierKeys() override;
    void SetEventHandler(CMainWindowEventInterface* handler) override;

    // Turns a message to the main window or one of its image or GL windows into callbacks.
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The record whose window is hwnd; null for the main window itself.
    WidgetRecord* FindWidget(HWND hwnd);

private:
    HWND CreateChild(const char* className, const char* text, DWORD exStyle, DWORD style, int x, int y,
                     int width, int height, bool withControlId, WidgetHandle parent);
    WidgetRecord* CreateControl(WidgetRecord* record, const char* className, const char* text, DWORD exStyle,
                                DWORD style, int x, int y, int width, int height, const char* warning,
                                WidgetHandle parent);
    bool CreateView(WidgetRecord* record, int x, int y, int width, int height, WidgetHandle parent);
    WidgetHandle AddToTop(WidgetRecord* record);
    WidgetHandle Append(WidgetRecord* record);
    void CloseRequested();
    // The widget whose control identifier is id; null for any other number.
    WidgetRecord* ControlWithId(WPARAM id);

    HINSTANCE instance;
    HWND window;
    bool closed;
    CMainWindowEventInterface* eventHandler;
    CDynamicArray<WidgetRecord*> widgets;  // owned; each record releases what it holds
    // Whether construction got past the class registration and so counts in the open windows.
    bool counted;
    // The close requests this window has added to closedWindowCount; a window shown again and
    // closed again counts each time, and its destruction takes all of them back.
    int closeCount;
};

// The window procedure of the classes "MainWindow" and "ImageWindow".
LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
