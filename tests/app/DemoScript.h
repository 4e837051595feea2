#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "TestScenes.h"

// Scripts a whole run of the demo from the platform's idle hook, which runs each time the demo's
// event processing finds the queue empty. A step runs on one hook call and returns true when it is
// done; the next step then runs on the next hook call. A step that injects input is followed by
// another hook call in the same event processing, once that input has been handled; a step that
// injects nothing ends the event processing, so the demo computes and shows one more frame before
// the next step. Frames(n) therefore lets exactly n frames pass.
class DemoScript {
public:
    typedef std::function<bool()> Step;

    DemoScript();
    ~DemoScript();

    void Then(Step step);
    // A step that runs once and is done.
    void Do(std::function<void()> action);
    void Frames(int count);
    // Requests the close that ends the run. The script is then at its end.
    void Close();
    // Runs action on the frame on display and requests the close in the same step, so that no
    // further frame is computed after it.
    void CheckAndClose(std::function<void()> action);

    // Hook calls after the script's end: a demo that keeps running after the scripted close gets
    // further close requests, and the test sees the count.
    int CallsAfterEnd() const { return callsAfterEnd; }
    bool Finished() const { return next == steps.size(); }
    // The demo's main window; found on the first hook call.
    HWND Window() const { return window; }

private:
    void Tick();

    std::vector<Step> steps;
    size_t next;
    int callsAfterEnd;
    HWND window;
};

// A widget of the main window as the platform sees it: class, text and place in the client area.
struct ChildWindow {
    HWND window;
    std::string className;
    std::string text;
    int x;
    int y;
    int width;
    int height;
};

std::vector<ChildWindow> ChildrenOf(HWND topLevel);
// The child at exactly that top-left corner, or null.
HWND ChildAt(HWND topLevel, int x, int y);
std::string TextOf(HWND window);

// Drags a slider's thumb by dx pixels in one press-move-release gesture.
void DragSlider(HWND topLevel, HWND slider, int dx);
int SliderPosition(HWND slider);
// Clicks the middle of a child window.
void ClickChild(HWND topLevel, HWND child);

// The pixels of the image view: the framebuffer's rows from y0, width x height RGB bytes.
struct ViewPixels {
    int width;
    int height;
    std::vector<unsigned char> rgb;
};
ViewPixels ReadView(HWND topLevel, int x0, int y0, int width, int height);
