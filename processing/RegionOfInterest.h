#pragma once

#include <cstdint>

// A rectangle of pixels; all four bounds are inclusive.
struct RegionOfInterest {
    int32_t minX;
    int32_t minY;
    int32_t maxX;
    int32_t maxY;
};
