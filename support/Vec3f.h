#pragma once

// Three 32-bit floats; the circle lists hold (centre x, centre y, radius).
struct Vec3f {
    float x;
    float y;
    float z;
};
