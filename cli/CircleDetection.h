#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "image/Image8.h"

// One circle as the program reports it. count is the votes of the circle Hough pipeline or the
// support of the finder.
struct FoundCircle {
    float x;
    float y;
    float radius;
    float score;
    int32_t count;
};

// Runs the chosen detector on a grey or interleaved RGB picture. False, with a reason, when the
// detector cannot run on it (its accumulator would be too large, for one).
bool DetectCircles(const CImage8& image, const CliOptions& options, std::vector<FoundCircle>* circles,
                   std::string* error);
