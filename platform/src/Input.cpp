// Input: the raw input queue that screens and the test API feed, its translation into mouse and key
// messages, the keyboard state and the US keyboard layout.
#include <windows.h>

#include <cstring>
#include <deque>

#include "platform/KeyboardState.h"
#include "platform/src/WindowManager.h"

namespace platform {

using keyboard::Down;
using keyboard::GenericKey;
using keyboard::SetKey;

namespace {

// One queued event. Which fields count depends on kind: x and y for moves and buttons, in client
// coordinates of topLevel; button and down for buttons; virtualKey, message, keyData and down for
// keys. A close needs topLevel alone.
struct RawInput {
    enum Kind { eMove, eButton, eKey, eClose } kind = eMove;
    HWND topLevel = nullptr;
    int x = 0;
    int y = 0;
    int button = 0;
    bool down = false;
    UINT virtualKey = 0;  // the generic key of the message
    UINT message = 0;     // keys: decided when the key is pressed, from the modifiers held then
    LPARAM keyData = 0;
};

struct InputState {
    std::deque<RawInput> queue;
    // Two views of the keyboard. asyncKeys changes as soon as input is queued, while keys changes
    // when TakeInput removes the key's message, so a key can be down in the first and still up in
    // the second.
    BYTE asyncKeys[256] = {};
    BYTE keys[256] = {};
    // Follows the button events removed from the queue, not those still waiting; indexed 0 left, 1
    // right, 2 middle.
    bool buttons[3] = {false, false, false};
    std::function<void()> idleHook;
    bool inIdleHook = false;
    std::string messageBoxes;
    int messageBoxCount = 0;
};

// Created on first use and never deleted, so the state stays valid even while other static objects
// are destroyed at exit.
InputState& I() {
    static InputState* state = new InputState();
    return *state;
}

// These three tables share the index of RawInput::button: 0 left, 1 right, 2 middle. Keep their
// order in step.
const UINT kButtonDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
const UINT kButtonUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
const WPARAM kButtonFlag[3] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};

// Finds the deepest visible, enabled window under a point. pt is relative to w and is rebased at
// each level, while screenPoint stays the same throughout. The first child in list order that
// accepts the point wins, and w itself is the result when none does.
Window* ChildUnder(Window* w, POINT pt, POINT screenPoint) {
    for (HWND child : w->children) {
        Window* c = GetWindowRecord(child);
        if (c == nullptr || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED)) {
            continue;
        }
        // The right and bottom edges are exclusive: a child from 10 to 20 takes x = 19 but not x =
        // 20.
        if (pt.x < c->rect.left || pt.x >= c->rect.right || pt.y < c->rect.top || pt.y >= c->rect.bottom) {
            continue;
        }
        LRESULT hit = SendMessageA(child, WM_NCHITTEST, 0, MAKELPARAM(screenPoint.x, screenPoint.y));
        if (hit == HTTRANSPARENT) {
            continue;  // a static control lets the mouse through to what lies beneath
        }
        // The window procedure has just run and may have destroyed the child, so its record is
        // looked up again.
        if ((c = GetWindowRecord(child)) == nullptr) {
            continue;
        }
        // A point (50, 40) in a child whose rect starts at (30, 25) becomes (20, 15) inside that
        // child.
        POINT inner = {pt.x - c->rect.left, pt.y - c->rect.top};
        return ChildUnder(c, inner, screenPoint);
    }
    return w;
}

// x goes in the low word and y in the high word, each as a signed 16-bit value. A captured mouse
// can give negative coordinates: x = -5 is stored as 0xFFFB, and the receiver must sign-extend it.
LPARAM PackPoint(LONG x, LONG y) {
    return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)), static_cast<WORD>(static_cast<SHORT>(y)));
}

