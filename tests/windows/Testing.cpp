// The test API on real Win32 (Windows, or Wine): the tests drive the toolkit with the messages a
// user's input makes and read back what the windows show.
//
// - Input is queued as real input is. Each injected event posts a private thread message; a
//   WH_GETMESSAGE hook turns it, at the moment the program's own loop takes it, into the real
//   mouse or key message: hit-tested then to the visible, enabled child under the point (a child
//   answering WM_NCHITTEST with HTTRANSPARENT, as static controls do, lets the mouse through) or
//   sent to the window holding the mouse capture; keys go to the focus. Taking a key updates the
//   thread's keyboard state, so TranslateMessage and GetKeyboardState see it as they would see a
//   real key. The injected keys and buttons count as held for GetAsyncKeyState too.
// - The idle hook must run whenever PeekMessageA finds the queue empty. No Win32 hook reports an
//   empty queue, so the program's import of PeekMessageA is redirected to a wrapper that runs the
//   hook and looks once more; GetAsyncKeyState is redirected the same way to add the injected keys.
//   Both act in this test executable only, and only through its import table.
// - Message boxes are dismissed as they open (a WH_CBT hook), after their title and text have been
//   recorded, so that a test never waits for a user.
// - Framebuffers are read from the window's own device context into a DIB section: what the
//   window and its children have painted, whatever lies above it on the screen.
#include <windows.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/KeyboardState.h"
#include "platform/testing.h"

namespace {

using keyboard::Down;
using keyboard::GenericKey;
using keyboard::SetKey;

typedef BOOL(WINAPI* PeekMessageFunction)(LPMSG, HWND, UINT, UINT, UINT);
typedef SHORT(WINAPI* GetAsyncKeyStateFunction)(int);

struct Injected {
    enum Kind { eMouseMove, eMouseButton, eKey, eClose };
    Kind kind;
    HWND topLevel;
    int x;
    int y;
    int button;
    bool down;
    UINT message;
    UINT virtualKey;
    LPARAM keyData;
};

struct TestState {
    UINT injectMessage = 0;
    std::deque<Injected> pending;
    BYTE asyncKeys[256] = {};
    bool buttons[3] = {};
    std::function<void()> idleHook;
    bool inIdleHook = false;
    std::string messageBoxes;
    std::vector<HWND> recordedBoxes;
    PeekMessageFunction realPeekMessage = nullptr;
    GetAsyncKeyStateFunction realGetAsyncKeyState = nullptr;
};

TestState& S() {
    static TestState state;
    return state;
}

const UINT kButtonDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
const UINT kButtonUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
const UINT kButtonKeys[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};

bool IsTopLevel(HWND window) {
    return window != nullptr && IsWindow(window) && GetAncestor(window, GA_ROOT) == window;
}

// The deepest visible, enabled child under a screen point that does not let the mouse through.
HWND ChildUnder(HWND parent, POINT screen) {
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const LONG style = GetWindowLongA(child, GWL_STYLE);
        if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) {
            continue;
        }
        RECT rect;
        if (!GetWindowRect(child, &rect) || !PtInRect(&rect, screen)) {
            continue;
        }
        if (SendMessageA(child, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) == HTTRANSPARENT) {
            continue;
        }
        return ChildUnder(child, screen);
    }
    return parent;
}

WPARAM MouseFlags() {
    BYTE keys[256];
    GetKeyboardState(keys);
    const TestState& s = S();
    WPARAM flags = 0;
    flags |= s.buttons[0] ? MK_LBUTTON : 0;
    flags |= s.buttons[1] ? MK_RBUTTON : 0;
    flags |= s.buttons[2] ? MK_MBUTTON : 0;
    flags |= Down(keys, VK_SHIFT) ? MK_SHIFT : 0;
    flags |= Down(keys, VK_CONTROL) ? MK_CONTROL : 0;
    return flags;
}

void NoteKeyTaken(UINT vk, bool down) {
    BYTE keys[256];
    GetKeyboardState(keys);
    SetKey(keys, vk, down);
    SetKeyboardState(keys);
}

