#pragma once

#include <cstddef>
#include <new>

// What the toolkit (image/, processing/, capture/, support/) does when memory runs out. This is
// the one place that says it; the code that allocates follows it.
//
// - No allocation failure ever leaves the toolkit as an exception. Every buffer is taken with
//   AllocateArray (or malloc, checked), which gives null instead of throwing.
// - A record whose buffer could not be had is a record without pixels: `pixels` is null,
//   `ownsPixels` false, and its width, height and type still say what it was meant to hold.
// - Every image operation refuses a record without pixels with its own "error: ..." line and
//   leaves its outputs untouched; an operation whose work storage cannot be had refuses the same
//   way. Drawing, which prints nothing, draws nothing into it.
// - The file readers return false and leave the image without pixels; the capture device's Open
//   returns false.
// - A dynamic array that cannot grow prints one error line, keeps what it holds and takes no more
//   elements than fit.
// - Programs check the records they make before they start working on them, and stop with one
//   error line and exit code 1 when one has no pixels.
template <typename T>
T* AllocateArray(size_t count) {
    return new (std::nothrow) T[count];
}
