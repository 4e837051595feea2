// The circle search against the plain reference, bit for bit, on point lists built to give strong,
// tied and neighbouring peaks: piles of identical points, rings (centred anywhere, the image's
// corners included) and single points, at radii small and large; ours with the vector paths on and
// off. Any difference aborts.
// Input: the frame size, the radii, the circle count and minimum vote count, then commands.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fuzz/FuzzInput.h"
#include "processing/CpuFeatures.h"
#include "processing/ImageProcessor.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"
#include "support/Vec3f.h"
#include "tests/processing/reference/ReferenceImageProcessor.h"

namespace {

// Small frames and few radius planes keep the reference's accumulator, scanned once per circle,
// small enough for thousands of inputs a second.
const int kMaxSide = 64;
const int kMaxRadius = 127;
const int kMaxPlanes = 12;
const int kMaxPoints = 4000;

void Add(CDynamicArray<Vec2f>* points, CDynamicArray<Vec2f>* directions, float x, float y, float angle,
         int width, int height) {
    // Inside the frame, where edge points lie.
    if (points->count < kMaxPoints && x > 1.0f && x < float(width) - 2.0f && y > 1.0f &&
        y < float(height) - 2.0f) {
        points->AddElement(Vec2f{x, y});
        directions->AddElement(Vec2f{std::cos(angle), std::sin(angle)});
    }
}

template <typename T>
bool Same(const CDynamicArray<T>& a, const CDynamicArray<T>& b) {
    return a.count == b.count && memcmp(a.items, b.items, sizeof(T) * size_t(a.count)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const int width = in.InRange(3, kMaxSide);
    const int height = in.InRange(3, kMaxSide);
    const int minRadius = in.InRange(0, kMaxRadius);
    const int maxRadius = minRadius + in.InRange(0, kMaxPlanes - 1);
    const int circles = in.InRange(0, 8);
    const int minVotes = in.InRange(-1, 60);
    CDynamicArray<Vec2f> points(16), directions(16);
    while (in.RestSize() > 0 && points.count < kMaxPoints) {
        const int command = in.InRange(0, 3);
        const float x = float(in.InRange(0, 255)) * float(width) / 255.0f;
        const float y = float(in.InRange(0, 255)) * float(height) / 255.0f;
        const float angle = float(in.InRange(0, 255)) * 0.0245437f;
        if (command == 0) {
            Add(&points, &directions, x, y, angle, width, height);
        } else if (command == 1) {
            // A pile of identical points.
            const int copies = in.InRange(1, 255);
            for (int k = 0; k < copies; ++k) {
                Add(&points, &directions, x, y, angle, width, height);
            }
        } else {
            // A ring around a centre up to 2 pixels outside the frame, its points' directions
            // pointing away from the centre (or, for command 3, 1.5 degrees off).
            const float cx = float(in.InRange(0, 255)) * float(width + 4) / 255.0f - 2.0f;
            const float cy = float(in.InRange(0, 255)) * float(height + 4) / 255.0f - 2.0f;
            const float radius =
                float(minRadius) + float(in.InRange(0, 255)) * float(maxRadius - minRadius + 1) / 255.0f;
            const int count = in.InRange(1, 255) * 4;
            const float skew = command == 3 ? 0.0261799f : 0.0f;
            for (int k = 0; k < count; ++k) {
                const float a = angle + float(k) * 6.2831853f / float(count);
                Add(&points, &directions, cx + radius * std::cos(a), cy + radius * std::sin(a), a + skew,
                    width, height);
            }
        }
    }
    CDynamicArray<Vec3f> referenceCircles(1);
    CDynamicArray<int32_t> referenceVotes(1);
    ReferenceImageProcessor::HoughTransformCircles(&points, &directions, width, height, minRadius, maxRadius,
                                                   circles, minVotes, &referenceCircles, &referenceVotes,
                                                   nullptr);
    for (const bool vectorPaths : {true, false}) {
        CpuFeatures::SetVectorPathsEnabled(vectorPaths);
        CDynamicArray<Vec3f> ourCircles(1);
        CDynamicArray<int32_t> ourVotes(1);
        ImageProcessor::HoughTransformCircles(&points, &directions, width, height, minRadius, maxRadius,
                                              circles, minVotes, &ourCircles, &ourVotes, nullptr);
        if (!Same(ourCircles, referenceCircles) || !Same(ourVotes, referenceVotes)) {
            abort();
        }
    }
    CpuFeatures::SetVectorPathsEnabled(true);
    return 0;
}
