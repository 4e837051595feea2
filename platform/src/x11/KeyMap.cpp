/*
 * Turns an X keysym into a Win32 virtual-key code in two stages. Letters, digits, keypad digits
 * and function keys form unbroken runs in both numberings, so they are computed by offset; the
 * rest are looked up in a table. A keysym found by neither way gives 0.
 */
#include "x11/KeyMap.h"

#include <X11/keysym.h>

namespace platform {

namespace {

// One table row. Several keysyms may share a virtual key, as Return and keypad Enter do, but a
// keysym should appear once, because the search stops at the first match.
struct KeyPair {
    unsigned long keySym;
    uint32_t virtualKey;
};

// Win32 virtual-key codes (winuser.h values).
const KeyPair kKeys[] = {
    {XK_BackSpace, 0x08},    {XK_Tab, 0x09},
    {XK_ISO_Left_Tab, 0x09}, {XK_Return, 0x0D},
    {XK_KP_Enter, 0x0D},     {XK_Shift_L, 0xA0},
    {XK_Shift_R, 0xA1},      {XK_Control_L, 0xA2},
    {XK_Control_R, 0xA3},    {XK_Alt_L, 0xA4},
    {XK_Alt_R, 0xA5},        {XK_Meta_L, 0xA4},
    {XK_Meta_R, 0xA5},       {XK_ISO_Level3_Shift, 0xA5},
    {XK_Pause, 0x13},        {XK_Caps_Lock, 0x14},
    {XK_Escape, 0x1B},       {XK_space, 0x20},
    {XK_Prior, 0x21},        {XK_Next, 0x22},
    {XK_End, 0x23},          {XK_Home, 0x24},
    {XK_Left, 0x25},         {XK_Up, 0x26},
    {XK_Right, 0x27},        {XK_Down, 0x28},
    {XK_Print, 0x2C},        {XK_Insert, 0x2D},
    {XK_Delete, 0x2E},       {XK_Super_L, 0x5B},
    {XK_Super_R, 0x5C},      {XK_Menu, 0x5D},
    {XK_KP_Insert, 0x2D},    {XK_KP_Delete, 0x2E},
    {XK_KP_End, 0x23},       {XK_KP_Down, 0x28},
    {XK_KP_Next, 0x22},      {XK_KP_Left, 0x25},
    {XK_KP_Begin, 0x0C},     {XK_KP_Right, 0x27},
    {XK_KP_Home, 0x24},      {XK_KP_Up, 0x26},
    {XK_KP_Prior, 0x21},     {XK_KP_Multiply, 0x6A},
    {XK_KP_Add, 0x6B},       {XK_KP_Subtract, 0x6D},
    {XK_KP_Decimal, 0x6E},   {XK_KP_Divide, 0x6F},
    {XK_Num_Lock, 0x90},     {XK_Scroll_Lock, 0x91},
    {XK_semicolon, 0xBA},    {XK_equal, 0xBB},
    {XK_comma, 0xBC},        {XK_minus, 0xBD},
    {XK_period, 0xBE},       {XK_slash, 0xBF},
    {XK_grave, 0xC0},        {XK_bracketleft, 0xDB},
    {XK_backslash, 0xDC},    {XK_bracketright, 0xDD},
    {XK_apostrophe, 0xDE},
};

}  // namespace

uint32_t VirtualKeyFromKeySym(unsigned long keySym) {
    // Both letter cases give the capital's code: XK_b is 0x62 and becomes 'A' + 1 = 0x42.
    if (keySym >= XK_a && keySym <= XK_z) {
        return static_cast<uint32_t>('A' + (keySym - XK_a));
    }
    if (keySym >= XK_A && keySym <= XK_Z) {
        return static_cast<uint32_t>(keySym);
    }
    // Latin-1 keysyms equal their character codes, which are also the virtual keys of digits and
    // capitals.
    if (keySym >= XK_0 && keySym <= XK_9) {
        return static_cast<uint32_t>(keySym);
    }
    // XK_KP_7 gives 0x60 + 7 = 0x67.
    if (keySym >= XK_KP_0 && keySym <= XK_KP_9) {
        return static_cast<uint32_t>(0x60 + (keySym - XK_KP_0));  // VK_NUMPAD0..9
    }
    // XK_F5 gives 0x70 + 4 = 0x74.
    if (keySym >= XK_F1 && keySym <= XK_F24) {
        return static_cast<uint32_t>(0x70 + (keySym - XK_F1));  // VK_F1..F24
    }
    for (const KeyPair& pair : kKeys) {
        if (pair.keySym == keySym) {
            return pair.virtualKey;
        }
    }
    return 0;
}

}  // namespace platform
