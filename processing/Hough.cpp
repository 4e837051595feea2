// Circle Hough transform over edge points with unit gradient directions.
//
// Where every point votes inside and at least one vote is needed, the bounded search of
// HoughPeakSearch.h finds the picks without filling the accumulator: it counts votes only in the
// few places that could hold the next pick. Where it cannot serve, or gives up, the plane sweep of
// HoughPlaneSweep.h counts one radius plane at a time and keeps only the cells that can become
// picks. Where neither can serve (points whose votes may land outside, a minimum vote count below
// 1, more circles than the sweep keeps cells for), and over few planes, where it costs less than the
// sweep, the full accumulator below is filled and searched. All three give the same circles and
// counts.
//
// The full accumulator holds the plain one's cells (signed 16-bit counters), in another memory order and
// with two additions that change no result but most of the cost:
// - Each radius plane is stored as tiles of 8 x 4 centres (one cache line), so that the votes of
//   a point, which spread over a small patch of every plane, touch few lines. The cells start out
//   zero (a buffer the thread keeps, given back zero, or fresh zero pages for a large one) and
//   every vote also marks its tile, a byte per tile: a vote is a count and a mark, with no lookup
//   whose result the next access waits on. After the votes, one pass over the marks gives every
//   touched tile a place, in index order, with the largest count among its cells, so that the peak
//   search reads the maxima of the touched tiles only, then the cells of a few tiles, keeping the
//   first-in-index-order tie rule of the plain layout (radius, then X, then Y). Tiles that no vote
//   reaches are neither cleared nor read (only their marks are, a byte per 64 bytes of cells);
//   where the votes reach most tiles anyway, there are no marks and every tile is read once
//   instead (ChooseMarks).
// - The votes of points that lie well inside the image are cast sorted by where they land, so
//   that successive votes hit cells already in the cache. Counts do not depend on the order of the
//   votes, and neither do the tile maxima, as a count only grows.
//
// Memory written per transform: 64 bytes of counts (and 64 to clear them again in a kept buffer),
// a mark, 2 bytes of maximum, 4 of tile number and 4 of place per touched tile (at most one tile
// per vote). The table of places (4 bytes per tile) is kept by each thread with every entry
// unplaced, up to kMaxKeptPlaces tiles: it is filled once, when it grows, and after a transform
// only the entries of its touched tiles are reset. Larger accumulators (over 2^28 cells) fill a
// table of their own, 1/16 of their cells' size. The storage of every cell is allocated as the
// plain accumulator allocates it (where the kept buffer holds the counts, that allocation is never
// written), so that sizes the plain one refuses are refused the same way. (Measured in hough_sweep:
// tiles placed on their first vote, with the place looked up by every vote, took 1.1 to 2 times as
// long at 11 planes; a table of places in pages filled on first use, a tenth more again.)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "image/ImageSize.h"
#include "processing/CpuFeatures.h"
#include "processing/GradientDegrees.h"
#include "processing/HoughPath.h"
#include "processing/HoughPeakSearch.h"
#include "processing/HoughPlaneSweep.h"
#include "processing/HoughScratch.h"
#include "processing/HoughVotes.h"
#include "processing/ImageDrawing.h"
#include "processing/ImageProcessor.h"
#include "support/Limits.h"
#include "support/ThreadKept.h"

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
#include <immintrin.h>
#endif

namespace {

// One-degree tables for k = -10 .. 369, so that a - 3 and a + 3 index them without wrapping.
const int kTableFirstDegree = -10;
const int kTableSize = 380;
float sinTable[kTableSize];
float cosTable[kTableSize];
// The tables are process-wide and filled once, by whichever thread first runs a transform.
std::once_flag sinCosTablesFilled;

// The path of the last transform on this thread (HoughPath.h).
thread_local HoughPath::Report lastPath = {HoughPath::eNone, false, 0};

const int16_t kMaxVotes = 32767;
// Radius planes up to which, after a give-up of the bounded search or in place of a search whose
// bounds cannot help, the full accumulator serves rather than the plane sweep (measured in
// hough_sweep: at 11 planes it takes 0.4 to 0.8 of the time of the search and the sweep, at 51
// planes mostly 1.2 to 2.4 times it).
const int kFewPlanes = 12;
const int kSuppressionRadius = 5;

// Tiles of 8 columns (X) by 4 rows (Y): 32 cells, the cell (x, y) of a tile at (x << 2) | y.
const int kTileShiftX = 3;
const int kTileShiftY = 2;
const int kTileShift = kTileShiftX + kTileShiftY;
const int64_t kTileCells = int64_t(1) << kTileShift;
// Place of a tile that has none yet.
const int32_t kUnplaced = -1;

// Accumulator geometry: W columns and H rows of centres per radius plane, stored as tile columns
// of tileRows tiles each; a plane holds tileColumns such columns. tiles is the number of tiles.
struct Accumulator {
    int64_t columns;
    int64_t rows;
    int64_t planes;
    int64_t planeSize;
    int64_t cells;
    int64_t tileColumns;
    int64_t tileRows;
    int64_t tiles;
    // The cells of every tile, tile after tile (CellIndex), zero where no vote reached; the
    // thread's kept buffer (keptCells) or zero pages of their own. Where the kept buffer holds
    // them, reserve is the allocation the plain accumulator makes, never written.
    int16_t* counts;
    int16_t* reserve;
    bool keptCells;
    // Per tile: 1 where a vote reached it since the last CollectTouchedTiles, else 0; the thread's
    // kept buffer (keptMarks) or one of its own. Room for whole words of 8 marks. Left unmarked
    // (marked false) where the votes reach most tiles anyway (see ChooseMarks).
    uint8_t* marks;
    bool keptMarks;
    bool marked;
    // Per place: the largest count of the tile there, and which tile it is. The touched tiles have
    // places in index order.
    int16_t* tileMax;
    int32_t* tileOf;
    int32_t usedTiles;
    // Per tile: its place, kUnplaced for an untouched tile; the thread's kept table or one of its
    // own (keptSlots), valid once PrepareAccumulator has run (prepared).
    int32_t* tileSlot;
    bool keptSlots;
    bool prepared;
};

// The table of places kept by each thread between transforms: its first filled entries are
// kUnplaced. One transform at a time runs on a thread.
const int64_t kMaxKeptPlaces = (int64_t(32) << 20) / int64_t(sizeof(int32_t));

class CPlaceTable {
public:
    CPlaceTable() : entries_(nullptr), capacity_(0), filled_(0) {}
    ~CPlaceTable() { free(entries_); }
    CPlaceTable(const CPlaceTable&) = delete;
    CPlaceTable& operator=(const CPlaceTable&) = delete;

