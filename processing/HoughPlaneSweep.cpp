// The circle Hough transform one radius plane at a time; see HoughPlaneSweep.h.
#include "processing/HoughPlaneSweep.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "processing/CpuFeatures.h"
#include "processing/HoughVotes.h"
#include "support/Limits.h"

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
// Votes per tile of a plane above which every tile is read rather than the marked ones.
const int64_t kDenseVotesPerTile = 4;
// Kept cells are sorted out once this many have gathered (or twice the cells needed, if more).
const int64_t kLeastRoom = 4096;

// A cell and its count; key is its index in the order of the full accumulator (radius, then
// column, then row).
struct Candidate {
    int64_t key;
    int32_t count;
};

// Ahead in the order of the picks: more votes, or as many and first in index order.
struct Ahead {
    bool operator()(const Candidate& a, const Candidate& b) const {
        return a.count > b.count || (a.count == b.count && a.key < b.key);
    }
};
// Behind: the order of a heap whose top is the first of the order.
struct Behind {
    bool operator()(const Candidate& a, const Candidate& b) const { return Ahead()(b, a); }
};

// Counts at or above this share one bucket of the histogram that sets the floor.
const int32_t kBuckets = 1024;

// One plane of counts and, per tile, whether a vote reached it: the scan reads and clears only
// the tiles that votes reached, so a plane costs what its votes cost.
struct Plane {
    int64_t columns;
    int64_t rows;
    int64_t tileRows;
    int64_t cells;
    int16_t* counts;
    // Null where votes reach most tiles of every plane: then every tile is read.
    uint8_t* touched;
};

// The cells that can still be among the first `keep` of the order. Every cell with at least `floor`
// votes is in the list (with cells below it that came earlier); cells below the floor cannot be
// among the first `keep`, as at least `keep` cells in the list have more or as many votes.
struct CandidateList {
    Candidate* items;
    int64_t count;
    int64_t room;
    int64_t keep;
    int32_t floor;
    int64_t* histogram;
};

// Raises the floor as far as `keep` cells of the list allow and drops the cells below it. The floor
// comes from a histogram of the counts, so that the list is only read and filtered, never sorted;
// where that leaves it full (many counts in the top bucket), an exact selection sorts it out.
void Narrow(CandidateList* list) {
    if (list->count <= list->keep) {
        return;
    }
    int64_t* const histogram = list->histogram;
    memset(histogram, 0, sizeof(int64_t) * kBuckets);
    for (int64_t k = 0; k < list->count; ++k) {
        const int32_t c = list->items[k].count;
        ++histogram[c < kBuckets ? c : kBuckets - 1];
    }
    int64_t atLeast = 0;
    int32_t floor = kBuckets - 1;
    for (; floor > list->floor; --floor) {
        atLeast += histogram[floor];
        if (atLeast >= list->keep) {
            break;
        }
    }
    if (floor > list->floor) {
        list->floor = floor;
        int64_t kept = 0;
        for (int64_t k = 0; k < list->count; ++k) {
            if (list->items[k].count >= floor) {
                list->items[kept++] = list->items[k];
            }
        }
        list->count = kept;
    }
    if (list->count > list->room - list->room / 4) {
        std::nth_element(list->items, list->items + (list->keep - 1), list->items + list->count, Ahead());
        list->count = list->keep;
        const int32_t last = list->items[list->keep - 1].count;
        list->floor = last > list->floor ? last : list->floor;
    }
}

inline void Keep(CandidateList* list, int64_t key, int32_t count) {
    if (list->count == list->room) {
        Narrow(list);
    }
    list->items[list->count++] = Candidate{key, count};
}

inline void AddVote(int16_t* cell) {
    // A full counter stays full rather than wrapping to a negative count.
    *cell = int16_t(*cell + (*cell != kMaxVotes));
}

// Plane index of the accumulator centre (X, Y).
inline int64_t PlaneIndex(const Plane& p, int64_t X, int64_t Y) {
    return (((X >> kTileShiftX) * p.tileRows + (Y >> kTileShiftY)) << kTileShift) |
           ((X & ((1 << kTileShiftX) - 1)) << kTileShiftY) | (Y & ((1 << kTileShiftY) - 1));
}

