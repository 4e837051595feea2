// The circle finder.
//
// Stages, each chosen by what the circle evaluation (make eval) showed:
// 1. Edges (CircleFinderEdges.cpp): luminance grey in float, a robust noise estimate, Gaussian
//    smoothing that grows with the noise, Sobel gradients, non-maximum suppression with a sub-pixel
//    peak, hysteresis with thresholds in multiples of the gradient noise (floors of 10 and 5 grey
//    levels for clean images). Fixed thresholds keep nothing of a low-contrast disc, or every noise
//    speck of a noisy image; noise multiples do neither. A caller may hand in its own edge list.
// 2. Centre votes: every edge point votes along its gradient line (towards the bright side for
//    bright discs, the dark side for dark ones) in radius bands that double in size (4-8, 8-16,
//    ...), each with an accumulator whose cells are a quarter of the band's smallest radius (2 to
//    8 px). Within a band the circumference grows at most twofold, so large circles cannot outvote
//    small ones, and a ray casts a few votes per band, so the voting costs O(points x log(range))
//    rather than O(points x range).
// 3. Candidates: local maxima of the 3 x 3 vote sums that reach the votes of the weakest circle
//    that can pass in the band (its least score, which is higher for small circles, times its
//    circumference, at the band's radius where that product is smallest). Weaker peaks are seldom
//    circles, and on textured pictures they were most of the candidates.
// 4. Centre: the least-squares intersection of the gradient lines that pass near the candidate, in
//    five rounds of shrinking tolerance. This makes the coarse cells harmless. A candidate whose
//    radius histogram (5.) has no peak is dropped before its neighbourhood is gathered and sorted.
// 5. Radii: a histogram of the distances of the edge points whose gradients point at the centre, per
//    polarity, normalised by the circumference; each peak is a radius. Concentric circles and the two
//    edges of a ring are separate peaks.
// 6. Fit: an algebraic (Kasa) fit on the peak's points, then Gauss-Newton steps on the geometric
//    distance with the inliers chosen again each step (within about a pixel and 20 degrees of the
//    radial direction). The fitted radius is corrected for the inward shift that blur gives a curved
//    edge, blurVariance / (2 r): without it clean circles of radius 10 came out 0.05 to 0.1 px small.
// 7. Score: the circumference is cut into arcs of about two pixels; the coverage is the share of the
//    arcs inside the frame that hold an inlier. The score is that coverage above what clutter would
//    give by chance, (coverage - chance) / (1 - chance), where chance comes from the density of the
//    other edge points in a band of +-4 px around the circle. A clean half circle scores about 0.5;
//    a circle that leaves the frame is judged on the part inside.
// 8. Selection: circles sorted by score. The least score is 0.9 - 0.8 x sensitivity (0.5 by
//    default), raised for circles under about 8 px, whose few arcs texture and noise fill by chance.
//    A circle is dropped when its disc overlaps a better one's with a Jaccard index of 0.8 or more
//    (same polarity) or 0.92 (either polarity), and when it lies inside a better circle with a
//    score below 0.8: the broken arcs on an object (relief, print, highlights) are not objects.
//    Concentric circles overlap less than that unless their radii are within 4 to 10 percent.
//
// Memory: at most about 90 bytes per pixel, plus O(radius range) for the histograms; kMaxPixels
// bounds it at about 750 MB. The edge stage takes at most about 45 bytes a pixel (suppression
// marks, the hysteresis stack, the pixels that pass the suppression with their gradients and
// neighbour magnitudes, 20 bytes each, and the edge points, 16 bytes each, at most one per pixel; the grey
// rows, the smoothing, the gradients and the vote sums work in rings of a few rows), the votes at most about
// 2.5 bytes a pixel for the band accumulators (about 1.3 where the small-radius bands count in 16
// bits), and the candidate stage, once the accumulators are gone, 16 bytes per edge point for the
// grid and up to about 70 for its work lists, which every candidate reuses.
//
// Time: the voting and the candidate work are bounded by the number of edge points times the
// number of bands, and by a fixed number of candidates per band (kMinCandidatesPerBand, or one per
// kPixelsPerCandidate pixels), each reading only the edge points within its band's reach.
#include "processing/CircleFinder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "processing/CircleFinderEdges.h"
#include "processing/CircleFinderLanePacks.h"
#include "processing/CpuFeatures.h"

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
#include <immintrin.h>
#endif

