#pragma once

// The transform's plane sweep on its own, for programs that also include OpenCV (see
// VectorSwitch.h): the points that vote, as the transform lists them.
#include <cstdint>
#include <vector>

namespace SweepAlone {

struct Input {
    std::vector<float> x;  // vote origins (point + 0.5)
    std::vector<float> y;
    std::vector<int32_t> degrees;  // gradient angle in whole degrees plus 180
    int width;
    int height;
    int rmin;
    int rmax;
    int circles;
    int minVotes;
};

// Microseconds of one sweep over the input; its pick count in *picks (-1 where it cannot serve).
double Run(const Input& input, int* picks);

}  // namespace SweepAlone
