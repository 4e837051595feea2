#pragma once

// The gradient angle of a unit direction as the circle Hough transform uses it: in whole degrees
// plus 180, rounded, in 0 .. 360. Internal to the transform (Hough.cpp).
#include <cstdint>

#include "support/Vec2f.h"

namespace GradientDegrees {

// atan2 of the direction rounded to a 32-bit float, plus pi, times 180 / pi, plus 0.5, truncated,
// all in single precision; false for a direction without a finite angle.
bool Of(const Vec2f& direction, int* degrees);

// The same for a list: degrees[i] is the angle of directions[i], or -1 where it has none.
void OfList(const Vec2f* directions, int32_t count, int32_t* degrees);

}  // namespace GradientDegrees