namespace CircleFinder {

namespace {

using Detail::EdgePoint;

const float kPi = 3.14159265f;
// Fixed point of the vote positions: 16 fractional bits.
const int kFixedBits = 16;
const float kFixedOne = 65536.0f;
const float kTwoPi = 6.28318531f;
// Edge points per pixel of arc after non-maximum suppression, averaged over the directions of a
// circle: 1 along the axes, 1 / sqrt(2) on the diagonals.
const float kEdgeDensity = 0.9f;
// Candidates per band: one per 4096 pixels, at least 100 (most candidates on textured images are
// texture; a band rarely holds more circles than that).
const int kMinCandidatesPerBand = 100;
const int64_t kPixelsPerCandidate = 4096;
const int kMaxPeaksPerPolarity = 4;
// Half the width of the band around a circle in which edge points that do not support it count as
// clutter.
const float kClutterBand = 4.0f;
// The least score of a circle that lies inside a better one.
const float kInsideScore = 0.8f;
// The smallest radius searched: below it a circle has too few edge pixels to be told from a corner.
const float kSmallestRadius = 2.0f;

struct Settings {
    int width;
    int height;
    float minRadius;
    float maxRadius;
    Polarity polarity;
    float minScore;
    float blurVariance;
};

struct Band {
    float lo;
    float hi;
    float voteLo;
    float voteHi;
    int cell;
    float inverseCell;  // 1 / cell
    int cols;
    int rows;
    // The votes, 16 bits a cell where no cell can receive more than 65535 (see MakeBands), else
    // 32: the smaller accumulators of the small-radius bands, which have the most cells, stay in
    // the cache and take half the memory.
    bool narrow;
    std::vector<uint16_t> votes16;
    std::vector<int32_t> votes32;
};

struct Candidate {
    int band;
    float x;
    float y;
    float strength;
};

// The least score of a circle of the given radius. A small circle has few arcs, which texture and
// noise blobs fill by chance: it needs a fuller circumference, up to 0.9 at 4 px.
inline float LeastScore(float minScore, float radius) {
    const float small = std::min(1.0f, 4.0f / radius);
    return std::max(minScore, minScore + (0.9f - minScore) * small * small);
}

inline bool Allowed(Polarity wanted, Polarity p) {
    return wanted == eAnyPolarity || wanted == p;
}

// Bands of doubling radius; the votes reach a little beyond each band, so that a circle on a band
// border is seen whole by one of them. onePerPixel: the edge points come from the finder's own edge
// stage, which gives at most one a pixel.
void MakeBands(const Settings& s, size_t points, bool onePerPixel, std::vector<Band>* bands) {
    float lo = s.minRadius;
    while (lo <= s.maxRadius) {
        Band band;
        band.lo = lo;
        band.hi = std::min(s.maxRadius, 2.0f * lo);
        band.voteLo = std::max(s.minRadius - 1.0f, 0.93f * band.lo - 1.0f);
        band.voteHi = std::min(s.maxRadius + 1.0f, 1.07f * band.hi + 1.0f);
        band.cell = std::min(8, std::max(2, int(band.lo / 4.0f)));
        band.inverseCell = 1.0f / float(band.cell);
        band.cols = (s.width + band.cell - 1) / band.cell;
        band.rows = (s.height + band.cell - 1) / band.cell;
        // A ray leaves at most one vote in a cell (its votes are one cell apart along its major
        // axis), and an edge point casts two rays. The points whose votes can reach a cell lie
        // within voteHi + cell / sqrt(2) of its centre, each within 1 / sqrt(2) of its pixel's
        // centre; a disc of radius d holds at most pi (d + 1)^2 pixel centres. With voteHi + cell + 2
        // for d the bound is generous.
        double most = 2.0 * double(points);
        if (onePerPixel) {
            const double d = double(band.voteHi) + double(band.cell) + 2.0;
            most = std::min(most, 2.0 * 3.14159265358979 * (d + 1.0) * (d + 1.0));
        }
        band.narrow = most <= 65535.0;
        const size_t cells = size_t(band.cols) * size_t(band.rows);
        if (band.narrow) {
            band.votes16.assign(cells, 0);
        } else {
            band.votes32.assign(cells, 0);
        }
        const float hi = band.hi;
        bands->push_back(std::move(band));
        if (hi >= s.maxRadius) {
            break;
        }
        lo = hi;
    }
}

// The votes of one ray in one band: steps cells from (fx, fy), in fixed point.
template <typename Vote>
inline void Walk(Vote* votes, const Band& band, int steps, int64_t fx, int64_t fy, int64_t stepX,
                 int64_t stepY) {
    const size_t cols = size_t(band.cols);
    const uint64_t colLimit = uint64_t(band.cols), rowLimit = uint64_t(band.rows);
    for (int k = 0; k < steps; ++k, fx += stepX, fy += stepY) {
        const uint64_t ix = uint64_t(fx >> kFixedBits), iy = uint64_t(fy >> kFixedBits);
        if (ix < colLimit && iy < rowLimit) {
            ++votes[size_t(iy) * cols + size_t(ix)];
        }
    }
}

void CastVotes(const std::vector<EdgePoint>& points, const Settings& s, std::vector<Band>* bands) {
    const float right = float(s.width) - 0.5f, bottom = float(s.height) - 0.5f;
    for (const EdgePoint& p : points) {
        for (int sign = 1; sign >= -1; sign -= 2) {
            if (!Allowed(s.polarity, sign > 0 ? eBrightOnDark : eDarkOnBright)) {
                continue;
            }
            const float vx = float(sign) * p.ux, vy = float(sign) * p.uy;
            // Where the ray leaves the frame; it does not come back.
            float exit = 1e30f;
            if (vx > 0.0f) {
                exit = std::min(exit, (right - p.x) / vx);
            } else if (vx < 0.0f) {
                exit = std::min(exit, (-0.5f - p.x) / vx);
            }
            if (vy > 0.0f) {
                exit = std::min(exit, (bottom - p.y) / vy);
            } else if (vy < 0.0f) {
                exit = std::min(exit, (-0.5f - p.y) / vy);
            }
            // A band's votes fall one cell apart along the ray's major axis: in cells, the ray moves
            // by (vx, vy) / major a step, exactly one along that axis. The positions are kept in
            // fixed point with 16 fractional bits, where the steps add up without rounding and
            // without a chain of dependent float additions.
            const float major = std::max(std::fabs(vx), std::fabs(vy));
            const float reciprocal = 1.0f / major;
            const int64_t one = int64_t(kFixedOne);
            const int64_t stepX =
                std::fabs(vx) == major ? (vx > 0.0f ? one : -one) : int64_t(vx * reciprocal * kFixedOne);
            const int64_t stepY =
                std::fabs(vx) == major ? int64_t(vy * reciprocal * kFixedOne) : (vy > 0.0f ? one : -one);
            for (Band& band : *bands) {
                const float end = std::min(band.voteHi, exit);
                if (!(end >= band.voteLo)) {
                    continue;
                }
                const float inverse = band.inverseCell;
                const int steps = int((end - band.voteLo) * major * inverse) + 1;
                int64_t fx = int64_t((p.x + band.voteLo * vx + 0.5f) * inverse * kFixedOne);
                int64_t fy = int64_t((p.y + band.voteLo * vy + 0.5f) * inverse * kFixedOne);
                if (band.narrow) {
                    Walk(band.votes16.data(), band, steps, fx, fy, stepX, stepY);
                } else {
                    Walk(band.votes32.data(), band, steps, fx, fy, stepX, stepY);
                }
            }
        }
    }
}

// The row loops of the candidate search, written once as bodies (see CircleFinderEdges.h): sums
// of three neighbouring votes along a row for x = 1 .. cols - 2, and the 3 x 3 sums of a row with
// a flag where they reach least.
template <typename Vote>
CIRCLE_FINDER_INLINE void RowSumsBody(const Vote* v, int cols, int32_t* __restrict r) {
    for (int x = 1; x + 1 < cols; ++x) {
        r[x] = int32_t(v[x - 1]) + int32_t(v[x]) + int32_t(v[x + 1]);
    }
}

CIRCLE_FINDER_INLINE void BlockSumsBody(const int32_t* r, const int32_t* up, const int32_t* down, int cols,
                                        int32_t least, int32_t* __restrict c, uint8_t* __restrict f) {
    for (int x = 0; x < cols; ++x) {
        c[x] = r[x] + up[x] + down[x];
        f[x] = c[x] < least ? 0 : 1;
    }
}

#if TOOLKIT_X86_VECTOR_PATHS
template <typename Vote>
__attribute__((target("avx2"))) void RowSumsAvx2(const Vote* v, int cols, int32_t* __restrict r) {
    RowSumsBody(v, cols, r);
}

__attribute__((target("avx2"))) void BlockSumsAvx2(const int32_t* r, const int32_t* up, const int32_t* down,
                                                   int cols, int32_t least, int32_t* __restrict c,
                                                   uint8_t* __restrict f) {
    BlockSumsBody(r, up, down, cols, least, c, f);
}
#endif

template <typename Vote>
void RowSums(bool avx2, const Vote* v, int cols, int32_t* __restrict r) {
#if TOOLKIT_X86_VECTOR_PATHS
    if (avx2) {
        RowSumsAvx2(v, cols, r);
        return;
    }
#else
    (void)avx2;
#endif
    RowSumsBody(v, cols, r);
}

void BlockSums(bool avx2, const int32_t* r, const int32_t* up, const int32_t* down, int cols, int32_t least,
               int32_t* __restrict c, uint8_t* __restrict f) {
#if TOOLKIT_X86_VECTOR_PATHS
    if (avx2) {
        BlockSumsAvx2(r, up, down, cols, least, c, f);
        return;
    }
#else
    (void)avx2;
#endif
    BlockSumsBody(r, up, down, cols, least, c, f);
}

// Local maxima of the 3 x 3 vote sums; ties go to the first in raster order.
template <typename Vote>
void FindCandidatesIn(const Band& band, const Vote* votes, int bandIndex, float minScore, size_t most,
                      std::vector<Candidate>* out) {
    const int cols = band.cols, rows = band.rows;
    // 3 x 3 sums, separably: rows of three, columns of three on the fly. The peak test reads the
    // sums of rows y - 1 .. y + 1, which need the row sums of y - 2 .. y + 2: a ring of five rows
    // keeps them, where a buffer for the whole band would cost as much memory as its votes.
    const int kRing = 5;
    std::vector<int32_t> ring(size_t(kRing) * size_t(cols));
    const bool avx2 = CpuFeatures::HasAvx2();
    auto fillRowSums = [&](int y) {
        const Vote* v = &votes[size_t(y) * size_t(cols)];
        int32_t* r = &ring[size_t(y % kRing) * size_t(cols)];
        if (cols == 1) {
            r[0] = int32_t(v[0]);
            return;
        }
        r[0] = int32_t(v[0]) + int32_t(v[1]);
        RowSums(avx2, v, cols, r);
        r[cols - 1] = int32_t(v[cols - 2]) + int32_t(v[cols - 1]);
    };
    auto rowSums = [&](int y) { return &ring[size_t(y % kRing) * size_t(cols)]; };
    auto sum = [&](int x, int y) {
        int32_t total = rowSums(y)[x];
        total += y > 0 ? rowSums(y - 1)[x] : 0;
        total += y + 1 < rows ? rowSums(y + 1)[x] : 0;
        return total;
    };
    // A ray crossing the 3 x 3 block leaves about three votes in it. The threshold is the votes of
    // the weakest circle that can pass in this band: the least score times the circumference, at
    // the radius of the band where that product is smallest.
    const float fullCircle = 3.0f * kEdgeDensity * kTwoPi * band.lo;
    float leastShare = LeastScore(minScore, band.lo);
    const int kSamples = 32;
    for (int i = 1; i <= kSamples; ++i) {
        const float r = band.lo + (band.hi - band.lo) * float(i) / float(kSamples);
        leastShare = std::min(leastShare, LeastScore(minScore, r) * r / band.lo);
    }
    const float threshold = std::max(6.0f, leastShare * fullCircle);
    std::vector<Candidate> found;
    // A sum is an integer: comparing it with the threshold rounded up is the same test.
    const int32_t least = int32_t(std::ceil(threshold));
    std::vector<int32_t> column(static_cast<size_t>(cols));
    const std::vector<int32_t> zeros(static_cast<size_t>(cols), 0);
    // Flags beyond the last column stay 0.
    std::vector<uint8_t> flags(size_t(cols) + 8, 0);
    for (int y = 0; y < std::min(rows, 2); ++y) {
        fillRowSums(y);
    }
    for (int y = 0; y < rows; ++y) {
        if (y + 2 < rows) {
            fillRowSums(y + 2);
        }
        // Beyond the first and last rows the sums are zero: a row of zeros stands in for them, and
        // the loop becomes vector code.
        const int32_t* r = rowSums(y);
        const int32_t* up = y > 0 ? rowSums(y - 1) : zeros.data();
        const int32_t* down = y + 1 < rows ? rowSums(y + 1) : zeros.data();
        int32_t* c = column.data();
        BlockSums(avx2, r, up, down, cols, least, c, flags.data());
        // Few sums reach the threshold: flags read eight at a time skip the others quickly.
        for (int x = 0; x < cols; ++x) {
            if ((x & 7) == 0) {
                uint64_t word;
                std::memcpy(&word, &flags[size_t(x)], sizeof(word));
                if (word == 0) {
                    x += 7;
                    continue;
                }
            }
            if (flags[size_t(x)] == 0) {
                continue;
            }
            const int32_t v = c[x];
            bool peak = true;
            for (int dy = -1; dy <= 1 && peak; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    if ((dx == 0 && dy == 0) || yy < 0 || yy >= rows || xx < 0 || xx >= cols) {
                        continue;
                    }
                    const int32_t o = sum(xx, yy);
                    const bool earlier = dy < 0 || (dy == 0 && dx < 0);
                    if (o > v || (earlier && o == v)) {
                        peak = false;
                        break;
                    }
                }
            }
            if (!peak) {
                continue;
            }
            // The vote-weighted centre of the block, in pixel coordinates.
            double sx = 0.0, sy = 0.0, sw = 0.0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    if (yy < 0 || yy >= rows || xx < 0 || xx >= cols) {
                        continue;
                    }
                    const double weight = votes[size_t(yy) * size_t(cols) + size_t(xx)];
                    sx += weight * ((xx + 0.5) * band.cell - 0.5);
                    sy += weight * ((yy + 0.5) * band.cell - 0.5);
                    sw += weight;
                }
            }
            found.push_back({bandIndex, float(sx / sw), float(sy / sw), float(v) / fullCircle});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Candidate& a, const Candidate& b) { return a.strength > b.strength; });
    if (found.size() > most) {
        found.resize(most);
    }
    out->insert(out->end(), found.begin(), found.end());
}

