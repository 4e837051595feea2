#pragma once

#include <cstdint>

namespace CircleFinder {
namespace Detail {

// For each mask of eight lanes: the lanes that are set, first to last, and how many there are. The
// vector loops pack the lanes they keep to the front of a store with it.
struct LanePacks {
    uint64_t lanes[256];
    uint8_t count[256];
    constexpr LanePacks() : lanes(), count() {
        for (int mask = 0; mask < 256; ++mask) {
            int n = 0;
            for (int lane = 0; lane < 8; ++lane) {
                if ((mask >> lane) & 1) {
                    lanes[mask] |= uint64_t(lane) << (8 * n);
                    ++n;
                }
            }
            count[mask] = uint8_t(n);
        }
    }
};
inline constexpr LanePacks kLanePacks;

}  // namespace Detail
}  // namespace CircleFinder
