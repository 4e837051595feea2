// The window toolkit fed arbitrary sequences of operations, injected input and posted messages
// through the stand-in's headless screen. Input: a byte of window sizes, then operations, each an
// opcode byte followed by its arguments. Callbacks react from a small table of the input's own, so
// that operations also run inside event dispatch, as the demo's SetText inside OnButtonPushed does.
// Every value is taken from the input in a statement of its own, so that the order in which they
// are taken does not depend on the compiler's order of evaluating arguments.
#include <commctrl.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "gui/ApplicationHandlerInterface.h"
#include "gui/MainWindowEventInterface.h"
#include "gui/MainWindowInterface.h"
#include "gui/Windowing.h"
#include "image/Image8.h"
#include "platform/testing.h"

namespace {

const int kMaxWindows = 2;
const int kMaxWidgets = 24;
const int kMaxOperations = 96;

// A short text from the input: up to 15 bytes, any value but 0.
std::string Text(CFuzzInput& in) {
    std::string s;
    const int n = in.InRange(0, 15);
    for (int i = 0; i < n; ++i) {
        const uint8_t c = in.Byte();
        s.push_back(char(c == 0 ? 'a' : c));
    }
    return s;
}

int Coordinate(CFuzzInput& in) {
    return in.InRange(0, 255) - 40;
}

// An image of any type and a small size, filled from one byte; the caller may free it at once.
std::unique_ptr<CImage8> MakeImage(CFuzzInput& in) {
    const int width = in.InRange(0, 48);
    const int height = in.InRange(0, 48);
    const CImage8::ImageType type = CImage8::ImageType(in.InRange(0, 2));
    std::unique_ptr<CImage8> image(new CImage8(width, height, type, false));
    const size_t bytes = size_t(image->bytesPerPixel) * size_t(image->width) * size_t(image->height);
    const uint8_t seed = in.Byte();
    for (size_t i = 0; i < bytes; ++i) {
        image->pixels[i] = uint8_t(i * seed);
    }
    return image;
}

struct FuzzWindow {
    CMainWindowInterface* window = nullptr;
    HWND hwnd = nullptr;
    std::vector<WidgetHandle> widgets;
};

// Reacts to events with calls back into the window that sent them.
class CReactingHandler : public CMainWindowEventInterface {
public:
    CReactingHandler(FuzzWindow* owner, const uint8_t* reactions) : owner_(owner) {
        memcpy(reactions_, reactions, sizeof(reactions_));
    }

    void OnRectangleSelected(WidgetHandle w, int l, int t, int r, int b) override { React(w, l ^ t ^ r ^ b); }
    void OnPointClicked(WidgetHandle w, int x, int y) override { React(w, x ^ y); }
    void OnMouseDown(WidgetHandle w, int button, int x, int y) override { React(w, button + x + y); }
    void OnMouseUp(WidgetHandle w, int button, int x, int y) override { React(w, button + x - y); }
    void OnMouseMove(WidgetHandle w, int x, int y) override { React(w, x - y); }
    void OnKeyDown(WidgetHandle w, int key) override { React(w, key); }
    void OnKeyUp(WidgetHandle w, int key) override { React(w, key + 1); }
    void OnButtonPushed(WidgetHandle w) override { React(w, 7); }
    // A slider reports its value on every repaint: a reaction that repaints it again (SetValue,
    // Show) would ask for the next repaint from inside this one, forever, on any platform.
    void OnValueChanged(WidgetHandle w, int value) override { React(w, value, true); }

private:
    void React(WidgetHandle widget, int value, bool fromRepaint = false) {
        if (widget == nullptr || depth_ > 2) {
            return;
        }
        ++depth_;
        uint8_t reaction = reactions_[calls_++ % sizeof(reactions_)];
        if (fromRepaint && (reaction % 6 == 2 || reaction % 6 == 4)) {
            reaction = 3;
        }
        CMainWindowInterface* window = owner_->window;
        switch (reaction % 6) {
            case 0:
                window->SetText(widget, reaction & 8 ? "Show Result" : "Show Edges");
                break;
            case 1: {
                // A picture of another size while a selection may be in progress.
                CImage8 image(1 + reaction % 37, 1 + value % 23 + (value < 0 ? 23 : 0), CImage8::eGrayScale,
                              false);
                memset(image.pixels, reaction, size_t(image.width) * size_t(image.height));
                window->SetImage(widget, &image);
                break;
            }
            case 2:
                window->SetValue(widget, value);
                break;
            case 3: {
                int v = 0;
                window->GetValue(widget, &v);
                char text[4];
                window->GetText(widget, text, sizeof(text));
                break;
            }
            case 4:
                window->Show(reaction & 16 ? nullptr : widget);
                break;
            default:
                break;
        }
        --depth_;
    }