    // A table of at least count entries (not filled yet beyond filled()); nullptr without memory.
    int32_t* Reserve(int64_t count) {
        if (count > capacity_) {
            free(entries_);
            entries_ = static_cast<int32_t*>(malloc(size_t(count) * sizeof(int32_t)));
            capacity_ = entries_ == nullptr ? 0 : count;
            filled_ = 0;
        }
        return entries_;
    }
    // Makes the first count entries kUnplaced, writing only those never filled before.
    void Fill(int64_t count) {
        if (count > filled_) {
            // kUnplaced in every byte is kUnplaced in every entry.
            memset(entries_ + filled_, 0xFF, size_t(count - filled_) * sizeof(int32_t));
            filled_ = count;
        }
    }

private:
    int32_t* entries_;
    int64_t capacity_;
    int64_t filled_;
};

CThreadKept<CPlaceTable> keptPlaces;

// The kept buffers of zeroes for the cells and for the marks (HoughScratch.h): the transform
// gives them back zero, clearing what it wrote.
CThreadKept<HoughScratch::CScratch<true>> keptCells;
CThreadKept<HoughScratch::CScratch<true>> keptMarks;

// Zeroes for bytes: the thread's kept buffer where it may keep them (*fromKept true), else a buffer
// of their own; nullptr without the memory.
void* TakeZeroes(CThreadKept<HoughScratch::CScratch<true>>& kept, size_t bytes, bool mayKeep,
                 bool* fromKept) {
    *fromKept = false;
    if (mayKeep && bytes <= HoughScratch::kMaxKept) {
        void* memory = HoughScratch::Take(kept, bytes);
        if (memory != nullptr) {
            *fromKept = true;
            return memory;
        }
    }
    return calloc(bytes, 1);
}

// The place of a tile, kUnplaced for an untouched one.
inline int32_t PlaceOf(const Accumulator& a, int64_t tile) {
    return a.tileSlot[tile];
}

inline int16_t* PlaceCells(const Accumulator& a, int32_t place) {
    return a.counts + (int64_t(a.tileOf[place]) << kTileShift);
}

// Storage index of the cell of radius index ri and accumulator centre (X, Y), all in range.
inline int64_t CellIndex(const Accumulator& a, int64_t ri, int64_t X, int64_t Y) {
    const int64_t tile = (ri * a.tileColumns + (X >> kTileShiftX)) * a.tileRows + (Y >> kTileShiftY);
    return (tile << kTileShift) | ((X & ((1 << kTileShiftX) - 1)) << kTileShiftY) |
           (Y & ((1 << kTileShiftY) - 1));
}

// One side of a point that votes without bounds tests: the point, its angle in whole degrees and
// the side (0: along the shifted gradient angle, 1: opposite).
struct SideVotes {
    float xf;
    float yf;
    int32_t degrees;
    int32_t side;
};

// The points of a bounded search, laid out as it reads them.
struct VotingPointList {
    float* x;
    float* y;
    int32_t* degrees;
    int32_t count;
};

void InitSinCosTables();
bool ExactRange(const Accumulator& a, int rmin);
bool ListVotingPoints(const CDynamicArray<Vec2f>* points, const CDynamicArray<Vec2f>* directions,
                      int32_t count, int width, int height, bool exactRange, int minVotes,
                      VotingPointList* voting);
bool SweepPlanes(const VotingPointList& voting, const Accumulator& accumulator, int rmin, int rmax,
                 int minVotes, int circlesToExtract, const CDynamicArray<Vec3f>* found,
                 HoughPeakSearch::Pick** picks, int32_t* pickCount);
void ReleaseVotingPoints(VotingPointList* voting);
void PrepareAccumulator(Accumulator* accumulator);
bool AllocateAccumulator(int width, int height, int rmin, int rmax, Accumulator* accumulator);
void ReleaseAccumulator(Accumulator* accumulator);
void CastVotes(const CDynamicArray<Vec2f>* points, const CDynamicArray<Vec2f>* directions, int32_t count,
               int width, int height, bool exactRange, int rmin, int rmax, Accumulator* accumulator);
void CastListedVotes(const VotingPointList& voting, int rmin, int rmax, Accumulator* accumulator);
void CastSortedSides(const SideVotes* sides, int64_t sideCount, int64_t allSides, int rmin, int rmax,
                     Accumulator* accumulator);
bool FindPeak(const Accumulator& accumulator, int64_t best, int16_t* count, int64_t* ri, int64_t* sx,
              int64_t* sy);
void Suppress(Accumulator* accumulator, int64_t sx, int64_t sy, int64_t ri);

}  // namespace