// Built from the state of input already taken, so TakeInput must record a button event before it
// calls this.
WPARAM MouseFlags() {
    InputState& s = I();
    WPARAM flags = 0;
    for (int i = 0; i < 3; i++) {
        if (s.buttons[i]) {
            flags |= kButtonFlag[i];
        }
    }
    if (Down(s.keys, VK_SHIFT)) {
        flags |= MK_SHIFT;
    }
    if (Down(s.keys, VK_CONTROL)) {
        flags |= MK_CONTROL;
    }
    return flags;
}

// The US layout: the character of a key without and with Shift.
bool LayoutCharacters(UINT vk, char* plain, char* shifted) {
    static const char kDigitsShifted[] = ")!@#$%^&*(";
    // The digit's value is the index into the shifted row: '2' selects index 2, which is '@'.
    if (vk >= '0' && vk <= '9') {
        *plain = static_cast<char>(vk);
        *shifted = kDigitsShifted[vk - '0'];
        return true;
    }
    if (vk >= 'A' && vk <= 'Z') {
        *plain = static_cast<char>(vk - 'A' + 'a');
        *shifted = static_cast<char>(vk);
        return true;
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        *plain = *shifted = static_cast<char>('0' + (vk - VK_NUMPAD0));
        return true;
    }
    struct Entry {
        UINT vk;
        char plain;
        char shifted;
    };
    static const Entry kKeys[] = {
        {VK_SPACE, ' ', ' '},      {VK_RETURN, '\r', '\r'},  {VK_BACK, '\b', '\b'},
        {VK_TAB, '\t', '\t'},      {VK_ESCAPE, 27, 27},      {VK_OEM_1, ';', ':'},
        {VK_OEM_PLUS, '=', '+'},   {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'},
        {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},     {VK_OEM_3, '`', '~'},
        {VK_OEM_4, '[', '{'},      {VK_OEM_5, '\\', '|'},    {VK_OEM_6, ']', '}'},
        {VK_OEM_7, '\'', '"'},     {VK_OEM_102, '\\', '|'},  {VK_MULTIPLY, '*', '*'},
        {VK_ADD, '+', '+'},        {VK_SUBTRACT, '-', '-'},  {VK_DECIMAL, '.', '.'},
        {VK_DIVIDE, '/', '/'},
    };
    // Keys that are neither above nor in this table, such as the cursor and function keys, have no
    // character and give false.
    for (const Entry& e : kKeys) {
        if (e.vk == vk) {
            *plain = e.plain;
            *shifted = e.shifted;
            return true;
        }
    }
    return false;
}

struct ScanEntry {
    UINT vk;
    UINT scan;
};

// Scan codes of the US keyboard (set 1). Letters and digits follow from their rows below.
const ScanEntry kScanCodes[] = {
    {VK_ESCAPE, 0x01},   {VK_OEM_MINUS, 0x0C}, {VK_OEM_PLUS, 0x0D},   {VK_BACK, 0x0E},    {VK_TAB, 0x0F},
    {VK_OEM_4, 0x1A},    {VK_OEM_6, 0x1B},     {VK_RETURN, 0x1C},     {VK_CONTROL, 0x1D}, {VK_LCONTROL, 0x1D},
    {VK_OEM_1, 0x27},    {VK_OEM_7, 0x28},     {VK_OEM_3, 0x29},      {VK_SHIFT, 0x2A},   {VK_LSHIFT, 0x2A},
    {VK_OEM_5, 0x2B},    {VK_OEM_COMMA, 0x33}, {VK_OEM_PERIOD, 0x34}, {VK_OEM_2, 0x35},   {VK_RSHIFT, 0x36},
    {VK_MULTIPLY, 0x37}, {VK_MENU, 0x38},      {VK_LMENU, 0x38},      {VK_SPACE, 0x39},   {VK_CAPITAL, 0x3A},
    {VK_NUMLOCK, 0x45},  {VK_SCROLL, 0x46},    {VK_HOME, 0x47},       {VK_UP, 0x48},      {VK_PRIOR, 0x49},
    {VK_SUBTRACT, 0x4A}, {VK_LEFT, 0x4B},      {VK_RIGHT, 0x4D},      {VK_ADD, 0x4E},     {VK_END, 0x4F},
    {VK_DOWN, 0x50},     {VK_NEXT, 0x51},      {VK_INSERT, 0x52},     {VK_DELETE, 0x53},  {VK_OEM_102, 0x56},
    {0x7A, 0x57},        {VK_F12, 0x58},       {0x67, 0x47},          {0x68, 0x48},       {0x69, 0x49},
    {0x64, 0x4B},        {0x65, 0x4C},         {0x66, 0x4D},          {0x61, 0x4F},       {0x62, 0x50},
    {0x63, 0x51},        {VK_NUMPAD0, 0x52},   {VK_DECIMAL, 0x53},    {VK_DIVIDE, 0x35},  {VK_RCONTROL, 0x1D},
    {VK_RMENU, 0x38},    {VK_LWIN, 0x5B},      {VK_RWIN, 0x5C},
};

// The position in this string plus 0x10 is the scan code. The NULs fill the codes of the keys
// between the letter rows, so A at index 14 gives 0x1E and Z at index 28 gives 0x2C. Removing a
// filler would shift the letters after it.
const char kLetterRows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";

}  // namespace

