// The plain circle Hough transform, kept verbatim as the reference that the optimised operation must match
// bit for bit. Only the namespace differs.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "image/ImageSize.h"
#include "processing/ImageDrawing.h"
#include "tests/processing/reference/ReferenceImageProcessor.h"

namespace {

// One-degree tables for k = -10 .. 369, so that a - 3 and a + 3 index them without wrapping.
const int kTableFirstDegree = -10;
const int kTableSize = 380;
float sinTable[kTableSize];
float cosTable[kTableSize];
bool sinCosTablesFilled = false;

const int16_t kMaxVotes = 32767;
const int kSuppressionRadius = 5;

// Accumulator geometry: W columns of H cells per radius plane, H being the stride of a column.
struct Accumulator {
    int64_t columns;
    int64_t rows;
    int64_t planes;
    int64_t planeSize;
    int64_t cells;
    int16_t* votes;
};

void InitSinCosTables();
bool AllocateAccumulator(int width, int height, int rmin, int rmax, Accumulator* accumulator);
void CastVotes(const CDynamicArray<Vec2f>* points, const CDynamicArray<Vec2f>* directions, int width,
               int height, int rmin, int rmax, const Accumulator& accumulator);

}  // namespace

namespace ReferenceImageProcessor {

void HoughTransformCircles(const CDynamicArray<Vec2f>* points, const CDynamicArray<Vec2f>* directions,
                           int width, int height, int minRadius, int maxRadius, int circlesToExtract,
                           int minVotes, CDynamicArray<Vec3f>* circles, CDynamicArray<int32_t>* votes,
                           CImage8* image) {
    const int rmin = minRadius;
    const int rmax = maxRadius;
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

    // Voting.
    CastVotes(points, directions, width, height, rmin, rmax, accumulator);

    // Extraction: the strongest cell, then its 11 x 11 x 11 box cleared, until enough circles are
    // found or no cell has the minimum vote count.
    circles->count = 0;
    votes->count = 0;
    int16_t* cells = accumulator.votes;
    const int64_t W = accumulator.columns;
    const int64_t H = accumulator.rows;
    const int64_t P = accumulator.planeSize;
    for (int found = 0; found < circlesToExtract; ++found) {
        // 64-bit, so that a minimum vote count of INT_MIN does not wrap.
        int64_t best = int64_t(minVotes) - 1;
        int64_t pick = -1;
        for (int64_t i = 0; i < accumulator.cells; ++i) {
            if (cells[i] > best) {
                best = cells[i];
                pick = i;
            }
        }
        if (pick < 0) {
            break;
        }
        const int64_t ri = pick / P;
        const int64_t sx = (pick % P) / H;
        const int64_t sy = (pick % P) % H;
        for (int64_t dX = -kSuppressionRadius; dX <= kSuppressionRadius; ++dX) {
            const int64_t X = sx + dX;
            if (X < 0 || X >= W) {
                continue;
            }
            for (int64_t dY = -kSuppressionRadius; dY <= kSuppressionRadius; ++dY) {
                const int64_t Y = sy + dY;
                if (Y < 0 || Y >= H) {
                    continue;
                }
                for (int64_t dr = -kSuppressionRadius; dr <= kSuppressionRadius; ++dr) {
                    const int64_t r = ri + dr;
                    if (r < 0 || r >= accumulator.planes) {
                        continue;
                    }
                    cells[r * P + X * H + Y] = 0;
                }
            }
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

    delete[] accumulator.votes;
}

}  // namespace ReferenceImageProcessor

namespace {

void InitSinCosTables() {
    if (sinCosTablesFilled) {
        return;
    }
    for (int k = kTableFirstDegree; k < kTableFirstDegree + kTableSize; ++k) {
        const float alpha = float(k) * 0.017453292f;
        sinTable[k - kTableFirstDegree] = float(std::sin(double(alpha)));
        cosTable[k - kTableFirstDegree] = float(std::cos(double(alpha)));
    }
    sinCosTablesFilled = true;
}

// A range that leaves no column or row (possible only with a negative rmax) gets an empty
// accumulator. Sizes that would not fit the address space are refused, as is a failed allocation.
bool AllocateAccumulator(int width, int height, int rmin, int rmax, Accumulator* accumulator) {
    Accumulator& a = *accumulator;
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
    a.votes = new (std::nothrow) int16_t[size_t(a.cells)];
    if (a.votes == nullptr) {
        return false;
    }
    memset(a.votes, 0, bytes);
    return true;
}

// Whole degrees plus 180 of the direction's angle, rounded, in 0 .. 360; false for a direction
// without a finite angle.
bool GradientDegrees(const Vec2f& direction, int* degrees) {
    float theta = float(std::atan2(double(direction.y), double(direction.x)));
    if (std::isnan(theta)) {
        return false;
    }
    theta = theta + 3.1415927f;
    *degrees = int(theta * 57.295776f + 0.5f);
    return true;
}

// Truncation toward zero of a vote coordinate, false when the value lies outside int range.
bool TruncateCoordinate(float value, int64_t* coordinate) {
    if (!(value > -2147483520.0f && value < 2147483520.0f)) {
        return false;
    }
    *coordinate = int64_t(int32_t(value));
    return true;
}

inline void AddVote(int16_t* cell) {
    // A full counter stays full rather than wrapping to a negative count.
    *cell = int16_t(*cell + (*cell != kMaxVotes));
}

// A point votes with 14 votes per radius: at distance r on both sides along its gradient line,
// at the gradient angle and at +-1, +-2, +-3 degrees from it.
//
// Every vote of a point that lies well inside the image (with a margin that also absorbs the
// float rounding of the vote positions) is known to land in the accumulator, so such points vote
// without bounds tests. Any other point, or a negative rmin, takes the checked path, which skips
// votes that would land outside and places all others in exactly the same cells.
void CastVotes(const CDynamicArray<Vec2f>* points, const CDynamicArray<Vec2f>* directions, int width,
               int height, int rmin, int rmax, const Accumulator& accumulator) {
    // The direction list must be at least as long as the point list; a shorter one is not read
    // past its end.
    const int32_t count = points->count < directions->count ? points->count : directions->count;
    const int64_t H = accumulator.rows;
    const int64_t W = accumulator.columns;
    const int64_t P = accumulator.planeSize;
    int16_t* cells = accumulator.votes;
    // Beyond 2^22 the vote sums lose the precision that the margin relies on.
    const bool exactRange = rmin >= 0 && W > 0 && H > 0 && W < (int64_t(1) << 22) && H < (int64_t(1) << 22);
    const float maxX = float(width) - 1.0f;
    const float maxY = float(height) - 1.0f;

    for (int32_t i = 0; i < count; ++i) {
        const float xf = points->items[i].x + 0.5f;
        const float yf = points->items[i].y + 0.5f;
        int a;
        if (!GradientDegrees(directions->items[i], &a)) {
            continue;
        }
        const float x = points->items[i].x;
        const float y = points->items[i].y;
        const bool inside = exactRange && x >= -1.0f && x <= maxX && y >= -1.0f && y <= maxY;
        for (int k = a - 3; k <= a + 3; ++k) {
            const float c = cosTable[k - kTableFirstDegree];
            const float s = sinTable[k - kTableFirstDegree];
            if (inside) {
                int16_t* plane = cells + (int64_t(rmax) * H + rmax);
                for (int r = rmin; r <= rmax; ++r, plane += P) {
                    const float rf = float(r);
                    const int X1 = int(rf * c + xf);
                    const int Y1 = int(rf * s + yf);
                    const int X2 = int(xf - rf * c);
                    const int Y2 = int(yf - rf * s);
                    AddVote(plane + int64_t(X1) * H + Y1);
                    AddVote(plane + int64_t(X2) * H + Y2);
                }
                continue;
            }
            for (int r = rmin; r <= rmax; ++r) {
                const float rf = float(r);
                const int64_t planeIndex = int64_t(r) - rmin;
                int64_t X, Y;
                if (TruncateCoordinate(rf * c + xf, &X) && TruncateCoordinate(rf * s + yf, &Y)) {
                    X += rmax;
                    Y += rmax;
                    if (X >= 0 && X < W && Y >= 0 && Y < H) {
                        AddVote(cells + planeIndex * P + X * H + Y);
                    }
                }
                if (TruncateCoordinate(xf - rf * c, &X) && TruncateCoordinate(yf - rf * s, &Y)) {
                    X += rmax;
                    Y += rmax;
                    if (X >= 0 && X < W && Y >= 0 && Y < H) {
                        AddVote(cells + planeIndex * P + X * H + Y);
                    }
                }
            }
        }
    }
}

}  // namespace