namespace ImageProcessor {

void HoughTransformCircles(const CDynamicArray<Vec2f>* points, const CDynamicArray<Vec2f>* directions,
                           int width, int height, int minRadius, int maxRadius, int circlesToExtract,
                           int minVotes, CDynamicArray<Vec3f>* circles, CDynamicArray<int32_t>* votes,
                           CImage8* image) {
    const int rmin = minRadius;
    const int rmax = maxRadius;
    lastPath.path = HoughPath::eNone;
    lastPath.vectorKernels = CpuFeatures::HasAvx2();
    lastPath.searchPicks = 0;
    if (rmin > rmax) {
        printf(
            "error: rmin (%i) may not be greater than rmax (%i) for ImageProcessor::HoughTransformCircles\n",
            rmin, rmax);
        return;
    }
    Accumulator accumulator;
    if (!AllocateAccumulator(width, height, rmin, rmax, &accumulator)) {
        printf("error: accumulator too large for ImageProcessor::HoughTransformCircles\n");
        return;
    }
    InitSinCosTables();
    circles->count = 0;
    votes->count = 0;
    // With no circle to extract, no vote can change what is returned.
    if (circlesToExtract <= 0) {
        ReleaseAccumulator(&accumulator);
        return;
    }

    // The picks come from the first of these that can serve: the bounded search, which counts
    // votes only where the next pick can be; the plane sweep, which counts one plane at a time and
    // keeps the cells that can become picks; the full accumulator. All three give the same picks.
    // The first two need every point to vote inside the accumulator and at least one vote per pick.
    enum Source { eSearch, eSweep, eFull };
    Source source = eFull;
    // The points that vote: the direction list must be at least as long as the point list; a
    // shorter one is not read past its end.
    const int32_t count = points->count < directions->count ? points->count : directions->count;
    const bool exactRange = ExactRange(accumulator, rmin);
    VotingPointList voting;
    const bool listed =
        ListVotingPoints(points, directions, count, width, height, exactRange, minVotes, &voting);
    const HoughPeakSearch::VotingPoints list = {voting.x, voting.y, voting.degrees, voting.count};
    const HoughPeakSearch::AngleTables tables = {cosTable - kTableFirstDegree, sinTable - kTableFirstDegree};
    // Over few planes of radii so small that one fan may put all 7 votes into one cell, the bounds
    // are 7 votes per fan that meets a coarse cell: around any edge they reach the best count in
    // more coarse cells than the search counts, and it gives up after spending about what the full
    // accumulator costs (measured in hough_sweep: every setting of 11 planes from radius 10 gave up;
    // skipping the search there saves a tenth of the transform). The full accumulator serves.
    const bool looseBounds =
        rmax - rmin + 1 <= kFewPlanes && HoughPeakSearch::MostVotesPerCell(rmin, false) == 7;
    // The search is told which of the others takes over if it gives up (see below), to weigh its
    // rounds against that one's cost.
    HoughPeakSearch::CBoundedSearch* search =
        listed && !looseBounds
            ? HoughPeakSearch::Start(list, tables, accumulator.columns, accumulator.rows, rmin, rmax,
                                     minVotes, rmax - rmin + 1 > kFewPlanes, circlesToExtract)
            : nullptr;
    HoughPeakSearch::Pick* swept = nullptr;
    int32_t sweptCount = 0;
    int32_t sweptNext = 0;
    if (search != nullptr) {
        source = eSearch;
        lastPath.path = HoughPath::eBoundedSearch;
    } else if (listed && !looseBounds &&
               SweepPlanes(voting, accumulator, rmin, rmax, minVotes, circlesToExtract, circles, &swept,
                           &sweptCount)) {
        source = eSweep;
        lastPath.path = HoughPath::ePlaneSweep;
    } else {
        lastPath.path = HoughPath::eFullAccumulator;
        PrepareAccumulator(&accumulator);
        if (listed) {
            CastListedVotes(voting, rmin, rmax, &accumulator);
        } else {
            CastVotes(points, directions, count, width, height, exactRange, rmin, rmax, &accumulator);
        }
    }

    // Extraction: the strongest cell, then its 11 x 11 x 11 box cleared, until enough circles are
    // found or no cell has the minimum vote count.
    for (int found = 0; found < circlesToExtract; ++found) {
        int16_t best = 0;
        int64_t ri, sx, sy;
        if (source == eSearch) {
            HoughPeakSearch::Pick pick;
            const HoughPeakSearch::Outcome outcome = HoughPeakSearch::Next(search, &pick);
            if (outcome == HoughPeakSearch::eNone) {
                break;
            }
            if (outcome == HoughPeakSearch::eFound) {
                ++lastPath.searchPicks;
                HoughPeakSearch::Suppress(search, pick);
                best = int16_t(pick.count);
                ri = pick.ri;
                sx = pick.sx;
                sy = pick.sy;
            } else {
                // The search gave up: the others go on from the circles found so far, their boxes
                // cleared, which is where the search stood. For a few planes the full accumulator
                // costs less than the sweep (measured in hough_sweep), and stays small.
                if (rmax - rmin + 1 > kFewPlanes &&
                    SweepPlanes(voting, accumulator, rmin, rmax, minVotes, circlesToExtract, circles, &swept,
                                &sweptCount)) {
                    source = eSweep;
                    lastPath.path = HoughPath::eGaveUpToSweep;
                } else {
                    source = eFull;
                    lastPath.path = HoughPath::eGaveUpToFull;
                    PrepareAccumulator(&accumulator);
                    CastListedVotes(voting, rmin, rmax, &accumulator);
                    for (int32_t k = 0; k < circles->count; ++k) {
                        const Vec3f& c = circles->items[k];
                        Suppress(&accumulator, int64_t(c.x) + rmax, int64_t(c.y) + rmax, int64_t(c.z) - rmin);
                    }
                }
            }
        }
        if (source == eSweep) {
            if (sweptNext == sweptCount) {
                break;
            }
            const HoughPeakSearch::Pick& pick = swept[sweptNext++];
            best = int16_t(pick.count);
            ri = pick.ri;
            sx = pick.sx;
            sy = pick.sy;
        }
        if (source == eFull) {
            // 64-bit, so that a minimum vote count of INT_MIN does not wrap.
            if (!FindPeak(accumulator, int64_t(minVotes) - 1, &best, &ri, &sx, &sy)) {
                break;
            }
            Suppress(&accumulator, sx, sy, ri);
        }
        Vec3f circle;
        circle.x = float(sx - rmax);
        circle.y = float(sy - rmax);
        circle.z = float(ri + rmin);
        circles->AddElement(circle);
        votes->AddElement(int32_t(best));
        if (image != nullptr) {
            Vec2f centre;
            SetVec(centre, circle.x, circle.y);
            ImageDrawing::DrawCircle(image, centre, circle.z, 255, 0, 0, 1, false);
        }
    }

    HoughPeakSearch::Release(search);
    free(swept);
    ReleaseVotingPoints(&voting);
    ReleaseAccumulator(&accumulator);
}

}  // namespace ImageProcessor

namespace HoughPath {

Report Last() {
    return lastPath;
}

}  // namespace HoughPath

