#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "gui/Windowing.h"
#include "gui/win32/WidgetRecords.h"
#include "platform/testing.h"

// One callback as the event handler received it.
struct Event {
    std::string name;  // "rect", "point", "down", "up", "move", "keydown", "keyup", "push", "value"
    WidgetHandle widget;
    int a;
    int b;
    int c;
    int d;
};

inline bool operator==(const Event& x, const Event& y) {
    return x.name == y.name && x.widget == y.widget && x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d;
}

inline std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << e.name << "(" << e.a << ", " << e.b << ", " << e.c << ", " << e.d << ")";
}

class RecordingHandler : public CMainWindowEventInterface {
public:
    void OnRectangleSelected(WidgetHandle w, int left, int top, int right, int bottom) override {
        events.push_back({"rect", w, left, top, right, bottom});
    }
    void OnPointClicked(WidgetHandle w, int x, int y) override { events.push_back({"point", w, x, y, 0, 0}); }
    void OnMouseDown(WidgetHandle w, int button, int x, int y) override {
        events.push_back({"down", w, button, x, y, 0});
    }
    void OnMouseUp(WidgetHandle w, int button, int x, int y) override {
        events.push_back({"up", w, button, x, y, 0});
    }
    void OnMouseMove(WidgetHandle w, int x, int y) override { events.push_back({"move", w, x, y, 0, 0}); }
    void OnKeyDown(WidgetHandle w, int key) override { events.push_back({"keydown", w, key, 0, 0, 0}); }
    void OnKeyUp(WidgetHandle w, int key) override { events.push_back({"keyup", w, key, 0, 0, 0}); }
    void OnButtonPushed(WidgetHandle w) override { events.push_back({"push", w, 0, 0, 0, 0}); }
    void OnValueChanged(WidgetHandle w, int value) override {
        events.push_back({"value", w, value, 0, 0, 0});
    }

    // The recorded events without mouse moves, which a drag produces plenty of.
    std::vector<Event> WithoutMoves() const {
        std::vector<Event> out;
        for (const Event& e : events) {
            if (e.name != "move") {
                out.push_back(e);
            }
        }
        return out;
    }
    std::vector<Event> Named(const std::string& name) const {
        std::vector<Event> out;
        for (const Event& e : events) {
            if (e.name == name) {
                out.push_back(e);
            }
        }
        return out;
    }

    std::vector<Event> events;
};

// A headless screen, an application handler, and windows that the test makes through Open.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestUseHeadlessScreen();
        app = CreateApplicationHandler();
        app->Reset();
        TestTakeMessageBoxes();
    }

    void TearDown() override {
        // A test's hook may capture its locals, which are gone by now: it must not run again.
        TestSetIdleHook(nullptr);
        for (CMainWindowInterface* w : windows) {
            delete w;
        }
        windows.clear();
        Pump();
        delete app;
    }

    // A main window with its client area at the screen's corner, shown, with the recorder.
    CMainWindowInterface* Open(int width = 400, int height = 300, const char* title = "Test Window") {
        CMainWindowInterface* w = CreateMainWindow(0, 0, width, height, title);
        windows.push_back(w);
        w->SetEventHandler(&handler);
        return w;
    }

    void Close(CMainWindowInterface* w) {
        for (auto it = windows.begin(); it != windows.end(); ++it) {
            if (*it == w) {
                windows.erase(it);
                break;
            }
        }
        delete w;
    }

    static HWND Top(const char* title = "Test Window") { return FindWindowA("MainWindow", title); }

    // Dispatches until the queue is empty; true when a quit request was taken on the way.
    bool Pump() {
        bool quit = false;
        while (app->ProcessEvents()) {
            quit = true;
        }
        return quit;
    }

    // The client position of a widget's window within the main window's client area.
    static POINT Origin(HWND child) {
        POINT p = {0, 0};
        ClientToScreen(child, &p);
        ScreenToClient(GetAncestorTop(child), &p);
        return p;
    }

    static HWND GetAncestorTop(HWND w) {
        while (GetParent(w) != nullptr) {
            w = GetParent(w);
        }
        return w;
    }

    // RGB of a framebuffer pixel, as 0xRRGGBB.
    static unsigned PixelAt(HWND top, int x, int y) {
        int w = 0;
        int h = 0;
        std::vector<unsigned char> rgb;
        if (!TestReadFramebuffer(top, &w, &h, &rgb) || x < 0 || y < 0 || x >= w || y >= h) {
            return 0xFFFFFFFFu;
        }
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return (static_cast<unsigned>(p[0]) << 16) | (static_cast<unsigned>(p[1]) << 8) | p[2];
    }

    CApplicationHandlerInterface* app = nullptr;
    std::vector<CMainWindowInterface*> windows;
    RecordingHandler handler;
};
