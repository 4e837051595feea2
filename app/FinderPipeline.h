#pragma once

#include <cstdint>

#include "app/DetectionObjects.h"

// One frame of detection with the circle finder in place of the circle Hough transform: the
// same colour copy, grey conversion, smoothing and Canny edge list as DetectCircles, then the
// finder on that edge list, its circles drawn in red into the colour copy. The radius bounds and
// the count mean what they mean for the transform (a count of 0 draws no circle).
// Returns the microseconds of the timed section.
uint32_t DetectCirclesWithFinder(const DetectionObjects& objects, int lowThreshold, int highThreshold,
                                 int minRadius, int maxRadius, int circleCount);
