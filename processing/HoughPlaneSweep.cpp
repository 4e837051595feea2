// The circle Hough transform one radius plane at a time; see HoughPlaneSweep.h.
#include "processing/HoughPlaneSweep.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "processing/CpuFeatures.h"
#include "processing/HoughScratch.h"
#include "processing/HoughVotes.h"
#include "support/Limits.h"
#include "support/ThreadKept.h"

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
#include <immintrin.h>
#endif

namespace HoughPlaneSweep {

namespace {

const int kSuppressionRadius = 5;
const int64_t kBoxCells = 11 * 11 * 11;
const int16_t kMaxVotes = 32767;
// The plane is stored as tiles of 8 columns by 4 rows (one cache line), the cell (x, y) of a tile
// at (x << 2) | y, so that the 7 votes of one side of a point, which land close together, touch
// one or two lines.
const int kTileShiftX = 3;
const int kTileShiftY = 2;
const int kTileShift = kTileShiftX + kTileShiftY;
const int kTileCells = 1 << kTileShift;
// Tiles per mark: 4 tiles one after the other in the storage (mostly 8 columns by 16 rows of one
// tile column), scanned at once.
const int kGroupShift = 2;
const int kGroupTiles = 1 << kGroupShift;
// Radius planes counted with one order of the sides (CSideSorter).
const int kBandPlanes = 16;
// Kept cells are sorted out once this many have gathered (or twice the cells needed, if more).
const int64_t kLeastRoom = 4096;

// A cell and its count in one word, so that the order of the picks is the order of the words: the
// count (at most kMaxVotes, 15 bits) above the complement of the key, the cell's index in the
// order of the full accumulator (radius, then column, then row), in the low kKeyBits. The key fits:
// a plane holds at most Limits::kMaxSweepPlaneCells = 2^31 - 1 cells and at least (2 rmax)^2 (its
// margins), so rmax < 23171 and there are fewer than 2^15 planes: keys are below 2^46.
const int kKeyBits = 48;
const uint64_t kKeyMask = (uint64_t(1) << kKeyBits) - 1;

struct Candidate {
    uint64_t word;
    int32_t Count() const { return int32_t(word >> kKeyBits); }
    int64_t Key() const { return int64_t(kKeyMask - (word & kKeyMask)); }
};

inline Candidate MakeCandidate(int64_t key, int32_t count) {
    return Candidate{(uint64_t(count) << kKeyBits) | (kKeyMask - uint64_t(key))};
}

// Ahead in the order of the picks: more votes, or as many and first in index order.
struct Ahead {
    bool operator()(const Candidate& a, const Candidate& b) const { return a.word > b.word; }
};
// Behind: the order of a heap whose top is the first of the order.
struct Behind {
    bool operator()(const Candidate& a, const Candidate& b) const { return a.word < b.word; }
};

// Counts at or above this share one bucket of the histogram that sets the floor.
const int32_t kBuckets = 1024;

// One plane of counts and, per group of kGroupTiles tiles, whether a vote reached it: the scan
// reads and clears only the groups that votes reached, so a plane costs what its votes cost. The
// counts have room for a last group beyond the plane's tiles; those cells are never voted for.
struct Plane {
    int64_t columns;
    int64_t rows;
    int64_t tileRows;
    int64_t cells;
    int16_t* counts;
    // Null where votes reach most tiles of every plane: then every tile of the box is read.
    // A mark per group rather than per tile: a quarter of the marks to walk, and a marked group
    // read in one pass, which measures faster on a large plane with few votes although it reads
    // tiles that no vote reached.
    uint8_t* touched;
    // The tiles that the votes of the plane can reach (tile columns and tile rows, inclusive).
    struct {
        int64_t firstColumn, lastColumn, firstRow, lastRow;
    } box;
};

// The box of tiles within reach of votes at radius r from origins in [lowX, highX] x [lowY, highY]:
// a vote lies within r of its origin (|r c| <= r, as |c| <= 1 and rounding is monotonic), and
// truncation moves it by less than 1; one more for the float rounding of the sum.
void SetBox(double lowX, double highX, double lowY, double highY, int r, int rmax, Plane* plane) {
    auto tileOf = [](double v, int64_t cells, int shift) {
        const int64_t c = v < 0 ? 0 : v > double(cells - 1) ? cells - 1 : int64_t(v);
        return c >> shift;
    };
    plane->box.firstColumn = tileOf(lowX - r - 2 + rmax, plane->columns, kTileShiftX);
    plane->box.lastColumn = tileOf(highX + r + 2 + rmax, plane->columns, kTileShiftX);
    plane->box.firstRow = tileOf(lowY - r - 2 + rmax, plane->rows, kTileShiftY);
    plane->box.lastRow = tileOf(highY + r + 2 + rmax, plane->rows, kTileShiftY);
}

// The cells that can still be among the first `keep` of the order. Every cell with at least `floor`
// votes is in the list (with cells below it kept before the floor rose); a cell below the floor
// cannot be among the first `keep`, as at least `keep` cells in the list have more votes.
struct CandidateList {
    Candidate* items;
    int64_t count;
    int64_t room;
    int64_t keep;
    int32_t floor;
    // Kept cells per count (counts from kBuckets - 1 up share the last entry) and how many of them
    // have more votes than the floor, so that the floor rises as soon as `keep` of them do, and
    // the scans pass over cells that cannot be picks.
    int64_t* histogram;
    int64_t above;
    // The fewest votes that a cell of the plane being scanned needs to be kept: the floor, or one
    // more once the list holds `keep` cells with at least the floor's votes from earlier planes.
    // Those come first in index order, so a cell of this plane with only the floor's votes has
    // `keep` cells ahead of it in the order.
    int32_t least;
};

// Raises the floor while at least `keep` kept cells have more votes than it, as far as the
// histogram tells counts apart.
inline void RaiseFloor(CandidateList* list) {
    while (list->above >= list->keep && list->floor < kBuckets - 2) {
        ++list->floor;
        list->above -= list->histogram[list->floor];
    }
    list->least = list->floor > list->least ? list->floor : list->least;
}

// Sets the least count for the next plane, before it is scanned.
inline void StartPlane(CandidateList* list) {
    list->least = list->floor;
    // The histogram tells the cells of exactly the floor's votes apart up to kBuckets - 2.
    if (list->floor < kBuckets - 1 && list->above + list->histogram[list->floor] >= list->keep) {
        list->least = list->floor + 1;
    }
}

// Counts a kept cell's votes in the histogram and, above the floor, in `above`.
inline void Tally(CandidateList* list, int32_t count) {
    ++list->histogram[count < kBuckets ? count : kBuckets - 1];
    list->above += count > list->floor ? 1 : 0;
}

// The histogram and the cells above the floor, from the list.
void Recount(CandidateList* list) {
    memset(list->histogram, 0, sizeof(int64_t) * kBuckets);
    list->above = 0;
    for (int64_t k = 0; k < list->count; ++k) {
        Tally(list, list->items[k].Count());
    }
}

// Drops the cells below the floor. Where that leaves the list nearly full (many counts in the
// histogram's last entry), an exact selection keeps the first `keep` and raises the floor to the
// last of them.
void Narrow(CandidateList* list) {
    if (list->count <= list->keep) {
        return;
    }
    // Every cell is copied and the place advances past the ones kept: no branch on a count, which
    // is above or below the floor about as often.
    int64_t kept = 0;
    for (int64_t k = 0; k < list->count; ++k) {
        list->items[kept] = list->items[k];
        kept += list->items[k].Count() >= list->floor ? 1 : 0;
    }
    list->count = kept;
    if (list->count > list->room - list->room / 4) {
        std::nth_element(list->items, list->items + (list->keep - 1), list->items + list->count, Ahead());
        list->count = list->keep;
        const int32_t last = list->items[list->keep - 1].Count();
        list->floor = last > list->floor ? last : list->floor;
        list->least = list->floor > list->least ? list->floor : list->least;
    }
    Recount(list);
}

inline void Keep(CandidateList* list, int64_t key, int32_t count) {
    if (list->count == list->room) {
        Narrow(list);
    }
    list->items[list->count++] = MakeCandidate(key, count);
    Tally(list, count);
    if (count > list->floor) {
        RaiseFloor(list);
    }
}

// Keep for the cells of one tile at once: every cell is written at the end of the list and the
// ones that reach the least count are kept, without a branch per cell. base is the key of the
// tile's first cell.
void KeepTile(CandidateList* list, const int16_t* cells, int64_t base, int64_t rows, int cellCount) {
    // Narrow leaves at least a quarter of the room free.
    if (list->count + cellCount > list->room) {
        Narrow(list);
    }
    Candidate* const end = list->items + list->count;
    int64_t kept = 0;
    // Column after column of the tile, the key of a column's first cell advanced by a column's keys.
    int64_t column = base;
    for (int i = 0; i < cellCount; i += 1 << kTileShiftY, column += rows) {
        for (int y = 0; y < 1 << kTileShiftY; ++y) {
            const int32_t count = cells[i + y];
            end[kept] = MakeCandidate(column + y, count);
            kept += count >= list->least ? 1 : 0;
        }
    }
    for (int64_t k = 0; k < kept; ++k) {
        Tally(list, end[k].Count());
    }
    list->count += kept;
    RaiseFloor(list);
}

inline void AddVote(int16_t* cell) {
    // A full counter stays full rather than wrapping to a negative count.
    *cell = int16_t(*cell + (*cell != kMaxVotes));
}

// One side of a point that votes: its vote origin, its gradient angle in whole degrees, and the
// side (0: along the angle, 1: opposite).
struct Side {
    float x;
    float y;
    int32_t degrees;
    int32_t side;
};

// Orders the sides of the points by the 16 x 16 bucket of centres (coarser for huge planes) in
// which their vote at a given radius lands, so that the votes of successive sides at radii near it
// land close together: the cells a bucket's votes reach stay in the first-level cache while they
// are counted. Sorted again for every band of kBandPlanes radii, as the votes of one bucket's sides
// drift apart by up to the distance of the radius from the one sorted for.
class CSideSorter {
public:
    CSideSorter(const Plane& plane, int64_t sides)
        : shift_(4), sides_(sides), bucketOf_(nullptr), start_(nullptr) {
        while (((plane.columns >> shift_) + 1) * ((plane.rows >> shift_) + 1) > 65536) {
            ++shift_;
        }
        bucketsX_ = (plane.columns >> shift_) + 1;
        bucketsY_ = (plane.rows >> shift_) + 1;
        bucketOf_ = static_cast<int32_t*>(malloc(sizeof(int32_t) * size_t(sides) + 1));
        start_ = static_cast<int32_t*>(malloc(sizeof(int32_t) * (size_t(bucketsX_ * bucketsY_) + 1)));
    }
    ~CSideSorter() {
        free(bucketOf_);
        free(start_);
    }
    CSideSorter(const CSideSorter&) = delete;
    CSideSorter& operator=(const CSideSorter&) = delete;