void FindCandidates(const Band& band, int bandIndex, float minScore, size_t most,
                    std::vector<Candidate>* out) {
    if (band.narrow) {
        FindCandidatesIn(band, band.votes16.data(), bandIndex, minScore, most, out);
    } else {
        FindCandidatesIn(band, band.votes32.data(), bandIndex, minScore, most, out);
    }
}

// The edge points bucketed in square cells (a counting sort by cell), so that a candidate reads
// only the cells within its reach.
struct Grid {
    static const int kCell = 16;
    int cols = 0;
    int rows = 0;
    std::vector<uint32_t> start;
    std::vector<EdgePoint> points;
};

void MakeGrid(const std::vector<EdgePoint>& points, int width, int height, Grid* grid) {
    grid->cols = (width + Grid::kCell - 1) / Grid::kCell;
    grid->rows = (height + Grid::kCell - 1) / Grid::kCell;
    const size_t cells = size_t(grid->cols) * size_t(grid->rows);
    auto cellOf = [&](const EdgePoint& p) {
        const int cx = std::min(grid->cols - 1, std::max(0, int(p.x + 0.5f) / Grid::kCell));
        const int cy = std::min(grid->rows - 1, std::max(0, int(p.y + 0.5f) / Grid::kCell));
        return size_t(cy) * size_t(grid->cols) + size_t(cx);
    };
    grid->start.assign(cells + 1, 0);
    for (const EdgePoint& p : points) {
        ++grid->start[cellOf(p) + 1];
    }
    for (size_t c = 0; c < cells; ++c) {
        grid->start[c + 1] += grid->start[c];
    }
    grid->points.resize(points.size());
    std::vector<uint32_t> next(grid->start.begin(), grid->start.end() - 1);
    for (const EdgePoint& p : points) {
        grid->points[next[cellOf(p)]++] = p;
    }
}

// The grid cells that the square of half side reach around (cx, cy) touches: columns x0 .. x1 of
// rows y0 .. y1 (none where x0 > x1 or y0 > y1).
struct CellSpan {
    int x0;
    int y0;
    int x1;
    int y1;
};

CellSpan CellsInReach(const Grid& grid, float cx, float cy, float reach) {
    const float cell = float(Grid::kCell);
    CellSpan span;
    span.x0 = std::max(0, int(std::floor((cx - reach + 0.5f) / cell)));
    span.y0 = std::max(0, int(std::floor((cy - reach + 0.5f) / cell)));
    span.x1 = std::min(grid.cols - 1, int(std::floor((cx + reach + 0.5f) / cell)));
    span.y1 = std::min(grid.rows - 1, int(std::floor((cy + reach + 0.5f) / cell)));
    return span;
}

// Calls visit(first, last) for the edge points of those cells, one run of grid.points a cell row.
template <typename Visit>
void ForEachRunInReach(const Grid& grid, float cx, float cy, float reach, Visit visit) {
    const CellSpan span = CellsInReach(grid, cx, cy, reach);
    for (int y = span.y0; y <= span.y1 && span.x0 <= span.x1; ++y) {
        const size_t row = size_t(y) * size_t(grid.cols);
        visit(size_t(grid.start[row + size_t(span.x0)]), size_t(grid.start[row + size_t(span.x1) + 1]));
    }
}

// Calls visit(p) for the edge points of those cells, cell row by cell row.
template <typename Visit>
void ForEachInReach(const Grid& grid, float cx, float cy, float reach, Visit visit) {
    ForEachRunInReach(grid, cx, cy, reach, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            visit(grid.points[i]);
        }
    });
}

// Rays of the centre refinement in columns, so that the tests of a round can run eight rays a step.
struct RayColumns {
    std::vector<float> x;
    std::vector<float> y;
    std::vector<float> ux;
    std::vector<float> uy;
    size_t count = 0;

    // Room for capacity rays and eight more, which the vector loops write past the count.
    void Reset(size_t capacity) {
        x.resize(capacity + 8);
        y.resize(capacity + 8);
        ux.resize(capacity + 8);
        uy.resize(capacity + 8);
        count = 0;
    }
    void Push(float px, float py, float pux, float puy) {
        x[count] = px;
        y[count] = py;
        ux[count] = pux;
        uy[count] = puy;
        ++count;
    }
};

// Work lists of the candidate stage, kept from one candidate to the next so that their memory is
// taken once a call rather than once a candidate.
struct Scratch {
    RayColumns rays;
    RayColumns close;
    RayColumns taken;
    std::vector<EdgePoint> sorted;
    std::vector<float> distance;
    std::vector<uint32_t> start;
    std::vector<uint32_t> next;
    std::vector<float> histogram[2];
    std::vector<float> coverages[2];
    std::vector<int> peaks;
    std::vector<uint8_t> covered;
};

// Which rays a round takes: a squared distance from the centre within [lo2, hi2], off the centre
// by at most tolerance or 1 + angular (distance + extra) + slack, and of the wanted polarity (any,
// eBrightOnDark or eDarkOnBright) as seen from the centre.
struct RayBounds {
    float cx;
    float cy;
    float lo2;
    float hi2;
    float tolerance;
    float angular;
    float extra;
    float slack;
    Polarity wanted;
};

