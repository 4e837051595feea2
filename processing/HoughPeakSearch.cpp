// Peak search of the circle Hough transform over bounds of coarse cells; see HoughPeakSearch.h.
#include "processing/HoughPeakSearch.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "processing/HoughScratch.h"
#include "processing/HoughVotes.h"
#include "support/Limits.h"
#include "support/ThreadKept.h"

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
#include <immintrin.h>
#endif

// The bounds below rest on every operation of a vote centre being rounded once to single precision,
// as the full accumulator's votes are: true wherever floats are evaluated in their own type (SSE
// arithmetic, ARM, ...). With the x87 unit, values may keep extended precision until a spill, and
// the full accumulator serves alone.
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
#define TOOLKIT_SINGLE_ROUNDED_FLOATS 1
#else
#define TOOLKIT_SINGLE_ROUNDED_FLOATS 0
#endif

namespace HoughPeakSearch {

// Two table angles j degrees apart (1 <= j <= 6) differ by at least j x 0.01745 radians: the tables
// are filled from float(k) * 0.017453292f, whose rounding moves an angle by under 3e-7, well inside
// pi / 180 - 0.01745 = 3.3e-6. On a circle of radius r the exact votes of two such angles lie
// 2 r sin(j phi / 2) apart, and as sin is concave that is at least j x 2 r sin(phi / 2) x
// sin(3 deg) / (6 sin(0.5 deg)), a factor of 0.99954 (its least value over j <= 6): hence 0.9995.
// The computed positions differ from the exact ones by the rounding of the table entries (r x 2^-25
// per coordinate) and of the product and the sum (half an ulp of values below 2^12 and 2^16: 2^-13
// and 2^-8), under 0.006 per vote for the radii and sides the search takes on, under 0.012 for two:
// the 0.05 covers that. Two votes in one cell lie less than its diameter apart: sqrt(2) < 1.4143 for a
// unit cell; truncation toward zero gives image column and row 0 the positions -1 < x < 1, so a cell
// there spans up to 2 x 2 units, sqrt(8) < 2.8285. m votes of one fan in one cell span at least
// m - 1 degrees, so (m - 1) x chord - 0.05 < diameter.
int MostVotesPerCell(int minRadius, bool twoUnitCell) {
    const double diameter = twoUnitCell ? 2.8285 : 1.4143;
    const double chord = 2.0 * double(minRadius) * std::sin(0.5 * 0.01745) * 0.9995;
    if (chord <= 0.0) {
        return 7;
    }
    const double most = 1.0 + std::floor((diameter + 0.05) / chord);
    return most < 7.0 ? int(most) : 7;
}

#if TOOLKIT_SINGLE_ROUNDED_FLOATS

namespace {

// Coarse cells of 16 x 16 centres; fans of up to 11 radii, one region of exact counts per counted
// coarse cell (radius, then column, then row, as in the full accumulator's index order).
const int kCoarseShift = 4;
const int kCoarse = 1 << kCoarseShift;
const int kGroupRadii = 11;
const int kPlaneCells = kCoarse * kCoarse;
const int kRegionCells = kGroupRadii * kPlaneCells;
// Coarse cells counted before any count is known: the strongest bounds. Later rounds count every
// coarse cell whose bound reaches the best count. The search gives up beyond kMaxRegions counted
// coarse cells in all, or beyond as many as would take the full accumulator's memory, or once its
// work passes what recasting every vote twice costs, or by the rules below that weigh a round against
// what takes over. Work is counted in fan radii (7 votes each): a fan of a 2 x 2 box recast is charged
// its radii, a wider fan 7 times its radii (it votes one vote at a time, each looked up in its own
// coarse cell), and every kScansPerWork fans looked at in a round one unit.
//
// The work budget never decides in hough_sweep (no search there reaches 70 % of it). A region
// costs more once the regions' counts (16-bit, 5.5 KiB a region) outgrow the caches. Timed round
// by round over hough_sweep without these limits (AVX2; the portable loops alike), a round costs
// 9 to 10 ns per work unit of its estimate (see kRecastPerRoundWork) while fewer than 600 regions
// are counted, about 13 ns from 1024 to 2048 regions, and 24 to 28 ns beyond 2048. At 2048 regions
// (11 MiB of counts) a region still costs under 1.5 times what the first ones cost.
const int kFirstRound = 12;
const int kMaxRegions = 2048;
const int kScansPerWork = 2;
// Where the full accumulator takes over (few planes): counting more than one in kShareOfVotedCells
// of the coarse cells that any fan meets would cost about as much as counting them all.
const int64_t kShareOfVotedCells = 5;
// Where the plane sweep takes over, the search weighs each round before it starts against what the
// sweep would cost, both in work units, and gives up when the round alone would cost more than
// kRoundShare of the sweep, or the search in all more than kSpentShare of it. What was spent is
// lost either way, so only what a round adds decides; the rounds that follow the first large one
// add little (a round counts the coarse cells whose bound reaches the best count, and most of those
// that any later pick needs are counted once the first pick is known). Measured in hough_sweep
// (least squares over its settings, AVX2): the sweep cost 6.8 ns per fan radius it casts and 37 us
// per plane, a work unit of the search 8.8 ns and a counted region 0.73 us more, and a round recast
// 2.2 to 2.5 times its RoundWork. In those units the sweep costs kSweepWorkPerRadius per fan radius
// and kSweepWorkPerPlane per plane, a region kRegionWork. Both cast the same votes into counters,
// so the ratios follow the memory they touch more than the processor. Measured again on the present
// loops (hough_sweep, every round timed against the sweep alone on the same points, without these
// limits, two runs, both builds): the sweep takes 8.6 to 8.9 ns per fan radius it casts with AVX2
// (10.5 to 10.8 ns portable), with a cost per plane that the fits put at 0 to 5 us, within their
// noise. The constants here charge the planes too much where few points vote, but the rounds became
// cheaper as well: for every round estimated at 0.3 of the sweep or more, the estimate is 0.33 to
// 1.2 times the share it takes, 0.75 to 0.8 in the median. Refitted (1.07 units per radius, none per
// plane), it is 1.07 to 1.17 in the median, but over a wider spread (0.37 to 2.2), and replayed over
// the traces no kRoundShare then keeps every search that finishes below the sweep's cost while
// stopping the ones that cost more: their first large rounds lie closer than the spread (estimated
// at 0.72 of the sweep and taking 0.49 of it, against 0.74 and 0.84). With the constants here, 0.45
// keeps every one of those and stops the others, so they stay. Smaller rounds take up to 5 times
// their estimate where few points make the sweep cheap (the scan over every fan that each round
// makes, which the estimate leaves out). Fitting the round's constants afresh does not help either:
// RoundWork and the region count move together over the rounds, so the fit leaves a region's cost
// open by more than half its value. The portable loops recast votes at about 1.4 times the AVX2 cost
// and sweep at about 1.2 times, which the rule leaves out; replayed, the portable searches take the
// same decisions as the AVX2 ones on every setting.
const double kSweepWorkPerRadius = 0.77;
const double kSweepWorkPerPlane = 4200.0;
const double kRegionWork = 83.0;
const double kRecastPerRoundWork = 2.4;
const double kRoundShare = 0.45;
const double kSpentShare = 1.5;
// Where the plane sweep takes over, the search also gives up before a round after which the regions
// left could not hold maxRegions_ / kPickShare for each pick still wanted besides the one the round
// gives: it would run out of regions (maxRegions_) before it is done and pay for the sweep on
// top of what it spent. The rule holds only where more coarse cells than maxRegions_ reach the
// fewest votes a pick needs: every region is one of those cells, so with fewer the search cannot run
// out. Each pick after the first counts regions of its own (the coarse cells whose bound reaches the
// lower counts of the later picks). Over the searches of hough_sweep that make two picks or more
// (traced round by round without these limits) that is 23 to 566 regions a pick on average, fewest
// on the cleanest scenes. Replayed over those traces with 2048 regions at most, any room from 64 to
// 300 regions a pick keeps every search that succeeds there, and stops the ones that would run out
// of regions (640 x 480, noise 5, 101 planes, 20 circles needs 64 or more; it would finish at 1.5
// times the sweep's cost); from 108 on the searches for 20 circles, which all cost more than the
// sweep, give up before their first round instead of after it. A sixteenth, 128 of 2048, lies about
// midway between 64 and 300. Where the full accumulator's memory sets maxRegions_ lower (small
// frames), it is about half the coarse cells, and a pick's regions are a share of those, so the room
// shrinks with it.
const int64_t kPickShare = 16;
const int32_t kMaxVotes = 32767;
const int kSuppressionRadius = 5;
const int kVoteBuffer = 512;
// The box of a fan spans dx + 1 by dy + 1 coarse cells, kept as (dx << 4) | dy for spans up to 14;
// kHugeFan beyond. dx and dy at most 1 is the common case.
const uint8_t kHugeFan = 0xFF;
const int kMaxSpan = 14;

// For every mask of 7 lanes: the lanes that are set, in order, and how many there are.
struct CompressTable {
    int32_t lanes[128][8];
    uint8_t counts[128];
};

constexpr CompressTable MakeCompressTable() {
    CompressTable table{};
    for (int mask = 0; mask < 128; ++mask) {
        int k = 0;
        for (int lane = 0; lane < 7; ++lane) {
            if ((mask & (1 << lane)) != 0) {
                table.lanes[mask][k++] = lane;
            }
        }
        table.counts[mask] = uint8_t(k);
        for (; k < 8; ++k) {
            table.lanes[mask][k] = 7;
        }
    }
    return table;
}

constexpr CompressTable kCompress = MakeCompressTable();

#if !TOOLKIT_GENERIC_VECTORS
// The least and the greatest of four products, as the vector minimum and maximum give them
// (_mm256_min_ps(a, b) is a < b ? a : b, _mm256_max_ps(a, b) is a > b ? a : b).
inline void CornerRange(float p1, float p2, float p3, float p4, float* low, float* high) {
    const float low12 = p1 < p2 ? p1 : p2;
    const float low34 = p3 < p4 ? p3 : p4;
    const float high12 = p1 > p2 ? p1 : p2;
    const float high34 = p3 > p4 ? p3 : p4;
    *low = low12 < low34 ? low12 : low34;
    *high = high12 > high34 ? high12 : high34;
}
#endif

}  // namespace

// The regions' counts, kept by each thread between transforms (up to HoughScratch::kMaxKept bytes),
// so that the next frame finds their pages mapped instead of faulting fresh ones in. They grow
// keeping what was counted. One search at a time runs on a thread.
CThreadKept<HoughScratch::CScratch<false>> countScratch;
// The fans' cells, corners and shapes (9 bytes a fan, a few MiB on noisy frames), kept the same way:
// fresh pages for them cost about as much as the pass that writes them.
CThreadKept<HoughScratch::CScratch<false>> fanScratch;

class CBoundedSearch {
public:
    CBoundedSearch();
    ~CBoundedSearch();
    bool Start(const VotingPoints& points, const AngleTables& tables, int64_t columns, int64_t rows, int rmin,
               int rmax, int minVotes, bool sweepAfter, int picksWanted);
    Outcome Next(Pick* pick);
    void Suppress(const Pick& pick);
    int32_t StartBound(int32_t g, int32_t cx, int32_t cy) const {
        return bound_[g * groupCells_ + cx * coarseRows_ + cy];
    }

private:
    // The coarse columns and rows of the least and greatest vote centres of 8 fans.
    struct FanBoxes {
        alignas(32) int32_t x0[8];
        alignas(32) int32_t x1[8];
        alignas(32) int32_t y0[8];
        alignas(32) int32_t y1[8];
    };

