#pragma once

#include "app/DemoOptions.h"
#include "gui/MainWindowEventInterface.h"
#include "gui/MainWindowInterface.h"
#include "gui/WidgetHandle.h"

// The circle-detection demo: opens geometric_scene.bmp as a camera, shows every frame with the
// circles found, and lets the user change the detection parameters with sliders while it runs.
class CHoughCirclesDemo : public CMainWindowEventInterface {
public:
    CHoughCirclesDemo();
    // Another camera or the circle finder, from the command line; without it Run opens
    // geometric_scene.bmp and runs the circle Hough pipeline.
    explicit CHoughCirclesDemo(const DemoOptions& options);

    // 1 when the scene cannot be opened as a camera; otherwise 0 once the window was closed and
    // everything is torn down.
    int Run();

    // The view button flips between the result view and the edge view.
    void OnButtonPushed(WidgetHandle widget) override;
    // A slider stores its position, taken as it reports it.
    void OnValueChanged(WidgetHandle widget, int value) override;

    // Created and deleted by Run; the widget handles are set by Run and belong to the window.
    CMainWindowInterface* mainWindow;
    WidgetHandle lowThresholdSlider;
    WidgetHandle highThresholdSlider;
    WidgetHandle minRadiusSlider;
    WidgetHandle maxRadiusSlider;
    WidgetHandle circleCountSlider;
    WidgetHandle viewButton;

    // The view and the detection parameters. Callbacks write them during event processing; the
    // next frame reads them.
    bool showEdges;
    int lowThreshold;
    int highThreshold;
    int minRadius;
    int maxRadius;
    int circleCount;

private:
    DemoOptions options;
};
