// The test API over the stand-in: injection through the same input functions the screens use.
#include "platform/testing.h"

#include <strings.h>

#include "platform/src/WindowManager.h"

using namespace platform;

namespace {

// Searches depth first: each child is tested before its own subtree, and siblings follow the order
// of the children list, so the first hit is returned even if a later sibling also matches. A null
// className or text matches everything; the parent itself is not tested.
HWND FindBelow(Window* parent, const char* className, const char* text) {
    for (HWND child : parent->children) {
        Window* c = GetWindowRecord(child);
        if (c == nullptr) {
            continue;
        }
        bool classMatches = className == nullptr || strcasecmp(c->windowClass->name.c_str(), className) == 0;
        // The stored text is compared directly, without sending WM_GETTEXT. An empty string
        // matches just windows without text, unlike null, which matches any.
        bool textMatches = text == nullptr || c->text == text;
        if (classMatches && textMatches) {
            return child;
        }
        if (HWND found = FindBelow(c, className, text)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

void TestUseHeadlessScreen() {
    SelectHeadlessScreen();
}

void TestMousePress(HWND topLevel, int x, int y, int button) {
    InputMouseButton(topLevel, x, y, button, true);
}

void TestMouseMove(HWND topLevel, int x, int y) {
    InputMouseMove(topLevel, x, y);
}

void TestMouseRelease(HWND topLevel, int x, int y, int button) {
    InputMouseButton(topLevel, x, y, button, false);
}

void TestClick(HWND topLevel, int x, int y, int button) {
    TestMousePress(topLevel, x, y, button);
    TestMouseRelease(topLevel, x, y, button);
}

void TestKeyDown(HWND topLevel, UINT virtualKey) {
    InputKey(topLevel, virtualKey, true);
}

void TestKeyUp(HWND topLevel, UINT virtualKey) {
    InputKey(topLevel, virtualKey, false);
}

void TestRequestClose(HWND topLevel) {
    InputClose(topLevel);
}

// With a null parent only the top-level windows are tested, in creation order, and their children
// are not entered. To find a control, look up its top-level window first and pass that as parent.
HWND TestFindWindow(HWND parent, const char* className, const char* text) {
    if (parent == nullptr) {
        for (HWND top : TopLevelWindows()) {
            Window* w = GetWindowRecord(top);
            if (w != nullptr &&
                (className == nullptr || strcasecmp(w->windowClass->name.c_str(), className) == 0) &&
                (text == nullptr || w->text == text)) {
                return top;
            }
        }
        return nullptr;
    }
    Window* p = GetWindowRecord(parent);
    return p != nullptr ? FindBelow(p, className, text) : nullptr;
}

bool TestReadFramebuffer(HWND topLevel, int* width, int* height, std::vector<unsigned char>* rgb) {
    const Framebuffer* fb = GetFramebuffer(topLevel);
    if (fb == nullptr) {
        return false;
    }
    // Hands pending dirty rectangles to the screen, as the message loop would. It runs no
    // WM_PAINT, so areas that are merely invalidated keep their old pixels in the result.
    PresentChanges();
    if (width != nullptr) {
        *width = fb->width;
    }
    if (height != nullptr) {
        *height = fb->height;
    }
    if (rgb != nullptr) {
        rgb->assign(fb->rgb.begin(), fb->rgb.end());
    }
    return true;
}

// PeekMessageA runs the hook after a first look that found nothing, then looks once more, so
// messages the hook posts or injects are picked up by the same call.
void TestSetIdleHook(std::function<void()> hook) {
    SetIdleHook(std::move(hook));
}

std::string TestTakeMessageBoxes() {
    return TakeMessageBoxLog();
}