// One side of a point that votes: its vote origin, its gradient angle in whole degrees, and the
// side (0: along the angle, 1: opposite).
struct Side {
    float x;
    float y;
    int32_t degrees;
    int32_t side;
};

// The sides of the points, ordered by the 16 x 16 bucket of centres (coarser for huge planes) in
// which their vote at the middle radius lands, so that in every plane the votes of successive sides
// land close together. False without the memory for it.
bool SortSides(const HoughPeakSearch::VotingPoints& points, const HoughPeakSearch::AngleTables& tables,
               const Plane& plane, int rmin, int rmax, Side* sorted) {
    int shift = 4;
    while (((plane.columns >> shift) + 1) * ((plane.rows >> shift) + 1) > 65536) {
        ++shift;
    }
    const int64_t bucketsX = (plane.columns >> shift) + 1;
    const int64_t bucketsY = (plane.rows >> shift) + 1;
    const int64_t sides = int64_t(points.count) * 2;
    int32_t* bucketOf = static_cast<int32_t*>(malloc(sizeof(int32_t) * size_t(sides) + 1));
    int32_t* start = static_cast<int32_t*>(calloc(size_t(bucketsX * bucketsY) + 1, sizeof(int32_t)));
    if (bucketOf == nullptr || start == nullptr) {
        free(bucketOf);
        free(start);
        return false;
    }
    const float middle = float(rmin) * 0.5f + float(rmax) * 0.5f;
    for (int64_t k = 0; k < sides; ++k) {
        const int32_t i = int32_t(k >> 1);
        const float sign = (k & 1) == 0 ? 1.0f : -1.0f;
        const float cx = points.x[i] + sign * middle * tables.cosine[points.degrees[i]] + float(rmax);
        const float cy = points.y[i] + sign * middle * tables.sine[points.degrees[i]] + float(rmax);
        int64_t bx = cx > 0 ? int64_t(cx) >> shift : 0;
        int64_t by = cy > 0 ? int64_t(cy) >> shift : 0;
        bx = bx < bucketsX ? bx : bucketsX - 1;
        by = by < bucketsY ? by : bucketsY - 1;
        bucketOf[k] = int32_t(bx * bucketsY + by);
        ++start[bucketOf[k] + 1];
    }
    for (int64_t b = 0; b < bucketsX * bucketsY; ++b) {
        start[b + 1] += start[b];
    }
    for (int64_t k = 0; k < sides; ++k) {
        const int32_t i = int32_t(k >> 1);
        sorted[start[bucketOf[k]]++] = Side{points.x[i], points.y[i], points.degrees[i], int32_t(k & 1)};
    }
    free(bucketOf);
    free(start);
    return true;
}

// The 7 votes of every side at radius r, marking the tiles they reach where kMark.
template <bool kMark>
void CastPlanePortable(const Side* sides, int64_t count, const HoughPeakSearch::AngleTables& tables, int r,
                       int rmax, Plane* plane) {
    const float rf = float(r);
    const int32_t tileRows = int32_t(plane->tileRows);
    for (int64_t i = 0; i < count; ++i) {
        const Side& v = sides[i];
        const float* c = tables.cosine + (v.degrees - 3);
        const float* s = tables.sine + (v.degrees - 3);
        // The 7 plane indices first, in a loop of independent lanes that the compiler may run in
        // vector registers (32-bit indices: the plane has at most Limits::kMaxSweepPlaneCells).
        int32_t index[7];
        for (int k = 0; k < 7; ++k) {
            int32_t X, Y;
            HoughVotes::Centre(v.x, v.y, c[k], s[k], rf, v.side, &X, &Y);
            X += rmax;
            Y += rmax;
            index[k] = (((X >> kTileShiftX) * tileRows + (Y >> kTileShiftY)) << kTileShift) |
                       ((X & ((1 << kTileShiftX) - 1)) << kTileShiftY) | (Y & ((1 << kTileShiftY) - 1));
        }
        for (int k = 0; k < 7; ++k) {
            AddVote(plane->counts + index[k]);
            if (kMark) {
                plane->touched[index[k] >> kTileShift] = 1;
            }
        }
    }
}