    struct Region {
        int32_t cell;
        int32_t group;
        int32_t cx;
        int32_t cy;
        int32_t radii;
        Pick best;
    };

    void CountBounds(int32_t* anchors);
    void BoxesPortable(int32_t i, float first, float last, int32_t side, FanBoxes* boxes) const;
    int32_t CellsReaching(int32_t threshold, int32_t* cells) const;
    int64_t RoundWork(const int32_t* cells, int32_t cellCount) const;
    bool CountRound(const int32_t* cells, int32_t cellCount);
    void FanVotes(int32_t i, int32_t side, int32_t group, int32_t corner, const int32_t* bases);
    void FanVotesPortable(int32_t i, int32_t side, int first, int last, int32_t originX, int32_t originY,
                          const int32_t* shiftedBases);
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
    // The vector kernels: each gives exactly what the portable loop in the function that calls it
    // gives.
    void BoxesAvx2(int32_t i, float first, float last, int32_t side, FanBoxes* boxes) const;
    int32_t CellsReachingAvx2(int32_t threshold, int32_t* cells, int32_t* found) const;
    void FanVotesAvx2(int32_t i, int32_t side, int first, int last, int32_t originX, int32_t originY,
                      const int32_t* shiftedBases);
    static void PlaneTopsAvx2(const uint16_t* counts, int32_t radii, uint16_t* planeTop);
#endif
    void WideFanVotes(int32_t i, int32_t side, int32_t group);
    void Flush();
    bool ApplyBox(Region* region, const Pick& box);
    void FindRegionBest(Region* region);
    const Region* BestRegion() const;

    // Whether the vector kernels serve (chosen once, at the start).
    bool vector_;
    VotingPoints points_;
    AngleTables tables_;
    // Per degree a: the least and greatest cosine, the least and greatest sine among a - 3 .. a + 3.
    alignas(16) float extremes_[361][4];
    int32_t padded_;
    int rmin_;
    int rmax_;
    int planes_;
    int32_t minVotes_;
    int32_t groups_;
    int32_t coarseColumns_;
    int32_t coarseRows_;
    int32_t groupCells_;
    int32_t coarseCells_;
    // Per coarse cell (with room for the neighbours of a padding fan's cell), in three stages: while
    // CountBounds runs, the number of fans whose box meets it; then the bound those fans give (that
    // number times MostVotesPerCell); -1 once the cell has been counted exactly.
    int32_t* bound_;
    int32_t* roundBase_;  // where its counts lie while the round that counts it runs, else -1
    // Per fan, fan (group g, side s, point i) at ((g * 2 + s) * padded + i): the coarse cell of its box's
    // first corner, that corner as (cx << 16) | cy, and the box's shape.
    int32_t* fanCell_;
    int32_t* fanCorner_;
    uint8_t* fanShape_;
    bool ReserveRegions(int32_t regions);

