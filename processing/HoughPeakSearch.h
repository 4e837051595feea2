#pragma once

// The peak search of the circle Hough transform without the full accumulator, for the common case
// of a few strong circles. Internal to the transform (Hough.cpp).
//
// The votes of one side of a point for a group of radii (its "fan": 7 angles x up to 11 radii) all
// land in a small box of centres. A first pass counts, for every coarse cell of 16 x 16 centres
// and one radius group, the fans whose box meets it; times the most votes one fan can put into
// one cell, that is an upper bound on every count in the coarse cell. Exact counts are then made
// only for coarse cells whose bound can reach the best count found so far, strongest bound first,
// by casting again the votes of the fans that meet them. A cell outside those has fewer votes than
// the pick, so the pick, its count and the first-in-index-order tie rule are those of the full
// accumulator. Suppression boxes are applied to the exact counts and remembered for coarse cells
// counted later; bounds stay valid, as suppression only lowers counts.
//
// When the bounds are too weak (many coarse cells could hold the next pick), the search gives up
// and the caller goes on with the plane sweep or the full accumulator: the picks made so far are the
// same as theirs.
#include <cstdint>

#include "processing/CpuFeatures.h"

namespace HoughPeakSearch {

// The points that vote, as parallel arrays with room for a multiple of 8 entries: the vote origin
// (x + 0.5, y + 0.5) and the gradient angle in whole degrees plus 180, in 0 .. 360.
struct VotingPoints {
    const float* x;
    const float* y;
    const int32_t* degrees;
    int32_t count;
};

// The one-degree tables, indexed by degrees -10 .. 369 (pointers to the entries of degree 0).
struct AngleTables {
    const float* cosine;
    const float* sine;
};

// A cell of the accumulator: radius index, column and row (margins included), and its count.
struct Pick {
    int32_t count;
    int64_t ri;
    int64_t sx;
    int64_t sy;
};

enum Outcome { eFound, eNone, eGivenUp };

class CBoundedSearch;

// The most votes the 7 angles of one fan can put into one cell of a plane of radius at least
// minRadius; twoUnitCell for the cells of image column or row 0, which truncation toward zero makes
// two units wide. Every bound of the search is a count of fans times this.
int MostVotesPerCell(int minRadius, bool twoUnitCell);

// Whether the search can run in this build at all (it needs floats rounded to single precision at
// every operation, which the x87 unit does not give).
bool Available();

// Counts the bounds; nullptr when the search cannot be used for these sizes or lacks memory.
// The accumulator has columns x rows centres (both at least 1) and radii rmin .. rmax, with
// 0 <= rmin <= rmax; every vote of every point lands inside. Cells qualify with at least minVotes
// votes, and minVotes is at least 1. The transform checks all that before it starts a search.
// sweepAfter: the plane sweep takes over after a give-up (else the full accumulator), which sets
// the rule by which the search gives up; picksWanted: the picks the caller will ask for at most,
// which the rule weighs against the regions left. The picks are the same either way.
CBoundedSearch* Start(const VotingPoints& points, const AngleTables& tables, int64_t columns, int64_t rows,
                      int rmin, int rmax, int minVotes, bool sweepAfter, int picksWanted);

// The next pick among the cells not yet suppressed: eFound with the pick, eNone when no cell has
// enough votes, eGivenUp when the caller must go on without the search.
Outcome Next(CBoundedSearch* search, Pick* pick);

// Clears the 11 x 11 x 11 box around a pick.
void Suppress(CBoundedSearch* search, const Pick& pick);

void Release(CBoundedSearch* search);

// For tests: the bound of coarse cell (cx, cy) of radius group g (radii rmin + 11 g on, at most 11) as
// Start leaves it, before any pick: the fans whose box meets the cell times MostVotesPerCell. The
// coarse cells are 16 x 16 centres of the accumulator, margins included, cx < (columns >> 4) + 2 and
// cy < (rows >> 4) + 2.
int32_t StartBound(const CBoundedSearch* search, int32_t g, int32_t cx, int32_t cy);

}  // namespace HoughPeakSearch