    bool Ready() const { return bucketOf_ != nullptr && start_ != nullptr; }

    // The sides of the points into sorted, by the bucket of their vote at radius `middle`.
    void Sort(const HoughPeakSearch::VotingPoints& points, const HoughPeakSearch::AngleTables& tables,
              float middle, int rmax, Side* sorted) {
        const int64_t buckets = bucketsX_ * bucketsY_;
        memset(start_, 0, sizeof(int32_t) * size_t(buckets + 1));
        for (int64_t k = 0; k < sides_; ++k) {
            const int32_t i = int32_t(k >> 1);
            const float sign = (k & 1) == 0 ? 1.0f : -1.0f;
            bucketOf_[k] = HoughVotes::BucketOfVote(
                points.x[i], points.y[i], tables.cosine[points.degrees[i]], tables.sine[points.degrees[i]],
                sign, middle, rmax, shift_, int32_t(bucketsX_), int32_t(bucketsY_));
            ++start_[bucketOf_[k] + 1];
        }
        for (int64_t b = 0; b < buckets; ++b) {
            start_[b + 1] += start_[b];
        }
        for (int64_t k = 0; k < sides_; ++k) {
            const int32_t i = int32_t(k >> 1);
            sorted[start_[bucketOf_[k]]++] =
                Side{points.x[i], points.y[i], points.degrees[i], int32_t(k & 1)};
        }
        // Now start_[b] is where bucket b + 1 starts: start_[b] - start_[b - 1] sides in bucket b.
    }