// Keeps the cells of one touched tile that reach the floor, and clears the tile.
void ScanTilePortable(int64_t ri, int64_t tile, Plane* plane, CandidateList* list) {
    int16_t* cells = plane->counts + (tile << kTileShift);
    for (int i = 0; i < kTileCells; ++i) {
        if (cells[i] >= list->floor) {
            const int64_t X = ((tile / plane->tileRows) << kTileShiftX) + (i >> kTileShiftY);
            const int64_t Y = ((tile % plane->tileRows) << kTileShiftY) + (i & ((1 << kTileShiftY) - 1));
            Keep(list, ri * plane->columns * plane->rows + X * plane->rows + Y, cells[i]);
        }
        cells[i] = 0;
    }
}

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
// ScanTilePortable, with the whole tile compared with the floor at once and only the cells that
// reach it looked at.
__attribute__((target("avx2"))) void ScanTileAvx2(int64_t ri, int64_t tile, Plane* plane,
                                                  CandidateList* list) {
    __m256i* cells = reinterpret_cast<__m256i*>(plane->counts + (tile << kTileShift));
    const __m256i below = _mm256_set1_epi16(int16_t(list->floor - 1));
    const __m256i low = _mm256_loadu_si256(cells);
    const __m256i high = _mm256_loadu_si256(cells + 1);
    // One byte per cell: packs interleaves the 8-cell halves of the two vectors, the permutation puts
    // them back in cell order.
    const __m256i reach = _mm256_permute4x64_epi64(
        _mm256_packs_epi16(_mm256_cmpgt_epi16(low, below), _mm256_cmpgt_epi16(high, below)), 0xD8);
    uint32_t mask = uint32_t(_mm256_movemask_epi8(reach));
    if (mask != 0) {
        const int16_t* counts = reinterpret_cast<const int16_t*>(cells);
        const int64_t planeSize = plane->columns * plane->rows;
        const int64_t X0 = (tile / plane->tileRows) << kTileShiftX;
        const int64_t Y0 = (tile % plane->tileRows) << kTileShiftY;
        const int64_t base = ri * planeSize + X0 * plane->rows + Y0;
        do {
            const int i = __builtin_ctz(mask);
            Keep(list, base + (i >> kTileShiftY) * plane->rows + (i & ((1 << kTileShiftY) - 1)), counts[i]);
            mask &= mask - 1;
        } while (mask != 0);
    }
    _mm256_storeu_si256(cells, _mm256_setzero_si256());
    _mm256_storeu_si256(cells + 1, _mm256_setzero_si256());
}