// The result is 0 for a key without a known scan code; MapVirtualKeyA relies on 0 never being a
// real one.
UINT ScanCodeOf(UINT vk) {
    if (vk >= '1' && vk <= '9') {
        return 0x02 + (vk - '1');
    }
    if (vk == '0') {
        return 0x0B;
    }
    if (vk >= 'A' && vk <= 'Z') {
        // memchr searches the whole array; a string search would stop at the first filler NUL and
        // find only the top row.
        const char* p =
            static_cast<const char*>(memchr(kLetterRows, static_cast<int>(vk), sizeof(kLetterRows)));
        return p != nullptr ? static_cast<UINT>(0x10 + (p - kLetterRows)) : 0;
    }
    if (vk >= VK_F1 && vk <= VK_F10) {
        return 0x3B + (vk - VK_F1);
    }
    for (const ScanEntry& e : kScanCodes) {
        if (e.vk == vk) {
            return e.scan;
        }
    }
    return 0;
}

// InputMouseButton and InputKey call this while queueing, before any message exists for the event.
void NoteKeyInput(UINT vk, bool down) {
    SetKey(I().asyncKeys, vk, down);
}

// TakeInput calls this only when it removes a key message, which keeps GetKeyState in step with
// the messages the program has received.
void NoteKeyTaken(UINT vk, bool down) {
    SetKey(I().keys, vk, down);
}

bool KeyDownNow(UINT vk) {
    return Down(I().asyncKeys, vk);
}

// Both strings must be non-null, as they are appended directly. Each box adds one "caption: text"
// entry.
void NoteMessageBox(const char* caption, const char* text) {
    InputState& s = I();
    if (s.messageBoxCount >= 1000) {
        return;  // a log nobody reads stays bounded
    }
    s.messageBoxCount++;
    s.messageBoxes += caption;
    s.messageBoxes += ": ";
    s.messageBoxes += text;
    s.messageBoxes += "\n";
}

std::string TakeMessageBoxLog() {
    InputState& s = I();
    std::string log;
    // The swap empties the stored log in the same step; resetting the count then allows another
    // 1000 entries.
    log.swap(s.messageBoxes);
    s.messageBoxCount = 0;
    return log;
}

void SetIdleHook(std::function<void()> hook) {
    I().idleHook = std::move(hook);
}

void RunIdleHook() {
    InputState& s = I();
    // If the hook leads back here, for instance by pumping messages, the nested call returns at
    // once instead of recursing.
    if (!s.idleHook || s.inIdleHook) {
        return;
    }
    s.inIdleHook = true;
    std::function<void()> hook = s.idleHook;  // the hook may replace itself
    hook();
    s.inIdleHook = false;
}

