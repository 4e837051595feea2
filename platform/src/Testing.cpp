// The test API over the stand-in: injection through the same input functions the screens use.
#include "platform/testing.h"

#include <strings.h>

#include "platform/src/WindowManager.h"

using namespace platform;

namespace {

HWND FindBelow(Window* parent, const char* className, const char* text) {
    for (HWND child : parent->children) {
        Window* c = GetWindowRecord(child);
        if (c == nullptr) {
            continue;
        }
        bool classMatches = className == nullptr || strcasecmp(c->windowClass->name.c_str(), className) == 0;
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

void TestTypeText(HWND topLevel, const char* text) {
    static const char kShifted[] = "~!@#$%^&*()_+{}|:\"<>?";
    static const char kPlain[] = "`1234567890-=[]\\;',./";
    static const UINT kKeys[] = {VK_OEM_3,     '1',           '2',      '3',      '4',      '5',
                                 '6',          '7',           '8',      '9',      '0',      VK_OEM_MINUS,
                                 VK_OEM_PLUS,  VK_OEM_4,      VK_OEM_6, VK_OEM_5, VK_OEM_1, VK_OEM_7,
                                 VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2};
    for (const char* p = text; p != nullptr && *p != '\0'; p++) {
        char c = *p;
        UINT vk = 0;
        bool shift = false;
        if (c >= 'a' && c <= 'z') {
            vk = static_cast<UINT>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            vk = static_cast<UINT>(c);
            shift = true;
        } else if (c == ' ') {
            vk = VK_SPACE;
        } else {
            for (size_t i = 0; i + 1 < sizeof(kPlain); i++) {
                if (kPlain[i] == c) {
                    vk = kKeys[i];
                } else if (kShifted[i] == c) {
                    vk = kKeys[i];
                    shift = true;
                }
            }
        }
        if (vk == 0) {
            continue;  // not on the US keyboard's printable keys
        }
        if (shift) {
            TestKeyDown(topLevel, VK_SHIFT);
        }
        TestKeyDown(topLevel, vk);
        TestKeyUp(topLevel, vk);
        if (shift) {
            TestKeyUp(topLevel, VK_SHIFT);
        }
    }
}

void TestRequestClose(HWND topLevel) {
    InputClose(topLevel);
}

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

void TestSetIdleHook(std::function<void()> hook) {
    SetIdleHook(std::move(hook));
}

std::string TestTakeMessageBoxes() {
    return TakeMessageBoxLog();
}