// Turns the injected event at the front into the message it makes now. False when it makes none
// (its window is gone); the message then stays a private one that nobody handles.
bool Translate(const Injected& ev, bool remove, MSG* msg) {
    if (!IsTopLevel(ev.topLevel)) {
        return false;
    }
    switch (ev.kind) {
        case Injected::eClose:
            msg->hwnd = ev.topLevel;
            msg->message = WM_CLOSE;
            msg->wParam = 0;
            msg->lParam = 0;
            return true;
        case Injected::eKey: {
            HWND focus = GetFocus();
            HWND target = ev.topLevel;
            if (focus != nullptr && (focus == ev.topLevel || IsChild(ev.topLevel, focus))) {
                target = focus;
            }
            if (remove) {
                NoteKeyTaken(ev.virtualKey, ev.down);
            }
            msg->hwnd = target;
            msg->message = ev.message;
            msg->wParam = ev.virtualKey;
            msg->lParam = ev.keyData;
            return true;
        }
        case Injected::eMouseMove:
        case Injected::eMouseButton: {
            POINT screen = {ev.x, ev.y};
            ClientToScreen(ev.topLevel, &screen);
            HWND capture = GetCapture();
            HWND target = capture != nullptr ? capture : ChildUnder(ev.topLevel, screen);
            if (ev.kind == Injected::eMouseButton && remove) {
                S().buttons[ev.button] = ev.down;
                BYTE keys[256];
                GetKeyboardState(keys);
                SetKey(keys, kButtonKeys[ev.button], ev.down);
                SetKeyboardState(keys);
                // A click activates the window it falls in, as the window manager would.
                if (ev.down && GetActiveWindow() != ev.topLevel) {
                    SetActiveWindow(ev.topLevel);
                }
            }
            POINT client = screen;
            ScreenToClient(target, &client);
            msg->hwnd = target;
            msg->message = ev.kind == Injected::eMouseMove ? WM_MOUSEMOVE
                           : ev.down                       ? kButtonDown[ev.button]
                                                           : kButtonUp[ev.button];
            msg->wParam = MouseFlags();
            msg->lParam = MAKELPARAM(client.x, client.y);
            return true;
        }
    }
    return false;
}

LRESULT CALLBACK GetMessageHook(int code, WPARAM removal, LPARAM lParam) {
    TestState& s = S();
    MSG* msg = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && msg != nullptr && msg->hwnd == nullptr && msg->message == s.injectMessage &&
        !s.pending.empty()) {
        const bool remove = removal == PM_REMOVE;
        const Injected ev = s.pending.front();
        if (remove) {
            s.pending.pop_front();
        }
        Translate(ev, remove, msg);
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

// Records a message box as it is activated, then answers it with OK.
LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wParam);
        char className[16] = "";
        GetClassNameA(box, className, sizeof(className));
        TestState& s = S();
        bool seen = false;
        for (HWND recorded : s.recordedBoxes) {
            seen = seen || recorded == box;
        }
        if (strcmp(className, "#32770") == 0 && !seen) {
            s.recordedBoxes.push_back(box);
            char title[256] = "";
            char text[1024] = "";
            GetWindowTextA(box, title, sizeof(title));
            // The box's text is the static control with the identifier 0xFFFF.
            GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
            s.messageBoxes += std::string(title) + ": " + text + "\n";
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL WINAPI IdlePeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT removal) {
    TestState& s = S();
    if (s.realPeekMessage(msg, window, first, last, removal)) {
        return TRUE;
    }
    if (!s.idleHook || s.inIdleHook) {
        return FALSE;
    }
    s.inIdleHook = true;
    std::function<void()> hook = s.idleHook;  // the hook may replace itself
    hook();
    s.inIdleHook = false;
    return s.realPeekMessage(msg, window, first, last, removal);
}

SHORT WINAPI InjectedGetAsyncKeyState(int virtualKey) {
    TestState& s = S();
    SHORT state = s.realGetAsyncKeyState(virtualKey);
    if (virtualKey >= 0 && virtualKey < 256 && Down(s.asyncKeys, static_cast<UINT>(virtualKey))) {
        state = static_cast<SHORT>(state | 0x8000);
    }
    return state;
}

