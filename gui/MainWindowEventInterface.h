#pragma once

#include "gui/WidgetHandle.h"

// Receiver of a main window's events. Every callback has an empty default; an application
// overrides those it needs. The first argument is always the widget that produced the event.
class CMainWindowEventInterface {
public:
    virtual ~CMainWindowEventInterface() {}

    virtual void OnRectangleSelected(WidgetHandle /*widget*/, int /*left*/, int /*top*/, int /*right*/,
                                     int /*bottom*/) {}
    virtual void OnPointClicked(WidgetHandle /*widget*/, int /*x*/, int /*y*/) {}
    virtual void OnMouseDown(WidgetHandle /*widget*/, int /*button*/, int /*x*/, int /*y*/) {}
    virtual void OnMouseUp(WidgetHandle /*widget*/, int /*button*/, int /*x*/, int /*y*/) {}
    virtual void OnMouseMove(WidgetHandle /*widget*/, int /*x*/, int /*y*/) {}
    virtual void OnKeyDown(WidgetHandle /*widget*/, int /*key*/) {}
    virtual void OnKeyUp(WidgetHandle /*widget*/, int /*key*/) {}
    virtual void OnButtonPushed(WidgetHandle /*widget*/) {}
    virtual void OnValueChanged(WidgetHandle /*widget*/, int /*value*/) {}
};
