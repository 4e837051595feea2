// How Windows keeps the keyboard state in a 256-byte table, shared by the stand-in and by the test
// API's Windows implementation, which keeps its own copy for the keys it injects.
#pragma once

#include <windows.h>

namespace keyboard {

// True while the key is held: the high bit of its entry.
inline bool Down(const BYTE* keys, UINT vk) {
    return (keys[vk & 0xFF] & 0x80) != 0;
}

// The generic key of a left or right Shift, Control or Alt; any other key is its own.
inline UINT GenericKey(UINT vk) {
    switch (vk) {
        case VK_LSHIFT:
        case VK_RSHIFT:
            return VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL:
            return VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU:
            return VK_MENU;
        default:
            return vk;
    }
}

// A key goes down or up: the high bit while down, the low bit toggled by each press, and the
// generic Shift, Control and Alt moving together with their sides.
inline void SetKey(BYTE* keys, UINT vk, bool down) {
    vk &= 0xFF;
    auto set = [keys, down](UINT k) {
        if (down) {
            if (!(keys[k] & 0x80)) {
                keys[k] ^= 0x01;
            }
            keys[k] |= 0x80;
        } else {
            keys[k] &= static_cast<BYTE>(~0x80);
        }
    };
    set(vk);
    const UINT generic = GenericKey(vk);
    if (generic != vk) {
        const UINT other = vk ^ 1;  // VK_LSHIFT <-> VK_RSHIFT and so on
        if (down || !(keys[other] & 0x80)) {
            set(generic);
        }
    } else if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) {
        set(vk == VK_SHIFT ? VK_LSHIFT : vk == VK_CONTROL ? VK_LCONTROL : VK_LMENU);
    }
}

// Keys whose messages carry the extended-key flag (bit 24 of lParam).
inline bool IsExtendedKey(UINT vk) {
    switch (vk) {
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_INSERT:
        case VK_DELETE:
        case VK_DIVIDE:
        case VK_NUMLOCK:
        case VK_RCONTROL:
        case VK_RMENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_APPS:
            return true;
        default:
            return false;
    }
}

// The message and lParam of a key going down or up. `wasDown` and `altHeld` are the asynchronous
// state before this key is noted, `ctrlHeld` after it. Alt makes the keys system keys (menu
// keys), F10 too; with Ctrl held Alt does not. lParam: repeat count 1, the scan code in bits
// 16-23, the extended-key flag (24), the context code (29: Alt held), the previous state (30) and
// the transition state (31: going up).
struct KeyMessage {
    UINT message = 0;
    LPARAM lParam = 0;
};

inline KeyMessage KeyMessageFor(UINT vk, UINT scanCode, bool down, bool wasDown, bool altHeld,
                                bool ctrlHeld) {
    const UINT key = vk & 0xFF;
    const UINT generic = GenericKey(key);
    const bool system = generic == VK_MENU || generic == VK_F10 || (altHeld && !ctrlHeld);
    DWORD data = 1u | ((scanCode & 0xFFu) << 16);
    if (IsExtendedKey(key)) {
        data |= 1u << 24;
    }
    if (altHeld || (generic == VK_MENU && down)) {
        data |= 1u << 29;
    }
    if (wasDown || !down) {
        data |= 1u << 30;
    }
    if (!down) {
        data |= 1u << 31;
    }
    KeyMessage m;
    m.message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    m.lParam = static_cast<LPARAM>(data);
    return m;
}

}  // namespace keyboard