namespace {

void InitSinCosTables() {
    std::call_once(sinCosTablesFilled, [] {
        for (int k = kTableFirstDegree; k < kTableFirstDegree + kTableSize; ++k) {
            const float alpha = float(k) * 0.017453292f;
            sinTable[k - kTableFirstDegree] = float(std::sin(double(alpha)));
            cosTable[k - kTableFirstDegree] = float(std::cos(double(alpha)));
        }
    });
}

// A range that leaves no column or row (possible only with a negative rmax) gets an empty
// accumulator. Sizes that would not fit the address space are refused, as is a failed allocation.
// The cells are allocated in whole tiles, zero: the thread's kept buffer where it is small enough
// (with the plain allocation made beside it, never written), else zero pages of their own, which
// cost nothing until a vote reaches them. Nothing is written until the votes, which the bounded
// search never casts.
bool AllocateAccumulator(int width, int height, int rmin, int rmax, Accumulator* accumulator) {
    Accumulator& a = *accumulator;
    a.counts = nullptr;
    a.reserve = nullptr;
    a.keptCells = false;
    a.marks = nullptr;
    a.keptMarks = false;
    a.marked = true;
    a.tileMax = nullptr;
    a.tileOf = nullptr;
    a.tileSlot = nullptr;
    a.keptSlots = false;
    a.prepared = false;
    a.usedTiles = 0;
    a.columns = int64_t(width) + 2 * int64_t(rmax);
    a.rows = int64_t(height) + 2 * int64_t(rmax);
    a.planes = int64_t(rmax) - int64_t(rmin) + 1;
    if (a.columns <= 0 || a.rows <= 0) {
        a.columns = a.rows = 0;
    }
    size_t bytes = 0;
    if (!CheckedBufferSize(a.columns, a.rows, a.planes * int64_t(sizeof(int16_t)), &bytes)) {
        return false;
    }
    a.planeSize = a.columns * a.rows;
    a.cells = a.planeSize * a.planes;
    a.tileColumns = (a.columns + (1 << kTileShiftX) - 1) >> kTileShiftX;
    a.tileRows = (a.rows + (1 << kTileShiftY) - 1) >> kTileShiftY;
    // The tiles round the plane up to whole tiles: that size must fit too.
    if (!CheckedBufferSize(a.tileColumns << kTileShiftX, a.tileRows << kTileShiftY,
                           a.planes * int64_t(sizeof(int16_t)), &bytes)) {
        return false;
    }
    a.tiles = a.tileColumns * a.tileRows * a.planes;
    if (a.tiles > Limits::kMaxAccumulatorTiles) {
        return false;
    }
    // One tile more than needed, so that an empty accumulator still gets real storage.
    const size_t cellBytes = size_t(a.tiles + 1) * size_t(kTileCells) * sizeof(int16_t);
    if (cellBytes <= HoughScratch::kMaxKept) {
        a.reserve = static_cast<int16_t*>(malloc(cellBytes));
        a.counts = a.reserve != nullptr
                       ? static_cast<int16_t*>(TakeZeroes(keptCells, cellBytes, true, &a.keptCells))
                       : nullptr;
    } else {
        a.counts = static_cast<int16_t*>(calloc(cellBytes, 1));
    }
    // The marks are kept with the cells only: a thread keeps no more for an accumulator too large.
    a.marks = static_cast<uint8_t*>(TakeZeroes(keptMarks, size_t(a.tiles + 16) & ~size_t(7),
                                               cellBytes <= HoughScratch::kMaxKept, &a.keptMarks));
    a.tileMax = static_cast<int16_t*>(malloc(size_t(a.tiles + 1) * sizeof(int16_t)));
    a.tileOf = static_cast<int32_t*>(malloc(size_t(a.tiles + 1) * sizeof(int32_t)));
    if (a.tiles + 1 <= kMaxKeptPlaces) {
        CPlaceTable* places = keptPlaces.Get();
        a.tileSlot = places != nullptr ? places->Reserve(a.tiles + 1) : nullptr;
        a.keptSlots = true;
    } else {
        a.tileSlot = static_cast<int32_t*>(malloc(size_t(a.tiles + 1) * sizeof(int32_t)));
    }
    if (a.counts == nullptr || a.marks == nullptr || a.tileMax == nullptr || a.tileOf == nullptr ||
        a.tileSlot == nullptr) {
        ReleaseAccumulator(accumulator);
        return false;
    }
    return true;
}

// Marks every tile untouched, before the first vote into the accumulator.
void PrepareAccumulator(Accumulator* accumulator) {
    if (accumulator->keptSlots) {
        // The table exists: this thread reserved it for this accumulator.
        keptPlaces.Get()->Fill(accumulator->tiles);
    } else {
        // kUnplaced in every byte is kUnplaced in every entry.
        memset(accumulator->tileSlot, 0xFF, size_t(accumulator->tiles) * sizeof(int32_t));
    }
    accumulator->prepared = true;
}

// Frees the accumulator; the kept buffers get back what they held before: kUnplaced in the
// entries of the touched tiles of the table of places, zero in their cells (the marks are cleared
// as they are collected), the only ones a transform changes.
void ReleaseAccumulator(Accumulator* accumulator) {
    Accumulator& a = *accumulator;
    if (a.prepared) {
        for (int32_t place = 0; place < a.usedTiles; ++place) {
            if (a.keptSlots) {
                a.tileSlot[a.tileOf[place]] = kUnplaced;
            }
            if (a.keptCells) {
                memset(PlaceCells(a, place), 0, sizeof(int16_t) * size_t(kTileCells));
            }
        }
    }
    if (!a.keptSlots) {
        free(a.tileSlot);
    }
    if (!a.keptCells) {
        free(a.counts);
    }
    if (!a.keptMarks) {
        free(a.marks);
    }
    free(a.reserve);
    a.counts = a.reserve = nullptr;
    a.marks = nullptr;
    a.keptCells = a.keptMarks = false;
    a.keptSlots = false;
    a.prepared = false;
    free(a.tileMax);
    free(a.tileOf);
    a.tileMax = nullptr;
    a.tileOf = nullptr;
    a.tileSlot = nullptr;
}

inline void AddVote(Accumulator* a, int64_t index) {
    int16_t* cell = a->counts + index;
    // A full counter stays full rather than wrapping to a negative count.
    *cell = int16_t(*cell + (*cell != kMaxVotes));
    if (a->marked) {
        a->marks[index >> kTileShift] = 1;
    }
}

// Marks the tiles that votes reach unless reading every tile's counts afterwards costs less
// (HoughScratch::MarksPay). Every tile is read only for counts in the kept buffer, whose untouched
// tiles are mapped (zero pages of a fresh buffer would each be faulted in to be read).
void ChooseMarks(int64_t points, Accumulator* a) {
    a->marked = !a->keptCells || HoughScratch::MarksPay(14 * points * a->planes, a->tiles);
}

// Gives a touched tile (its counts set back to kMaxVotes beyond it, see CollectTouchedTiles) the
// next place.
inline void PlaceTile(int64_t tile, uint16_t largest, Accumulator* a) {
    const int32_t place = a->usedTiles++;
    a->tileSlot[tile] = place;
    a->tileOf[place] = int32_t(tile);
    a->tileMax[place] = int16_t(largest < uint16_t(kMaxVotes) ? largest : uint16_t(kMaxVotes));
}

// After the votes: a place for every touched tile, in index order, with the largest count of its
// cells, and the marks cleared. Counts beyond kMaxVotes as unsigned 16-bit numbers (left by votes
// that count without the test of a full counter, see CastIndexedSideVotes) are set back to
// kMaxVotes, which is what the test would have left; below it the values are unchanged. Without
// marks, every tile is read, and the touched ones are those with a count (every vote leaves one);
// only they are written.
void CollectTouchedTiles(Accumulator* a) {
    auto collect = [a](int64_t tile) {
        uint16_t* cells = reinterpret_cast<uint16_t*>(a->counts + (tile << kTileShift));
        uint16_t largest = 0;
        for (int64_t i = 0; i < kTileCells; ++i) {
            largest = cells[i] > largest ? cells[i] : largest;
        }
        if (largest == 0) {
            return;
        }
        if (largest > uint16_t(kMaxVotes)) {
            for (int64_t i = 0; i < kTileCells; ++i) {
                cells[i] = cells[i] < uint16_t(kMaxVotes) ? cells[i] : uint16_t(kMaxVotes);
            }
        }
        PlaceTile(tile, largest, a);
    };
    if (a->marked) {
        HoughScratch::VisitMarkedTiles(a->marks, a->tiles, collect);
    } else {
        for (int64_t tile = 0; tile < a->tiles; ++tile) {
            collect(tile);
        }
    }
}

// Whether every vote of a point lands inside the accumulator (with a margin that also absorbs the
// float rounding of the vote positions), so that it can vote without bounds tests.
bool VotesInside(const Vec2f& point, int width, int height, bool exactRange) {
    return exactRange && point.x >= -1.0f && point.x <= float(width) - 1.0f && point.y >= -1.0f &&
           point.y <= float(height) - 1.0f;
}

// Beyond Limits::kMaxExactSide the vote sums lose the precision that the margin of VotesInside
// relies on.
bool ExactRange(const Accumulator& a, int rmin) {
    return rmin >= 0 && a.columns > 0 && a.rows > 0 && a.columns < Limits::kMaxExactSide &&
           a.rows < Limits::kMaxExactSide;
}

void ReleaseVotingPoints(VotingPointList* voting) {
    free(voting->x);
    free(voting->y);
    free(voting->degrees);
    voting->x = voting->y = nullptr;
    voting->degrees = nullptr;
}

// The points that vote, with their vote origins and gradient degrees, for the bounded search and
// the plane sweep; false where neither can serve: a point whose votes may land outside (the full
// accumulator's checked path skips those), a minimum vote count that lets cells without votes
// qualify, or too little memory.
bool ListVotingPoints(const CDynamicArray<Vec2f>* points, const CDynamicArray<Vec2f>* directions,
                      int32_t count, int width, int height, bool exactRange, int minVotes,
                      VotingPointList* voting) {
    voting->x = voting->y = nullptr;
    voting->degrees = nullptr;
    voting->count = 0;
    if (minVotes < 1 || !exactRange) {
        return false;
    }
    if (count < 0 || size_t(count) > (SIZE_MAX - 16) / sizeof(float) - 16) {
        return false;
    }
    // Room for a multiple of 8 entries, the padding at the origin (0.5, 0.5) with 180 degrees.
    const size_t room = (size_t(count) + 7) / 8 * 8 + 8;
    voting->x = static_cast<float*>(malloc(room * sizeof(float)));
    voting->y = static_cast<float*>(malloc(room * sizeof(float)));
    voting->degrees = static_cast<int32_t*>(malloc(room * sizeof(int32_t)));
    if (voting->x == nullptr || voting->y == nullptr || voting->degrees == nullptr) {
        ReleaseVotingPoints(voting);
        return false;
    }
    GradientDegrees::OfList(directions->items, count, voting->degrees);
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t a = voting->degrees[i];
        if (a < 0) {
            continue;
        }
        if (!VotesInside(points->items[i], width, height, exactRange)) {
            ReleaseVotingPoints(voting);
            return false;
        }
        voting->x[n] = points->items[i].x + 0.5f;
        voting->y[n] = points->items[i].y + 0.5f;
        voting->degrees[n] = a;
        ++n;
    }
    for (size_t k = size_t(n); k < room; ++k) {
        voting->x[k] = 0.5f;
        voting->y[k] = 0.5f;
        voting->degrees[k] = 180;
    }
    voting->count = n;
    return true;
}