    Region* regions_;
    int32_t regionCount_;
    int32_t regionCapacity_;
    int32_t maxRegions_;
    // The regions' counts. A count is at most its coarse cell's bound (each fan that meets the coarse
    // cell puts at most MostVotesPerCell votes into any one of its cells), so 16 bits hold every count
    // of a region whose bound is below 65536. Once a round counts a region of a larger bound, every
    // later vote saturates at 65535 (saturating_): a count of 32767 or more stays at 32767 or more,
    // and the picks read the count limited to kMaxVotes, as the full accumulator's cells give it.
    uint16_t* counts_;
    bool saturating_;
    int32_t* roundCells_;
    int64_t work_;
    int64_t workBudget_;
    int64_t votedCells_;
    // Whether the plane sweep takes over after a give-up, and what it would cost in work units.
    bool sweepAfter_;
    double sweepWork_;
    // The picks the caller asks for (it stops calling Next after that many), and those made; the
    // coarse cells whose bound reaches the fewest votes a pick needs (counted in the first round).
    int32_t picksWanted_;
    int32_t picksMade_;
    int64_t reachableCells_;
    Pick* boxes_;
    int32_t boxCount_;
    int32_t boxCapacity_;
    bool failed_;
    alignas(32) int32_t buffer_[kVoteBuffer + 8];
    int32_t buffered_;
};

CBoundedSearch::CBoundedSearch()
    : vector_(false),
      padded_(0),
      rmin_(0),
      rmax_(0),
      planes_(0),
      minVotes_(1),
      groups_(0),
      coarseColumns_(0),
      coarseRows_(0),
      groupCells_(0),
      coarseCells_(0),
      bound_(nullptr),
      roundBase_(nullptr),
      fanCell_(nullptr),
      fanCorner_(nullptr),
      fanShape_(nullptr),
      regions_(nullptr),
      regionCount_(0),
      regionCapacity_(0),
      maxRegions_(kFirstRound),
      counts_(nullptr),
      saturating_(false),
      roundCells_(nullptr),
      work_(0),
      workBudget_(0),
      votedCells_(0),
      sweepAfter_(false),
      sweepWork_(0.0),
      picksWanted_(0),
      picksMade_(0),
      reachableCells_(0),
      boxes_(nullptr),
      boxCount_(0),
      boxCapacity_(0),
      failed_(false),
      buffered_(0) {
    points_ = VotingPoints{nullptr, nullptr, nullptr, 0};
    tables_ = AngleTables{nullptr, nullptr};
}

CBoundedSearch::~CBoundedSearch() {
    free(bound_);
    free(roundBase_);
    if (fanCell_ != nullptr) {
        // The fans' arrays came from this thread's kept buffer.
        HoughScratch::Give(fanScratch);
    }
    free(regions_);
    if (counts_ != nullptr) {
        // The counts came from this thread's kept buffer.
        HoughScratch::Give(countScratch);
    }
    free(roundCells_);
    free(boxes_);
}

bool CBoundedSearch::Start(const VotingPoints& points, const AngleTables& tables, int64_t columns,
                           int64_t rows, int rmin, int rmax, int minVotes, bool sweepAfter, int picksWanted) {
    // The transform has checked the arguments (see the header); these are the search's own limits.
    if (rmax > Limits::kMaxSearchRadius || columns > Limits::kMaxSearchSide ||
        rows > Limits::kMaxSearchSide || points.count > INT32_MAX - 8) {
        return false;
    }
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
    vector_ = CpuFeatures::HasAvx2();
#endif
    points_ = points;
    tables_ = tables;
    rmin_ = rmin;
    rmax_ = rmax;
    planes_ = rmax - rmin + 1;
    minVotes_ = minVotes;
    groups_ = (planes_ + kGroupRadii - 1) / kGroupRadii;
    coarseColumns_ = int32_t(columns >> kCoarseShift) + 2;
    coarseRows_ = int32_t(rows >> kCoarseShift) + 2;
    const int64_t groupCells = int64_t(coarseColumns_) * coarseRows_;
    const int64_t coarseCells = groupCells * groups_;
    padded_ = (points.count + 7) & ~7;
    const int64_t fans = int64_t(padded_) * 2 * groups_;
    if (coarseCells > Limits::kMaxSearchCoarseCells || fans > Limits::kMaxSearchFans) {
        return false;
    }
    groupCells_ = int32_t(groupCells);
    coarseCells_ = int32_t(coarseCells);
    // The padding fans' cell is coarseCells_; its neighbours reach coarseRows_ + 1 further.
    const size_t slots = size_t(coarseCells_) + size_t(coarseRows_) + 2;
    bound_ = static_cast<int32_t*>(calloc(slots, sizeof(int32_t)));
    roundBase_ = static_cast<int32_t*>(malloc(slots * sizeof(int32_t)));
    // One buffer for the counts of the small fans by shape (see CountBounds) and the three arrays of
    // the fans, the shapes last (one byte more: never empty).
    const size_t anchorSlots = (size_t(coarseCells_) + 1) * 4;
    uint8_t* const fanMemory = static_cast<uint8_t*>(HoughScratch::Take(
        fanScratch, (anchorSlots + 2 * size_t(fans)) * sizeof(int32_t) + size_t(fans) + 1));
    int32_t* anchors = nullptr;
    if (fanMemory != nullptr) {
        anchors = reinterpret_cast<int32_t*>(fanMemory);
        memset(anchors, 0, anchorSlots * sizeof(int32_t));
        fanCell_ = anchors + anchorSlots;
        fanCorner_ = fanCell_ + fans;
        fanShape_ = reinterpret_cast<uint8_t*>(fanCorner_ + fans);
    }
    roundCells_ = static_cast<int32_t*>(malloc(sizeof(int32_t) * (size_t(kMaxRegions) + 1)));
    if (bound_ == nullptr || roundBase_ == nullptr || fanMemory == nullptr || roundCells_ == nullptr ||
        !ReserveRegions(kFirstRound)) {
        return false;
    }
    // -1 in every byte is -1 in every entry.
    memset(roundBase_, 0xFF, slots * sizeof(int32_t));
    // Every fan radius twice: recasting every vote twice. A recast vote costs about half of what a
    // vote of the plane sweep or the full accumulator costs, and a search that needs more than half
    // of its budget still often succeeds (measured: 10 circles over 11 planes on the bundled scene).
    workBudget_ = 2 * fans * kGroupRadii;
    // The regions' counts take no more than half the memory of the full accumulator's cells.
    const int64_t affordable = columns * rows * planes_ / (2 * kRegionCells);
    maxRegions_ = int32_t(affordable < kFirstRound   ? kFirstRound
                          : affordable < kMaxRegions ? affordable
                                                     : kMaxRegions);
    sweepAfter_ = sweepAfter;
    picksWanted_ = picksWanted;
    sweepWork_ = kSweepWorkPerRadius * 2.0 * double(points.count) * double(planes_) +
                 kSweepWorkPerPlane * double(planes_);
    CountBounds(anchors);
    return true;
}

// The coarse boxes of the fans of points i .. i + 7 for radii first .. last on one side: the
// coarse column and row of the least and greatest vote centre, margins included.
void CBoundedSearch::BoxesPortable(int32_t i, float first, float last, int32_t side, FanBoxes* boxes) const {
#if TOOLKIT_GENERIC_VECTORS
    // 4 lanes at a time in generic vectors, with the same operations as the loop below.
    typedef HoughVotes::Floats4 Floats4;
    typedef HoughVotes::Ints4 Ints4;
    // a < b ? a : b and a > b ? a : b lane by lane: the vector minimum and maximum.
    const auto least = [](Floats4 a, Floats4 b) { return a < b ? a : b; };
    const auto greatest = [](Floats4 a, Floats4 b) { return a > b ? a : b; };
    const Floats4 r0 = {first, first, first, first};
    const Floats4 r1 = {last, last, last, last};
    for (int half = 0; half < 2; ++half) {
        const int32_t k = i + 4 * half;
        const float* e0 = extremes_[points_.degrees[k]];
        const float* e1 = extremes_[points_.degrees[k + 1]];
        const float* e2 = extremes_[points_.degrees[k + 2]];
        const float* e3 = extremes_[points_.degrees[k + 3]];
        Floats4 t[4];
        for (int q = 0; q < 4; ++q) {
            t[q] = Floats4{e0[q], e1[q], e2[q], e3[q]};
        }
        Floats4 xf, yf;
        memcpy(&xf, points_.x + k, sizeof(xf));
        memcpy(&yf, points_.y + k, sizeof(yf));
        const Floats4 lowX = least(least(r0 * t[0], r1 * t[0]), least(r0 * t[1], r1 * t[1]));
        const Floats4 highX = greatest(greatest(r0 * t[0], r1 * t[0]), greatest(r0 * t[1], r1 * t[1]));
        const Floats4 lowY = least(least(r0 * t[2], r1 * t[2]), least(r0 * t[3], r1 * t[3]));
        const Floats4 highY = greatest(greatest(r0 * t[2], r1 * t[2]), greatest(r0 * t[3], r1 * t[3]));
        Ints4 x0, x1, y0, y1;
        // Side 0 votes at (xf + r cos, yf + r sin), side 1 at (xf - r cos, yf - r sin).
        if (side == 0) {
            x0 = __builtin_convertvector(lowX + xf, Ints4);
            x1 = __builtin_convertvector(highX + xf, Ints4);
            y0 = __builtin_convertvector(lowY + yf, Ints4);
            y1 = __builtin_convertvector(highY + yf, Ints4);
        } else {
            x0 = __builtin_convertvector(xf - highX, Ints4);
            x1 = __builtin_convertvector(xf - lowX, Ints4);
            y0 = __builtin_convertvector(yf - highY, Ints4);
            y1 = __builtin_convertvector(yf - lowY, Ints4);
        }
        const Ints4 margin = {rmax_, rmax_, rmax_, rmax_};
        x0 = (x0 + margin) >> kCoarseShift;
        x1 = (x1 + margin) >> kCoarseShift;
        y0 = (y0 + margin) >> kCoarseShift;
        y1 = (y1 + margin) >> kCoarseShift;
        memcpy(boxes->x0 + 4 * half, &x0, sizeof(x0));
        memcpy(boxes->x1 + 4 * half, &x1, sizeof(x1));
        memcpy(boxes->y0 + 4 * half, &y0, sizeof(y0));
        memcpy(boxes->y1 + 4 * half, &y1, sizeof(y1));
    }
#else
    for (int lane = 0; lane < 8; ++lane) {
        const float* e = extremes_[points_.degrees[i + lane]];
        const float xf = points_.x[i + lane];
        const float yf = points_.y[i + lane];
        float lowX, highX, lowY, highY;
        CornerRange(first * e[0], last * e[0], first * e[1], last * e[1], &lowX, &highX);
        CornerRange(first * e[2], last * e[2], first * e[3], last * e[3], &lowY, &highY);
        int32_t x0, x1, y0, y1;
        // Side 0 votes at (xf + r cos, yf + r sin), side 1 at (xf - r cos, yf - r sin).
        if (side == 0) {
            x0 = int32_t(lowX + xf);
            x1 = int32_t(highX + xf);
            y0 = int32_t(lowY + yf);
            y1 = int32_t(highY + yf);
        } else {
            x0 = int32_t(xf - highX);
            x1 = int32_t(xf - lowX);
            y0 = int32_t(yf - highY);
            y1 = int32_t(yf - lowY);
        }
        boxes->x0[lane] = (x0 + rmax_) >> kCoarseShift;
        boxes->x1[lane] = (x1 + rmax_) >> kCoarseShift;
        boxes->y0[lane] = (y0 + rmax_) >> kCoarseShift;
        boxes->y1[lane] = (y1 + rmax_) >> kCoarseShift;
    }
#endif
}

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
// BoxesPortable, 8 lanes at once with the same operations.
__attribute__((target("avx2"))) void CBoundedSearch::BoxesAvx2(int32_t i, float first, float last,
                                                               int32_t side, FanBoxes* boxes) const {
    // The extremes of the 8 points, transposed into one vector each.
    __m256 t[4];
    for (int k = 0; k < 4; ++k) {
        t[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(extremes_[points_.degrees[i + k]])),
                                    _mm_load_ps(extremes_[points_.degrees[i + k + 4]]), 1);
    }
    const __m256 u0 = _mm256_unpacklo_ps(t[0], t[1]);
    const __m256 u1 = _mm256_unpackhi_ps(t[0], t[1]);
    const __m256 u2 = _mm256_unpacklo_ps(t[2], t[3]);
    const __m256 u3 = _mm256_unpackhi_ps(t[2], t[3]);
    const __m256 c0 = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 c1 = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s0 = _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s1 = _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 xf = _mm256_loadu_ps(points_.x + i);
    const __m256 yf = _mm256_loadu_ps(points_.y + i);
    const __m256 r0 = _mm256_set1_ps(first);
    const __m256 r1 = _mm256_set1_ps(last);
    __m256 p1 = _mm256_mul_ps(r0, c0), p2 = _mm256_mul_ps(r1, c0);
    __m256 p3 = _mm256_mul_ps(r0, c1), p4 = _mm256_mul_ps(r1, c1);
    const __m256 lowX = _mm256_min_ps(_mm256_min_ps(p1, p2), _mm256_min_ps(p3, p4));
    const __m256 highX = _mm256_max_ps(_mm256_max_ps(p1, p2), _mm256_max_ps(p3, p4));
    p1 = _mm256_mul_ps(r0, s0);
    p2 = _mm256_mul_ps(r1, s0);
    p3 = _mm256_mul_ps(r0, s1);
    p4 = _mm256_mul_ps(r1, s1);
    const __m256 lowY = _mm256_min_ps(_mm256_min_ps(p1, p2), _mm256_min_ps(p3, p4));
    const __m256 highY = _mm256_max_ps(_mm256_max_ps(p1, p2), _mm256_max_ps(p3, p4));
    __m256i x0, x1, y0, y1;
    if (side == 0) {
        x0 = _mm256_cvttps_epi32(_mm256_add_ps(lowX, xf));
        x1 = _mm256_cvttps_epi32(_mm256_add_ps(highX, xf));
        y0 = _mm256_cvttps_epi32(_mm256_add_ps(lowY, yf));
        y1 = _mm256_cvttps_epi32(_mm256_add_ps(highY, yf));
    } else {
        x0 = _mm256_cvttps_epi32(_mm256_sub_ps(xf, highX));
        x1 = _mm256_cvttps_epi32(_mm256_sub_ps(xf, lowX));
        y0 = _mm256_cvttps_epi32(_mm256_sub_ps(yf, highY));
        y1 = _mm256_cvttps_epi32(_mm256_sub_ps(yf, lowY));
    }
    const __m256i margin = _mm256_set1_epi32(rmax_);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(boxes->x0),
                        _mm256_srai_epi32(_mm256_add_epi32(x0, margin), kCoarseShift));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(boxes->x1),
                        _mm256_srai_epi32(_mm256_add_epi32(x1, margin), kCoarseShift));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(boxes->y0),
                        _mm256_srai_epi32(_mm256_add_epi32(y0, margin), kCoarseShift));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(boxes->y1),
                        _mm256_srai_epi32(_mm256_add_epi32(y1, margin), kCoarseShift));
}
#endif