void ForgetWindowInput(HWND window) {
    std::deque<RawInput>& q = I().queue;
    for (auto it = q.begin(); it != q.end();) {
        // Erasing invalidates the deque's iterators, so the loop goes on from the one that erase
        // returns.
        it = it->topLevel == window ? q.erase(it) : it + 1;
    }
}

// x and y are client coordinates of topLevel, whose rect gives the screen offset. The result is
// topLevel itself when no child takes the point, even for a point outside its bounds, and null
// only when the window does not exist.
HWND HitTest(HWND topLevel, int x, int y) {
    Window* top = GetWindowRecord(topLevel);
    if (top == nullptr) {
        return nullptr;
    }
    POINT pt = {x, y};
    POINT screenPoint = {x + top->rect.left, y + top->rect.top};
    return ChildUnder(top, pt, screenPoint)->handle;
}

// Turns the oldest usable event into a message and returns false when none is left. Without
// remove, that event stays queued and the key and button states do not change, but events whose
// window is gone are discarded either way.
bool TakeInput(MSG* msg, bool remove) {
    InputState& s = I();
    while (!s.queue.empty()) {
        RawInput ev = s.queue.front();
        Window* top = GetWindowRecord(ev.topLevel);
        if (top == nullptr) {
            s.queue.pop_front();
            continue;
        }
        msg->hwnd = nullptr;
        if (ev.kind == RawInput::eClose) {
            msg->hwnd = ev.topLevel;
            msg->message = WM_CLOSE;
            msg->wParam = 0;
            msg->lParam = 0;
        } else if (ev.kind == RawInput::eKey) {
            HWND focus = FocusWindow();
            HWND target = ev.topLevel;
            // The focus window gets the key only if it belongs to the window the event was fed to;
            // otherwise that top-level window gets it.
            if (focus != nullptr && (focus == ev.topLevel || IsChild(ev.topLevel, focus))) {
                target = focus;
            }
            msg->hwnd = target;
            msg->message = ev.message;
            msg->wParam = ev.virtualKey;
            msg->lParam = ev.keyData;
            if (remove) {
                NoteKeyTaken(ev.virtualKey, ev.down);
            }
        } else {
            // Capture comes before the hit test, so a drag keeps reaching the capturing window
            // when the pointer leaves it.
            HWND capture = CaptureWindow();
            HWND target =
                capture != nullptr && IsWindow(capture) ? capture : HitTest(ev.topLevel, ev.x, ev.y);
            // The hit test runs window procedures that may destroy the top-level window, so it is
            // looked up again before its rect is used.
            if ((top = GetWindowRecord(ev.topLevel)) == nullptr || target == nullptr) {
                s.queue.pop_front();
                continue;
            }
            // Goes through screen coordinates: with the window at (100, 80), an event at (30, 20)
            // is (130, 100) on screen, and a target whose client area starts at (110, 90) receives
            // (20, 10).
            POINT pt = {ev.x + top->rect.left, ev.y + top->rect.top};
            ScreenToClient(target, &pt);
            // Must come before MouseFlags below: a removed press then carries its own button flag
            // and a removed release does not.
            if (ev.kind == RawInput::eButton && remove) {
                s.buttons[ev.button] = ev.down;
            }
            msg->hwnd = target;
            msg->message = ev.kind == RawInput::eMove ? WM_MOUSEMOVE
                           : ev.down                  ? kButtonDown[ev.button]
                                                      : kButtonUp[ev.button];
            msg->lParam = PackPoint(pt.x, pt.y);
            msg->wParam = MouseFlags();
            // Only a press that is really removed activates the window; peeking at it leaves the
            // active window alone.
            if (ev.kind == RawInput::eButton && ev.down && remove && GetActiveWindow() != ev.topLevel) {
                ActivateTopLevel(ev.topLevel);
            }
        }
        if (remove) {
            s.queue.pop_front();
        }
        return msg->hwnd != nullptr;
    }
    return false;
}