inline bool Takes(const RayBounds& b, float x, float y, float ux, float uy) {
    const float dx = b.cx - x, dy = b.cy - y;
    const float d2 = dx * dx + dy * dy;
    if (d2 < b.lo2 || d2 > b.hi2) {
        return false;
    }
    const float off = std::fabs(dx * uy - dy * ux);
    // off > max(tolerance, ...), with the square root only where the first bound passes.
    if (off > b.tolerance && off > (1.0f + b.angular * (std::sqrt(d2) + b.extra)) + b.slack) {
        return false;
    }
    // The gradient points to the bright side, so a bright disc's edge has it pointing inwards.
    return b.wanted == eAnyPolarity || (dx * ux + dy * uy > 0.0f) == (b.wanted == eBrightOnDark);
}

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
// The test of Takes for eight rays x, y, ux, uy, all ones in the lanes it takes: the same
// operations in the same order (the square root rounds as the scalar one does), so the same
// answers.
__attribute__((target("avx2"))) inline __m256 TakesAvx2(const RayBounds& b, const __m256 ray[4]) {
    const __m256 dx = _mm256_sub_ps(_mm256_set1_ps(b.cx), ray[0]);
    const __m256 dy = _mm256_sub_ps(_mm256_set1_ps(b.cy), ray[1]);
    const __m256 vux = ray[2], vuy = ray[3];
    const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
    __m256 take = _mm256_and_ps(_mm256_cmp_ps(d2, _mm256_set1_ps(b.lo2), _CMP_GE_OQ),
                                _mm256_cmp_ps(d2, _mm256_set1_ps(b.hi2), _CMP_LE_OQ));
    const __m256 off = _mm256_andnot_ps(_mm256_set1_ps(-0.0f),
                                        _mm256_sub_ps(_mm256_mul_ps(dx, vuy), _mm256_mul_ps(dy, vux)));
    const __m256 bound = _mm256_add_ps(
        _mm256_add_ps(_mm256_set1_ps(1.0f),
                      _mm256_mul_ps(_mm256_set1_ps(b.angular),
                                    _mm256_add_ps(_mm256_sqrt_ps(d2), _mm256_set1_ps(b.extra)))),
        _mm256_set1_ps(b.slack));
    take = _mm256_and_ps(take, _mm256_or_ps(_mm256_cmp_ps(off, _mm256_set1_ps(b.tolerance), _CMP_LE_OQ),
                                            _mm256_cmp_ps(off, bound, _CMP_LE_OQ)));
    if (b.wanted != eAnyPolarity) {
        const __m256 dot = _mm256_add_ps(_mm256_mul_ps(dx, vux), _mm256_mul_ps(dy, vuy));
        const __m256 bright = _mm256_cmp_ps(dot, _mm256_setzero_ps(), _CMP_GT_OQ);
        take = b.wanted == eBrightOnDark ? _mm256_and_ps(take, bright) : _mm256_andnot_ps(bright, take);
    }
    return take;
}

// Eight rays from i on as x, y, ux, uy, from columns or from edge points: the same values, only
// moved.
__attribute__((target("avx2"))) inline void LoadRaysAvx2(const RayColumns& rays, size_t i, __m256 ray[4]) {
    ray[0] = _mm256_loadu_ps(&rays.x[i]);
    ray[1] = _mm256_loadu_ps(&rays.y[i]);
    ray[2] = _mm256_loadu_ps(&rays.ux[i]);
    ray[3] = _mm256_loadu_ps(&rays.uy[i]);
}

static_assert(sizeof(EdgePoint) == 4 * sizeof(float), "edge points are four floats");

__attribute__((target("avx2"))) inline void LoadRaysAvx2(const EdgePoint* points, size_t i, __m256 ray[4]) {
    // Points i and i + 4 in the two halves of t0, i + 1 and i + 5 in t1, and so on; then a 4 x 4
    // transpose in each half.
    const float* f = reinterpret_cast<const float*>(points + i);
    const __m256 t0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f)), _mm_loadu_ps(f + 16), 1);
    const __m256 t1 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f + 4)), _mm_loadu_ps(f + 20), 1);
    const __m256 t2 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f + 8)), _mm_loadu_ps(f + 24), 1);
    const __m256 t3 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f + 12)), _mm_loadu_ps(f + 28), 1);
    const __m256 xy01 = _mm256_unpacklo_ps(t0, t1), u01 = _mm256_unpackhi_ps(t0, t1);
    const __m256 xy23 = _mm256_unpacklo_ps(t2, t3), u23 = _mm256_unpackhi_ps(t2, t3);
    ray[0] = _mm256_shuffle_ps(xy01, xy23, 0x44);
    ray[1] = _mm256_shuffle_ps(xy01, xy23, 0xee);
    ray[2] = _mm256_shuffle_ps(u01, u23, 0x44);
    ray[3] = _mm256_shuffle_ps(u01, u23, 0xee);
}

// KeepTaken for the whole blocks of eight: the taken rays packed to the front of eight stores to
// each column without a branch. Returns how many rays it has read.
template <typename Rays>
__attribute__((target("avx2"))) size_t KeepTakenAvx2(const RayBounds& b, const Rays& rays, size_t n,
                                                     RayColumns* out) {
    size_t count = out->count;
    float* column[4] = {out->x.data(), out->y.data(), out->ux.data(), out->uy.data()};
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 ray[4];
        LoadRaysAvx2(rays, i, ray);
        const int mask = _mm256_movemask_ps(TakesAvx2(b, ray));
        const __m256i lanes = _mm256_cvtepu8_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&Detail::kLanePacks.lanes[mask])));
        for (int c = 0; c < 4; ++c) {
            _mm256_storeu_ps(column[c] + count, _mm256_permutevar8x32_ps(ray[c], lanes));
        }
        count += Detail::kLanePacks.count[mask];
    }
    out->count = count;
    return i;
}
#endif

// Where the radius histogram puts a point: within [lo, hi] of the centre and off it by at most
// 1 + 0.05 distance, its polarity as seen from the centre (eBrightOnDark when the gradient points
// back to the centre), and its share f of bin k + 1 for the distance d = base + k + f.
struct HistogramBounds {
    float cx;
    float cy;
    float lo;
    float hi;
    int base;
};

inline bool HistogramBin(const HistogramBounds& b, float x, float y, float ux, float uy, bool* dark, int* k,
                         float* f) {
    const float dx = x - b.cx, dy = y - b.cy;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d < b.lo || d > b.hi || std::fabs(dx * uy - dy * ux) > 1.0f + 0.05f * d) {
        return false;
    }
    *dark = !(dx * ux + dy * uy < 0.0f);
    const float t = d - float(b.base);
    *k = int(t);
    *f = t - float(*k);
    return true;
}

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
// HistogramBin for the rays of blocks of eight from first on: the taken rays one bit a ray in
// masks[block], the dark ones in dark[block], every ray's bin and share in bin and fraction. The same
// operations in the same order (the comparisons are the negated scalar ones, so they agree on every input),
// so the same answers; the caller adds the shares up in ray order.
__attribute__((target("avx2"))) void HistogramBinsAvx2(const HistogramBounds& b, const RayColumns& rays,
                                                       size_t first, size_t blocks, uint8_t* masks,
                                                       uint8_t* dark, int32_t* bin, float* fraction) {
    const __m256 cx = _mm256_set1_ps(b.cx), cy = _mm256_set1_ps(b.cy);
    const __m256 lo = _mm256_set1_ps(b.lo), hi = _mm256_set1_ps(b.hi);
    const __m256 base = _mm256_set1_ps(float(b.base));
    const __m256 one = _mm256_set1_ps(1.0f), share = _mm256_set1_ps(0.05f), zero = _mm256_setzero_ps();
    const __m256 sign = _mm256_set1_ps(-0.0f);
    for (size_t k = 0; k < blocks; ++k) {
        const size_t i = first + 8 * k;
        const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(&rays.x[i]), cx);
        const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(&rays.y[i]), cy);
        const __m256 ux = _mm256_loadu_ps(&rays.ux[i]), uy = _mm256_loadu_ps(&rays.uy[i]);
        const __m256 d = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)));
        const __m256 off =
            _mm256_andnot_ps(sign, _mm256_sub_ps(_mm256_mul_ps(dx, uy), _mm256_mul_ps(dy, ux)));
        const __m256 bound = _mm256_add_ps(one, _mm256_mul_ps(share, d));
        const __m256 take =
            _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(d, lo, _CMP_NLT_UQ), _mm256_cmp_ps(d, hi, _CMP_NGT_UQ)),
                          _mm256_cmp_ps(off, bound, _CMP_NGT_UQ));
        const __m256 dot = _mm256_add_ps(_mm256_mul_ps(dx, ux), _mm256_mul_ps(dy, uy));
        masks[k] = uint8_t(_mm256_movemask_ps(take));
        dark[k] = uint8_t(_mm256_movemask_ps(_mm256_cmp_ps(dot, zero, _CMP_NLT_UQ)));
        const __m256 t = _mm256_sub_ps(d, base);
        const __m256i whole = _mm256_cvttps_epi32(t);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&bin[8 * k]), whole);
        _mm256_storeu_ps(&fraction[8 * k], _mm256_sub_ps(t, _mm256_cvtepi32_ps(whole)));
    }
}
#endif

