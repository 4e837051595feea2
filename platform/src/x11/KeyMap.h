// X keysyms to Win32 virtual-key codes, for a US keyboard layout.
#pragma once

#include <cstdint>

namespace platform {

// The virtual key of an unshifted keysym (index 0 of the key's keysyms), 0 for keys without one.
// Both shift, control and alt keys map to the generic VK_SHIFT, VK_CONTROL and VK_MENU, which is
// what the toolkit asks GetAsyncKeyState about.
uint32_t VirtualKeyFromKeySym(unsigned long keySym);

}  // namespace platform