// ScanTileAvx2 over every tile of the plane, 4 tiles (256 bytes) compared with the floor at once:
// mostly none of their cells reaches it and they are only cleared. Returns the first tile it left.
__attribute__((target("avx2"))) int64_t ScanTilesAvx2(int64_t ri, Plane* plane, CandidateList* list) {
    const int64_t tiles = plane->cells >> kTileShift;
    const __m256i zero = _mm256_setzero_si256();
    int64_t tile = 0;
    for (; tile + 4 <= tiles; tile += 4) {
        __m256i* cells = reinterpret_cast<__m256i*>(plane->counts + (tile << kTileShift));
        const __m256i top = _mm256_max_epi16(
            _mm256_max_epi16(_mm256_max_epi16(_mm256_loadu_si256(cells), _mm256_loadu_si256(cells + 1)),
                             _mm256_max_epi16(_mm256_loadu_si256(cells + 2), _mm256_loadu_si256(cells + 3))),
            _mm256_max_epi16(_mm256_max_epi16(_mm256_loadu_si256(cells + 4), _mm256_loadu_si256(cells + 5)),
                             _mm256_max_epi16(_mm256_loadu_si256(cells + 6), _mm256_loadu_si256(cells + 7))));
        const __m256i below = _mm256_set1_epi16(int16_t(list->floor - 1));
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

// Keeps the cells of plane ri that reach the floor, and clears the plane for the next one: the
// touched marks are read 8 at a time, and only the tiles they name are looked into.
void ScanPlane(int64_t ri, bool vector, Plane* plane, CandidateList* list) {
    const int64_t tiles = plane->cells >> kTileShift;
    if (plane->touched == nullptr) {
        int64_t tile = 0;
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
        if (vector) {
            tile = ScanTilesAvx2(ri, plane, list);
        }
#endif
        for (; tile < tiles; ++tile) {
            ScanTilePortable(ri, tile, plane, list);
        }
        return;
    }
    for (int64_t t = 0; t < tiles; t += 8) {
        uint64_t marks;
        memcpy(&marks, plane->touched + t, sizeof(marks));
        if (marks == 0) {
            continue;
        }
        for (int64_t tile = t; tile < t + 8; ++tile) {
            if (plane->touched[tile] == 0) {
                continue;
            }
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
            if (vector) {
                ScanTileAvx2(ri, tile, plane, list);
            } else
#endif
            {
                ScanTilePortable(ri, tile, plane, list);
            }
        }
        memset(plane->touched + t, 0, sizeof(marks));
    }
    (void)vector;
}

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
// CastPlanePortable with the plane indices of one side's 7 votes computed at once (lane 7, one
// degree beyond, is computed and dropped); HoughVotes gives the scalar loop's centres.
template <bool kMark>
__attribute__((target("avx2"))) void CastPlaneAvx2(const Side* sides, int64_t count,
                                                   const HoughPeakSearch::AngleTables& tables, int r,
                                                   int rmax, Plane* plane) {
    const __m256 rf = _mm256_set1_ps(float(r));
    const __m256i margin = _mm256_set1_epi32(rmax);
    const __m256i tileRows = _mm256_set1_epi32(int32_t(plane->tileRows));
    const __m256i lowX = _mm256_set1_epi32((1 << kTileShiftX) - 1);
    const __m256i lowY = _mm256_set1_epi32((1 << kTileShiftY) - 1);
    int16_t* const counts = plane->counts;
    uint8_t* const touched = plane->touched;
    alignas(32) int32_t index[8];
    for (int64_t i = 0; i < count; ++i) {
        const Side& v = sides[i];
        const __m256 c = _mm256_loadu_ps(tables.cosine + (v.degrees - 3));
        const __m256 s = _mm256_loadu_ps(tables.sine + (v.degrees - 3));
        __m256i X, Y;
        HoughVotes::Centres(_mm256_set1_ps(v.x), _mm256_set1_ps(v.y), c, s, rf, v.side, &X, &Y);
        X = _mm256_add_epi32(X, margin);
        Y = _mm256_add_epi32(Y, margin);
        const __m256i tile = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(X, kTileShiftX), tileRows),
                                              _mm256_srli_epi32(Y, kTileShiftY));
        const __m256i cell =
            _mm256_or_si256(_mm256_slli_epi32(tile, kTileShift),
                            _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(X, lowX), kTileShiftY),
                                            _mm256_and_si256(Y, lowY)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(index), cell);
        for (int lane = 0; lane < 7; ++lane) {
            AddVote(counts + index[lane]);
            if (kMark) {
                touched[index[lane] >> kTileShift] = 1;
            }
        }
    }
}

#endif

// The votes of plane r, with the vector kernel or the portable loop, marking tiles where the plane
// keeps marks.
void CastPlane(const Side* sides, int64_t count, const HoughPeakSearch::AngleTables& tables, int r, int rmax,
               bool vector, Plane* plane) {
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
    if (vector) {
        if (plane->touched != nullptr) {
            CastPlaneAvx2<true>(sides, count, tables, r, rmax, plane);
        } else {
            CastPlaneAvx2<false>(sides, count, tables, r, rmax, plane);
        }
        return;
    }
#endif
    (void)vector;
    if (plane->touched != nullptr) {
        CastPlanePortable<true>(sides, count, tables, r, rmax, plane);
    } else {
        CastPlanePortable<false>(sides, count, tables, r, rmax, plane);
    }
}