#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
// Distances for the whole blocks of eight, with the same operations. Returns how many it has done.
__attribute__((target("avx2"))) size_t DistancesAvx2(const EdgePoint* points, size_t n, float cx, float cy,
                                                     float* d) {
    const __m256 vcx = _mm256_set1_ps(cx), vcy = _mm256_set1_ps(cy);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 ray[4];
        LoadRaysAvx2(points, i, ray);
        const __m256 dx = _mm256_sub_ps(ray[0], vcx), dy = _mm256_sub_ps(ray[1], vcy);
        _mm256_storeu_ps(d + i, _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy))));
    }
    return i;
}
#endif

// The distances of the n points from (cx, cy) into d.
void Distances(const EdgePoint* points, size_t n, float cx, float cy, float* d) {
    size_t i = 0;
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
    if (CpuFeatures::HasAvx2()) {
        i = DistancesAvx2(points, n, cx, cy, d);
    }
#endif
    for (; i < n; ++i) {
        const float dx = points[i].x - cx, dy = points[i].y - cy;
        d[i] = std::sqrt(dx * dx + dy * dy);
    }
}

inline EdgePoint RayAt(const RayColumns& rays, size_t i) {
    return {rays.x[i], rays.y[i], rays.ux[i], rays.uy[i]};
}

inline EdgePoint RayAt(const EdgePoint* points, size_t i) {
    return points[i];
}

// Appends the first n rays (columns or edge points) that the bounds take to out, in order. out has
// room for them all.
template <typename Rays>
void KeepTaken(const RayBounds& b, const Rays& rays, size_t n, RayColumns* out) {
    size_t i = 0;
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
    if (CpuFeatures::HasAvx2()) {
        i = KeepTakenAvx2(b, rays, n, out);
    }
#endif
    for (; i < n; ++i) {
        const EdgePoint p = RayAt(rays, i);
        if (Takes(b, p.x, p.y, p.ux, p.uy)) {
            out->Push(p.x, p.y, p.ux, p.uy);
        }
    }
}

// The edge points of the cells in reach that the bounds take, in the order of ForEachInReach, into
// columns.
void GatherTaken(const Grid& grid, const RayBounds& b, float reach, RayColumns* out) {
    size_t total = 0;
    ForEachRunInReach(grid, b.cx, b.cy, reach, [&](size_t first, size_t last) { total += last - first; });
    out->Reset(total);
    ForEachRunInReach(grid, b.cx, b.cy, reach, [&](size_t first, size_t last) {
        const EdgePoint* points = &grid.points[first];
        KeepTaken(b, points, last - first, out);
    });
}

// The centre seldom moves by more than a pixel or two: the first round also collects the rays that
// a later round can take from a centre up to kDrift (in x plus y) from where it started, and the
// later rounds read only those, or all the rays again once the centre moves further. The
// tolerances only shrink, so every ray the later rounds skip is one they would reject, and the sums
// come out the same.
const float kDrift = 3.0f;

bool RefineCentre(const RayColumns& all, const Band& band, const Settings& s, Scratch* scratch, float* cx,
                  float* cy) {
    const float near = std::max(0.0f, band.voteLo - 2.0f * float(band.cell));
    const float far = band.voteHi + 2.0f * float(band.cell);
    float tolerance = 1.5f * float(band.cell) + 1.0f;
    RayColumns& close = scratch->close;
    close.Reset(all.count);
    // The bounds of the later rounds around the start, with a little room for rounding: distance
    // within [near, far] widened by kDrift, off the centre by the widest later bound plus kDrift.
    const float slack = kDrift + 0.01f;
    const float closeLo = std::max(0.0f, near - slack), closeHi = far + slack;
    const RayBounds closeBounds = {
        *cx,    *cy,   closeLo * closeLo, closeHi * closeHi, std::max(1.0f, 0.5f * tolerance) + slack, 0.02f,
        kDrift, slack, eAnyPolarity};
    KeepTaken(closeBounds, all, all.count, &close);
    const float startX = *cx, startY = *cy;
    // Five rounds: the tolerance across the gradient line halves down to a pixel, and the share of
    // the distance allowed for direction error falls from 4 to 1 percent.
    for (int round = 0; round < 5; ++round) {
        const float angular = std::max(0.01f, 0.04f / float(round + 1));
        const RayColumns& list =
            round > 0 && std::fabs(*cx - startX) + std::fabs(*cy - startY) <= kDrift ? close : all;
        const RayBounds bounds = {*cx,     *cy,  near * near, far * far, tolerance,
                                  angular, 0.0f, 0.0f,        s.polarity};
        double a00 = 0.0, a01 = 0.0, a11 = 0.0, b0 = 0.0, b1 = 0.0;
        // The taken rays first, then the sums over them in a loop without a branch.
        RayColumns& taken = scratch->taken;
        taken.Reset(list.count);
        KeepTaken(bounds, list, list.count, &taken);
        for (size_t i = 0; i < taken.count; ++i) {
            // The gradient line through p: n . (c - p) = 0 with n normal to the gradient.
            const double nx = -taken.uy[i], ny = taken.ux[i];
            const double np = nx * taken.x[i] + ny * taken.y[i];
            a00 += nx * nx;
            a01 += nx * ny;
            a11 += ny * ny;
            b0 += nx * np;
            b1 += ny * np;
        }
        const double det = a00 * a11 - a01 * a01;
        if (taken.count < 6 || det <= 1e-3 * (a00 + a11) * (a00 + a11)) {
            return false;
        }
        const float nx = float((a11 * b0 - a01 * b1) / det), ny = float((a00 * b1 - a01 * b0) / det);
        // A centre that runs away from its cell belongs to some other structure.
        if (std::fabs(nx - *cx) > 3.0f * float(band.cell) + 3.0f ||
            std::fabs(ny - *cy) > 3.0f * float(band.cell) + 3.0f) {
            return false;
        }
        *cx = nx;
        *cy = ny;
        tolerance = std::max(1.0f, 0.5f * tolerance);
    }
    return true;
}

