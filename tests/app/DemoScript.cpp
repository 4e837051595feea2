/*
 * Drives the demo from inside its own event loop and gives tests the means to inspect and operate
 * its window. The constructor installs Tick as the idle hook; the other methods append steps to a
 * queue, and Tick works through it while Run is active. Steps are therefore queued before the run,
 * and the script has to outlive it. The free functions read child windows and pixels or inject
 * mouse input, using client coordinates of the top-level window.
 */
#include "DemoScript.h"

#include <windows.h>

#include <commctrl.h>

#include "platform/testing.h"

DemoScript::DemoScript() : next(0), callsAfterEnd(0), window(nullptr) {
    // The hook holds a pointer to this object, so the script must stay at its address while
    // installed.
    TestSetIdleHook([this] { Tick(); });
}

DemoScript::~DemoScript() {
    // An empty function replaces the hook, so no later event processing calls into a destroyed
    // script.
    TestSetIdleHook(std::function<void()>());
}

void DemoScript::Then(Step step) {
    steps.push_back(std::move(step));
}

void DemoScript::Do(std::function<void()> action) {
    steps.push_back([action] {
        action();
        return true;
    });
}

void DemoScript::Frames(int count) {
    for (int i = 0; i < count; i++) {
        steps.push_back([] { return true; });
    }
}

void DemoScript::Close() {
    // window is read when the step runs; while the steps are being queued it is still null.
    Do([this] { TestRequestClose(window); });
}

void DemoScript::CheckAndClose(std::function<void()> action) {
    Do([this, action] {
        action();
        TestRequestClose(window);
    });
}

void DemoScript::Tick() {
    // Repeated on each call until the window is found, then the handle is kept.
    if (window == nullptr) {
        window = TestFindWindow(nullptr, nullptr, "Hough Line Detection Demo");
    }
    if (next < steps.size()) {
        // A step that returns false stays current and runs again on the next call.
        if (steps[next]()) {
            next++;
        }
        return;
    }
    callsAfterEnd++;
    // Keeps a run from going on without end once the script has nothing left to do.
    if (window != nullptr) {
        TestRequestClose(window);
    }
}

std::string TextOf(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

std::vector<ChildWindow> ChildrenOf(HWND topLevel) {
    std::vector<ChildWindow> children;
    for (HWND child = GetWindow(topLevel, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        char className[64] = {};
        GetClassNameA(child, className, sizeof(className));
        RECT rect;
        GetWindowRect(child, &rect);
        POINT corner = {rect.left, rect.top};
        // GetWindowRect gives screen coordinates, while the layout is stated in client
        // coordinates. Width and height are differences and need no conversion.
        ScreenToClient(topLevel, &corner);
        children.push_back({child, className, TextOf(child), static_cast<int>(corner.x),
                            static_cast<int>(corner.y), static_cast<int>(rect.right - rect.left),
                            static_cast<int>(rect.bottom - rect.top)});
    }
    return children;
}

HWND ChildAt(HWND topLevel, int x, int y) {
    for (const ChildWindow& child : ChildrenOf(topLevel)) {
        if (child.x == x && child.y == y) {
            return child.window;
        }
    }
    return nullptr;
}

namespace {

POINT InTopLevel(HWND topLevel, HWND child, int x, int y) {
    POINT point = {x, y};
    ClientToScreen(child, &point);
    ScreenToClient(topLevel, &point);
    return point;
}

}  // namespace

void DragSlider(HWND topLevel, HWND slider, int dx) {
    RECT thumb = {0, 0, 0, 0};
    SendMessageA(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    // Pressing the middle of the thumb grabs it; a press beside it would page the slider instead.
    const POINT start = InTopLevel(topLevel, slider, static_cast<int>((thumb.left + thumb.right) / 2),
                                   static_cast<int>((thumb.top + thumb.bottom) / 2));
    const int x = static_cast<int>(start.x);
    const int y = static_cast<int>(start.y);
    TestMousePress(topLevel, x, y);
    TestMouseMove(topLevel, x + dx / 2, y);
    TestMouseMove(topLevel, x + dx, y);
    TestMouseRelease(topLevel, x + dx, y);
}

int SliderPosition(HWND slider) {
    return static_cast<int>(SendMessageA(slider, TBM_GETPOS, 0, 0));
}

void ClickChild(HWND topLevel, HWND child) {
    RECT client;
    GetClientRect(child, &client);
    const POINT middle =
        InTopLevel(topLevel, child, static_cast<int>(client.right / 2), static_cast<int>(client.bottom / 2));
    TestClick(topLevel, static_cast<int>(middle.x), static_cast<int>(middle.y));
}

ViewPixels ReadView(HWND topLevel, int x0, int y0, int width, int height) {
    ViewPixels view = {0, 0, {}};
    int fbWidth = 0;
    int fbHeight = 0;
    std::vector<unsigned char> rgb;
    // The sizes are compared only after a successful read. A failed read or an area beyond the
    // framebuffer gives a view of 0 x 0 without pixels.
    if (!TestReadFramebuffer(topLevel, &fbWidth, &fbHeight, &rgb) || x0 + width > fbWidth ||
        y0 + height > fbHeight) {
        return view;
    }
    view.width = width;
    view.height = height;
    view.rgb.resize(static_cast<size_t>(3 * width * height));
    for (int y = 0; y < height; y++) {
        // With a framebuffer 640 wide and y0 = 190, the first row starts at byte 3 * 190 * 640 =
        // 364800.
        const unsigned char* row = rgb.data() + 3 * ((y0 + y) * fbWidth + x0);
        std::copy(row, row + 3 * width, view.rgb.begin() + 3 * y * width);
    }
    return view;
}
