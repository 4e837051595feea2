// X keysyms to Win32 virtual-key codes, for a US keyboard layout.
#pragma once

#include <cstdint>

namespace platform {

// The virtual key of an unshifted keysym (index 0 of the key's keysyms), 0 for keys without one.
// The shift, control and alt keys give their left and right codes (VK_LSHIFT ... VK_RMENU): the
// stand-in's key state moves the generic VK_SHIFT, VK_CONTROL and VK_MENU with them, and AltGr
// is the right alt key, as on Windows.
uint32_t VirtualKeyFromKeySym(unsigned long keySym);

}  // namespace platform