// The bounds: for every fan, the box of centres that its votes land in, and a count for every coarse
// cell that the box meets. The box comes from the fan's extreme radii and the extreme cosines and
// sines of its 7 angles: each coordinate of a vote is a product, a sum and a truncation, each
// monotonic in its operands, so the corners of (radius x table value) bound every vote. The
// products are the same single roundings as the votes' own.
//
// A box of at most 2 x 2 coarse cells (nearly every one) is counted once, in anchors, under its first
// cell and its shape (4 * cell + (dx << 1 | dy)); a pass over the cells afterwards adds those counts to
// the cells each shape covers. That is one increment per fan in place of up to four.
void CBoundedSearch::CountBounds(int32_t* anchors) {
    // Per degree a: the least and greatest cosine and sine among the entries a - 3 .. a + 3.
    for (int a = 0; a <= 360; ++a) {
        float* e = extremes_[a];
        e[0] = e[1] = tables_.cosine[a - 3];
        e[2] = e[3] = tables_.sine[a - 3];
        for (int k = a - 2; k <= a + 3; ++k) {
            e[0] = tables_.cosine[k] < e[0] ? tables_.cosine[k] : e[0];
            e[1] = tables_.cosine[k] > e[1] ? tables_.cosine[k] : e[1];
            e[2] = tables_.sine[k] < e[2] ? tables_.sine[k] : e[2];
            e[3] = tables_.sine[k] > e[3] ? tables_.sine[k] : e[3];
        }
    }
    int32_t* const fanCount = bound_;
    const int32_t rows = coarseRows_;
    // Fan by fan in the order of the arrays: one stream of stores into each, and the counts of one
    // group at a time.
    for (int32_t g = 0; g < groups_; ++g) {
        const int first = rmin_ + g * kGroupRadii;
        const int last = rmax_ - first < kGroupRadii ? rmax_ : first + kGroupRadii - 1;
        for (int32_t side = 0; side < 2; ++side) {
            for (int32_t i = 0; i < padded_; i += 8) {
                FanBoxes boxes;
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
                if (vector_) {
                    BoxesAvx2(i, float(first), float(last), side, &boxes);
                } else
#endif
                {
                    BoxesPortable(i, float(first), float(last), side, &boxes);
                }
                const int64_t f = (int64_t(g) * 2 + side) * padded_ + i;
                // Bit l set: fan i + l has a box of at most 2 x 2 cells, stored and counted here; the
                // loop below takes the others, with the same expressions one lane at a time.
                int small = 0;
#if TOOLKIT_GENERIC_VECTORS
                typedef HoughVotes::Ints4 Ints4;
                typedef uint8_t Bytes4 __attribute__((vector_size(4)));
                const Ints4 padding = {coarseCells_, coarseCells_, coarseCells_, coarseCells_};
                const Ints4 groupBase = {g * groupCells_, g * groupCells_, g * groupCells_, g * groupCells_};
                const Ints4 rowsVector = {rows, rows, rows, rows};
                const Ints4 one = {1, 1, 1, 1};
                const Ints4 huge = {kHugeFan, kHugeFan, kHugeFan, kHugeFan};
                const Ints4 span = {kMaxSpan, kMaxSpan, kMaxSpan, kMaxSpan};
                const Ints4 count = {points_.count, points_.count, points_.count, points_.count};
                for (int half = 0; half < 2; ++half) {
                    const int k = 4 * half;
                    Ints4 x0, x1, y0, y1;
                    memcpy(&x0, boxes.x0 + k, sizeof(x0));
                    memcpy(&x1, boxes.x1 + k, sizeof(x1));
                    memcpy(&y0, boxes.y0 + k, sizeof(y0));
                    memcpy(&y1, boxes.y1 + k, sizeof(y1));
                    const Ints4 lanes = {i + k, i + k + 1, i + k + 2, i + k + 3};
                    // All ones where the fan is a point's, 0 for a padding fan.
                    const Ints4 valid = lanes < count;
                    const Ints4 c = valid ? groupBase + x0 * rowsVector + y0 : padding;
                    const Ints4 dx = (x1 - x0) & valid;
                    const Ints4 dy = (y1 - y0) & valid;
                    const Ints4 corner = (x0 << 16) | y0;
                    const Ints4 smallBox = (dx | dy) <= one;
                    const Ints4 shape = (smallBox | ((dx <= span) & (dy <= span))) ? (dx << 4) | dy : huge;
                    const Ints4 anchor = (c << 2) + ((dx << 1) | dy);
                    const Bytes4 shapeBytes = __builtin_convertvector(shape, Bytes4);
                    memcpy(fanCell_ + f + k, &c, sizeof(c));
                    memcpy(fanCorner_ + f + k, &corner, sizeof(corner));
                    memcpy(fanShape_ + f + k, &shapeBytes, sizeof(shapeBytes));
                    for (int q = 0; q < 4; ++q) {
                        if (smallBox[q] != 0) {
                            ++anchors[anchor[q]];
                            small |= 1 << (k + q);
                        }
                    }
                }
#endif
                for (int lane = 0; lane < 8; ++lane) {
                    if ((small >> lane & 1) != 0) {
                        continue;
                    }
                    // Padding fans meet only the padding cell, which no round counts.
                    const bool valid = i + lane < points_.count;
                    const int32_t c =
                        valid ? g * groupCells_ + boxes.x0[lane] * rows + boxes.y0[lane] : coarseCells_;
                    const int32_t dx = valid ? boxes.x1[lane] - boxes.x0[lane] : 0;
                    const int32_t dy = valid ? boxes.y1[lane] - boxes.y0[lane] : 0;
                    fanCell_[f + lane] = c;
                    fanCorner_[f + lane] = (boxes.x0[lane] << 16) | boxes.y0[lane];
                    if ((dx | dy) <= 1) {
                        fanShape_[f + lane] = uint8_t((dx << 4) | dy);
                        ++anchors[4 * c + ((dx << 1) | dy)];
                    } else {
                        fanShape_[f + lane] =
                            dx <= kMaxSpan && dy <= kMaxSpan ? uint8_t((dx << 4) | dy) : kHugeFan;
                        for (int32_t x = 0; x <= dx; ++x) {
                            for (int32_t y = 0; y <= dy; ++y) {
                                ++fanCount[c + x * rows + y];
                            }
                        }
                    }
                }
            }
        }
    }
    // dx and dy are 0 or 1: the box covers c and, where they are 1, the next column, row or both. The
    // padding cell coarseCells_ is an anchor too.
    for (int32_t c = 0; c <= coarseCells_; ++c) {
        const int32_t* const shapes = anchors + 4 * c;
        const int32_t both = shapes[3];
        fanCount[c] += shapes[0] + shapes[1] + shapes[2] + both;
        fanCount[c + 1] += shapes[1] + both;
        fanCount[c + rows] += shapes[2] + both;
        fanCount[c + rows + 1] += both;
    }
    // Bounds: fans times the most votes a fan can put into one cell of the coarse cell.
    const int32_t zeroCell = rmax_ >> kCoarseShift;
    for (int32_t g = 0; g < groups_; ++g) {
        const int ordinary = MostVotesPerCell(rmin_ + g * kGroupRadii, false);
        const int wide = MostVotesPerCell(rmin_ + g * kGroupRadii, true);
        for (int32_t x = 0; x < coarseColumns_; ++x) {
            for (int32_t y = 0; y < coarseRows_; ++y) {
                const int32_t c = g * groupCells_ + x * coarseRows_ + y;
                const bool twoWide = x == zeroCell || y == zeroCell;
                votedCells_ += bound_[c] > 0 ? 1 : 0;
                bound_[c] *= twoWide ? wide : ordinary;
            }
        }
    }
}