bool Solve3(double m[3][3], double r[3], double out[3]) {
    // Gaussian elimination with partial pivoting.
    int order[3] = {0, 1, 2};
    for (int c = 0; c < 3; ++c) {
        int pivot = c;
        for (int k = c + 1; k < 3; ++k) {
            if (std::fabs(m[k][c]) > std::fabs(m[pivot][c])) {
                pivot = k;
            }
        }
        if (std::fabs(m[pivot][c]) < 1e-12) {
            return false;
        }
        if (pivot != c) {
            for (int k = 0; k < 3; ++k) {
                std::swap(m[c][k], m[pivot][k]);
            }
            std::swap(r[c], r[pivot]);
            std::swap(order[c], order[pivot]);
        }
        for (int k = c + 1; k < 3; ++k) {
            const double f = m[k][c] / m[c][c];
            for (int j = c; j < 3; ++j) {
                m[k][j] -= f * m[c][j];
            }
            r[k] -= f * r[c];
        }
    }
    for (int c = 2; c >= 0; --c) {
        double v = r[c];
        for (int j = c + 1; j < 3; ++j) {
            v -= m[c][j] * out[j];
        }
        out[c] = v / m[c][c];
    }
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

struct Fit {
    float x;
    float y;
    float r;
};

// Inliers of a circle: near its circumference, gradient within 20 degrees of the radial direction,
// of the given polarity.
inline bool Inlier(const EdgePoint& p, const Fit& f, float band, Polarity polarity) {
    const float dx = p.x - f.x, dy = p.y - f.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (std::fabs(d - f.r) > band || d <= 0.0f) {
        return false;
    }
    const float radial = (dx * p.ux + dy * p.uy) / d;
    if (std::fabs(radial) < 0.94f) {
        return false;
    }
    return (radial < 0.0f ? eBrightOnDark : eDarkOnBright) == polarity;
}

bool KasaFit(const std::vector<EdgePoint>& points, size_t first, size_t last, float tolerance,
             Polarity polarity, Fit* fit) {
    // Centred coordinates keep the sums well conditioned.
    const double ox = fit->x, oy = fit->y;
    double sxx = 0, sxy = 0, syy = 0, sx = 0, sy = 0, sz = 0, sxz = 0, syz = 0;
    int n = 0;
    for (size_t i = first; i < last; ++i) {
        if (!Inlier(points[i], *fit, tolerance, polarity)) {
            continue;
        }
        const double x = points[i].x - ox, y = points[i].y - oy, z = x * x + y * y;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
        sx += x;
        sy += y;
        sz += z;
        sxz += x * z;
        syz += y * z;
        ++n;
    }
    if (n < 6) {
        return false;
    }
    // x^2 + y^2 + D x + E y + F = 0 in least squares.
    double m[3][3] = {{sxx, sxy, sx}, {sxy, syy, sy}, {sx, sy, double(n)}};
    double r[3] = {-sxz, -syz, -sz};
    double v[3];
    if (!Solve3(m, r, v)) {
        return false;
    }
    const double cx = -0.5 * v[0], cy = -0.5 * v[1];
    const double r2 = cx * cx + cy * cy - v[2];
    if (!(r2 > 0.0)) {
        return false;
    }
    fit->x = float(cx + ox);
    fit->y = float(cy + oy);
    fit->r = float(std::sqrt(r2));
    return true;
}

bool GeometricFit(const std::vector<EdgePoint>& points, size_t first, size_t last, float tolerance,
                  Polarity polarity, Fit* fit) {
    for (int step = 0; step < 4; ++step) {
        double jtj[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, jte[3] = {0, 0, 0};
        int n = 0;
        for (size_t i = first; i < last; ++i) {
            if (!Inlier(points[i], *fit, tolerance, polarity)) {
                continue;
            }
            const double dx = points[i].x - fit->x, dy = points[i].y - fit->y;
            const double d = std::sqrt(dx * dx + dy * dy);
            const double j[3] = {-dx / d, -dy / d, -1.0};
            const double e = d - fit->r;
            // The upper triangle; the lower one is the same products.
            for (int a = 0; a < 3; ++a) {
                for (int b = a; b < 3; ++b) {
                    jtj[a][b] += j[a] * j[b];
                }
                jte[a] += j[a] * e;
            }
            ++n;
        }
        jtj[1][0] = jtj[0][1];
        jtj[2][0] = jtj[0][2];
        jtj[2][1] = jtj[1][2];
        if (n < 6) {
            return false;
        }
        double delta[3];
        double rhs[3] = {-jte[0], -jte[1], -jte[2]};
        if (!Solve3(jtj, rhs, delta)) {
            return false;
        }
        fit->x += float(delta[0]);
        fit->y += float(delta[1]);
        fit->r += float(delta[2]);
        if (!(fit->r > 0.0f) || !std::isfinite(fit->x) || !std::isfinite(fit->y)) {
            return false;
        }
        if (std::fabs(delta[0]) + std::fabs(delta[1]) + std::fabs(delta[2]) < 1e-3) {
            break;
        }
    }
    return true;
}

// The share of the in-frame arcs that hold an inlier; false when too little of the circle is in the
// frame to judge it.
bool Verify(const std::vector<EdgePoint>& points, size_t first, size_t last, const Fit& fit, float tolerance,
            Polarity polarity, const Settings& s, Scratch* scratch, float* score, int32_t* support) {
    const int arcs = std::min(1024, std::max(8, int(kTwoPi * fit.r / 2.0f + 0.5f)));
    std::vector<uint8_t>& covered = scratch->covered;
    covered.assign(size_t(arcs), 0);
    int32_t count = 0, clutter = 0;
    for (size_t i = first; i < last; ++i) {
        const EdgePoint& p = points[i];
        const float dx = p.x - fit.x, dy = p.y - fit.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (std::fabs(d - fit.r) > kClutterBand) {
            continue;
        }
        if (!Inlier(p, fit, tolerance, polarity)) {
            ++clutter;
            continue;
        }
        const float angle = std::atan2(dy, dx);
        int arc = int((angle + kPi) * float(arcs) / kTwoPi);
        arc = arc < 0 ? 0 : (arc >= arcs ? arcs - 1 : arc);
        covered[size_t(arc)] = 1;
        ++count;
    }
    // Edge points lie at least two pixels inside the frame.
    const float left = 1.5f, top = 1.5f, right = float(s.width) - 2.5f, bottom = float(s.height) - 2.5f;
    int inside = 0, hit = 0;
    for (int a = 0; a < arcs; ++a) {
        const float angle = (float(a) + 0.5f) * kTwoPi / float(arcs) - kPi;
        const float x = fit.x + fit.r * std::cos(angle), y = fit.y + fit.r * std::sin(angle);
        if (x >= left && x <= right && y >= top && y <= bottom) {
            ++inside;
            hit += covered[size_t(a)];
        }
    }
    if (inside < std::max(6, arcs / 5)) {
        return false;
    }
    // The share of arcs that clutter would cover by chance: edge points of any direction that are
    // not inliers, spread over the band around the circle, fall into an arc's inlier zone with the
    // area of that zone, and agree with the radial direction and polarity in 40 of 360 degrees.
    const float bandArea = 2.0f * kClutterBand * kTwoPi * fit.r * float(inside) / float(arcs);
    const float zoneArea = (kTwoPi * fit.r / float(arcs)) * 2.0f * tolerance;
    const float chance = 1.0f - std::exp(-float(clutter) / bandArea * zoneArea * (40.0f / 360.0f));
    const float coverage = float(hit) / float(inside);
    *score = std::max(0.0f, (coverage - chance) / (1.0f - chance));
    *support = count;
    return true;
}

void Examine(const Grid& grid, const Candidate& candidate, const Band& band, const Settings& s,
             Scratch* scratch, std::vector<Circle>* found) {
    float cx = candidate.x, cy = candidate.y;
    // The rays that can pass near the centre wherever the refinement moves it (at most
    // 3 cells + 3 px): one pass over the edge points, then the refinement and the histogram work on
    // this short list.
    const float move = 3.0f * float(band.cell) + 3.0f;
    const float reach = band.voteHi + 2.0f * float(band.cell) + move;
    const float nearest = std::max(0.0f, band.voteLo - 2.0f * float(band.cell) - move);
    // off <= max(wide + move, 1 + 0.05 d + 1.1 move). The second bound holds every point that the
    // radius histogram below counts (within 1 + 0.05 d of a centre up to move away) even where the
    // refinement's own bounds reach less far.
    const float wide = 1.5f * float(band.cell) + 1.0f;
    const RayBounds reachable = {cx,    cy,   nearest * nearest, reach * reach, wide + move,
                                 0.05f, 0.0f, 1.1f * move,       eAnyPolarity};
    RayColumns& rays = scratch->rays;
    GatherTaken(grid, reachable, reach, &rays);
    if (!RefineCentre(rays, band, s, scratch, &cx, &cy)) {
        return;
    }
    // Radius histogram per polarity, one bin per pixel, each point split between two bins.
    const float rLo = std::max(0.0f, band.voteLo - 2.0f), rHi = band.voteHi + 2.0f;
    const int base = int(rLo);
    const int bins = int(rHi) - base + 2;
    std::vector<float>* histogram = scratch->histogram;
    histogram[0].assign(size_t(bins), 0.0f);
    histogram[1].assign(size_t(bins), 0.0f);
    const HistogramBounds histogramBounds = {cx, cy, rLo, rHi, base};
    const bool brightAllowed = Allowed(s.polarity, eBrightOnDark),
               darkAllowed = Allowed(s.polarity, eDarkOnBright);
    auto add = [&](bool dark, int k, float f) {
        std::vector<float>& h = histogram[dark ? 1 : 0];
        h[size_t(k)] += 1.0f - f;
        h[size_t(k + 1)] += f;
    };
    auto count = [&](const EdgePoint& p) {
        bool dark;
        int k;
        float f;
        if (HistogramBin(histogramBounds, p.x, p.y, p.ux, p.uy, &dark, &k, &f) &&
            (dark ? darkAllowed : brightAllowed)) {
            add(dark, k, f);
        }
    };
    // Coverage: points within about two pixels of radius r per expected point on a full circle.
    // The window is wide enough for a centre that is still a pixel or two off. True when some
    // radius reaches half the least score, the least a peak below needs.
    std::vector<float>* coverages = scratch->coverages;
    auto cover = [&]() {
        bool any = false;
        for (int side = 0; side < 2; ++side) {
            const std::vector<float>& h = histogram[side];
            std::vector<float>& c = coverages[side];
            c.assign(size_t(bins), 0.0f);
            for (int k = 2; k + 2 < bins; ++k) {
                const float r = float(base + k);
                if (r < s.minRadius - 1.0f || r > s.maxRadius + 1.0f || r < 1.0f) {
                    continue;
                }
                const float window = 0.5f * h[size_t(k - 2)] + h[size_t(k - 1)] + h[size_t(k)] +
                                     h[size_t(k + 1)] + 0.5f * h[size_t(k + 2)];
                c[size_t(k)] = window / (kEdgeDensity * kTwoPi * r);
                any = any || c[size_t(k)] >= 0.5f * s.minScore;
            }
        }
        return any;
    };
    // A centre that stayed within move of the candidate has among the rays every point that the
    // histogram counts: the histogram comes from them, and a candidate without a peak is done
    // before the points around it are gathered and sorted.
    const float shiftX = cx - candidate.x, shiftY = cy - candidate.y;
    const bool fromRays = shiftX * shiftX + shiftY * shiftY <= move * move;
    if (fromRays) {
        size_t i = 0;
#if TOOLKIT_X86_FLOAT_VECTOR_PATHS
        if (CpuFeatures::HasAvx2()) {
            // The bins in vector code, up to kChunk rays at a time, the sums in ray order as the
            // loop below adds them.
            const size_t kChunk = 256;
            uint8_t masks[kChunk / 8], darks[kChunk / 8];
            int32_t bin[kChunk];
            float fraction[kChunk];
            const unsigned keepBright = brightAllowed ? 0xffu : 0u, keepDark = darkAllowed ? 0xffu : 0u;
            while (rays.count - i >= 8) {
                const size_t blocks = std::min(kChunk, rays.count - i) / 8;
                HistogramBinsAvx2(histogramBounds, rays, i, blocks, masks, darks, bin, fraction);
                for (size_t k = 0; k < blocks; ++k) {
                    const unsigned taken = masks[k], dark = darks[k];
                    for (unsigned m = taken & ~dark & keepBright; m != 0; m &= m - 1) {
                        const size_t j = 8 * k + size_t(__builtin_ctz(m));
                        add(false, bin[j], fraction[j]);
                    }
                    for (unsigned m = taken & dark & keepDark; m != 0; m &= m - 1) {
                        const size_t j = 8 * k + size_t(__builtin_ctz(m));
                        add(true, bin[j], fraction[j]);
                    }
                }
                i += 8 * blocks;
            }
        }
#endif
        for (; i < rays.count; ++i) {
            count({rays.x[i], rays.y[i], rays.ux[i], rays.uy[i]});
        }
        if (!cover()) {
            return;
        }
    }

    // The points around the refined centre, ordered by whole pixels of distance (a counting sort),
    // so that every radius below reads only its own slice.
    const float widest = kClutterBand + 3.0f + 0.12f * rHi;
    const int slices = int(rHi + widest) + 2;
    // Two passes over the grid cells in the same order: the distances and the slice counts, then
    // the points into their slices.
    std::vector<float>& distance = scratch->distance;
    size_t points = 0;
    ForEachRunInReach(grid, cx, cy, rHi + widest, [&](size_t first, size_t last) { points += last - first; });
    distance.resize(points);
    points = 0;
    ForEachRunInReach(grid, cx, cy, rHi + widest, [&](size_t first, size_t last) {
        Distances(&grid.points[first], last - first, cx, cy, &distance[points]);
        points += last - first;
    });
    std::vector<uint32_t>& start = scratch->start;
    start.assign(size_t(slices) + 1, 0);
    for (const float d : distance) {
        if (d < float(slices)) {
            ++start[size_t(d) + 1];
        }
    }
    for (int k = 0; k < slices; ++k) {
        start[size_t(k) + 1] += start[size_t(k)];
    }
    std::vector<EdgePoint>& sorted = scratch->sorted;
    sorted.resize(start[size_t(slices)]);
    {
        std::vector<uint32_t>& next = scratch->next;
        next.assign(start.begin(), start.end() - 1);
        size_t j = 0;
        ForEachInReach(grid, cx, cy, rHi + widest, [&](const EdgePoint& p) {
            const float d = distance[j++];
            if (d < float(slices)) {
                sorted[next[size_t(d)]++] = p;
            }
        });
    }
    auto slice = [&](float lo, float hi, size_t* from, size_t* to) {
        const int a = std::max(0, std::min(slices, int(std::max(0.0f, lo))));
        const int b = std::max(0, std::min(slices, int(std::max(0.0f, hi)) + 1));
        *from = start[size_t(a)];
        *to = start[size_t(b)];
    };
    size_t from, to;
    if (!fromRays) {
        slice(rLo, rHi, &from, &to);
        for (size_t i = from; i < to; ++i) {
            count(sorted[i]);
        }
        cover();
    }

    for (int side = 0; side < 2; ++side) {
        const Polarity polarity = side == 0 ? eBrightOnDark : eDarkOnBright;
        const std::vector<float>& coverage = coverages[side];
        std::vector<int>& peaks = scratch->peaks;
        peaks.clear();
        for (int k = 1; k + 1 < bins; ++k) {
            const float c = coverage[size_t(k)];
            if (c >= 0.5f * s.minScore && c > coverage[size_t(k - 1)] && c >= coverage[size_t(k + 1)]) {
                peaks.push_back(k);
            }
        }
        std::sort(peaks.begin(), peaks.end(),
                  [&](int a, int b) { return coverage[size_t(a)] > coverage[size_t(b)]; });
        int taken = 0;
        for (size_t q = 0; q < peaks.size() && taken < kMaxPeaksPerPolarity; ++q) {
            const float r0 = float(base + peaks[q]);
            // The points near this radius, any direction: the fits and the clutter count need no others.
            const float width = kClutterBand + 3.0f + 0.12f * r0;
            slice(r0 - width, r0 + width, &from, &to);
            Fit fit = {cx, cy, r0};
            if (!KasaFit(sorted, from, to, 2.0f + 0.02f * r0, polarity, &fit)) {
                continue;
            }
            if (std::fabs(fit.r - r0) > 3.0f + 0.1f * r0) {
                continue;
            }
            const float tolerance = 1.0f + 0.005f * fit.r;
            if (!GeometricFit(sorted, from, to, 1.5f * tolerance, polarity, &fit) ||
                !GeometricFit(sorted, from, to, tolerance, polarity, &fit)) {
                continue;
            }
            ++taken;
            float score = 0.0f;
            int32_t support = 0;
            if (!Verify(sorted, from, to, fit, 1.5f * tolerance, polarity, s, scratch, &score, &support)) {
                continue;
            }
            const float radius = fit.r + s.blurVariance / (2.0f * fit.r);
            if (score < LeastScore(s.minScore, radius) || radius < s.minRadius || radius > s.maxRadius) {
                continue;
            }
            found->push_back({fit.x, fit.y, radius, score, support, polarity});
        }
    }
}

void Suppress(std::vector<Circle>* circles) {
    std::stable_sort(circles->begin(), circles->end(), [](const Circle& a, const Circle& b) {
        return a.score != b.score ? a.score > b.score : a.support > b.support;
    });
    std::vector<Circle> kept;
    for (const Circle& c : *circles) {
        bool duplicate = false;
        for (const Circle& k : kept) {
            const float overlap = DiscJaccard(c, k);
            if (overlap >= 0.92f || (overlap >= 0.8f && c.polarity == k.polarity)) {
                duplicate = true;
                break;
            }
            // Inside a better circle, only a nearly whole circle counts: the broken arcs there are the
            // pattern on an object (relief, print, highlights), not objects of their own.
            const float apart = std::hypot(c.x - k.x, c.y - k.y);
            if (c.score < kInsideScore && apart + c.radius <= k.radius + 1.0f) {
                duplicate = true;
                break;
            }
        }
        if (!duplicate) {
            kept.push_back(c);
        }
    }
    circles->swap(kept);
}

bool Run(const CImage8* image, const CDynamicArray<Vec2f>* points, const CDynamicArray<Vec2f>* directions,
         const Options& options, CDynamicArray<Circle>* circles) {
    // Argument checks.
    if (image == nullptr || circles == nullptr) {
        printf("error: no image or circle list for CircleFinder::FindCircles\n");
        return false;
    }
    if (image->type != CImage8::eGrayScale && image->type != CImage8::eRGBInterleaved &&
        image->type != CImage8::eRGBPlanar) {
        printf("error: unknown image type for CircleFinder::FindCircles\n");
        return false;
    }
    if ((points == nullptr) != (directions == nullptr) ||
        (points != nullptr && points->count != directions->count)) {
        printf("error: edge points and directions do not match for CircleFinder::FindCircles\n");
        return false;
    }
    if (!std::isfinite(options.minRadius) || !std::isfinite(options.maxRadius) ||
        !std::isfinite(options.sensitivity) || options.polarity < eAnyPolarity ||
        options.polarity > eDarkOnBright) {
        printf("error: invalid options for CircleFinder::FindCircles\n");
        return false;
    }
    if (options.maxRadius > 0.0f && options.minRadius > options.maxRadius) {
        printf("error: minimum radius above maximum radius for CircleFinder::FindCircles\n");
        return false;
    }
    const int64_t pixels =
        int64_t(image->width > 0 ? image->width : 0) * int64_t(image->height > 0 ? image->height : 0);
    if (pixels > kMaxPixels) {
        printf("error: image too large for CircleFinder::FindCircles\n");
        return false;
    }
    if (pixels > 0 && image->pixels == nullptr) {
        printf("error: image without pixels for CircleFinder::FindCircles\n");
        return false;
    }
    circles->count = 0;
    // Edge points lie two pixels inside the frame, so smaller images hold none.
    if (image->width < 5 || image->height < 5) {
        return true;
    }

    Settings s;
    s.width = image->width;
    s.height = image->height;
    const float shorter = float(std::min(image->width, image->height));
    const float diagonal =
        std::sqrt(float(image->width) * float(image->width) + float(image->height) * float(image->height));
    // A circle centred in the frame with a radius beyond the diagonal has no arc inside it.
    s.minRadius = std::max(kSmallestRadius, options.minRadius);
    s.maxRadius = std::min(diagonal, options.maxRadius > 0.0f ? options.maxRadius : 0.5f * shorter);
    s.polarity = options.polarity;
    const float sensitivity = std::min(1.0f, std::max(0.0f, options.sensitivity));
    s.minScore = 0.9f - 0.8f * sensitivity;
    if (s.minRadius > s.maxRadius) {
        return true;
    }

    // Edges.
    std::vector<EdgePoint> edges;
    if (points != nullptr) {
        edges.reserve(size_t(points->count));
        for (int32_t i = 0; i < points->count; ++i) {
            const Vec2f p = points->items[i], u = directions->items[i];
            const float length = std::sqrt(u.x * u.x + u.y * u.y);
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !(length > 0.0f) || !std::isfinite(length) ||
                p.x < 0.0f || p.y < 0.0f || p.x > float(s.width - 1) || p.y > float(s.height - 1)) {
                continue;
            }
            edges.push_back({p.x, p.y, u.x / length, u.y / length});
        }
        s.blurVariance = 0.0f;
    } else {
        Detail::EdgeStats stats;
        Detail::DetectEdges(*image, &edges, &stats);
        s.blurVariance = stats.blurVariance;
    }

    // Votes and candidates.
    std::vector<Band> bands;
    MakeBands(s, edges.size(), points == nullptr, &bands);
    CastVotes(edges, s, &bands);
    std::vector<Candidate> candidates;
    for (size_t b = 0; b < bands.size(); ++b) {
        const int64_t most =
            std::max(int64_t(kMinCandidatesPerBand), int64_t(s.width) * s.height / kPixelsPerCandidate);
        FindCandidates(bands[b], int(b), s.minScore, size_t(most), &candidates);
        std::vector<uint16_t>().swap(bands[b].votes16);
        std::vector<int32_t>().swap(bands[b].votes32);
    }

    Grid grid;
    MakeGrid(edges, s.width, s.height, &grid);
    std::vector<EdgePoint>().swap(edges);

    // Fits, skipping candidates next to a stronger one of the same band that gave a circle: its
    // centre refinement and radius histogram have already looked there.
    std::vector<Circle> found;
    std::vector<Candidate> done;
    Scratch scratch;
    for (const Candidate& c : candidates) {
        const float near = 1.5f * float(bands[size_t(c.band)].cell) + 1.0f;
        bool seen = false;
        for (const Candidate& d : done) {
            if (d.band == c.band && std::fabs(d.x - c.x) <= near && std::fabs(d.y - c.y) <= near) {
                seen = true;
                break;
            }
        }
        if (seen) {
            continue;
        }
        const size_t before = found.size();
        Examine(grid, c, bands[size_t(c.band)], s, &scratch, &found);
        if (found.size() > before) {
            done.push_back(c);
        }
    }
    Suppress(&found);

    const size_t limit =
        options.maxCircles > 0 ? std::min(found.size(), size_t(options.maxCircles)) : found.size();
    for (size_t i = 0; i < limit; ++i) {
        circles->AddElement(found[i]);
    }
    return true;
}

}  // namespace