    // After Sort for radius `middle`: a bound on the votes that any one cell of a plane of radius r
    // gets, for every r within `spread` of middle (r <= rmax); see HoughVotes::CellVoteBound.
    int64_t CellVoteBound(float spread, int rmax) const {
        return HoughVotes::CellVoteBound(start_, bucketsX_, bucketsY_, shift_, spread, rmax);
    }

private:
    int shift_;
    int64_t sides_;
    int64_t bucketsX_;
    int64_t bucketsY_;
    int32_t* bucketOf_;
    int32_t* start_;
};

#if defined(__GNUC__)
// 4 lanes of floats and of 32-bit integers in the compiler's generic vectors: the compiler maps
// them onto the vector registers the target always has (SSE2 on x86-64 and in the 32-bit builds,
// NEON on ARM), or onto scalars where there are none. One register each: vectors of 8 lanes,
// which these targets hold as two registers, measured slower, as the compiler stored the halves
// of their temporaries on the stack.
typedef float FloatLanes __attribute__((vector_size(16)));
typedef int32_t IntLanes __attribute__((vector_size(16)));
// The same bytes as 8 lanes of 16 bits, for a multiply of two 32-bit lanes whose values and
// product fit in 16 bits: each 32-bit lane is then the 16-bit product of its low halves (its high
// halves are zero), in one 16-bit multiply where a 32-bit one takes several instructions on SSE2.
typedef uint16_t ShortLanes __attribute__((vector_size(16)));
#endif

// On a plane of at most this many tiles, the product of a tile column and the tile-row count is
// below the tile count, so the product and the column fit in 16 bits; so does the tile-row count,
// except 2^16, which leaves one tile column: the column is 0, and so is its product in 16 bits.
const int64_t kShortTiles = int64_t(1) << 16;

// The 7 votes of every side at radius r, marking the groups they reach where kMark, counting with
// saturation where kSaturate, with the tile column's product in 16 bits where kShort (a plane of
// at most kShortTiles tiles: the product is at most the tile index).
//
// The centres are computed as v.x + (±r) c: the product of the negated radius is the negated
// product (rounding to nearest is symmetric), and a - b is by definition a + (-b), so these are
// the centres of HoughVotes::Centre bit for bit, without its branch on the side. The 8 lanes
// (lane 7, one degree beyond the fan, is computed and dropped) are computed 4 at a time.
template <bool kMark, bool kSaturate, bool kShort>
void CastPlanePortable(const Side* sides, int64_t count, const HoughPeakSearch::AngleTables& tables, int r,
                       int rmax, Plane* plane) {
    // Indexed by the side rather than chosen by a branch, which the sides' order makes unpredictable.
    const float radius[2] = {float(r), -float(r)};
    const int32_t tileRows = int32_t(plane->tileRows);
    int16_t* const counts = plane->counts;
    uint8_t* const touched = plane->touched;
#if defined(__GNUC__)
    const FloatLanes zero = {};
    const FloatLanes radiusLanes[2] = {zero + radius[0], zero + radius[1]};
    // The tile-row count in the low half of each 32-bit lane, whatever the byte order.
    const IntLanes noLanes = {};
    const ShortLanes shortTileRows = (ShortLanes)(noLanes + tileRows);
#endif
    for (int64_t i = 0; i < count; ++i) {
        const Side& v = sides[i];
        const float* c = tables.cosine + (v.degrees - 3);
        const float* s = tables.sine + (v.degrees - 3);
        // 32-bit indices: the plane has at most Limits::kMaxSweepPlaneCells.
        uint32_t index[8];
#if defined(__GNUC__)
        const FloatLanes rs = radiusLanes[v.side];
        for (int h = 0; h < 8; h += 4) {
            FloatLanes cl, sl;
            memcpy(&cl, c + h, sizeof(cl));
            memcpy(&sl, s + h, sizeof(sl));
            // Conversion of a vector truncates toward zero, lane by lane, as int32_t(float) does.
            const IntLanes X = __builtin_convertvector(v.x + rs * cl, IntLanes) + rmax;
            const IntLanes Y = __builtin_convertvector(v.y + rs * sl, IntLanes) + rmax;
            // The centres lie in the plane (its margins), so X and Y are not negative.
            const IntLanes columnTiles = kShort ? (IntLanes)((ShortLanes)(X >> kTileShiftX) * shortTileRows)
                                                : (X >> kTileShiftX) * tileRows;
            const IntLanes cell = ((columnTiles + (Y >> kTileShiftY)) << kTileShift) |
                                  ((X & ((1 << kTileShiftX) - 1)) << kTileShiftY) |
                                  (Y & ((1 << kTileShiftY) - 1));
            memcpy(index + h, &cell, sizeof(cell));
        }
#else
        const float rs = radius[v.side];
        for (int k = 0; k < 8; ++k) {
            const int32_t X = int32_t(v.x + rs * c[k]) + rmax;
            const int32_t Y = int32_t(v.y + rs * s[k]) + rmax;
            index[k] =
                uint32_t((((X >> kTileShiftX) * tileRows + (Y >> kTileShiftY)) << kTileShift) |
                         ((X & ((1 << kTileShiftX) - 1)) << kTileShiftY) | (Y & ((1 << kTileShiftY) - 1)));
        }
#endif
        for (int k = 0; k < 7; ++k) {
            if (kSaturate) {
                AddVote(counts + index[k]);
            } else {
                ++counts[index[k]];
            }
            if (kMark) {
                touched[index[k] >> (kTileShift + kGroupShift)] = 1;
            }
        }
    }
}

// The key of the first cell of a tile of plane ri. There are fewer than 2^26 tiles (a plane holds at
// most Limits::kMaxSweepPlaneCells cells, 32 a tile), so the tile's column and row come from a
// 32-bit division: one instruction in the 32-bit builds, where a 64-bit one is a library call.
inline int64_t TileKey(int64_t ri, int64_t tile, const Plane& plane) {
    const uint32_t tileRows = uint32_t(plane.tileRows);
    const uint32_t column = uint32_t(tile) / tileRows;
    const uint32_t row = uint32_t(tile) - column * tileRows;
    return ri * plane.columns * plane.rows + (int64_t(column) << kTileShiftX) * plane.rows +
           (int64_t(row) << kTileShiftY);
}

// The largest count among n cells (n a multiple of 8, counts never negative), in a loop the
// compiler runs in vector registers.
inline int16_t LargestCount(const int16_t* cells, int n) {
    int16_t top = 0;
    for (int i = 0; i < n; ++i) {
        top = cells[i] > top ? cells[i] : top;
    }
    return top;
}

// Keeps the cells of one tile that reach the least count kept, and clears the tile; mostly none does.
void ScanTilePortable(int64_t ri, int64_t tile, Plane* plane, CandidateList* list) {
    int16_t* cells = plane->counts + (tile << kTileShift);
    if (LargestCount(cells, kTileCells) >= list->least) {
        KeepTile(list, cells, TileKey(ri, tile, *plane), plane->rows, kTileCells);
    }
    memset(cells, 0, sizeof(int16_t) * kTileCells);
}

// ScanTilePortable over the tiles first .. end - 1, 4 tiles (256 bytes) compared with the least count at
// once: mostly none of their cells reaches it and they are only cleared. Returns the first tile it
// left.
int64_t ScanTilesPortable(int64_t ri, int64_t first, int64_t end, Plane* plane, CandidateList* list) {
    int64_t tile = first;
    for (; tile + 4 <= end; tile += 4) {
        int16_t* cells = plane->counts + (tile << kTileShift);
        if (LargestCount(cells, 4 * kTileCells) >= list->least) {
            for (int64_t t = tile; t < tile + 4; ++t) {
                ScanTilePortable(ri, t, plane, list);
            }
            continue;
        }
        // Tile by tile: a clear of one cache line is a few stores, where a larger one may become a
        // string instruction whose start-up costs more than the stores.
        for (int t = 0; t < 4; ++t) {
            memset(cells + t * kTileCells, 0, sizeof(int16_t) * kTileCells);
        }
    }
    return tile;
}

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
// ScanTilePortable, with the whole tile compared with the least count at once and only the cells that
// reach it looked at.
__attribute__((target("avx2"))) void ScanTileAvx2(int64_t ri, int64_t tile, Plane* plane,
                                                  CandidateList* list) {
    __m256i* cells = reinterpret_cast<__m256i*>(plane->counts + (tile << kTileShift));
    const __m256i below = _mm256_set1_epi16(int16_t(list->least - 1));
    const __m256i low = _mm256_loadu_si256(cells);
    const __m256i high = _mm256_loadu_si256(cells + 1);
    // One byte per cell: packs interleaves the 8-cell halves of the two vectors, the permutation puts
    // them back in cell order.
    const __m256i reach = _mm256_permute4x64_epi64(
        _mm256_packs_epi16(_mm256_cmpgt_epi16(low, below), _mm256_cmpgt_epi16(high, below)), 0xD8);
    uint32_t mask = uint32_t(_mm256_movemask_epi8(reach));
    if (mask != 0) {
        const int16_t* counts = reinterpret_cast<const int16_t*>(cells);
        const int64_t base = TileKey(ri, tile, *plane);
        do {
            const int i = __builtin_ctz(mask);
            Keep(list, base + (i >> kTileShiftY) * plane->rows + (i & ((1 << kTileShiftY) - 1)), counts[i]);
            mask &= mask - 1;
        } while (mask != 0);
    }
    _mm256_storeu_si256(cells, _mm256_setzero_si256());
    _mm256_storeu_si256(cells + 1, _mm256_setzero_si256());
}

// ScanTilesPortable with ScanTileAvx2 and 4 tiles compared at once in vector registers.
__attribute__((target("avx2"))) int64_t ScanTilesAvx2(int64_t ri, int64_t first, int64_t end, Plane* plane,
                                                      CandidateList* list) {
    const __m256i zero = _mm256_setzero_si256();
    int64_t tile = first;
    for (; tile + 4 <= end; tile += 4) {
        __m256i* cells = reinterpret_cast<__m256i*>(plane->counts + (tile << kTileShift));
        const __m256i top = _mm256_max_epi16(
            _mm256_max_epi16(_mm256_max_epi16(_mm256_loadu_si256(cells), _mm256_loadu_si256(cells + 1)),
                             _mm256_max_epi16(_mm256_loadu_si256(cells + 2), _mm256_loadu_si256(cells + 3))),
            _mm256_max_epi16(_mm256_max_epi16(_mm256_loadu_si256(cells + 4), _mm256_loadu_si256(cells + 5)),
                             _mm256_max_epi16(_mm256_loadu_si256(cells + 6), _mm256_loadu_si256(cells + 7))));
        const __m256i below = _mm256_set1_epi16(int16_t(list->least - 1));
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi16(top, below)) != 0) {
            for (int64_t t = tile; t < tile + 4; ++t) {
                ScanTileAvx2(ri, t, plane, list);
            }
            continue;
        }
        for (int k = 0; k < 8; ++k) {
            _mm256_storeu_si256(cells + k, zero);
        }
    }
    return tile;
}
#endif