Outcome CBoundedSearch::Next(Pick* pick) {
    if (failed_) {
        return eGivenUp;
    }
    int32_t* const cells = roundCells_;
    for (;;) {
        const Region* best = BestRegion();
        int32_t threshold = minVotes_;
        if (best != nullptr && best->best.count > threshold) {
            threshold = best->best.count;
        }
        int32_t found = 0;
        if (regionCount_ == 0) {
            // The strongest bounds first, kept in falling order.
            int32_t top[kFirstRound];
            reachableCells_ = 0;
            for (int32_t c = 0; c < coarseCells_; ++c) {
                const int32_t b = bound_[c];
                if (b < threshold) {
                    continue;
                }
                ++reachableCells_;
                if (found == kFirstRound && b <= top[found - 1]) {
                    continue;
                }
                int32_t k = found < kFirstRound ? found++ : found - 1;
                while (k > 0 && top[k - 1] < b) {
                    top[k] = top[k - 1];
                    cells[k] = cells[k - 1];
                    --k;
                }
                top[k] = b;
                cells[k] = c;
            }
        } else {
            found = CellsReaching(threshold, cells);
        }
        if (found == 0) {
            if (best == nullptr || best->best.count < minVotes_) {
                return eNone;
            }
            *pick = best->best;
            ++picksMade_;
            return eFound;
        }
        const int64_t roundWork = RoundWork(cells, found);
        bool giveUp = regionCount_ + found > maxRegions_ || work_ + roundWork > workBudget_;
        if (sweepAfter_) {
            const double round = kRecastPerRoundWork * double(roundWork) + kRegionWork * double(found);
            const double spent = double(work_) + kRegionWork * double(regionCount_);
            giveUp = giveUp || round > kRoundShare * sweepWork_ || spent + round > kSpentShare * sweepWork_;
            // This round's count gives the next pick at best; the ones after it need room of their own
            // (see kPickShare).
            const int64_t later = int64_t(picksWanted_) - picksMade_ - 1;
            giveUp = giveUp || (reachableCells_ > maxRegions_ &&
                                int64_t(regionCount_) + found +
                                        (later > 0 ? later : 0) * (int64_t(maxRegions_) / kPickShare) >
                                    maxRegions_);
        } else {
            giveUp = giveUp || (regionCount_ + found) * kShareOfVotedCells > votedCells_;
        }
        if (giveUp) {
            return eGivenUp;
        }
        if (!ReserveRegions(regionCount_ + found)) {
            failed_ = true;
            return eGivenUp;
        }
        if (!CountRound(cells, found)) {
            failed_ = true;
            return eGivenUp;
        }
    }
}

// About the least work of counting the given coarse cells, read off their bounds: every fan that
// meets one recasts its radii, and a fan of a 2 x 2 box meets at most 4 of them. It lets the search
// give up before a round it cannot afford rather than after.
int64_t CBoundedSearch::RoundWork(const int32_t* cells, int32_t cellCount) const {
    const int32_t zeroCell = rmax_ >> kCoarseShift;
    int64_t work = 0;
    for (int32_t k = 0; k < cellCount; ++k) {
        const int32_t c = cells[k];
        const int32_t g = c / groupCells_;
        const int32_t x = (c % groupCells_) / coarseRows_;
        const int32_t y = (c % groupCells_) % coarseRows_;
        const int most = MostVotesPerCell(rmin_ + g * kGroupRadii, x == zeroCell || y == zeroCell);
        const int radii = planes_ - g * kGroupRadii < kGroupRadii ? planes_ - g * kGroupRadii : kGroupRadii;
        work += int64_t(bound_[c] / most) * radii;
    }
    return work / 4;
}

// The coarse cells, in index order, whose bound reaches threshold (counted ones hold -1): at most
// maxRegions_ + 1 of them, which is enough to tell that a round would take too many.
int32_t CBoundedSearch::CellsReaching(int32_t threshold, int32_t* cells) const {
    int32_t found = 0;
    int32_t c = 0;
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
    if (vector_) {
        c = CellsReachingAvx2(threshold, cells, &found);
    } else
#endif
    {
        // Groups of 8 bounds, passing over those where none reaches the threshold (most of them)
        // after a test in generic vectors. Locals, as the stores into cells could change any member
        // as far as the compiler knows.
        const int32_t* const bound = bound_;
        const int32_t coarseCells = coarseCells_;
        const int32_t most = maxRegions_;
        for (; c + 8 <= coarseCells && found <= most; c += 8) {
#if TOOLKIT_GENERIC_VECTORS
            const HoughVotes::Ints4 thresholds = {threshold, threshold, threshold, threshold};
            HoughVotes::Ints4 low, high;
            memcpy(&low, bound + c, sizeof(low));
            memcpy(&high, bound + c + 4, sizeof(high));
            // Comparisons give -1 in the lanes where they hold.
            const HoughVotes::Ints4 reach = (low >= thresholds) | (high >= thresholds);
            const int32_t any = reach[0] | reach[1] | reach[2] | reach[3];
#else
            int32_t any = 0;
            for (int k = 0; k < 8; ++k) {
                any |= bound[c + k] >= threshold ? -1 : 0;
            }
#endif
            for (int k = 0; k < 8 && any != 0 && found <= most; ++k) {
                if (bound[c + k] >= threshold) {
                    cells[found++] = c + k;
                }
            }
        }
    }
    for (; c < coarseCells_ && found <= maxRegions_; ++c) {
        if (bound_[c] >= threshold) {
            cells[found++] = c;
        }
    }
    return found;
}

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
// CellsReaching over whole groups of 8 bounds; returns the first cell it did not look at.
__attribute__((target("avx2"))) int32_t CBoundedSearch::CellsReachingAvx2(int32_t threshold, int32_t* cells,
                                                                          int32_t* found) const {
    const __m256i below = _mm256_set1_epi32(threshold - 1);
    int32_t n = *found;
    int32_t c = 0;
    for (; c + 8 <= coarseCells_ && n <= maxRegions_; c += 8) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bound_ + c));
        int mask = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(b, below)));
        while (mask != 0 && n <= maxRegions_) {
            cells[n++] = c + __builtin_ctz(unsigned(mask));
            mask &= mask - 1;
        }
    }
    *found = n;
    // Stopped early with enough cells: nothing is left to look at.
    return n > maxRegions_ ? coarseCells_ : c;
}
#endif

