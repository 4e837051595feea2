#pragma once

// The circle Hough transform's accumulator one radius plane at a time, for the cases where the
// bounded search (HoughPeakSearch.h) cannot single out a few coarse cells. Internal to the
// transform (Hough.cpp).
//
// The picks need no more than the cells at the head of one order. With a minimum vote count of at
// least 1, a cleared cell never qualifies again, so the k-th pick is the first cell, in the order
// "more votes first, then first in index order", that lies outside the 11 x 11 x 11 boxes of the
// picks before it. Every cell ahead of it in that order lies in one of those k - 1 boxes, of 1331
// cells each: the k-th pick is among the first (k - 1) x 1331 + 1 cells of the order. So each plane
// is counted into one reused buffer, its cells that can still be among the first
// K = (circles - 1) x 1331 + 1 are kept, and the buffer is cleared for the next plane. The memory
// written is one plane, the kept cells (at most 2 K) and the picks, whatever the number of planes.
#include <cstdint>

#include "processing/HoughPeakSearch.h"

namespace HoughPlaneSweep {

// The picks after the earlier ones (whose boxes are cleared first), up to circles picks in all,
// into picks (room for circles - earlierCount); their number in pickCount. The accumulator has
// columns x rows centres and radii rmin .. rmax (rmin >= 0), every vote of every point lands inside
// it, and minVotes is at least 1. False, with nothing picked, where the sweep cannot serve: too many
// circles for the cells it keeps, a plane too large for its indices, or too little memory.
bool Run(const HoughPeakSearch::VotingPoints& points, const HoughPeakSearch::AngleTables& tables,
         int64_t columns, int64_t rows, int rmin, int rmax, int minVotes, int circles,
         const HoughPeakSearch::Pick* earlier, int32_t earlierCount, HoughPeakSearch::Pick* picks,
         int32_t* pickCount);

}  // namespace HoughPlaneSweep
