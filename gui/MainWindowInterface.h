#pragma once

#include "gui/MainWindowEventInterface.h"
#include "gui/WidgetHandle.h"
#include "image/Image8.h"

// One top-level window that creates child widgets and reads and writes their state. Positions are
// relative to the parent's client area; a null parent is the main window itself. An Add operation
// returns null after a failure, which it has shown to the user.
class CMainWindowInterface {
public:
    virtual ~CMainWindowInterface() {}

    virtual WidgetHandle AddImageWidget(int x, int y, int width, int height,
                                        WidgetHandle parent = nullptr) = 0;
    virtual WidgetHandle AddButton(int x, int y, int width, int height, const char* caption,
                                   WidgetHandle parent = nullptr) = 0;
    virtual WidgetHandle AddLabel(int x, int y, int width, int height, const char* text,
                                  WidgetHandle parent = nullptr) = 0;
    virtual WidgetHandle AddCheckBox(int x, int y, int width, int height, const char* caption, bool checked,
                                     WidgetHandle parent = nullptr) = 0;
    virtual WidgetHandle AddTextEdit(int x, int y, int width, int height, const char* text,
                                     WidgetHandle parent = nullptr) = 0;
    virtual WidgetHandle AddSlider(int x, int y, int width, int height, int minValue, int maxValue, int step,
                                   int value, WidgetHandle parent = nullptr) = 0;
    virtual WidgetHandle AddComboBox(int x, int y, int width, int height, int entryCount,
                                     const char** entries, int selectedIndex,
                                     WidgetHandle parent = nullptr) = 0;
    virtual WidgetHandle AddGLWidget(int x, int y, int width, int height, WidgetHandle parent = nullptr) = 0;

    virtual bool GetText(WidgetHandle widget, char* text, int size) = 0;
    virtual bool SetText(WidgetHandle widget, const char* text) = 0;
    virtual bool SetImage(WidgetHandle widget, const CImage8* image) = 0;
    virtual bool GetValue(WidgetHandle widget, int* value) = 0;
    virtual bool SetValue(WidgetHandle widget, int value) = 0;
    virtual bool SwapGLBuffers(WidgetHandle widget) = 0;
    virtual bool MakeGLCurrent(WidgetHandle widget) = 0;
    virtual void Show(WidgetHandle widget) = 0;
    virtual void Hide(WidgetHandle widget) = 0;
    virtual int GetModifierKeys() = 0;
    virtual void SetEventHandler(CMainWindowEventInterface* eventHandler) = 0;
};