// The picks of the plane sweep after the circles found so far, into *picks (freed by the caller);
// false where the sweep cannot serve.
bool SweepPlanes(const VotingPointList& voting, const Accumulator& accumulator, int rmin, int rmax,
                 int minVotes, int circlesToExtract, const CDynamicArray<Vec3f>* found,
                 HoughPeakSearch::Pick** picks, int32_t* pickCount) {
    *picks = nullptr;
    *pickCount = 0;
    // More circles than the sweep keeps cells for: no need to allocate room for their picks.
    if ((int64_t(circlesToExtract) - 1) * 1331 + 1 > Limits::kMaxSweepCandidates) {
        return false;
    }
    const int32_t earlierCount = found->count;
    HoughPeakSearch::Pick* earlier = static_cast<HoughPeakSearch::Pick*>(
        malloc(sizeof(HoughPeakSearch::Pick) * (size_t(earlierCount) + 1)));
    *picks = static_cast<HoughPeakSearch::Pick*>(
        malloc(sizeof(HoughPeakSearch::Pick) * (size_t(circlesToExtract - earlierCount) + 1)));
    bool served = false;
    if (earlier != nullptr && *picks != nullptr) {
        for (int32_t k = 0; k < earlierCount; ++k) {
            const Vec3f& c = found->items[k];
            earlier[k] =
                HoughPeakSearch::Pick{0, int64_t(c.z) - rmin, int64_t(c.x) + rmax, int64_t(c.y) + rmax};
        }
        const HoughPeakSearch::VotingPoints list = {voting.x, voting.y, voting.degrees, voting.count};
        const HoughPeakSearch::AngleTables tables = {cosTable - kTableFirstDegree,
                                                     sinTable - kTableFirstDegree};
        served = HoughPlaneSweep::Run(list, tables, accumulator.columns, accumulator.rows, rmin, rmax,
                                      minVotes, circlesToExtract, earlier, earlierCount, *picks, pickCount);
    }
    free(earlier);
    if (!served) {
        free(*picks);
        *picks = nullptr;
    }
    return served;
}

// Truncation toward zero of a vote coordinate, false when the value lies outside int range.
bool TruncateCoordinate(float value, int64_t* coordinate) {
    if (!(value > -2147483520.0f && value < 2147483520.0f)) {
        return false;
    }
    *coordinate = int64_t(int32_t(value));
    return true;
}

// The votes of a point that may land outside the accumulator: those are skipped, all others land
// in the cells the unchecked path would give them.
void CastCheckedVotes(float xf, float yf, int a, int rmin, int rmax, Accumulator* accumulator) {
    const int64_t H = accumulator->rows;
    const int64_t W = accumulator->columns;
    for (int k = a - 3; k <= a + 3; ++k) {
        const float c = cosTable[k - kTableFirstDegree];
        const float s = sinTable[k - kTableFirstDegree];
        for (int r = rmin; r <= rmax; ++r) {
            const float rf = float(r);
            const int64_t planeIndex = int64_t(r) - rmin;
            int64_t X, Y;
            if (TruncateCoordinate(rf * c + xf, &X) && TruncateCoordinate(rf * s + yf, &Y)) {
                X += rmax;
                Y += rmax;
                if (X >= 0 && X < W && Y >= 0 && Y < H) {
                    AddVote(accumulator, CellIndex(*accumulator, planeIndex, X, Y));
                }
            }
            if (TruncateCoordinate(xf - rf * c, &X) && TruncateCoordinate(yf - rf * s, &Y)) {
                X += rmax;
                Y += rmax;
                if (X >= 0 && X < W && Y >= 0 && Y < H) {
                    AddVote(accumulator, CellIndex(*accumulator, planeIndex, X, Y));
                }
            }
        }
    }
}

// The 7 x (rmax - rmin + 1) votes of one side of a point that lies well inside the image.
void CastSideVotes(const SideVotes& v, int rmin, int rmax, Accumulator* accumulator) {
    for (int k = v.degrees - 3; k <= v.degrees + 3; ++k) {
        const float c = cosTable[k - kTableFirstDegree];
        const float s = sinTable[k - kTableFirstDegree];
        for (int r = rmin; r <= rmax; ++r) {
            int32_t X, Y;
            HoughVotes::Centre(v.xf, v.yf, c, s, float(r), v.side, &X, &Y);
            AddVote(accumulator, CellIndex(*accumulator, r - rmin, int64_t(X) + rmax, int64_t(Y) + rmax));
        }
    }
}