// Keeps the cells of plane ri that reach the least count kept, and clears the plane for the next one: only
// the groups of tiles that the touched marks name are looked into.
void ScanPlane(int64_t ri, bool vector, Plane* plane, CandidateList* list) {
    const int64_t tiles = plane->cells >> kTileShift;
    if (plane->touched == nullptr) {
        // The tiles of the box that the plane's votes can reach, a run of tiles in each tile column.
        for (int64_t column = plane->box.firstColumn; column <= plane->box.lastColumn; ++column) {
            const int64_t first = column * plane->tileRows + plane->box.firstRow;
            const int64_t end = column * plane->tileRows + plane->box.lastRow + 1;
            int64_t tile;
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
            if (vector) {
                tile = ScanTilesAvx2(ri, first, end, plane, list);
            } else
#endif
            {
                tile = ScanTilesPortable(ri, first, end, plane, list);
            }
            for (; tile < end; ++tile) {
                ScanTilePortable(ri, tile, plane, list);
            }
        }
        return;
    }
    const int64_t groups = (tiles + kGroupTiles - 1) >> kGroupShift;
    HoughScratch::VisitMarkedTiles(plane->touched, groups, [&](int64_t group) {
        const int64_t first = group << kGroupShift;
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
        if (vector) {
            ScanTilesAvx2(ri, first, first + kGroupTiles, plane, list);
        } else
#endif
        {
            ScanTilesPortable(ri, first, first + kGroupTiles, plane, list);
        }
    });
    (void)vector;
}

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
// CastPlanePortable with the plane indices of one side's 7 votes computed at once (lane 7, one
// degree beyond, is computed and dropped).
template <bool kMark, bool kSaturate>
__attribute__((target("avx2"))) void CastPlaneAvx2(const Side* sides, int64_t count,
                                                   const HoughPeakSearch::AngleTables& tables, int r,
                                                   int rmax, Plane* plane) {
    // Indexed by the side rather than chosen by a branch, which the sides' order makes unpredictable.
    const __m256 radius[2] = {_mm256_set1_ps(float(r)), _mm256_set1_ps(-float(r))};
    const __m256i margin = _mm256_set1_epi32(rmax);
    const __m256i tileRows = _mm256_set1_epi32(int32_t(plane->tileRows));
    const __m256i lowX = _mm256_set1_epi32((1 << kTileShiftX) - 1);
    const __m256i lowY = _mm256_set1_epi32((1 << kTileShiftY) - 1);
    int16_t* const counts = plane->counts;
    uint8_t* const touched = plane->touched;
    alignas(32) uint32_t index[8];
    for (int64_t i = 0; i < count; ++i) {
        const Side& v = sides[i];
        const __m256 c = _mm256_loadu_ps(tables.cosine + (v.degrees - 3));
        const __m256 s = _mm256_loadu_ps(tables.sine + (v.degrees - 3));
        // The centres as in CastPlanePortable: v.x + (±r) c, no branch on the side.
        const __m256 rs = radius[v.side];
        const __m256i X = _mm256_add_epi32(
            _mm256_cvttps_epi32(_mm256_add_ps(_mm256_set1_ps(v.x), _mm256_mul_ps(rs, c))), margin);
        const __m256i Y = _mm256_add_epi32(
            _mm256_cvttps_epi32(_mm256_add_ps(_mm256_set1_ps(v.y), _mm256_mul_ps(rs, s))), margin);
        const __m256i tile = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(X, kTileShiftX), tileRows),
                                              _mm256_srli_epi32(Y, kTileShiftY));
        const __m256i cell =
            _mm256_or_si256(_mm256_slli_epi32(tile, kTileShift),
                            _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(X, lowX), kTileShiftY),
                                            _mm256_and_si256(Y, lowY)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(index), cell);
        for (int lane = 0; lane < 7; ++lane) {
            if (kSaturate) {
                AddVote(counts + index[lane]);
            } else {
                ++counts[index[lane]];
            }
            if (kMark) {
                touched[index[lane] >> (kTileShift + kGroupShift)] = 1;
            }
        }
    }
}

