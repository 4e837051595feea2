#pragma once

#include <cstdint>

// The grey of a colour: 0.299 R + 0.587 G + 0.114 B in 15-bit fixed point, rounded half up. A
// grey colour (v, v, v) gives v.
inline uint8_t WeightedGray(int32_t r, int32_t g, int32_t b) {
    return uint8_t((9797 * r + 19235 * g + 3736 * b + 16384) >> 15);
}