// The storage indices of one side's votes, its 7 angles at a time (in lanes 0 .. 6 of 8):
// index[(r - first) * 8 + lane] for radius r and angle degrees - 3 + lane, computed in 32 bits
// (the accumulator has at most Limits::kMaxAccumulatorTiles >> kTileShift tiles). Lane 7 (one
// degree further, still inside the tables, and inside the accumulator as every angle of the side
// is) is computed but never used. In generic vectors of 4 lanes where the compiler has them.
void SideIndices(const SideVotes& v, int rmin, int first, int last, int rmax, const Accumulator& accumulator,
                 int32_t* index) {
    const float* c = cosTable + (v.degrees - 3 - kTableFirstDegree);
    const float* s = sinTable + (v.degrees - 3 - kTableFirstDegree);
    const int32_t tileRows = int32_t(accumulator.tileRows);
    const int32_t planeTiles = int32_t(accumulator.tileColumns * accumulator.tileRows);
#if TOOLKIT_GENERIC_VECTORS
    typedef HoughVotes::Floats4 Floats4;
    typedef HoughVotes::Ints4 Ints4;
    Floats4 cs[2], ss[2];
    memcpy(&cs[0], c, sizeof(Floats4));
    memcpy(&cs[1], c + 4, sizeof(Floats4));
    memcpy(&ss[0], s, sizeof(Floats4));
    memcpy(&ss[1], s + 4, sizeof(Floats4));
    // The tiles before a tile column in floats where every such product is below 2^24, so exact:
    // SSE2 has no vector multiply of 32-bit integers (5 to 10 % less time at 11 planes).
    const bool floatProduct = planeTiles <= (int32_t(1) << 24);
    const float rowsValue = float(tileRows);
    const Floats4 rowsF = {rowsValue, rowsValue, rowsValue, rowsValue};
    const Floats4 xs = {v.xf, v.xf, v.xf, v.xf};
    const Floats4 ys = {v.yf, v.yf, v.yf, v.yf};
    for (int r = first; r <= last; ++r) {
        const float rf = float(r);
        const Floats4 rs = {rf, rf, rf, rf};
        const int32_t plane = (r - rmin) * planeTiles;
        for (int half = 0; half < 2; ++half) {
            Ints4 X, Y;
            HoughVotes::Centres4(xs, ys, cs[half], ss[half], rs, v.side, &X, &Y);
            // CellIndex of (r - rmin, X + rmax, Y + rmax).
            X += rmax;
            Y += rmax;
            Ints4 columnTiles;
            if (floatProduct) {
                columnTiles = __builtin_convertvector(
                    __builtin_convertvector(X >> kTileShiftX, Floats4) * rowsF, Ints4);
            } else {
                columnTiles = (X >> kTileShiftX) * tileRows;
            }
            const Ints4 tile = plane + columnTiles + (Y >> kTileShiftY);
            const Ints4 cell = (tile << kTileShift) | ((X & ((1 << kTileShiftX) - 1)) << kTileShiftY) |
                               (Y & ((1 << kTileShiftY) - 1));
            memcpy(index + (r - first) * 8 + 4 * half, &cell, sizeof(cell));
        }
    }
#else
    for (int r = first; r <= last; ++r) {
        const float rf = float(r);
        const int32_t plane = (r - rmin) * planeTiles;
        for (int lane = 0; lane < 8; ++lane) {
            int32_t X, Y;
            HoughVotes::Centre(v.xf, v.yf, c[lane], s[lane], rf, v.side, &X, &Y);
            // CellIndex of (r - rmin, X + rmax, Y + rmax).
            const int32_t x = X + rmax;
            const int32_t y = Y + rmax;
            const int32_t tile = plane + (x >> kTileShiftX) * tileRows + (y >> kTileShiftY);
            index[(r - first) * 8 + lane] = (tile << kTileShift) |
                                            ((x & ((1 << kTileShiftX) - 1)) << kTileShiftY) |
                                            (y & ((1 << kTileShiftY) - 1));
        }
    }
#endif
}

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
// SideIndices, 8 lanes at once with the same operations.
__attribute__((target("avx2"))) void SideIndicesAvx2(const SideVotes& v, int rmin, int first, int last,
                                                     int rmax, const Accumulator& accumulator,
                                                     int32_t* index) {
    const __m256i tileRows = _mm256_set1_epi32(int32_t(accumulator.tileRows));
    const __m256i margin = _mm256_set1_epi32(rmax);
    const __m256i lowX = _mm256_set1_epi32((1 << kTileShiftX) - 1);
    const __m256i lowY = _mm256_set1_epi32((1 << kTileShiftY) - 1);
    const __m256 xf = _mm256_set1_ps(v.xf);
    const __m256 yf = _mm256_set1_ps(v.yf);
    const __m256 c = _mm256_loadu_ps(cosTable + (v.degrees - 3 - kTableFirstDegree));
    const __m256 s = _mm256_loadu_ps(sinTable + (v.degrees - 3 - kTableFirstDegree));
    const int32_t planeTiles = int32_t(accumulator.tileColumns * accumulator.tileRows);
    for (int r = first; r <= last; ++r) {
        __m256i X, Y;
        HoughVotes::Centres(xf, yf, c, s, _mm256_set1_ps(float(r)), v.side, &X, &Y);
        // CellIndex of (r - rmin, X + rmax, Y + rmax).
        X = _mm256_add_epi32(X, margin);
        Y = _mm256_add_epi32(Y, margin);
        const __m256i tile = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_set1_epi32((r - rmin) * planeTiles),
                             _mm256_mullo_epi32(_mm256_srli_epi32(X, kTileShiftX), tileRows)),
            _mm256_srli_epi32(Y, kTileShiftY));
        const __m256i cellIndex =
            _mm256_or_si256(_mm256_slli_epi32(tile, kTileShift),
                            _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(X, lowX), kTileShiftY),
                                            _mm256_and_si256(Y, lowY)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(index + (r - first) * 8), cellIndex);
    }
}

#endif

// How the votes of the sorted sides count (see CastIndexedSideVotes).
enum CountMode { eCountsStayBelowFull, eCountsStayBelow65536, eCountsMayFill };

// The votes of the sorted sides, their indices computed 7 angles at a time.
template <CountMode Mode, bool kMark>
void CastIndexedSideVotesAs(const SideVotes* sides, int64_t count, int rmin, int rmax,
                            Accumulator* accumulator) {
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
    const bool vector = CpuFeatures::HasAvx2();
#endif
    // Over many planes, all sides vote kMaxRadii radii at a time, so that the votes of one pass
    // land in few planes and the tiles they touch take neighbouring places (for wide radius ranges
    // this saves a tenth of the time). Over few planes, every radius in one pass: each side is read
    // and set up once (measured in hough_sweep at 11 planes against passes of 4: a fifth less
    // time with the AVX2 kernel, a twentieth without).
    const int kMaxRadii = 4;
    static_assert(kMaxRadii <= kFewPlanes, "index holds the votes of one pass");
    const int passRadii =
        accumulator->planes > 0 && accumulator->planes <= kFewPlanes ? int(accumulator->planes) : kMaxRadii;
    alignas(32) int32_t index[kFewPlanes * 8];
    int16_t* const counts = accumulator->counts;
    uint8_t* const marks = accumulator->marks;
    // Radius by radius within each angle: the 7 votes of one radius, a degree apart, mostly land in
    // one or two cells, while votes of successive radii land in other planes, so that a count
    // seldom waits on the store of the one just before it.
    auto countVotes = [counts, marks, &index](int radii) {
        for (int lane = 0; lane < 7; ++lane) {
            for (int j = 0; j < radii * 8; j += 8) {
                const int32_t cell = index[j + lane];
                int16_t* counter = counts + cell;
                if (kMark) {
                    marks[cell >> kTileShift] = 1;
                }
                // A full counter stays full rather than wrapping to a negative count. The tile's
                // maximum is left behind: keeping it on every vote costs a load and a store of it
                // per vote, and as neighbouring votes mostly share a tile, each such load waits on
                // the store just before it. CollectTouchedTiles brings them all up to date
                // afterwards.
                if (Mode == eCountsMayFill) {
                    *counter = int16_t(*counter + (*counter != kMaxVotes));
                } else {
                    // As an unsigned counter, which cannot wrap here either.
                    uint16_t* wide = reinterpret_cast<uint16_t*>(counter);
                    *wide = uint16_t(*wide + 1);
                }
            }
        }
    };
    for (int first = rmin; first <= rmax; first += passRadii) {
        const int last = rmax - first < passRadii ? rmax : first + passRadii - 1;
        for (int64_t i = 0; i < count; ++i) {
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
            if (vector) {
                SideIndicesAvx2(sides[i], rmin, first, last, rmax, *accumulator, index);
            } else
#endif
            {
                SideIndices(sides[i], rmin, first, last, rmax, *accumulator, index);
            }
            // A whole pass with a constant count of radii, its votes in one run without tests.
            if (last - first + 1 == kMaxRadii) {
                countVotes(kMaxRadii);
            } else {
                countVotes(last - first + 1);
            }
        }
    }
    // In eCountsStayBelow65536, CollectTouchedTiles sets every count beyond kMaxVotes back to it.
}

