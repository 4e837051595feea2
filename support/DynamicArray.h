#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "support/Allocation.h"

// A growable array of plain values. Users read `count` and `items` directly and empty the array by
// setting `count` to 0, which keeps the storage.
template <typename T>
class CDynamicArray {
    static_assert(std::is_trivially_copyable<T>::value, "elements are copied as plain bytes");

public:
    // A capacity below 1 is raised to 1: the growth test in AddElement needs at least one slot,
    // or the first append would store outside the storage. Without memory for it the array starts
    // with no storage and capacity 0, and takes elements once the first growth succeeds.
    explicit CDynamicArray(int32_t initialCapacity)
        : capacity(initialCapacity < 1 ? 1 : initialCapacity),
          count(0),
          items(AllocateArray<T>(size_t(capacity))) {
        if (items == nullptr) {
            capacity = 0;
        }
    }

    ~CDynamicArray() { delete[] items; }

    CDynamicArray(const CDynamicArray&) = delete;
    CDynamicArray& operator=(const CDynamicArray&) = delete;

    // Enlarges the storage to newCapacity slots, keeping the elements in use. It never shrinks.
    // When the new storage cannot be had, it prints one line and leaves the array as it was.
    void SetCurrentSize(int32_t newCapacity) {
        if (newCapacity <= capacity) {
            printf("error: tried to set size smaller than current size in CDynamicArray::SetCurrentSize\n");
            return;
        }
        T* newItems = AllocateArray<T>(static_cast<size_t>(newCapacity));
        if (newItems == nullptr) {
            printf("error: out of memory in CDynamicArray::SetCurrentSize\n");
            return;
        }
        capacity = newCapacity;
        if (count > 0) {
            memcpy(static_cast<void*>(newItems), items, sizeof(T) * static_cast<size_t>(count));
        }
        delete[] items;
        items = newItems;
    }

    // Appends one element, doubling the storage first once the array is more than three quarters
    // full. When the storage cannot grow, the element is stored while a slot is left and dropped
    // once the array is full.
    void AddElement(const T& element) {
        if (count > (3 * capacity) >> 2 || capacity == 0) {
            if (!Grow() && count == capacity) {
                return;
            }
        }
        items[count] = element;
        count++;
    }

    // Appends n elements with exactly the effect of n AddElement calls, doublings included: the
    // elements that fit before the next growth test are copied at once.
    // Once the storage cannot grow, the elements that still fit are kept and the rest dropped,
    // after one error line.
    void AddElements(const T* elements, int32_t n) {
        while (n > 0) {
            const int32_t threshold = (3 * capacity) >> 2;
            if (count > threshold || capacity == 0) {
                if (!Grow()) {
                    const int32_t room = capacity - count < n ? capacity - count : n;
                    if (room > 0) {
                        memcpy(static_cast<void*>(items + count), elements,
                               sizeof(T) * static_cast<size_t>(room));
                        count += room;
                    }
                    return;
                }
                continue;
            }
            const int32_t fit = threshold - count + 1 < n ? threshold - count + 1 : n;
            memcpy(static_cast<void*>(items + count), elements, sizeof(T) * static_cast<size_t>(fit));
            count += fit;
            elements += fit;
            n -= fit;
        }
    }

    int32_t capacity;
    int32_t count;
    T* items;

private:
    // Doubles the storage (or makes the first slot); false, after SetCurrentSize's line, when it
    // cannot. A capacity that would not fit 32 bits cannot grow either.
    bool Grow() {
        const int32_t before = capacity;
        if (capacity > INT32_MAX / 2) {
            printf("error: out of memory in CDynamicArray::SetCurrentSize\n");
            return false;
        }
        SetCurrentSize(capacity == 0 ? 1 : 2 * capacity);
        return capacity != before;
    }
};
