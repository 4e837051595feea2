/*
 * Runs the demo from opening the capture to the last delete. Run makes the frame buffers once in
 * the capture's size, then repeats capture, detection, label update, display and event processing
 * until the user quits or a capture fails. The callbacks only change member fields, which the loop
 * hands to the next detection, so sliders and detection need no other link. Once the capture is
 * open, success and failure both leave through the same shutdown code.
 */
#include "app/HoughCirclesDemo.h"

#include <cstdint>
#include <cstdio>

#include "app/DetectionObjects.h"
#include "app/DemoCapture.h"
#include "app/DetectionPipeline.h"
#include "app/FinderPipeline.h"
#include "app/FrameTimeLabels.h"
#include "capture/VideoCaptureInterface.h"
#include "gui/ApplicationHandlerInterface.h"
#include "gui/Windowing.h"
#include "image/Image8.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"
#include "support/Vec3f.h"

namespace {

// Height of the band above the image that holds the controls.
const int kControlBandHeight = 190;

// A widget that could not be created has a null handle (the window has already warned about
// it); the demo then runs on without that widget instead of handing the null to the window.
void SetLabelText(CMainWindowInterface* window, WidgetHandle widget, const char* text) {
    if (widget != nullptr) {
        window->SetText(widget, text);
    }
}

}  // namespace

// These values also become the starting positions of the sliders in Run, so they have to lie
// inside the slider ranges given there, for example 1 to 200 for both radii.
CHoughCirclesDemo::CHoughCirclesDemo()
    : mainWindow(nullptr),
      lowThresholdSlider(nullptr),
      highThresholdSlider(nullptr),
      minRadiusSlider(nullptr),
      maxRadiusSlider(nullptr),
      circleCountSlider(nullptr),
      viewButton(nullptr),
      showEdges(false),
      lowThreshold(50),
      highThreshold(200),
      minRadius(105),
      maxRadius(115),
      circleCount(1) {}

// A delegating constructor cannot initialise members as well, so the options are assigned in the
// body after the defaults are in place.
CHoughCirclesDemo::CHoughCirclesDemo(const DemoOptions& options_) : CHoughCirclesDemo() {
    options = options_;
}