// The votes of the sorted sides, where no cell of the accumulator gets more than mostVotes votes
// from all sides of the transform. Where that is at most kMaxVotes, no counter can fill up and the
// votes skip the test of a full one; where it is at most 65535, the votes count as unsigned 16-bit
// numbers and every count beyond kMaxVotes is set back to it afterwards, which is what the test of
// a full counter would have left (min(total, kMaxVotes) whatever the order; the other sides of the
// transform, of points that may vote outside, count first, with that test).
void CastIndexedSideVotes(const SideVotes* sides, int64_t count, int64_t mostVotes, int rmin, int rmax,
                          Accumulator* accumulator) {
    void (*const kernels[3][2])(const SideVotes*, int64_t, int, int, Accumulator*) = {
        {CastIndexedSideVotesAs<eCountsStayBelowFull, false>,
         CastIndexedSideVotesAs<eCountsStayBelowFull, true>},
        {CastIndexedSideVotesAs<eCountsStayBelow65536, false>,
         CastIndexedSideVotesAs<eCountsStayBelow65536, true>},
        {CastIndexedSideVotesAs<eCountsMayFill, false>, CastIndexedSideVotesAs<eCountsMayFill, true>}};
    const int mode = mostVotes <= kMaxVotes ? 0 : mostVotes <= 65535 ? 1 : 2;
    kernels[mode][accumulator->marked](sides, count, rmin, rmax, accumulator);
}

// A point votes with 14 votes per radius: at distance r on both sides along its gradient line,
// at the gradient angle and at +-1, +-2, +-3 degrees from it.
//
// Every vote of a point that lies well inside the image (with a margin that also absorbs the
// float rounding of the vote positions) is known to land in the accumulator, so such points vote
// without bounds tests. Any other point, or a negative rmin, takes the checked path, which skips
// votes that would land outside and places all others in exactly the same cells.
void CastVotes(const CDynamicArray<Vec2f>* points, const CDynamicArray<Vec2f>* directions, int32_t count,
               int width, int height, bool exactRange, int rmin, int rmax, Accumulator* accumulator) {
    // The sides of the unchecked points, to be sorted by the bucket of the accumulator plane near
    // which their votes land. Without the memory for that, they vote in list order.
    // The size test keeps 32-bit size arithmetic from wrapping for enormous point lists.
    const bool sortable = count > 0 && size_t(count) <= SIZE_MAX / (4 * sizeof(SideVotes));
    SideVotes* sides =
        sortable ? static_cast<SideVotes*>(malloc(sizeof(SideVotes) * 2 * size_t(count))) : nullptr;
    ChooseMarks(count, accumulator);
    int64_t sideCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        const float xf = points->items[i].x + 0.5f;
        const float yf = points->items[i].y + 0.5f;
        int a;
        if (!GradientDegrees::Of(directions->items[i], &a)) {
            continue;
        }
        if (!VotesInside(points->items[i], width, height, exactRange)) {
            CastCheckedVotes(xf, yf, a, rmin, rmax, accumulator);
            continue;
        }
        for (int32_t side = 0; side < 2; ++side) {
            const SideVotes v = {xf, yf, a, side};
            if (sides == nullptr) {
                CastSideVotes(v, rmin, rmax, accumulator);
            } else {
                sides[sideCount++] = v;
            }
        }
    }
    if (sides != nullptr) {
        CastSortedSides(sides, sideCount, int64_t(count) * 2, rmin, rmax, accumulator);
        free(sides);
    }
    CollectTouchedTiles(accumulator);
}

// The votes of the points of a voting list (all of which vote inside), from their gradient degrees
// as listed: after a give-up of the bounded search, the angles are not computed again.
void CastListedVotes(const VotingPointList& voting, int rmin, int rmax, Accumulator* accumulator) {
    const int32_t count = voting.count;
    const bool sortable = count > 0 && size_t(count) <= SIZE_MAX / (4 * sizeof(SideVotes));
    SideVotes* sides =
        sortable ? static_cast<SideVotes*>(malloc(sizeof(SideVotes) * 2 * size_t(count))) : nullptr;
    ChooseMarks(count, accumulator);
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t side = 0; side < 2; ++side) {
            const SideVotes v = {voting.x[i], voting.y[i], voting.degrees[i], side};
            if (sides == nullptr) {
                CastSideVotes(v, rmin, rmax, accumulator);
            } else {
                sides[2 * i + side] = v;
            }
        }
    }
    if (sides != nullptr) {
        CastSortedSides(sides, int64_t(count) * 2, int64_t(count) * 2, rmin, rmax, accumulator);
    }
    free(sides);
    CollectTouchedTiles(accumulator);
}

