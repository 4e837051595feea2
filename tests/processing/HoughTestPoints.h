#pragma once

// Edge points and their directions, as the Canny list variant gives them, for the transform's tests.
#include <cmath>

#include "support/DynamicArray.h"
#include "support/Vec2f.h"

namespace HoughTesting {

struct Points {
    CDynamicArray<Vec2f> points{16};
    CDynamicArray<Vec2f> directions{16};

    void Add(float x, float y, float dx, float dy) {
        points.AddElement(Vec2f{x, y});
        directions.AddElement(Vec2f{dx, dy});
    }

    // Points of a ring that lie inside a frame of the given size, directions pointing outward.
    void Ring(float cx, float cy, float radius, int count, int width, int height) {
        for (int i = 0; i < count; ++i) {
            const float angle = float(i) * 6.2831853f / float(count);
            const float px = cx + radius * std::cos(angle), py = cy + radius * std::sin(angle);
            if (px > 1.0f && px < float(width) - 2.0f && py > 1.0f && py < float(height) - 2.0f) {
                Add(px, py, std::cos(angle), std::sin(angle));
            }
        }
    }

    // Points scattered over the frame with scattered directions.
    void Scatter(int count, int width, int height) {
        for (int i = 0; i < count; ++i) {
            const float angle = float(i) * 2.4f;
            Add(2.0f + float((i * 7919) % (width - 4)), 2.0f + float((i * 104729) % (height - 4)),
                std::cos(angle), std::sin(angle));
        }
    }
};

}  // namespace HoughTesting