float DiscJaccard(const Circle& a, const Circle& b) {
    const double r1 = a.radius, r2 = b.radius;
    if (!(r1 > 0.0) || !(r2 > 0.0)) {
        return 0.0f;
    }
    const double d = std::hypot(double(a.x) - b.x, double(a.y) - b.y);
    const double pi = 3.14159265358979323846;
    double intersection;
    if (d >= r1 + r2) {
        return 0.0f;
    } else if (d <= std::fabs(r1 - r2)) {
        const double r = std::min(r1, r2);
        intersection = pi * r * r;
    } else {
        const double c1 = std::max(-1.0, std::min(1.0, (d * d + r1 * r1 - r2 * r2) / (2.0 * d * r1)));
        const double c2 = std::max(-1.0, std::min(1.0, (d * d + r2 * r2 - r1 * r1) / (2.0 * d * r2)));
        const double k = (-d + r1 + r2) * (d + r1 - r2) * (d - r1 + r2) * (d + r1 + r2);
        intersection = r1 * r1 * std::acos(c1) + r2 * r2 * std::acos(c2) - 0.5 * std::sqrt(std::max(0.0, k));
    }
    const double uni = pi * (r1 * r1 + r2 * r2) - intersection;
    return float(intersection / uni);
}

bool FindCircles(const CImage8* image, const CDynamicArray<Vec2f>* points,
                 const CDynamicArray<Vec2f>* directions, const Options& options,
                 CDynamicArray<Circle>* circles) {
    return Run(image, points, directions, options, circles);
}

bool FindCircles(const CImage8* image, const Options& options, CDynamicArray<Circle>* circles) {
    return Run(image, nullptr, nullptr, options, circles);
}

}  // namespace CircleFinder
