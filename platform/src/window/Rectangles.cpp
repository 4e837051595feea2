// Rectangles and rectangle lists.
#include <windows.h>

#include <algorithm>

#include "platform/src/window/WindowManagerState.h"

namespace platform {

// Works with half-open rectangles: left and top lie inside, right and bottom do not, so a
// rectangle with right <= left or bottom <= top is empty. The internal helpers compute single
// rectangles or rewrite a region kept as a list of rectangles. The exported emptiness,
// intersection and union calls check their pointers and then use the same helpers, so both sides
// agree on what is empty.
bool RectIsEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// An empty result is normalised to zeros, so inverted edges do not get out: {0,0,10,10} and
// {20,0,30,10} first give left 20 and right 10, then come back as {0,0,0,0}.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    if (RectIsEmpty(r)) {
        r = RECT{0, 0, 0, 0};
    }
    return r;
}

// The result is the bounding box, which may cover area that lies in neither input. An empty input
// is skipped, since {0,0,0,0} would otherwise stretch the box to the origin.
RECT Union(const RECT& a, const RECT& b) {
    if (RectIsEmpty(a)) {
        return b;
    }
    if (RectIsEmpty(b)) {
        return a;
    }
    RECT r = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
    return r;
}

// The pieces of one rectangle do not overlap: those above and below take its full width, those at
// the sides only the height of the cut. Cutting {4,4,6,6} out of {0,0,10,10} leaves {0,0,10,4},
// {0,6,10,10}, {0,4,4,6} and {6,4,10,6}.
void SubtractRect(std::vector<RECT>& region, const RECT& cut) {
    if (RectIsEmpty(cut)) {
        return;
    }
    std::vector<RECT> out;
    for (const RECT& r : region) {
        RECT i = Intersect(r, cut);
        if (RectIsEmpty(i)) {
            out.push_back(r);
            continue;
        }
        // Up to four pieces around the cut: above, below, left, right.
        if (r.top < i.top) {
            out.push_back(RECT{r.left, r.top, r.right, i.top});
        }
        if (i.bottom < r.bottom) {
            out.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
        }
        if (r.left < i.left) {
            out.push_back(RECT{r.left, i.top, i.left, i.bottom});
        }
        if (i.right < r.right) {
            out.push_back(RECT{i.right, i.top, r.right, i.bottom});
        }
    }
    region.swap(out);
}

void IntersectRegion(std::vector<RECT>& region, const RECT& with) {
    std::vector<RECT> out;
    for (const RECT& r : region) {
        RECT i = Intersect(r, with);
        if (!RectIsEmpty(i)) {
            out.push_back(i);
        }
    }
    region.swap(out);
}

}  // namespace platform

using namespace platform;

extern "C" {

BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (rect == nullptr) {
        return FALSE;
    }
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL WINAPI IsRectEmpty(const RECT* rect) {
    return rect == nullptr || RectIsEmpty(*rect) ? TRUE : FALSE;
}

BOOL WINAPI PtInRect(const RECT* rect, POINT point) {
    return rect != nullptr && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
                   point.y < rect->bottom
               ? TRUE
               : FALSE;
}

// The result is computed in full before it is stored, so destination may be the same rectangle as
// a or b.
BOOL WINAPI IntersectRect(LPRECT destination, const RECT* a, const RECT* b) {
    if (destination == nullptr || a == nullptr || b == nullptr) {
        return FALSE;
    }
    *destination = Intersect(*a, *b);
    return RectIsEmpty(*destination) ? FALSE : TRUE;
}

BOOL WINAPI UnionRect(LPRECT destination, const RECT* a, const RECT* b) {
    if (destination == nullptr || a == nullptr || b == nullptr) {
        return FALSE;
    }
    *destination = Union(*a, *b);
    return RectIsEmpty(*destination) ? FALSE : TRUE;
}

}  // extern "C"