    FuzzWindow* owner_;
    uint8_t reactions_[8];
    unsigned calls_ = 0;
    int depth_ = 0;
};

WidgetHandle AnyWidget(FuzzWindow& w, CFuzzInput& in) {
    const int i = in.InRange(0, 255);
    return w.widgets.empty() || i >= int(w.widgets.size()) * 2 ? nullptr : w.widgets[i % w.widgets.size()];
}

// A child window of the top-level window (direct children only), or the top-level window itself.
HWND AnyWindow(FuzzWindow& w, CFuzzInput& in) {
    int n = in.InRange(0, 31);
    for (HWND child = GetWindow(w.hwnd, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (n-- == 0) {
            return child;
        }
    }
    return w.hwnd;
}

void AddWidget(FuzzWindow& w, CFuzzInput& in, int kind) {
    const int x = Coordinate(in);
    const int y = Coordinate(in);
    const int width = in.InRange(0, 200) - 4;
    const int height = in.InRange(0, 120) - 4;
    const WidgetHandle parent = AnyWidget(w, in);
    const std::string text = Text(in);
    WidgetHandle handle = nullptr;
    switch (kind) {
        case 0:
            handle = w.window->AddImageWidget(x, y, width, height, parent);
            break;
        case 1:
            handle = w.window->AddButton(x, y, width, height, text.c_str(), parent);
            break;
        case 2:
            handle = w.window->AddLabel(x, y, width, height, text.c_str(), parent);
            break;
        case 3:
            handle = w.window->AddCheckBox(x, y, width, height, text.c_str(), in.Bool(), parent);
            break;
        case 4:
            handle = w.window->AddTextEdit(x, y, width, height, text.c_str(), parent);
            break;
        case 5: {
            // Ranges upside down, steps of 0 or below, positions outside the range.
            const int lo = int16_t(in.Int32());
            const int hi = in.Bool() ? lo + in.InRange(0, 255) * 4 : int16_t(in.Int32());
            const int step = in.InRange(0, 255) - 8;
            const int pos = in.Bool() ? lo + in.InRange(0, 255) : in.Int32();
            handle = w.window->AddSlider(x, y, width, height, lo, hi, step, pos, parent);
            break;
        }
        case 6: {
            const char* entries[] = {"one", "two", "three", "", text.c_str()};
            const int count = in.InRange(-1, 5);
            handle = w.window->AddComboBox(x, y, width, height, count, entries, in.InRange(0, 8) - 2, parent);
            break;
        }
        default:
            handle = w.window->AddGLWidget(x, y, width, height, parent);
            break;
    }
    if (handle != nullptr) {
        w.widgets.push_back(handle);
    }
}

// Messages whose parameters are plain values, so that any value is one a program could post.
void PostValueMessage(FuzzWindow& w, CFuzzInput& in) {
    static const UINT kMessages[] = {WM_MOUSEMOVE,   WM_LBUTTONDOWN, WM_LBUTTONUP,   WM_LBUTTONDBLCLK,
                                     WM_RBUTTONDOWN, WM_RBUTTONUP,   WM_MBUTTONDOWN, WM_MBUTTONUP,
                                     WM_KEYDOWN,     WM_KEYUP,       WM_COMMAND,     WM_CLOSE,
                                     WM_ACTIVATE,    WM_PAINT,       WM_CHAR,        WM_SETFOCUS};
    const UINT message = kMessages[in.InRange(0, 15)];
    const HWND target = AnyWindow(w, in);
    const WPARAM wParam = WPARAM(uint32_t(in.Int32()));
    LPARAM lParam = LPARAM(int32_t(in.Int32()));
    if (message == WM_COMMAND) {
        lParam = 0;  // the control's window handle, or none
    }
    if (in.Bool()) {
        PostMessageA(target, message, wParam, lParam);
    } else {
        SendMessageA(target, message, wParam, lParam);
    }
}

// A WM_NOTIFY whose NMHDR lives for the call, as a control sends it.
void SendNotify(FuzzWindow& w, CFuzzInput& in) {
    NMHDR header;
    header.hwndFrom = AnyWindow(w, in);
    header.idFrom = UINT_PTR(in.InRange(0, 30));
    header.code = UINT(in.Bool() ? UINT(-12) : UINT(in.Int32()));  // NM_CUSTOMDRAW or any code
    SendMessageA(w.hwnd, WM_NOTIFY, WPARAM(in.InRange(0, 30)), reinterpret_cast<LPARAM>(&header));
}

// The controls' own messages with any values, as a program might send them to a child.
void SendControlMessage(FuzzWindow& w, CFuzzInput& in) {
    static const UINT kMessages[] = {TBM_SETRANGE, TBM_SETPOS,   TBM_SETPAGESIZE, TBM_SETTICFREQ,
                                     TBM_GETPOS,   CB_SETCURSEL, CB_GETCURSEL,    BM_CLICK};
    const UINT message = kMessages[in.InRange(0, 7)];
    const HWND target = AnyWindow(w, in);
    const WPARAM wParam = WPARAM(uint32_t(in.Int32()));
    const LPARAM lParam = LPARAM(int32_t(in.Int32()));
    SendMessageA(target, message, wParam, lParam);
}

void OpenWindow(FuzzWindow& w, int i, uint8_t sizes = 0x55) {
    static const char* const kTitles[kMaxWindows] = {"fuzz window one", "fuzz window two"};
    w.window = CreateMainWindow(i * 20, i * 10, 40 + (sizes & 15) * 12, 30 + (sizes >> 4) * 10, kTitles[i]);
    w.hwnd = TestFindWindow(nullptr, nullptr, kTitles[i]);
    w.window->Show(nullptr);
}

void RunOperation(FuzzWindow* windows, int& windowCount, CApplicationHandlerInterface* app,
                  std::vector<std::unique_ptr<CReactingHandler>>& handlers, CFuzzInput& in) {
    const uint8_t op = in.Byte();
    FuzzWindow& w = windows[(op >> 7) % windowCount];
    if (w.window == nullptr) {
        return;
    }
    switch (op % 24) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
            if (int(w.widgets.size()) < kMaxWidgets) {
                AddWidget(w, in, op % 8);
            }
            break;
        case 8: {
            std::unique_ptr<CImage8> image = MakeImage(in);
            w.window->SetImage(AnyWidget(w, in), image.get());
            break;  // the window keeps a copy; the image goes now
        }
        case 9: {
            const WidgetHandle widget = AnyWidget(w, in);
            w.window->SetText(widget, Text(in).c_str());
            break;
        }
        case 10: {
            const int size = in.InRange(0, 16);
            std::vector<char> buffer(size_t(size == 0 ? 1 : size), 'x');
            const bool ok = w.window->GetText(AnyWidget(w, in), buffer.data(), size);
            if (ok && size > 0 && memchr(buffer.data(), '\0', size_t(size)) == nullptr) {
                abort();  // the text is cut to fit, zero-terminated
            }
            break;
        }
        case 11: {
            int value = 12345;
            w.window->GetValue(AnyWidget(w, in), &value);
            const WidgetHandle widget = AnyWidget(w, in);
            w.window->SetValue(widget, in.Int32());
            break;
        }
        case 12:
            w.window->Show(AnyWidget(w, in));
            break;
        case 13:
            w.window->Hide(AnyWidget(w, in));
            break;
        case 14: {
            const int x = Coordinate(in) * 2;
            const int y = Coordinate(in) * 2;
            const int button = in.InRange(0, 2);
            switch (in.InRange(0, 3)) {
                case 0:
                    TestMousePress(w.hwnd, x, y, button);
                    break;
                case 1:
                    TestMouseMove(w.hwnd, x, y);
                    break;
                case 2:
                    TestMouseRelease(w.hwnd, x, y, button);
                    break;
                default:
                    TestClick(w.hwnd, x, y, button);
                    break;
            }
            break;
        }
        case 15: {
            const UINT key = in.Byte();
            in.Bool() ? TestKeyDown(w.hwnd, key) : TestKeyUp(w.hwnd, key);
            break;
        }
        case 16: {
            std::string text = Text(in);
            for (char& c : text) {
                c = char(' ' + uint8_t(c) % 95);  // printable ASCII
            }
            TestTypeText(w.hwnd, text.c_str());
            break;
        }
        case 17:
        case 18:
            app->ProcessEvents();
            break;
        case 19:
            TestRequestClose(w.hwnd);
            break;
        case 20:
            PostValueMessage(w, in);
            break;
        case 21:
            in.Bool() ? SendNotify(w, in) : SendControlMessage(w, in);
            break;
        case 22: {
            int width = 0;
            int height = 0;
            std::vector<unsigned char> rgb;
            if (TestReadFramebuffer(w.hwnd, &width, &height, &rgb) &&
                rgb.size() != size_t(width) * size_t(height) * 3) {
                abort();
            }
            w.window->GetModifierKeys();
            w.window->SwapGLBuffers(AnyWidget(w, in));
            w.window->MakeGLCurrent(AnyWidget(w, in));
            break;
        }
        default:
            // The event handler: none, or one that reacts with calls back into the window.
            if (in.Bool()) {
                w.window->SetEventHandler(nullptr);
            } else {
                uint8_t reactions[8];
                for (uint8_t& r : reactions) {
                    r = in.Byte();
                }
                handlers.emplace_back(new CReactingHandler(&w, reactions));
                w.window->SetEventHandler(handlers.back().get());
            }
            if (windowCount < kMaxWindows && in.Bool()) {
                OpenWindow(windows[windowCount], windowCount);  // with two, a close only hides one
                windowCount++;
            }
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool headless = false;
    if (!headless) {
        TestUseHeadlessScreen();
        headless = true;
    }
    CFuzzInput in(data, size);
    CApplicationHandlerInterface* app = CreateApplicationHandler();
    FuzzWindow windows[kMaxWindows];
    OpenWindow(windows[0], 0, in.Byte());
    int windowCount = 1;
    std::vector<std::unique_ptr<CReactingHandler>> handlers;
    for (int i = 0; i < kMaxOperations && in.RestSize() > 0; ++i) {
        RunOperation(windows, windowCount, app, handlers, in);
    }
    app->ProcessEvents();
    for (int i = windowCount - 1; i >= 0; --i) {
        delete windows[i].window;
    }
    // Whatever is still queued for the destroyed windows, a quit request included, goes now.
    while (app->ProcessEvents()) {
    }
    delete app;
    TestTakeMessageBoxes();
    return 0;
}
