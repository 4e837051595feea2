#include "processing/CircleFinder.h"

#include <cstdio>

// Interface first: the search itself lands in its own change. Until then every call that passes
// the argument checks finds nothing.
namespace CircleFinder {

bool FindCircles(const CImage8* image, const CDynamicArray<Vec2f>* points,
                 const CDynamicArray<Vec2f>* directions, const Options& options,
                 CDynamicArray<Circle>* circles) {
    (void)points;
    (void)directions;
    (void)options;
    if (image == nullptr || circles == nullptr || image->pixels == nullptr) {
        printf("error: no image for CircleFinder::FindCircles\n");
        return false;
    }
    circles->count = 0;
    return true;
}

bool FindCircles(const CImage8* image, const Options& options, CDynamicArray<Circle>* circles) {
    return FindCircles(image, nullptr, nullptr, options, circles);
}

}  // namespace CircleFinder