// Points every import of the function at address in this executable's import table elsewhere.
void RedirectImport(FARPROC function, FARPROC replacement) {
    BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return;
    }
    for (const IMAGE_IMPORT_DESCRIPTOR* import =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name != 0; import++) {
        for (IMAGE_THUNK_DATA* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
             thunk->u1.Function != 0; thunk++) {
            if (thunk->u1.Function != reinterpret_cast<ULONG_PTR>(function)) {
                continue;
            }
            DWORD protection = 0;
            if (VirtualProtect(&thunk->u1.Function, sizeof(thunk->u1.Function), PAGE_READWRITE,
                               &protection)) {
                thunk->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
                VirtualProtect(&thunk->u1.Function, sizeof(thunk->u1.Function), protection, &protection);
            }
        }
    }
}

template <typename Function>
Function Resolve(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

template <typename Function>
FARPROC AsFarProc(Function function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// Installed before main on the thread that runs the tests, which is the thread of their windows.
struct Installer {
    Installer() {
        TestState& s = S();
        s.injectMessage = RegisterWindowMessageA("ToolkitTestInjectedInput");
        HMODULE user32 = GetModuleHandleA("user32.dll");
        s.realPeekMessage = Resolve<PeekMessageFunction>(user32, "PeekMessageA");
        s.realGetAsyncKeyState = Resolve<GetAsyncKeyStateFunction>(user32, "GetAsyncKeyState");
        RedirectImport(AsFarProc(s.realPeekMessage), AsFarProc(&IdlePeekMessageA));
        RedirectImport(AsFarProc(s.realGetAsyncKeyState), AsFarProc(&InjectedGetAsyncKeyState));
        SetWindowsHookExA(WH_GETMESSAGE, GetMessageHook, nullptr, GetCurrentThreadId());
        SetWindowsHookExA(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
        // The thread gets its message queue now, so that input can be posted before any window.
        MSG msg;
        s.realPeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
};
Installer installer;

void Queue(const Injected& ev) {
    TestState& s = S();
    s.pending.push_back(ev);
    // One private message per event keeps the two in step; an event that cannot be posted is dropped.
    if (!PostThreadMessageA(GetCurrentThreadId(), s.injectMessage, 0, 0)) {
        s.pending.pop_back();
    }
}

void InjectButton(HWND topLevel, int x, int y, int button, bool down) {
    if (button < 0 || button > 2) {
        return;
    }
    SetKey(S().asyncKeys, kButtonKeys[button], down);
    Injected ev = {};
    ev.kind = Injected::eMouseButton;
    ev.topLevel = topLevel;
    ev.x = x;
    ev.y = y;
    ev.button = button;
    ev.down = down;
    Queue(ev);
}

void InjectKey(HWND topLevel, UINT virtualKey, bool down) {
    TestState& s = S();
    const UINT key = virtualKey & 0xFF;
    const bool wasDown = Down(s.asyncKeys, key);
    const bool altHeld = Down(s.asyncKeys, VK_MENU);
    SetKey(s.asyncKeys, key, down);
    const bool ctrlHeld = Down(s.asyncKeys, VK_CONTROL);
    const keyboard::KeyMessage m =
        keyboard::KeyMessageFor(key, MapVirtualKeyA(key, MAPVK_VK_TO_VSC), down, wasDown, altHeld, ctrlHeld);
    Injected ev = {};
    ev.kind = Injected::eKey;
    ev.topLevel = topLevel;
    ev.virtualKey = GenericKey(key);
    ev.down = down;
    ev.message = m.message;
    ev.keyData = m.lParam;
    Queue(ev);
}

bool Matches(HWND window, const char* className, const char* text) {
    if (className != nullptr) {
        char name[256] = "";
        GetClassNameA(window, name, sizeof(name));
        if (lstrcmpiA(name, className) != 0) {
            return false;
        }
    }
    if (text != nullptr) {
        const int length = GetWindowTextLengthA(window);
        std::string windowText(static_cast<size_t>(length) + 1, '\0');
        GetWindowTextA(window, &windowText[0], length + 1);
        windowText.resize(strlen(windowText.c_str()));
        if (windowText != text) {
            return false;
        }
    }
    return true;
}

struct Search {
    const char* className;
    const char* text;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM lParam) {
    Search* search = reinterpret_cast<Search*>(lParam);
    if (Matches(window, search->className, search->text)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// Windows always has a screen (under Wine, the X display): the windows are shown on it.
void TestUseHeadlessScreen() {}

void TestMousePress(HWND topLevel, int x, int y, int button) {
    InjectButton(topLevel, x, y, button, true);
}

void TestMouseMove(HWND topLevel, int x, int y) {
    Injected ev = {};
    ev.kind = Injected::eMouseMove;
    ev.topLevel = topLevel;
    ev.x = x;
    ev.y = y;
    Queue(ev);
}

void TestMouseRelease(HWND topLevel, int x, int y, int button) {
    InjectButton(topLevel, x, y, button, false);
}

void TestClick(HWND topLevel, int x, int y, int button) {
    TestMousePress(topLevel, x, y, button);
    TestMouseRelease(topLevel, x, y, button);
}

void TestKeyDown(HWND topLevel, UINT virtualKey) {
    InjectKey(topLevel, virtualKey, true);
}

void TestKeyUp(HWND topLevel, UINT virtualKey) {
    InjectKey(topLevel, virtualKey, false);
}

// The US layout's keys for printable ASCII, as the stand-in types them.

void TestRequestClose(HWND topLevel) {
    Injected ev = {};
    ev.kind = Injected::eClose;
    ev.topLevel = topLevel;
    Queue(ev);
}

// Top-level windows are searched among this thread's only: other programs' windows share the
// desktop on Windows.
HWND TestFindWindow(HWND parent, const char* className, const char* text) {
    Search search = {className, text, nullptr};
    if (parent == nullptr) {
        EnumThreadWindows(GetCurrentThreadId(), MatchWindow, reinterpret_cast<LPARAM>(&search));
    } else {
        EnumChildWindows(parent, MatchWindow, reinterpret_cast<LPARAM>(&search));
    }
    return search.found;
}

bool TestReadFramebuffer(HWND topLevel, int* width, int* height, std::vector<unsigned char>* rgb) {
    if (!IsTopLevel(topLevel)) {
        return false;
    }
    RECT client;
    GetClientRect(topLevel, &client);
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    if (width != nullptr) {
        *width = w;
    }
    if (height != nullptr) {
        *height = h;
    }
    if (rgb == nullptr) {
        return true;
    }
    rgb->assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
    if (w <= 0 || h <= 0) {
        return true;
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // Without DCX_CLIPCHILDREN the device context covers the children's pixels too.
    HDC windowDC = GetDCEx(topLevel, nullptr, DCX_CACHE);
    HDC memoryDC = CreateCompatibleDC(windowDC);
    HBITMAP bitmap = CreateDIBSection(windowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (memoryDC != nullptr && bitmap != nullptr) {
        HGDIOBJ previous = SelectObject(memoryDC, bitmap);
        ok = BitBlt(memoryDC, 0, 0, w, h, windowDC, 0, 0, SRCCOPY) != 0;
        GdiFlush();
        const unsigned char* bgrx = static_cast<const unsigned char*>(bits);
        for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); i++) {
            (*rgb)[3 * i] = bgrx[4 * i + 2];
            (*rgb)[3 * i + 1] = bgrx[4 * i + 1];
            (*rgb)[3 * i + 2] = bgrx[4 * i];
        }
        SelectObject(memoryDC, previous);
    }
    if (bitmap != nullptr) {
        DeleteObject(bitmap);
    }
    if (memoryDC != nullptr) {
        DeleteDC(memoryDC);
    }
    ReleaseDC(topLevel, windowDC);
    return ok;
}

void TestSetIdleHook(std::function<void()> hook) {
    S().idleHook = std::move(hook);
}

std::string TestTakeMessageBoxes() {
    std::string boxes;
    boxes.swap(S().messageBoxes);
    return boxes;
}