// Exact counts for the given coarse cells: every fan whose box meets one of them casts its votes
// again, and those landing in them are counted.
bool CBoundedSearch::CountRound(const int32_t* cells, int32_t cellCount) {
    bool groupInRound[(Limits::kMaxSearchRadius + kGroupRadii) / kGroupRadii + 1] = {};
    const int32_t firstRegion = regionCount_;
    for (int32_t k = 0; k < cellCount; ++k) {
        Region& region = regions_[regionCount_];
        const int32_t c = cells[k];
        region.cell = c;
        region.group = c / groupCells_;
        region.cx = (c % groupCells_) / coarseRows_;
        region.cy = (c % groupCells_) % coarseRows_;
        region.radii = planes_ - region.group * kGroupRadii < kGroupRadii
                           ? planes_ - region.group * kGroupRadii
                           : kGroupRadii;
        const int32_t base = regionCount_ * kRegionCells;
        memset(counts_ + base, 0, sizeof(uint16_t) * size_t(region.radii) * kPlaneCells);
        saturating_ = saturating_ || bound_[c] > 65535;
        roundBase_[c] = base;
        bound_[c] = -1;
        groupInRound[region.group] = true;
        ++regionCount_;
    }
    // Locals: the calls below could change any member as far as the compiler knows.
    const int32_t rows = coarseRows_;
    const int32_t count = points_.count;
    const int32_t* const fanCell = fanCell_;
    const uint8_t* const fanShape = fanShape_;
    const int32_t* const fanCorner = fanCorner_;
    const int32_t* const roundBase = roundBase_;
    int64_t work = work_;
    for (int32_t g = 0; g < groups_; ++g) {
        if (!groupInRound[g]) {
            continue;
        }
        const int64_t radii = rmax_ - (rmin_ + g * kGroupRadii) < kGroupRadii
                                  ? rmax_ - (rmin_ + g * kGroupRadii) + 1
                                  : kGroupRadii;
        work += 2 * int64_t(count) / kScansPerWork;
        for (int32_t side = 0; side < 2; ++side) {
            const int64_t fans = (int64_t(g) * 2 + side) * padded_;
            for (int32_t i = 0; i < count; ++i) {
                const int32_t c = fanCell[fans + i];
                const int32_t shape = fanShape[fans + i];
                // shape is (dx << 4) | dy: no bit of 0xEE set means that dx and dy are 0 or 1.
                if ((shape & 0xEE) == 0) {
                    // A box of at most 2 x 2 coarse cells: the bases of those it covers, -1 for the
                    // others and for cells outside this round. d - 1 is 0 where the box reaches the
                    // next row or column (d = 1) and -1, all bits set, where it does not, so the OR
                    // keeps a base only for a cell that the box covers.
                    const int32_t dx = shape >> 4;
                    const int32_t dy = shape & 1;
                    int32_t bases[4];
                    bases[0] = roundBase[c];
                    bases[1] = roundBase[c + 1] | (dy - 1);
                    bases[2] = roundBase[c + rows] | (dx - 1);
                    bases[3] = roundBase[c + rows + 1] | ((dx & dy) - 1);
                    // Their AND has the sign bit only if all four have it: the fan is skipped when
                    // none of the cells it covers is counted in this round.
                    if ((bases[0] & bases[1] & bases[2] & bases[3]) >= 0) {
                        FanVotes(i, side, g, fanCorner[fans + i], bases);
                        work += radii;
                    }
                } else if (shape != kHugeFan) {
                    bool meets = false;
                    for (int32_t x = 0; x <= (shape >> 4) && !meets; ++x) {
                        for (int32_t y = 0; y <= (shape & 15); ++y) {
                            meets = meets || roundBase[c + x * rows + y] >= 0;
                        }
                    }
                    if (meets) {
                        WideFanVotes(i, side, g);
                        work += 7 * radii;
                    }
                } else {
                    WideFanVotes(i, side, g);
                    work += 7 * radii;
                }
            }
        }
    }
    work_ = work;
    Flush();
    for (int32_t r = firstRegion; r < regionCount_; ++r) {
        roundBase_[regions_[r].cell] = -1;
        for (int32_t b = 0; b < boxCount_; ++b) {
            ApplyBox(&regions_[r], boxes_[b]);
        }
        FindRegionBest(&regions_[r]);
    }
    return true;
}

// The votes of a fan whose box lies in 2 x 2 coarse cells. bases[q] is where the counts of box cell
// q = 2 * (column - first column) + (row - first row) lie, -1 for cells not counted in this round.
// corner is the box's first coarse cell as (column << 16) | row.
void CBoundedSearch::FanVotes(int32_t i, int32_t side, int32_t group, int32_t corner, const int32_t* bases) {
    // Box cell q = 2 qx + qy holds (lx, ly) = (16 qx + x, 16 qy + y) relative to the box's first
    // centre; its counts of plane r lie at bases[q] + (r - first) 256 + 16 x + y, which is
    // shifted[q] + 16 lx + ly for the shifted bases below. Cells outside the round get, for the
    // AVX2 loop, a large negative base, whatever is added to it, whose votes it drops from the
    // buffer; the portable loop counts their votes into the spare region after the reserved ones
    // (ReserveRegions), whose counts nothing reads.
    const int32_t absent = vector_ ? INT32_MIN / 2 : regionCapacity_ * kRegionCells;
    const int32_t shifts[4] = {0, -kCoarse, -kPlaneCells, -kPlaneCells - kCoarse};
    int32_t shifted[4];
    for (int q = 0; q < 4; ++q) {
        shifted[q] = (bases[q] < 0 ? absent : bases[q]) + shifts[q];
    }
    // Votes relative to the box's first centre: X + rmax - 16 cx0, Y + rmax - 16 cy0, in 0 .. 31.
    const int32_t originX = ((corner >> 16) << kCoarseShift) - rmax_;
    const int32_t originY = ((corner & 0xFFFF) << kCoarseShift) - rmax_;
    const int first = rmin_ + group * kGroupRadii;
    const int last = rmax_ - first < kGroupRadii ? rmax_ : first + kGroupRadii - 1;
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
    if (vector_) {
        FanVotesAvx2(i, side, first, last, originX, originY, shifted);
    } else
#endif
    {
        FanVotesPortable(i, side, first, last, originX, originY, shifted);
    }
    if (buffered_ > kVoteBuffer - 8 * kGroupRadii) {
        Flush();
    }
}

