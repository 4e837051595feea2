// The Windows ANSI code page (1252), in which the toolkit's texts are written.
#pragma once

#include <cstdint>

namespace platform {

// The Unicode code point of a byte: Latin-1, except for the letters and signs that the code page
// puts at 0x80..0x9F. 0 for control characters and the bytes the code page leaves unused.
inline uint32_t AnsiCodePoint(unsigned char character) {
    static const uint32_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    if (character < 0x20 || character == 0x7F) {
        return 0;
    }
    if (character >= 0x80 && character < 0xA0) {
        return kHigh[character - 0x80];
    }
    return character;
}

}  // namespace platform