void InputMouseMove(HWND topLevel, int x, int y) {
    RawInput ev;
    ev.kind = RawInput::eMove;
    ev.topLevel = topLevel;
    ev.x = x;
    ev.y = y;
    I().queue.push_back(ev);
}

void InputMouseButton(HWND topLevel, int x, int y, int button, bool down) {
    // The button later indexes three-element tables, so other values are dropped before anything
    // is recorded.
    if (button < 0 || button > 2) {
        return;
    }
    static const UINT kButtonKeys[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    NoteKeyInput(kButtonKeys[button], down);
    RawInput ev;
    ev.kind = RawInput::eButton;
    ev.topLevel = topLevel;
    ev.x = x;
    ev.y = y;
    ev.button = button;
    ev.down = down;
    I().queue.push_back(ev);
}

void InputKey(HWND topLevel, UINT virtualKey, bool down) {
    InputState& s = I();
    // Both are read before the new state is stored. Otherwise every press would look like a
    // repeat, and the release of Alt would no longer count as made with Alt held.
    bool wasDown = Down(s.asyncKeys, virtualKey & 0xFF);
    bool altHeld = Down(s.asyncKeys, VK_MENU);
    NoteKeyInput(virtualKey & 0xFF, down);
    bool ctrlHeld = Down(s.asyncKeys, VK_CONTROL);
    // The scan code comes from the key as given, so VK_RSHIFT keeps 0x36 although the message
    // itself carries the generic key.
    keyboard::KeyMessage m =
        keyboard::KeyMessageFor(virtualKey, ScanCodeOf(virtualKey & 0xFF), down, wasDown, altHeld, ctrlHeld);
    RawInput ev;
    ev.kind = RawInput::eKey;
    ev.topLevel = topLevel;
    ev.virtualKey = GenericKey(virtualKey & 0xFF);
    ev.down = down;
    ev.message = m.message;
    ev.keyData = m.lParam;
    s.queue.push_back(ev);
}

void InputClose(HWND topLevel) {
    RawInput ev;
    ev.kind = RawInput::eClose;
    ev.topLevel = topLevel;
    I().queue.push_back(ev);
}

// Takes effect at once, without passing through the queue.
void InputExpose(HWND topLevel, const RECT& rect) {
    InvalidateFramebufferArea(GetWindowRecord(topLevel), rect);
}

}  // namespace platform

using namespace platform;

extern "C" {

// Returns TRUE for any key press, even one that yields no character. The caller's message is left
// as it is.
BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) {
        return FALSE;
    }
    WORD chars = 0;
    // Bits 16 to 23 of lParam hold the scan code: 0x001E0001 gives 0x1E.
    UINT scan = static_cast<UINT>((static_cast<DWORD>(msg->lParam) >> 16) & 0xFF);
    if (ToAscii(static_cast<UINT>(msg->wParam), scan, I().keys, &chars, 0) == 1) {
        MSG character = *msg;
        character.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
        character.wParam = static_cast<WPARAM>(chars & 0xFF);
        PostFront(character);  // the character is taken next, before later input
    }
    return TRUE;
}

SHORT WINAPI GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) {
        return 0;
    }
    // Only the down bit is reported. It reflects input that may still be waiting in the queue.
    return Down(I().asyncKeys, static_cast<UINT>(virtualKey)) ? static_cast<SHORT>(0x8000) : 0;
}

SHORT WINAPI GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) {
        return 0;
    }
    BYTE b = I().keys[virtualKey];
    // The high byte is filled so that a pressed key gives a negative result; bit 0 is the toggle
    // state. A stored 0x81 becomes 0xFF81.
    return static_cast<SHORT>(((b & 0x80) ? 0xFF80 : 0) | (b & 0x01));
}

