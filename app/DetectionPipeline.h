#pragma once

#include <cstdint>

#include "app/DetectionObjects.h"
#include "image/Image8.h"

// One frame of circle detection: the colour copy of the frame, then the timed section (grey
// conversion, smoothing, Canny edge points, circle search drawing into the colour copy).
// Returns the microseconds that the timed section took.
uint32_t DetectCircles(const DetectionObjects& objects, int lowThreshold, int highThreshold, int minRadius,
                       int maxRadius, int circleCount);

// Turns the smoothed frame in place into the Canny edge image (255 on edges, 0 elsewhere) for
// display. The next DetectCircles smooths the frame afresh, so this does not disturb detection.
void MakeEdgeImage(CImage8* smoothedImage, int lowThreshold, int highThreshold);