// The loop of FanVotes, 7 angles at a time in two generic vectors of 4 lanes (lane 7 is one degree
// beyond the fan, still inside the tables, and dropped). A vote of the fan lies in box cell
// q = 0 .. 3. Without a vector compress, picking the kept votes out one lane at a time cost more
// than counting them, so this loop counts every vote where it lands, straight into the counts: the
// votes in box cells outside the round land in the spare region (see FanVotes). The counts are the
// same as through the buffer, as adding ones does not depend on their order (saturating or not).
void CBoundedSearch::FanVotesPortable(int32_t i, int32_t side, int first, int last, int32_t originX,
                                      int32_t originY, const int32_t* shiftedBases) {
    const int32_t a = points_.degrees[i];
    const float* c = tables_.cosine + (a - 3);
    const float* s = tables_.sine + (a - 3);
    const float xf = points_.x[i];
    const float yf = points_.y[i];
    const int32_t* const b = shiftedBases;
    uint16_t* const counts = counts_;
    const bool saturating = saturating_;
#if TOOLKIT_GENERIC_VECTORS
    typedef HoughVotes::Floats4 Floats4;
    typedef HoughVotes::Ints4 Ints4;
    Floats4 cLow, cHigh, sLow, sHigh;
    memcpy(&cLow, c, sizeof(cLow));
    memcpy(&cHigh, c + 4, sizeof(cHigh));
    memcpy(&sLow, s, sizeof(sLow));
    memcpy(&sHigh, s + 4, sizeof(sHigh));
    const Floats4 xs = {xf, xf, xf, xf};
    const Floats4 ys = {yf, yf, yf, yf};
    // The base of box cell q = 2 qx + qy by two selections: by qy between b0 and b1 and between b2
    // and b3, then by qx between the two; x ^ (m & (x ^ y)) is y where m is -1 and x where it is 0.
    const Ints4 base0 = {b[0], b[0], b[0], b[0]};
    const Ints4 base2 = {b[2], b[2], b[2], b[2]};
    const Ints4 flip01 = base0 ^ b[1];
    const Ints4 flip23 = base2 ^ b[3];
    for (int r = first; r <= last; ++r) {
        const float rf = float(r);
        const Floats4 rs = {rf, rf, rf, rf};
        const int32_t plane = (r - first) * kPlaneCells;
        Ints4 X[2], Y[2];
        HoughVotes::Centres4(xs, ys, cLow, sLow, rs, side, &X[0], &Y[0]);
        HoughVotes::Centres4(xs, ys, cHigh, sHigh, rs, side, &X[1], &Y[1]);
        // Unsigned, as every index of lanes 0 .. 6 is: no sign extension before the address.
        uint32_t index[8];
        for (int half = 0; half < 2; ++half) {
            const Ints4 lx = X[half] - originX;
            const Ints4 ly = Y[half] - originY;
            // In lanes 0 .. 6, lx and ly lie in 0 .. 31: bit 4 is qx and qy. Comparisons give -1 in
            // the lanes where they hold.
            const Ints4 qx = (lx & kCoarse) == kCoarse;
            const Ints4 qy = (ly & kCoarse) == kCoarse;
            const Ints4 low = base0 ^ (qy & flip01);
            const Ints4 high = base2 ^ (qy & flip23);
            const Ints4 base = low ^ (qx & (low ^ high));
            // A product rather than a shift: lane 7's lx may be negative.
            const Ints4 cell = base + plane + lx * kCoarse + ly;
            memcpy(index + 4 * half, &cell, sizeof(cell));
        }
        if (saturating) {
            for (int lane = 0; lane < 7; ++lane) {
                uint16_t& n = counts[index[lane]];
                n = uint16_t(n + (n != 0xFFFF ? 1 : 0));
            }
        } else {
            for (int lane = 0; lane < 7; ++lane) {
                ++counts[index[lane]];
            }
        }
    }
#else
    for (int r = first; r <= last; ++r) {
        const float rf = float(r);
        const int32_t plane = (r - first) * kPlaneCells;
        for (int lane = 0; lane < 7; ++lane) {
            int32_t X, Y;
            HoughVotes::Centre(xf, yf, c[lane], s[lane], rf, side, &X, &Y);
            const int32_t lx = X - originX;
            const int32_t ly = Y - originY;
            const int32_t q = ((lx >> kCoarseShift) << 1) | (ly >> kCoarseShift);
            uint16_t& n = counts[b[q] + plane + lx * kCoarse + ly];
            n = uint16_t(n + (!saturating || n != 0xFFFF ? 1 : 0));
        }
    }
#endif
}

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
// FanVotesPortable, 8 lanes at once with the same operations.
__attribute__((target("avx2"))) void CBoundedSearch::FanVotesAvx2(int32_t i, int32_t side, int first,
                                                                  int last, int32_t originX, int32_t originY,
                                                                  const int32_t* shiftedBases) {
    const int32_t a = points_.degrees[i];
    const __m256 c = _mm256_loadu_ps(tables_.cosine + (a - 3));
    const __m256 s = _mm256_loadu_ps(tables_.sine + (a - 3));
    const __m256 xf = _mm256_set1_ps(points_.x[i]);
    const __m256 yf = _mm256_set1_ps(points_.y[i]);
    const __m256i originXs = _mm256_set1_epi32(originX);
    const __m256i originYs = _mm256_set1_epi32(originY);
    const int32_t absent = INT32_MIN / 2;
    __m256i shifted = _mm256_setr_epi32(shiftedBases[0], shiftedBases[1], shiftedBases[2], shiftedBases[3],
                                        absent, absent, absent, absent);
    const __m256i nextPlane = _mm256_set1_epi32(kPlaneCells);
    // Locals, so that the stores into the buffer need not reload them.
    int32_t* const buffer = buffer_;
    int32_t buffered = buffered_;
    __m256 rf = _mm256_set1_ps(float(first));
    const __m256 step = _mm256_set1_ps(1.0f);
    for (int r = first; r <= last;
         ++r, rf = _mm256_add_ps(rf, step), shifted = _mm256_add_epi32(shifted, nextPlane)) {
        __m256i X, Y;
        HoughVotes::Centres(xf, yf, c, s, rf, side, &X, &Y);
        const __m256i lx = _mm256_sub_epi32(X, originXs);
        const __m256i ly = _mm256_sub_epi32(Y, originYs);
        const __m256i q = _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(lx, kCoarseShift), 1),
                                          _mm256_srli_epi32(ly, kCoarseShift));
        const __m256i index = _mm256_add_epi32(_mm256_permutevar8x32_epi32(shifted, q),
                                               _mm256_add_epi32(_mm256_slli_epi32(lx, kCoarseShift), ly));
        const int mask = ~_mm256_movemask_ps(_mm256_castsi256_ps(index)) & 0x7F;
        const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kCompress.lanes[mask]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(buffer + buffered),
                            _mm256_permutevar8x32_epi32(index, order));
        buffered += kCompress.counts[mask];
    }
    buffered_ = buffered;
}
#endif

// The votes of a fan with a larger box, one at a time, each looked up in its own coarse cell.
void CBoundedSearch::WideFanVotes(int32_t i, int32_t side, int32_t group) {
    const int first = rmin_ + group * kGroupRadii;
    const int last = rmax_ - first < kGroupRadii ? rmax_ : first + kGroupRadii - 1;
    const int32_t a = points_.degrees[i];
    const float xf = points_.x[i];
    const float yf = points_.y[i];
    for (int k = a - 3; k <= a + 3; ++k) {
        const float c = tables_.cosine[k];
        const float s = tables_.sine[k];
        for (int r = first; r <= last; ++r) {
            int32_t X, Y;
            HoughVotes::Centre(xf, yf, c, s, float(r), side, &X, &Y);
            X += rmax_;
            Y += rmax_;
            const int32_t cell =
                group * groupCells_ + (X >> kCoarseShift) * coarseRows_ + (Y >> kCoarseShift);
            const int32_t base = roundBase_[cell];
            if (base >= 0) {
                uint16_t& n = counts_[base + (r - first) * kPlaneCells +
                                      ((X & (kCoarse - 1)) << kCoarseShift) + (Y & (kCoarse - 1))];
                n = uint16_t(n + (n != 0xFFFF ? 1 : 0));
            }
        }
    }
}

void CBoundedSearch::Flush() {
    uint16_t* const counts = counts_;
    const int32_t* const buffer = buffer_;
    const int32_t buffered = buffered_;
    if (saturating_) {
        for (int32_t k = 0; k < buffered; ++k) {
            uint16_t& n = counts[buffer[k]];
            n = uint16_t(n + (n != 0xFFFF ? 1 : 0));
        }
    } else {
        for (int32_t k = 0; k < buffered; ++k) {
            ++counts[buffer[k]];
        }
    }
    buffered_ = 0;
}

// Clears the part of a suppression box that lies in a region; false when none does.
bool CBoundedSearch::ApplyBox(Region* region, const Pick& box) {
    const int64_t r0 = int64_t(region->group) * kGroupRadii;
    const int64_t x0 = int64_t(region->cx) << kCoarseShift;
    const int64_t y0 = int64_t(region->cy) << kCoarseShift;
    const int64_t rFirst = box.ri - kSuppressionRadius > r0 ? box.ri - kSuppressionRadius : r0;
    const int64_t rLast = box.ri + kSuppressionRadius < r0 + region->radii - 1 ? box.ri + kSuppressionRadius
                                                                               : r0 + region->radii - 1;
    const int64_t xFirst = box.sx - kSuppressionRadius > x0 ? box.sx - kSuppressionRadius : x0;
    const int64_t xLast =
        box.sx + kSuppressionRadius < x0 + kCoarse - 1 ? box.sx + kSuppressionRadius : x0 + kCoarse - 1;
    const int64_t yFirst = box.sy - kSuppressionRadius > y0 ? box.sy - kSuppressionRadius : y0;
    const int64_t yLast =
        box.sy + kSuppressionRadius < y0 + kCoarse - 1 ? box.sy + kSuppressionRadius : y0 + kCoarse - 1;
    if (rFirst > rLast || xFirst > xLast || yFirst > yLast) {
        return false;
    }
    uint16_t* counts = counts_ + int64_t(region - regions_) * kRegionCells;
    for (int64_t r = rFirst; r <= rLast; ++r) {
        for (int64_t x = xFirst; x <= xLast; ++x) {
            for (int64_t y = yFirst; y <= yLast; ++y) {
                counts[(r - r0) * kPlaneCells + ((x - x0) << kCoarseShift) + (y - y0)] = 0;
            }
        }
    }
    return true;
}