// The votes of sides that all land inside, cast sorted by where they land; allSides counts every
// side that votes into the accumulator, these and any others.
void CastSortedSides(const SideVotes* sides, int64_t sideCount, int64_t allSides, int rmin, int rmax,
                     Accumulator* accumulator) {
    const int64_t H = accumulator->rows;
    const int64_t W = accumulator->columns;
    // Counting sort by bucket: buckets of 16 x 16 centres (coarser for huge accumulators), X
    // bucket major as in the memory order of a plane. The bucket of a side is that of its votes at
    // the middle radius along its gradient angle.
    int bucketShift = 4;
    while (((W >> bucketShift) + 1) * ((H >> bucketShift) + 1) > 65536) {
        ++bucketShift;
    }
    const int64_t bucketsX = (W >> bucketShift) + 1;
    const int64_t bucketsY = (H >> bucketShift) + 1;
    const int64_t buckets = bucketsX * bucketsY;
    int32_t* bucketOf = static_cast<int32_t*>(malloc(sizeof(int32_t) * size_t(sideCount) + 1));
    int32_t* start = static_cast<int32_t*>(calloc(size_t(buckets) + 1, sizeof(int32_t)));
    SideVotes* sorted = static_cast<SideVotes*>(malloc(sizeof(SideVotes) * size_t(sideCount) + 1));
    if (bucketOf == nullptr || start == nullptr || sorted == nullptr) {
        for (int64_t i = 0; i < sideCount; ++i) {
            CastSideVotes(sides[i], rmin, rmax, accumulator);
        }
    } else {
        const float middle = float(rmin) * 0.5f + float(rmax) * 0.5f;
        for (int64_t i = 0; i < sideCount; ++i) {
            const SideVotes& v = sides[i];
            const float sign = v.side == 0 ? 1.0f : -1.0f;
            bucketOf[i] = HoughVotes::BucketOfVote(v.xf, v.yf, cosTable[v.degrees - kTableFirstDegree],
                                                   sinTable[v.degrees - kTableFirstDegree], sign, middle,
                                                   rmax, bucketShift, int32_t(bucketsX), int32_t(bucketsY));
            ++start[bucketOf[i] + 1];
        }
        for (int64_t t = 0; t < buckets; ++t) {
            start[t + 1] += start[t];
        }
        for (int64_t i = 0; i < sideCount; ++i) {
            sorted[start[bucketOf[i]]++] = sides[i];
        }
        // The indexed loop computes cell indices in 32 bits.
        if (accumulator->tiles <= (Limits::kMaxAccumulatorTiles >> kTileShift)) {
            // A cell gets at most 7 votes from each side (one per angle): from the sorted sides,
            // at most what their bucket counts bound (HoughVotes::CellVoteBound, with every radius
            // within `spread` of the middle one, which the sort used), from the others 7 each.
            const float spread = std::max(float(rmax) - middle, middle - float(rmin));
            const int64_t mostVotes =
                7 * allSides <= kMaxVotes
                    ? 7 * allSides
                    : HoughVotes::CellVoteBound(start, bucketsX, bucketsY, bucketShift, spread, rmax) +
                          7 * (allSides - sideCount);
            CastIndexedSideVotes(sorted, sideCount, mostVotes, rmin, rmax, accumulator);
            sideCount = 0;
        }
        for (int64_t i = 0; i < sideCount; ++i) {
            CastSideVotes(sorted[i], rmin, rmax, accumulator);
        }
    }
    free(sorted);
    free(start);
    free(bucketOf);
}

// The largest maximum of the touched tiles, at least 0, and the first tile in index order that has
// it; -1 when that is 0. Reads the touched tiles only, whose places are in index order: the
// maximum in a loop the compiler turns into vector maxima, then the first place that holds it,
// 64 places at a time.
void LargestTile(const Accumulator& a, int16_t* largest, int64_t* firstTile) {
    int16_t m = 0;
    for (int32_t place = 0; place < a.usedTiles; ++place) {
        m = a.tileMax[place] > m ? a.tileMax[place] : m;
    }
    if (m == 0) {
        return;
    }
    *largest = m;
    int32_t place = 0;
    for (; place + 64 <= a.usedTiles; place += 64) {
        int16_t any = 0;
        for (int k = 0; k < 64; ++k) {
            any |= int16_t(a.tileMax[place + k] == m);
        }
        if (any != 0) {
            break;
        }
    }
    while (a.tileMax[place] != m) {
        ++place;
    }
    *firstTile = a.tileOf[place];
}

// The cell with the largest count, provided that count is greater than best, and among equal
// counts the first in the plain index order (radius, then X, then Y); false when there is none.
// Untouched tiles count as 0.
bool FindPeak(const Accumulator& a, int64_t best, int16_t* count, int64_t* ri, int64_t* sx, int64_t* sy) {
    int16_t largest = 0;
    int64_t firstTile = -1;
    LargestTile(a, &largest, &firstTile);
    if (int64_t(largest) <= best || a.cells == 0) {
        return false;
    }
    *count = largest;
    if (firstTile < 0) {
        // Every cell is 0 (and 0 is enough): the first cell.
        *ri = *sx = *sy = 0;
        return true;
    }
    // The tiles of one tile column in one plane cover 8 columns X; within them the plain order
    // runs through X first, so every tile of the column that holds the count takes part.
    const int64_t column = firstTile / a.tileRows;
    int64_t bestX = -1, bestY = -1;
    for (int64_t b = firstTile; b < (column + 1) * a.tileRows; ++b) {
        const int32_t place = PlaceOf(a, b);
        if (place == kUnplaced || a.tileMax[place] != largest) {
            continue;
        }
        const int16_t* cells = PlaceCells(a, place);
        int64_t i = 0;
        while (cells[i] != largest) {
            ++i;
        }
        // Tiles are visited with Y growing, so an equal X keeps the earlier tile's smaller Y.
        const int64_t x = i >> kTileShiftY;
        if (bestX < 0 || x < bestX) {
            bestX = x;
            bestY = ((b - column * a.tileRows) << kTileShiftY) + (i & ((1 << kTileShiftY) - 1));
        }
    }
    *ri = column / a.tileColumns;
    *sx = ((column % a.tileColumns) << kTileShiftX) + bestX;
    *sy = bestY;
    return true;
}

int16_t TileMaximum(const Accumulator& a, int32_t place) {
    const int16_t* cells = PlaceCells(a, place);
    int16_t largest = 0;
    for (int64_t i = 0; i < kTileCells; ++i) {
        largest = cells[i] > largest ? cells[i] : largest;
    }
    return largest;
}

// Clears the 11 x 11 x 11 box around the pick, clipped to the accumulator, and brings the maxima of
// the tiles it crosses up to date. Untouched tiles already count as 0 and stay untouched.
void Suppress(Accumulator* accumulator, int64_t sx, int64_t sy, int64_t ri) {
    Accumulator& a = *accumulator;
    const int64_t yFirst = sy - kSuppressionRadius < 0 ? 0 : sy - kSuppressionRadius;
    const int64_t yLast = sy + kSuppressionRadius >= a.rows ? a.rows - 1 : sy + kSuppressionRadius;
    for (int64_t dr = -kSuppressionRadius; dr <= kSuppressionRadius; ++dr) {
        const int64_t r = ri + dr;
        if (r < 0 || r >= a.planes) {
            continue;
        }
        for (int64_t dX = -kSuppressionRadius; dX <= kSuppressionRadius; ++dX) {
            const int64_t X = sx + dX;
            if (X < 0 || X >= a.columns) {
                continue;
            }
            for (int64_t Y = yFirst; Y <= yLast; ++Y) {
                const int64_t index = CellIndex(a, r, X, Y);
                const int32_t place = PlaceOf(a, index >> kTileShift);
                if (place != kUnplaced) {
                    PlaceCells(a, place)[index & (kTileCells - 1)] = 0;
                }
            }
        }
        // The tiles the box crosses in this plane.
        const int64_t xFirst = sx - kSuppressionRadius < 0 ? 0 : sx - kSuppressionRadius;
        const int64_t xLast = sx + kSuppressionRadius >= a.columns ? a.columns - 1 : sx + kSuppressionRadius;
        for (int64_t tx = xFirst >> kTileShiftX; tx <= xLast >> kTileShiftX; ++tx) {
            for (int64_t ty = yFirst >> kTileShiftY; ty <= yLast >> kTileShiftY; ++ty) {
                const int32_t place = PlaceOf(a, (r * a.tileColumns + tx) * a.tileRows + ty);
                if (place != kUnplaced) {
                    a.tileMax[place] = TileMaximum(a, place);
                }
            }
        }
    }
}

}  // namespace
