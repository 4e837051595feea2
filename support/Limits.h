#pragma once

#include <cstdint>

// Every size cap of the toolkit, each named and explained once. A cap says what the code after it
// may assume; raising one means checking what that code does with the larger sizes.
namespace Limits {

// Images: the most pixels a record allocates for and the file readers accept. It keeps every
// width x height x channels product (at most 4 channels, 2 bytes each) far inside 32-bit size
// arithmetic, so the same files read on 32-bit Windows and on 64-bit hosts.
constexpr int64_t kMaxImagePixels = int64_t(1) << 28;

// Canny: the trace stack of the hysteresis holds signed 32-bit pixel indices.
constexpr int64_t kMaxCannyPixels = INT32_MAX;

// Circle Hough transform, full accumulator: the number of its tiles (8 x 4 cells each). A tile's
// place in the storage is a signed 32-bit number; the vector vote loop, whose cell indices are
// 32-bit too, serves only accumulators of at most kMaxAccumulatorTiles >> 5 tiles.
constexpr int64_t kMaxAccumulatorTiles = INT32_MAX;
// Beyond 2^22 columns or rows, the vote sums lose the precision that the rounding margin of the
// in-frame test relies on, so the transform stops deciding votes from their sums alone.
constexpr int64_t kMaxExactSide = int64_t(1) << 22;

// Circle Hough transform, bounded peak search: the sizes it takes on; beyond them the full
// accumulator does the work. Side and radius keep every vote position below 2^16 and every radius
// below 2^12, which the rounding margin of the search's cell bound relies on (a float of at most
// 2^16 is exact to 2^-8). The coarse cells (16 x 16 centres x 11 radii each) and the fans (one per
// point, side and 11 radii) keep the search's tables inside 32-bit indices and a few hundred MiB.
constexpr int64_t kMaxSearchSide = int64_t(1) << 16;
constexpr int kMaxSearchRadius = 4095;
constexpr int64_t kMaxSearchCoarseCells = int64_t(1) << 24;
constexpr int64_t kMaxSearchFans = int64_t(1) << 26;

// Circle Hough transform, plane sweep: its plane indices are signed 32-bit numbers, and it keeps
// the best (circles - 1) x 1331 + 1 cells of the whole accumulator; for more circles than that
// allows, the full accumulator does the work.
constexpr int64_t kMaxSweepPlaneCells = INT32_MAX;
constexpr int64_t kMaxSweepCandidates = int64_t(1) << 20;

// Windows of the Win32 stand-in: the largest top-level client area, in either direction, that a
// framebuffer is made for (8192 x 8192 x 3 bytes is 192 MiB).
constexpr int kMaxTopLevelSize = 8192;

// The demo: the largest scene it takes on. A side of up to 8000 pixels keeps its window (the scene
// and the 190-pixel control band above it) within the stand-in's top-level limit. Its working
// memory is about 35 bytes a pixel at the default radii (the picture and its planar copy, four
// working images, Canny's gradients and trace stack, the window's framebuffer); a 32-bit process
// has 2 GiB, in which blocks of 4 bytes a pixel must still be found whole, so it takes a quarter
// of the pixels a 64-bit one does.
constexpr int kMaxDemoSide = 8000;
constexpr int64_t kMaxDemoPixels = sizeof(void*) >= 8 ? int64_t(8000) * 8000 : int64_t(4000) * 4000;

}  // namespace Limits