#endif

// The votes of plane r, with the vector kernel or the portable loop, marking tiles where the plane
// keeps marks. Where no cell can get more than kMaxVotes votes in the plane (mostVotes), no
// counter can fill up and the votes are counted without the check.
void CastPlane(const Side* sides, int64_t count, const HoughPeakSearch::AngleTables& tables, int r, int rmax,
               int64_t mostVotes, bool vector, Plane* plane) {
    const bool saturate = mostVotes > kMaxVotes;
    const bool mark = plane->touched != nullptr;
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
    if (vector) {
        void (*const kernels[2][2])(const Side*, int64_t, const HoughPeakSearch::AngleTables&, int, int,
                                    Plane*) = {{CastPlaneAvx2<false, false>, CastPlaneAvx2<false, true>},
                                               {CastPlaneAvx2<true, false>, CastPlaneAvx2<true, true>}};
        kernels[mark][saturate](sides, count, tables, r, rmax, plane);
        return;
    }
#endif
    (void)vector;
    void (*const kernels[2][2][2])(const Side*, int64_t, const HoughPeakSearch::AngleTables&, int, int,
                                   Plane*) = {
        {{CastPlanePortable<false, false, false>, CastPlanePortable<false, false, true>},
         {CastPlanePortable<false, true, false>, CastPlanePortable<false, true, true>}},
        {{CastPlanePortable<true, false, false>, CastPlanePortable<true, false, true>},
         {CastPlanePortable<true, true, false>, CastPlanePortable<true, true, true>}}};
    const bool shortTiles = (plane->cells >> kTileShift) <= kShortTiles;
    kernels[mark][saturate][shortTiles](sides, count, tables, r, rmax, plane);
}