BOOL WINAPI GetKeyboardState(PBYTE keyState) {
    if (keyState == nullptr) {
        return FALSE;
    }
    // The caller's buffer must hold 256 bytes.
    memcpy(keyState, I().keys, 256);
    return TRUE;
}

UINT WINAPI MapVirtualKeyA(UINT code, UINT mapType) {
    switch (mapType) {
        case MAPVK_VK_TO_VSC:
            return ScanCodeOf(code);
        case MAPVK_VSC_TO_VK:
            for (UINT vk = 1; vk < 256; vk++) {
                if (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) {
                    continue;  // the numeric pad shares its scan codes with the cursor keys
                }
                // The right Shift key is not skipped, because its scan code differs from that of
                // VK_SHIFT; it is turned into VK_SHIFT on return.
                if (vk == VK_LSHIFT || vk == VK_LCONTROL || vk == VK_LMENU || vk == VK_RCONTROL ||
                    vk == VK_RMENU) {
                    continue;  // the generic key is the answer
                }
                // ScanCodeOf gives 0 for unknown keys, so without the first test a code of 0 would
                // match one of them.
                if (code != 0 && ScanCodeOf(vk) == code) {
                    return vk == VK_RSHIFT ? VK_SHIFT : vk;
                }
            }
            return 0;
        case MAPVK_VK_TO_CHAR: {
            char plain = 0;
            char shifted = 0;
            if (!LayoutCharacters(code, &plain, &shifted)) {
                return 0;
            }
            // Letters come back in upper case, other keys as their unshifted character.
            return code >= 'A' && code <= 'Z' ? code : static_cast<UINT>(static_cast<unsigned char>(plain));
        }
        default:
            return 0;
    }
}

// Returns 1 with one character stored, or 0 with chars untouched. The modifiers come from keyState
// alone; the scan code and flags are ignored.
int WINAPI ToAscii(UINT virtualKey, UINT, const BYTE* keyState, LPWORD chars, UINT) {
    if (keyState == nullptr || chars == nullptr) {
        return 0;
    }
    bool shift = Down(keyState, VK_SHIFT);
    bool ctrl = Down(keyState, VK_CONTROL);
    bool alt = Down(keyState, VK_MENU);
    // Caps Lock counts by its toggle bit, not by whether the key is held.
    bool caps = (keyState[VK_CAPITAL] & 0x01) != 0;
    char plain = 0;
    char shifted = 0;
    if (!LayoutCharacters(virtualKey, &plain, &shifted)) {
        return 0;
    }
    char c;
    if (ctrl && alt) {
        return 0;  // the US layout has no AltGr characters
    }
    if (ctrl) {
        if (virtualKey >= 'A' && virtualKey <= 'Z') {
            // Ctrl with a letter gives its place in the alphabet, so Ctrl+C is 3, with or without
            // Shift.
            c = static_cast<char>(virtualKey - 'A' + 1);
        } else if (virtualKey == VK_OEM_4) {
            c = 27;
        } else if (virtualKey == VK_OEM_5) {
            c = 28;
        } else if (virtualKey == VK_OEM_6) {
            c = 29;
        } else if (virtualKey == VK_SPACE) {
            c = ' ';
        } else if (virtualKey == VK_RETURN) {
            c = '\n';
        } else if (virtualKey == VK_BACK) {
            c = 127;
        } else {
            return 0;
        }
    } else if (virtualKey >= 'A' && virtualKey <= 'Z') {
        // Shift and Caps Lock cancel each other out for letters; other keys ignore Caps Lock.
        c = (shift != caps) ? shifted : plain;
    } else {
        c = shift ? shifted : plain;
    }
    *chars = static_cast<WORD>(static_cast<unsigned char>(c));
    return 1;
}

}  // extern "C"