int CHoughCirclesDemo::Run() {
    // Start-up.
    CVideoCaptureInterface* capture = CreateDemoCapture(options);
    // The error text is read out of the capture object, so it has to be printed before the delete.
    // Nothing else has been allocated yet, which is why this path can return directly.
    if (!capture->Open()) {
        PrintDemoCaptureError(options, capture);
        printf("error: could not open camera\n");
        delete capture;
        return 1;
    }
    // Asked only after Open succeeded: an image capture answers -1 for size and type until then,
    // and all the buffers below are made from these values.
    const int width = capture->GetWidth();
    const int height = capture->GetHeight();
    const CImage8::ImageType type = static_cast<CImage8::ImageType>(capture->GetType());

    // The frame takes the capture's own type, since the image capture refuses a target in another
    // format. The working images have fixed types instead, and the detection converts into them.
    CImage8* frameImage = new CImage8(width, height, type, false);
    CImage8* smoothedImage = new CImage8(width, height, CImage8::eGrayScale, false);
    CImage8* grayImage = new CImage8(width, height, CImage8::eGrayScale, false);
    CImage8* resultImage = new CImage8(width, height, CImage8::eRGBInterleaved, false);
    CImage8* captureImages[1] = {frameImage};

    CApplicationHandlerInterface* appHandler = CreateApplicationHandler();
    // Without a handler no window is attempted and mainWindow keeps its null from the constructor,
    // so the one test below covers both failures.
    if (appHandler != nullptr) {
        appHandler->Reset();
        mainWindow = CreateMainWindow(0, 0, width, height + kControlBandHeight, "Hough Line Detection Demo");
    }

    // These start as null so that the shutdown can delete them even when the window failed and
    // they were never created.
    CDynamicArray<Vec3f>* circles = nullptr;
    CDynamicArray<int32_t>* circleVotes = nullptr;
    CDynamicArray<Vec2f>* edgePoints = nullptr;
    CDynamicArray<Vec2f>* edgeDirections = nullptr;
    // Without an event pump or a window there is nothing to show and no way to be closed: the
    // demo tears down what it made and reports the failure instead of running invisibly.
    const bool windowReady = appHandler != nullptr && mainWindow != nullptr;
    if (windowReady) {
        mainWindow->SetEventHandler(this);

        // The image starts right below the control band. For a 640 x 480 capture the window is 480
        // + 190 = 670 high and the image covers rows 190 to 669.
        const WidgetHandle imageWidget = mainWindow->AddImageWidget(0, kControlBandHeight, width, height);
        const WidgetHandle lowThresholdLabel =
            mainWindow->AddLabel(15, 15, 200, 30, "Canny low threshold: 0");
        // The slider starts at the field's value, so both agree before the first event arrives.
        // The label texts with 0 are placeholders that the first frame replaces.
        lowThresholdSlider = mainWindow->AddSlider(15, 30, 200, 40, 0, 1020, 102, lowThreshold);
        const WidgetHandle highThresholdLabel =
            mainWindow->AddLabel(15, 70, 200, 30, "Canny high threshold: 0");
        highThresholdSlider = mainWindow->AddSlider(15, 85, 200, 40, 0, 1020, 102, highThreshold);
        const WidgetHandle circleCountLabel =
            mainWindow->AddLabel(260, 15, 200, 30, "Circles to extract: 0 lines");
        // The range includes 0, with which the finder pipeline skips its search and shows the
        // plain frame.
        circleCountSlider = mainWindow->AddSlider(260, 30, 200, 40, 0, 30, 5, circleCount);
        const WidgetHandle minRadiusLabel = mainWindow->AddLabel(260, 70, 200, 30, "Min radius: 0");
        minRadiusSlider = mainWindow->AddSlider(260, 85, 200, 40, 1, 200, 5, minRadius);
        const WidgetHandle maxRadiusLabel = mainWindow->AddLabel(260, 125, 200, 30, "Max radius: 0");
        maxRadiusSlider = mainWindow->AddSlider(260, 140, 200, 40, 1, 200, 5, maxRadius);
        viewButton = mainWindow->AddButton(510, 80, 110, 35, "Show Edges");
        const WidgetHandle timeLabel = mainWindow->AddLabel(560, 15, 70, 20, "0 ms");
        const WidgetHandle fpsLabel = mainWindow->AddLabel(560, 45, 70, 20, "0 fps");

        mainWindow->Show(nullptr);

        circles = new CDynamicArray<Vec3f>(50);
        circleVotes = new CDynamicArray<int32_t>(50);
        edgePoints = new CDynamicArray<Vec2f>(10000);
        edgeDirections = new CDynamicArray<Vec2f>(10000);

        // The initialisers go by position and must follow the member order of DetectionObjects.
        // The point and direction lists have the same type, so swapping them would still compile.
        // The record holds plain pointers and is built once, so none of these objects may be
        // replaced while the loop runs.
        const DetectionObjects objects = {frameImage,     resultImage, grayImage,   smoothedImage, edgePoints,
                                          edgeDirections, circles,     circleVotes, width,         height};

        // Frame loop. Slider and button events arrive inside ProcessEvents and change the fields;
        // the next pass uses them, so the labels show the values of the frame on display.
        bool quit = appHandler->ProcessEvents();
        while (!quit) {
            // A failed capture leaves through the same shutdown as a closed window and does not by
            // itself change the exit code.
            if (!capture->CaptureImage(captureImages)) {
                break;
            }
            // No events are processed between this call and the labels below, so the parameters
            // shown are exactly those used here.
            const uint32_t microseconds =
                options.useFinder
                    ? DetectCirclesWithFinder(objects, lowThreshold, highThreshold, minRadius, maxRadius, circleCount)
                    : DetectCircles(objects, lowThreshold, highThreshold, minRadius, maxRadius, circleCount);

            // One buffer serves all the labels in turn, so each text must be handed to its widget
            // before the next one is formatted.
            char text[64];
            FormatTimeLabel(text, sizeof(text), microseconds);
            SetLabelText(mainWindow, timeLabel, text);
            FormatRateLabel(text, sizeof(text), microseconds);
            SetLabelText(mainWindow, fpsLabel, text);
            snprintf(text, sizeof(text), "Canny low threshold: %i", lowThreshold);
            SetLabelText(mainWindow, lowThresholdLabel, text);
            snprintf(text, sizeof(text), "Canny high threshold: %i", highThreshold);
            SetLabelText(mainWindow, highThresholdLabel, text);
            snprintf(text, sizeof(text), "Min radius: %i", minRadius);
            SetLabelText(mainWindow, minRadiusLabel, text);
            snprintf(text, sizeof(text), "Max radius: %i", maxRadius);
            SetLabelText(mainWindow, maxRadiusLabel, text);
            snprintf(text, sizeof(text), "Circles to extract: %i", circleCount);
            SetLabelText(mainWindow, circleCountLabel, text);

            if (imageWidget != nullptr) {
                if (showEdges) {
                    // The edge image is made after the time was taken, so the edge view does not
                    // add to the displayed milliseconds. It overwrites the smoothed frame, which
                    // detection no longer needs and rebuilds on the next pass.
                    MakeEdgeImage(smoothedImage, lowThreshold, highThreshold);
                    mainWindow->SetImage(imageWidget, smoothedImage);
                } else {
                    mainWindow->SetImage(imageWidget, resultImage);
                }
            }

            quit = appHandler->ProcessEvents();
        }
    }

    // Shutdown: the window and its widgets first, so no callback can arrive any more.
    delete mainWindow;
    mainWindow = nullptr;
    // The quit code has to be read before the handler is deleted on the next line.
    const bool quitForFailure = appHandler != nullptr && appHandler->QuitCode() != 0;  // a lost display
    delete appHandler;
    delete edgeDirections;
    delete edgePoints;
    delete circleVotes;
    delete circles;
    delete resultImage;
    delete grayImage;
    delete smoothedImage;
    delete frameImage;
    delete capture;
    // Success needs both a window that came up and a quit code of 0; a missing handler or window
    // gives 1.
    return windowReady && !quitForFailure ? 0 : 1;
}

// A null handle stands for no widget: it never matches, even while the handles are not set yet.
void CHoughCirclesDemo::OnButtonPushed(WidgetHandle widget) {
    if (widget == nullptr || widget != viewButton || mainWindow == nullptr) {
        return;
    }
    // The button names the view that the next push will bring: when showEdges has just become
    // true, the text turns to "Show Result".
    showEdges = !showEdges;
    mainWindow->SetText(viewButton, showEdges ? "Show Result" : "Show Edges");
}

// Only the value is stored and no detection starts here. If a slider sends several values during
// one ProcessEvents call, the next frame uses the last of them. A handle that matches no slider
// changes nothing.
void CHoughCirclesDemo::OnValueChanged(WidgetHandle widget, int value) {
    if (widget == nullptr) {
        return;
    }
    if (widget == lowThresholdSlider) {
        lowThreshold = value;
    } else if (widget == highThresholdSlider) {
        highThreshold = value;
    } else if (widget == minRadiusSlider) {
        minRadius = value;
    } else if (widget == maxRadiusSlider) {
        maxRadius = value;
    } else if (widget == circleCountSlider) {
        circleCount = value;
    }
}