using HoughScratch::CScratch;
using HoughScratch::Give;
using HoughScratch::Take;

CThreadKept<CScratch<true>> planeScratch;
CThreadKept<CScratch<true>> markScratch;
CThreadKept<CScratch<false>> candidateScratch;
CThreadKept<CScratch<false>> sideScratch;

// Whether the cell lies in the 11 x 11 x 11 box around the pick.
inline bool InBox(const HoughPeakSearch::Pick& pick, int64_t ri, int64_t X, int64_t Y) {
    return std::abs(ri - pick.ri) <= kSuppressionRadius && std::abs(X - pick.sx) <= kSuppressionRadius &&
           std::abs(Y - pick.sy) <= kSuppressionRadius;
}

}  // namespace

bool Run(const HoughPeakSearch::VotingPoints& points, const HoughPeakSearch::AngleTables& tables,
         int64_t columns, int64_t rows, int rmin, int rmax, int minVotes, int circles,
         const HoughPeakSearch::Pick* earlier, int32_t earlierCount, HoughPeakSearch::Pick* picks,
         int32_t* pickCount) {
    *pickCount = 0;
    if (circles <= earlierCount) {
        return true;
    }
    // A floor above the largest count leaves nothing to keep: nothing to vote for either.
    if (minVotes > kMaxVotes) {
        return true;
    }
    const int64_t keep = (int64_t(circles) - 1) * kBoxCells + 1;
    if (keep > Limits::kMaxSweepCandidates) {
        return false;
    }
    Plane plane;
    plane.columns = columns;
    plane.rows = rows;
    plane.tileRows = (rows + (1 << kTileShiftY) - 1) >> kTileShiftY;
    const int64_t tileColumns = (columns + (1 << kTileShiftX) - 1) >> kTileShiftX;
    if (tileColumns > Limits::kMaxSweepPlaneCells / kTileCells / plane.tileRows) {
        return false;
    }
    plane.cells = tileColumns * plane.tileRows * kTileCells;
    plane.counts = static_cast<int16_t*>(
        Take(planeScratch, size_t(plane.cells + (kGroupTiles - 1) * kTileCells) * sizeof(int16_t)));
    // The votes of one plane mark their tiles only where they are fewer than the tiles, else every
    // tile of the plane's box is read. Read in order, the tiles stream from memory, which measures
    // faster than a mark stored per vote and the walk over the marks from about one vote per tile
    // up; the full accumulator, whose tiles are read once after all votes, marks up to
    // HoughScratch::kDenseVotesPerTile. Room for a last, partial group and whole words of 8 marks.
    const bool marked = 14 * int64_t(points.count) < (plane.cells >> kTileShift);
    plane.touched = marked ? static_cast<uint8_t*>(
                                 Take(markScratch, size_t(plane.cells >> (kTileShift + kGroupShift)) + 1 + 8))
                           : nullptr;
    CandidateList list;
    list.keep = keep;
    list.room = 2 * keep > kLeastRoom ? 2 * keep : kLeastRoom;
    list.count = 0;
    list.floor = minVotes;
    list.least = minVotes;
    list.items = static_cast<Candidate*>(Take(candidateScratch, size_t(list.room) * sizeof(Candidate)));
    list.histogram = static_cast<int64_t*>(calloc(kBuckets, sizeof(int64_t)));
    list.above = 0;
    if (plane.counts == nullptr || (marked && plane.touched == nullptr) || list.items == nullptr ||
        list.histogram == nullptr) {
        Give(planeScratch);
        Give(markScratch);
        Give(candidateScratch);
        free(list.histogram);
        return false;
    }
    const int64_t sideCount = int64_t(points.count) * 2;
    Side* sides = static_cast<Side*>(Take(sideScratch, sizeof(Side) * size_t(sideCount) + 1));
    CSideSorter sorter(plane, sideCount);
    if (sides == nullptr || !sorter.Ready()) {
        Give(sideScratch);
        Give(planeScratch);
        Give(markScratch);
        Give(candidateScratch);
        free(list.histogram);
        return false;
    }
    const bool vector = CpuFeatures::HasAvx2();
    // The box of the vote origins (empty without points).
    float lowX = 0.0f, highX = -1.0f, lowY = 0.0f, highY = -1.0f;
    if (points.count > 0) {
        lowX = highX = points.x[0];
        lowY = highY = points.y[0];
    }
    for (int32_t i = 1; i < points.count; ++i) {
        lowX = points.x[i] < lowX ? points.x[i] : lowX;
        highX = points.x[i] > highX ? points.x[i] : highX;
        lowY = points.y[i] < lowY ? points.y[i] : lowY;
        highY = points.y[i] > highY ? points.y[i] : highY;
    }
    for (int band = rmin;; band += kBandPlanes) {
        const int last = rmax - band < kBandPlanes ? rmax : band + kBandPlanes - 1;
        const float middle = float(band) * 0.5f + float(last) * 0.5f;
        sorter.Sort(points, tables, middle, rmax, sides);
        const int64_t mostVotes =
            7 * sideCount <= kMaxVotes ? 7 * sideCount : sorter.CellVoteBound(float(last) - middle, rmax);
        for (int r = band; r <= last; ++r) {
            CastPlane(sides, sideCount, tables, r, rmax, mostVotes, vector, &plane);
            SetBox(lowX, highX, lowY, highY, r, rmax, &plane);
            StartPlane(&list);
            ScanPlane(r - rmin, vector, &plane, &list);
        }
        if (last == rmax) {
            break;
        }
    }
    Narrow(&list);

    // The picks: in the order, each cell outside the boxes of the picks before it. The list is
    // made a heap whose top is the first of the order, so that only the cells up to the last pick
    // are sorted out.
    std::make_heap(list.items, list.items + list.count, Behind());
    const int64_t planeSize = columns * rows;
    int32_t found = 0;
    for (int64_t end = list.count; end > 0 && earlierCount + found < circles; --end) {
        std::pop_heap(list.items, list.items + end, Behind());
        const Candidate& c = list.items[end - 1];
        const int64_t key = c.Key();
        const int64_t ri = key / planeSize;
        const int64_t X = (key % planeSize) / rows;
        const int64_t Y = key % rows;
        bool cleared = false;
        for (int32_t e = 0; e < earlierCount && !cleared; ++e) {
            cleared = InBox(earlier[e], ri, X, Y);
        }
        for (int32_t e = 0; e < found && !cleared; ++e) {
            cleared = InBox(picks[e], ri, X, Y);
        }
        if (!cleared) {
            picks[found++] = HoughPeakSearch::Pick{c.Count(), ri, X, Y};
        }
    }
    *pickCount = found;
    Give(sideScratch);
    Give(planeScratch);
    Give(markScratch);
    Give(candidateScratch);
    free(list.histogram);
    return true;
}

}  // namespace HoughPlaneSweep
