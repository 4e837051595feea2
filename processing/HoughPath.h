#pragma once

// Which way the circle Hough transform found its circles, for tests and benchmarks: the answer is
// the same on every path, so nothing else can tell them apart. Per thread: a transform runs on the
// thread that calls it.
namespace HoughPath {

enum EPath {
    // No search ran: an argument error, or no circle to extract.
    eNone,
    // The bounded search served every pick.
    eBoundedSearch,
    // The bounded search started, gave up, and the plane sweep served the remaining picks.
    eGaveUpToSweep,
    // The bounded search started, gave up, and the full accumulator served the remaining picks
    // (more circles than the plane sweep keeps cells for).
    eGaveUpToFull,
    // The plane sweep served every pick (the bounded search could not take the sizes on).
    ePlaneSweep,
    // The full accumulator served every pick (neither of the others could take the inputs on, or
    // the bounds could not have helped: few planes of the smallest radii).
    eFullAccumulator
};

struct Report {
    EPath path;
    // Whether the vector kernels ran (false: the portable loops did all the work).
    bool vectorKernels;
    // The picks the bounded search made itself (before it gave up, if it did).
    int searchPicks;
};

// The path of the last transform on the calling thread; eNone before the first.
Report Last();

}  // namespace HoughPath
