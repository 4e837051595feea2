#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

// A growable array of plain values. Users read `count` and `items` directly and empty the array by
// setting `count` to 0, which keeps the storage.
template <typename T>
class CDynamicArray {
    static_assert(std::is_trivially_copyable<T>::value, "elements are copied as plain bytes");

public:
    // A capacity below 1 is raised to 1: the growth test in AddElement needs at least one slot,
    // or the first append would store outside the storage.
    explicit CDynamicArray(int32_t initialCapacity)
        : capacity(initialCapacity < 1 ? 1 : initialCapacity), count(0), items(new T[capacity]) {}

    ~CDynamicArray() { delete[] items; }

    CDynamicArray(const CDynamicArray&) = delete;
    CDynamicArray& operator=(const CDynamicArray&) = delete;

    // Enlarges the storage to newCapacity slots, keeping the elements in use. It never shrinks.
    // The storage comes from plain array new, here and at creation: a failed allocation is not
    // caught and ends the program as std::bad_alloc does.
    void SetCurrentSize(int32_t newCapacity) {
        if (newCapacity <= capacity) {
            printf("error: tried to set size smaller than current size in CDynamicArray::SetCurrentSize\n");
            return;
        }
        capacity = newCapacity;
        T* newItems = new T[newCapacity];
        if (count > 0) {
            memcpy(static_cast<void*>(newItems), items, sizeof(T) * static_cast<size_t>(count));
        }
        delete[] items;
        items = newItems;
    }

    // Appends one element, doubling the storage first once the array is more than three quarters full.
    void AddElement(const T& element) {
        if (count > (3 * capacity) >> 2) {
            SetCurrentSize(2 * capacity);
        }
        items[count] = element;
        count++;
    }

    // Appends n elements with exactly the effect of n AddElement calls, doublings included: the
    // elements that fit before the next growth test are copied at once.
    void AddElements(const T* elements, int32_t n) {
        while (n > 0) {
            const int32_t threshold = (3 * capacity) >> 2;
            if (count > threshold) {
                AddElement(*elements);
                ++elements;
                --n;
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
};
