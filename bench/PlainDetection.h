#pragma once

#include "image/Image8.h"

// The demo's timed section (grey conversion, smoothing, Canny list, circle transform drawing its
// circles) with the plain versions of the operations kept in tests/processing/reference/: what the
// section cost before any optimisation. Returns the median microseconds of `runs` runs, and the
// median of the circle transform alone in *houghMicroseconds.
double PlainTimedSection(const CImage8& frame, int low, int high, int minRadius, int maxRadius, int circles,
                         int runs, double* houghMicroseconds);