// The region's largest count (a full counter stays at kMaxVotes) and its first cell in index order.
void CBoundedSearch::FindRegionBest(Region* region) {
    const uint16_t* counts = counts_ + int64_t(region - regions_) * kRegionCells;
    const int32_t cells = region->radii * kPlaneCells;
    // The largest count of each plane.
    uint16_t planeTop[kGroupRadii];
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
    if (vector_) {
        PlaneTopsAvx2(counts, region->radii, planeTop);
    } else
#endif
    {
        // Per plane, 16 partial maxima, which the compiler keeps in independent vectors. In 16
        // bits, as the counts are: SSE2 has an unsigned 16-bit maximum by a saturating
        // subtraction, and none for 32-bit lanes.
        for (int32_t p = 0; p < region->radii; ++p) {
            uint16_t part[16] = {};
            for (int32_t k = p * kPlaneCells; k < (p + 1) * kPlaneCells; k += 16) {
                for (int lane = 0; lane < 16; ++lane) {
                    part[lane] = counts[k + lane] > part[lane] ? counts[k + lane] : part[lane];
                }
            }
            planeTop[p] = 0;
            for (int lane = 0; lane < 16; ++lane) {
                planeTop[p] = part[lane] > planeTop[p] ? part[lane] : planeTop[p];
            }
        }
    }
    int32_t largest = 0;
    for (int32_t p = 0; p < region->radii; ++p) {
        largest = planeTop[p] > largest ? planeTop[p] : largest;
    }
    largest = largest < kMaxVotes ? largest : kMaxVotes;
    // The search below for the first cell that holds it starts at the first plane whose maximum
    // reaches the (limited) largest count: no cell before it holds one.
    int32_t start = 0;
    while (planeTop[start / kPlaneCells] < largest) {
        start += kPlaneCells;
    }
    // The first cell that holds it: the first run of 16 cells with one, then the cell in it. The
    // comparison in 16 bits (largest is at most kMaxVotes) with all bits set where it holds, which
    // the compiler keeps in vectors of 16-bit lanes.
    const uint16_t top = uint16_t(largest);
    int32_t k = start;
    for (; k < cells; k += 16) {
        uint16_t any = 0;
        for (int lane = 0; lane < 16; ++lane) {
            any |= uint16_t(counts[k + lane] >= top ? 0xFFFF : 0);
        }
        if (any != 0) {
            break;
        }
    }
    if (k == cells) {
        k = 0;
    } else {
        while (counts[k] < largest) {
            ++k;
        }
    }
    region->best.count = largest;
    region->best.ri = int64_t(region->group) * kGroupRadii + (k >> (2 * kCoarseShift));
    region->best.sx = (int64_t(region->cx) << kCoarseShift) + ((k >> kCoarseShift) & (kCoarse - 1));
    region->best.sy = (int64_t(region->cy) << kCoarseShift) + (k & (kCoarse - 1));
}

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
// The largest count of each of the region's planes.
__attribute__((target("avx2"))) void CBoundedSearch::PlaneTopsAvx2(const uint16_t* counts, int32_t radii,
                                                                   uint16_t* planeTop) {
    for (int32_t p = 0; p < radii; ++p) {
        const __m256i* const plane = reinterpret_cast<const __m256i*>(counts + p * kPlaneCells);
        // Four independent maxima over the plane's 16 vectors, then one.
        static_assert(kPlaneCells % 64 == 0, "a plane is whole groups of four vectors of 16 counts");
        __m256i top[4];
        for (int q = 0; q < 4; ++q) {
            top[q] = _mm256_loadu_si256(plane + q);
        }
        for (int k = 4; k < kPlaneCells / 16; k += 4) {
            for (int q = 0; q < 4; ++q) {
                top[q] = _mm256_max_epu16(top[q], _mm256_loadu_si256(plane + k + q));
            }
        }
        const __m256i all =
            _mm256_max_epu16(_mm256_max_epu16(top[0], top[1]), _mm256_max_epu16(top[2], top[3]));
        const __m128i half = _mm_max_epu16(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
        // The largest of 8 counts is the complement of the least of their complements, which
        // minpos gives in its lowest lane.
        const __m128i flipped = _mm_xor_si128(half, _mm_set1_epi16(-1));
        planeTop[p] = uint16_t(~_mm_cvtsi128_si32(_mm_minpos_epu16(flipped)));
    }
}
#endif

// The region holding the largest count and, among equal counts, the first cell in index order.
const CBoundedSearch::Region* CBoundedSearch::BestRegion() const {
    const Region* best = nullptr;
    for (int32_t r = 0; r < regionCount_; ++r) {
        const Pick& p = regions_[r].best;
        if (best == nullptr || p.count > best->best.count ||
            (p.count == best->best.count &&
             (p.ri < best->best.ri ||
              (p.ri == best->best.ri &&
               (p.sx < best->best.sx || (p.sx == best->best.sx && p.sy < best->best.sy)))))) {
            best = &regions_[r];
        }
    }
    return best;
}

void CBoundedSearch::Suppress(const Pick& pick) {
    if (boxCount_ == boxCapacity_) {
        const int32_t capacity = boxCapacity_ == 0 ? 16 : boxCapacity_ * 2;
        Pick* boxes = static_cast<Pick*>(realloc(boxes_, sizeof(Pick) * size_t(capacity)));
        if (boxes == nullptr) {
            // Without the box, later counts would be wrong: the caller goes on without the search.
            failed_ = true;
            return;
        }
        boxes_ = boxes;
        boxCapacity_ = capacity;
    }
    boxes_[boxCount_++] = pick;
    for (int32_t r = 0; r < regionCount_; ++r) {
        // Only a region that the box reaches can have lost its best count.
        if (ApplyBox(&regions_[r], pick)) {
            FindRegionBest(&regions_[r]);
        }
    }
}

// Room for the given number of regions and their counts.
bool CBoundedSearch::ReserveRegions(int32_t regions) {
    if (regions <= regionCapacity_) {
        return true;
    }
    int32_t capacity = regionCapacity_ == 0 ? regions : regionCapacity_;
    while (capacity < regions) {
        capacity *= 2;
    }
    capacity = capacity < maxRegions_ ? capacity : maxRegions_;
    if (capacity < regions) {
        return false;
    }
    Region* grownRegions = static_cast<Region*>(realloc(regions_, sizeof(Region) * size_t(capacity)));
    if (grownRegions == nullptr) {
        return false;
    }
    regions_ = grownRegions;
    // One spare region after the reserved ones takes the portable loop's votes outside a round.
    uint16_t* grownCounts = static_cast<uint16_t*>(
        HoughScratch::Grow(countScratch, sizeof(uint16_t) * (size_t(capacity) + 1) * size_t(kRegionCells)));
    if (grownCounts == nullptr) {
        return false;
    }
    counts_ = grownCounts;
    memset(counts_ + size_t(capacity) * kRegionCells, 0, sizeof(uint16_t) * size_t(kRegionCells));
    regionCapacity_ = capacity;
    return true;
}

bool Available() {
    return true;
}

CBoundedSearch* Start(const VotingPoints& points, const AngleTables& tables, int64_t columns, int64_t rows,
                      int rmin, int rmax, int minVotes, bool sweepAfter, int picksWanted) {
    if (!Available()) {
        return nullptr;
    }
    CBoundedSearch* search = new (std::nothrow) CBoundedSearch();
    if (search == nullptr) {
        return nullptr;
    }
    if (!search->Start(points, tables, columns, rows, rmin, rmax, minVotes, sweepAfter, picksWanted)) {
        delete search;
        return nullptr;
    }
    return search;
}

Outcome Next(CBoundedSearch* search, Pick* pick) {
    return search->Next(pick);
}

void Suppress(CBoundedSearch* search, const Pick& pick) {
    search->Suppress(pick);
}

void Release(CBoundedSearch* search) {
    delete search;
}

int32_t StartBound(const CBoundedSearch* search, int32_t g, int32_t cx, int32_t cy) {
    return search->StartBound(g, cx, cy);
}

#else

class CBoundedSearch {};

bool Available() {
    return false;
}

CBoundedSearch* Start(const VotingPoints&, const AngleTables&, int64_t, int64_t, int, int, int, bool, int) {
    return nullptr;
}

Outcome Next(CBoundedSearch*, Pick*) {
    return eGivenUp;
}

void Suppress(CBoundedSearch*, const Pick&) {}

void Release(CBoundedSearch*) {}

int32_t StartBound(const CBoundedSearch*, int32_t, int32_t, int32_t) {
    return 0;
}

#endif

}  // namespace HoughPeakSearch
