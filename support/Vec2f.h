#pragma once

#include <cmath>

// Two 32-bit floats: a point (x right, y down) or a direction.
struct Vec2f {
    float x;
    float y;
};

inline void SetVec(Vec2f& vector, float x, float y) {
    vector.x = x;
    vector.y = y;
}

// Scales the vector to unit length. A zero vector has no direction: both components become the
// IEEE result of 0 / 0, not-a-number, and no message is printed.
inline void NormalizeVec(Vec2f& vector) {
    const float s = vector.x * vector.x + vector.y * vector.y;
    const float len = static_cast<float>(std::sqrt(static_cast<double>(s)));
    vector.x = vector.x / len;
    vector.y = vector.y / len;
}
