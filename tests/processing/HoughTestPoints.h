#pragma once

// Edge points and their directions, as the Canny list variant gives them, and the one-degree angle
// tables, for the transform's tests.
#include <cmath>

#include "support/DynamicArray.h"
#include "support/Vec2f.h"

namespace HoughTesting {

// Cosines and sines of degrees -10 .. 369 (entry k + 10 is degree k), filled as the transform fills
// its tables.
struct DegreeTables {
    float cosine[380];
    float sine[380];

    DegreeTables() {
        for (int k = -10; k < 370; ++k) {
            const float alpha = float(k) * 0.017453292f;
            cosine[k + 10] = float(std::cos(double(alpha)));
            sine[k + 10] = float(std::sin(double(alpha)));
        }
    }
};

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

    // Points on a ring of radius 300 (centre at 326.75, 326.75, inside a 640 x 640 frame), each
    // `copies` times, whose fans are turned 3 degrees, so that the first vote of every fan at
    // radius 300 lands in the ring's centre cell, the middle of a 16 x 16 bucket: the votes that
    // fill it up come from sides whose votes at radius 300 lie about 16 away, in the buckets around
    // it rather than in its own.
    void RingMeetingInOneCell(int copies) {
        const float kDegree = 0.017453292f;
        for (int copy = 0; copy < copies; ++copy) {
            for (int d = 0; d < 360; ++d) {
                // Gradient angle d - 180 degrees (the transform's degree d), first vote along d - 3.
                const float first = float(d - 3) * kDegree;
                Add(326.75f - 300.0f * std::cos(first), 326.75f - 300.0f * std::sin(first),
                    std::cos(float(d - 180) * kDegree), std::sin(float(d - 180) * kDegree));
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
