// The plane sweep on its own; see SweepAlone.h.
#include "bench/SweepAlone.h"

#include <cmath>
#include <vector>

#include "bench/BenchTiming.h"
#include "processing/HoughPlaneSweep.h"

namespace SweepAlone {

double Run(const Input& input, int* picks) {
    // The transform's one-degree tables, degrees -10 .. 369.
    static float cosTable[380], sinTable[380];
    // Shifted by ten because an array index cannot be negative: degree -10 lands in entry 0 and
    // degree 369 in entry 379.
    for (int k = -10; k < 370; ++k) {
        const float alpha = float(k) * 0.017453292f;
        cosTable[k + 10] = float(std::cos(double(alpha)));
        sinTable[k + 10] = float(std::sin(double(alpha)));
    }
    const size_t count = input.x.size();
    // Rounds up to a multiple of eight and adds eight more: 13 points get 24 entries, and so do
    // 16.
    const size_t room = (count + 7) / 8 * 8 + 8;
    std::vector<float> x(input.x), y(input.y);
    std::vector<int32_t> degrees(input.degrees);
    // The padding holds ordinary values, and its angle of 180 lies within the tables; the count
    // passed on still excludes it.
    x.resize(room, 0.5f);
    y.resize(room, 0.5f);
    degrees.resize(room, 180);
    const HoughPeakSearch::VotingPoints points = {x.data(), y.data(), degrees.data(), int32_t(count)};
    // Pointing at entry 10 lets the degree itself be the index, down to -10.
    const HoughPeakSearch::AngleTables tables = {cosTable + 10, sinTable + 10};
    std::vector<HoughPeakSearch::Pick> found(size_t(input.circles) + 1);
    int32_t pickCount = 0;
    const double start = NowMicroseconds();
    // The plane is wider than the image by the largest radius on each side: 640 with radius 115
    // gives 870.
    const bool served = HoughPlaneSweep::Run(
        points, tables, int64_t(input.width) + 2 * input.rmax, int64_t(input.height) + 2 * input.rmax,
        input.rmin, input.rmax, input.minVotes, input.circles, nullptr, 0, found.data(), &pickCount);
    const double elapsed = NowMicroseconds() - start;
    *picks = served ? int(pickCount) : -1;
    return elapsed;
}

}  // namespace SweepAlone
