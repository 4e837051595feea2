#pragma once

// Buffers that each thread keeps from one circle transform to the next, so that frame after frame
// of the same size finds its memory mapped instead of faulting fresh pages in. A zeroed one is
// handed out zero and must be given back zero: its user clears what it wrote. Buffers above
// kMaxKept bytes are not kept. And the walk over the marks of the tiles that votes reached, which
// such buffers hold. Internal to the transform (Hough.cpp, HoughPlaneSweep.cpp, HoughPeakSearch.cpp).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/ThreadKept.h"

namespace HoughScratch {

const size_t kMaxKept = size_t(32) << 20;

template <bool kZeroed>
class CScratch {
public:
    CScratch() : memory_(nullptr), bytes_(0) {}
    ~CScratch() { free(memory_); }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;

    // bytes (of zeroes for a zeroed buffer); nullptr without the memory.
    void* Take(size_t bytes) {
        if (bytes > bytes_ || memory_ == nullptr) {
            free(memory_);
            bytes_ = 0;
            memory_ = kZeroed ? calloc(bytes, 1) : malloc(bytes);
            if (memory_ != nullptr) {
                bytes_ = bytes;
            }
        }
        return memory_;
    }

    // At least bytes, the contents up to the earlier size kept (by realloc); nullptr without the
    // memory, the buffer then as it was. Only for a buffer that is not zeroed: realloc leaves what it
    // adds as it finds it.
    void* Grow(size_t bytes) {
        static_assert(!kZeroed, "a zeroed buffer grows only through Take");
        if (bytes > bytes_) {
            void* grown = realloc(memory_, bytes);
            if (grown == nullptr) {
                return nullptr;
            }
            memory_ = grown;
            bytes_ = bytes;
        }
        return memory_;
    }

    // Gives the buffer back (zero again, for a zeroed one); a buffer too large to keep is freed.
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

// This thread's buffer of the kept ones; nullptr without the memory.
template <bool kZeroed>
void* Take(CThreadKept<CScratch<kZeroed>>& kept, size_t bytes) {
    CScratch<kZeroed>* scratch = kept.Get();
    return scratch != nullptr ? scratch->Take(bytes) : nullptr;
}

inline void* Grow(CThreadKept<CScratch<false>>& kept, size_t bytes) {
    CScratch<false>* scratch = kept.Get();
    return scratch != nullptr ? scratch->Grow(bytes) : nullptr;
}

template <bool kZeroed>
void Give(CThreadKept<CScratch<kZeroed>>& kept) {
    if (CScratch<kZeroed>* scratch = kept.Get()) {
        scratch->Give();
    }
}

// Whether marking the tiles that votes reach pays, against reading every tile afterwards: a mark
// costs a store per vote, reading a tile about as much as a few votes, so where the votes outnumber
// the tiles kDenseVotesPerTile times over, most tiles are reached anyway and reading them all costs
// less.
const int64_t kDenseVotesPerTile = 4;

inline bool MarksPay(int64_t votes, int64_t tiles) {
    return votes < kDenseVotesPerTile * tiles;
}

// Calls visit(tile) for every marked tile 0 .. tiles - 1, in order, and clears the marks: one byte
// per tile, 1 for a marked one, 0 otherwise, with room for whole words of 8 marks. The marks are
// read 8 at a time: a marked byte holds the bit 0 only, so its tile is the byte of the lowest set
// bit, which clearing that bit drops. No branch per tile on whether it is marked, which about half
// of them are where votes gather.
template <class Visit>
inline void VisitMarkedTiles(uint8_t* marks, int64_t tiles, Visit visit) {
    for (int64_t t = 0; t < tiles; t += 8) {
        uint64_t word;
        memcpy(&word, marks + t, sizeof(word));
        if (word == 0) {
            continue;
        }
        memset(marks + t, 0, sizeof(word));
        do {
            visit(t + (__builtin_ctzll(word) >> 3));
            word &= word - 1;
        } while (word != 0);
    }
}

}  // namespace HoughScratch