// A zeroed buffer kept by each thread between transforms, so that a frame after frame of the same
// size finds its plane and marks mapped and zero (every plane is cleared after it is read) instead
// of faulting fresh pages in. Buffers above kMaxKept bytes are not kept.
const size_t kMaxKept = size_t(32) << 20;

class CZeroedScratch {
public:
    CZeroedScratch() : memory_(nullptr), bytes_(0) {}
    ~CZeroedScratch() { free(memory_); }
    CZeroedScratch(const CZeroedScratch&) = delete;
    CZeroedScratch& operator=(const CZeroedScratch&) = delete;

    // bytes of zeroes; nullptr without the memory.
    void* Take(size_t bytes) {
        if (bytes > bytes_ || memory_ == nullptr) {
            free(memory_);
            bytes_ = 0;
            memory_ = calloc(bytes, 1);
            if (memory_ != nullptr) {
                bytes_ = bytes;
            }
        }
        return memory_;
    }

    // Gives the buffer back, zero again; a buffer too large to keep is freed.
    void Give() {
        if (bytes_ > kMaxKept) {
            free(memory_);
            memory_ = nullptr;
            bytes_ = 0;
        }
    }

private:
    void* memory_;
    size_t bytes_;
};

thread_local CZeroedScratch planeScratch;
thread_local CZeroedScratch markScratch;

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
    plane.counts = static_cast<int16_t*>(planeScratch.Take(size_t(plane.cells) * sizeof(int16_t)));
    // Marks cost a store per vote, reading a tile costs about as much as a few votes; where the
    // votes of one plane outnumber its tiles several times over, most tiles are reached anyway and
    // reading them all costs less. Room for whole groups of 8 marks.
    const bool marked = 14 * int64_t(points.count) < kDenseVotesPerTile * (plane.cells >> kTileShift);
    plane.touched =
        marked ? static_cast<uint8_t*>(markScratch.Take(size_t(plane.cells >> kTileShift) + 8)) : nullptr;
    CandidateList list;
    list.keep = keep;
    list.room = 2 * keep > kLeastRoom ? 2 * keep : kLeastRoom;
    list.count = 0;
    list.floor = minVotes;
    list.items = static_cast<Candidate*>(malloc(size_t(list.room) * sizeof(Candidate)));
    list.histogram = static_cast<int64_t*>(malloc(sizeof(int64_t) * kBuckets));
    if (plane.counts == nullptr || (marked && plane.touched == nullptr) || list.items == nullptr ||
        list.histogram == nullptr) {
        planeScratch.Give();
        markScratch.Give();
        free(list.items);
        free(list.histogram);
        return false;
    }
    const int64_t sideCount = int64_t(points.count) * 2;
    Side* sides = static_cast<Side*>(malloc(sizeof(Side) * size_t(sideCount) + 1));
    if (sides == nullptr || !SortSides(points, tables, plane, rmin, rmax, sides)) {
        free(sides);
        planeScratch.Give();
        markScratch.Give();
        free(list.items);
        free(list.histogram);
        return false;
    }
    const bool vector = CpuFeatures::HasAvx2();
    for (int r = rmin; r <= rmax; ++r) {
        CastPlane(sides, sideCount, tables, r, rmax, vector, &plane);
        ScanPlane(r - rmin, vector, &plane, &list);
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
        const int64_t ri = c.key / planeSize;
        const int64_t X = (c.key % planeSize) / rows;
        const int64_t Y = c.key % rows;
        bool cleared = false;
        for (int32_t e = 0; e < earlierCount && !cleared; ++e) {
            cleared = InBox(earlier[e], ri, X, Y);
        }
        for (int32_t e = 0; e < found && !cleared; ++e) {
            cleared = InBox(picks[e], ri, X, Y);
        }
        if (!cleared) {
            picks[found++] = HoughPeakSearch::Pick{c.count, ri, X, Y};
        }
    }
    *pickCount = found;
    free(sides);
    planeScratch.Give();
    markScratch.Give();
    free(list.items);
    free(list.histogram);
    return true;
}

}  // namespace HoughPlaneSweep
