// Gradient angles in whole degrees: the list form against the one-direction definition, on
// directions next to every degree boundary, random directions and special values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "processing/GradientDegrees.h"

namespace {

// Compares the list form with Of, direction by direction; -1 is what the list must hold where Of
// returns false.
void ExpectListAsSingle(const std::vector<Vec2f>& directions) {
    // One extra element keeps the marker 12345, so a write just past the end of the list is
    // noticed.
    std::vector<int32_t> degrees(directions.size() + 1, 12345);
    GradientDegrees::OfList(directions.data(), int32_t(directions.size()), degrees.data());
    int mismatches = 0;
    for (size_t i = 0; i < directions.size(); ++i) {
        int a = 0;
        const int32_t expected = GradientDegrees::Of(directions[i], &a) ? a : -1;
        // The count goes up for each mismatch, but only the first five are printed, which keeps a
        // broad failure readable.
        if (degrees[i] != expected && ++mismatches <= 5) {
            ADD_FAILURE() << "direction (" << directions[i].x << ", " << directions[i].y
                          << "): " << degrees[i] << " instead of " << expected;
        }
    }
    EXPECT_EQ(0, mismatches);
    EXPECT_EQ(12345, degrees.back()) << "wrote past the list";
}

// The float angle at which the rounded degree changes from a - 1 to a, found by bisection over the
// ordered floats (the degree is monotonic in the angle).
float Boundary(int a) {
    auto degree = [](float theta) { return int((theta + 3.1415927f) * 57.295776f + 0.5f); };
    // Throughout the search degree(low) < a <= degree(high). The ends lie just outside -pi .. pi,
    // giving -2 and 363, so this holds at the start for a from 1 to 360.
    float low = -3.2f, high = 3.2f;
    // Stops once low and high are neighbouring floats; 200 is a cap on the steps.
    for (int step = 0; step < 200 && std::nextafter(low, high) < high; ++step) {
        const float middle = low + (high - low) * 0.5f;
        (degree(middle) >= a ? high : low) = middle;
    }
    // The smallest float whose degree reaches a. For a = 180 it lies near -0.0087, half a degree
    // below 0.
    return high;
}

TEST(GradientDegreesTest, ListGivesTheDefinitionsDegreesNextToEveryBoundary) {
    std::vector<Vec2f> directions;
    for (int a = 1; a <= 360; ++a) {
        const float theta = Boundary(a);
        const float x = float(std::cos(double(theta))), y = float(std::sin(double(theta)));
        // Tries up to four floats to either side in each component, 81 directions per boundary,
        // because rounding can tip the degree either way there.
        for (int dx = -4; dx <= 4; ++dx) {
            for (int dy = -4; dy <= 4; ++dy) {
                float px = x, py = y;
                for (int k = 0; k < std::abs(dx); ++k) {
                    // The components lie within -1 .. 1, so a target of 2 or -2 is always further
                    // out and gives the direction of the step.
                    px = std::nextafter(px, dx > 0 ? 2.0f : -2.0f);
                }
                for (int k = 0; k < std::abs(dy); ++k) {
                    py = std::nextafter(py, dy > 0 ? 2.0f : -2.0f);
                }
                directions.push_back(Vec2f{px, py});
            }
        }
    }
    ExpectListAsSingle(directions);
}

TEST(GradientDegreesTest, ListGivesTheDefinitionsDegreesForRandomAndSpecialDirections) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    std::vector<Vec2f> directions;
    for (int i = 0; i < 200000; ++i) {
        const float x = component(random), y = component(random);
        const float length = std::sqrt(x * x + y * y);
        directions.push_back(Vec2f{x, y});
        // The same direction scaled to about unit length, next to the unscaled one.
        directions.push_back(Vec2f{x / length, y / length});
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    // All 169 pairs are tried. Squaring 3e38 overflows a float to infinity and squaring the
    // smallest denormal gives 0, so code that squares components meets both extremes.
    const float values[] = {0.0f,  -0.0f, 1.0f,   -1.0f,    0.5f,      -0.70710678f, tiny,
                            -tiny, 3e38f, -3e38f, infinity, -infinity, nan};
    for (float x : values) {
        for (float y : values) {
            directions.push_back(Vec2f{x, y});
        }
    }
    // Lengths that are not a multiple of the vector width.
    directions.push_back(Vec2f{0.6f, -0.8f});
    directions.push_back(Vec2f{-0.28f, 0.96f});
    // The list now holds 400000 + 169 + 2 = 400171 directions, three more than a multiple of
    // eight.
    ExpectListAsSingle(directions);
}

}  // namespace
