#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Takes values off the front of a fuzz input. Past the end every value reads as 0, so that a
// short input is still a complete (if dull) case.
class CFuzzInput {
public:
    CFuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t Byte() {
        if (size_ == 0) {
            return 0;
        }
        uint8_t b = *data_;
        ++data_;
        --size_;
        return b;
    }

    int32_t Int32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= uint32_t(Byte()) << (8 * i);
        }
        int32_t s;
        memcpy(&s, &v, sizeof(s));
        return s;
    }

    float Float() {
        uint32_t v = uint32_t(Int32());
        float f;
        memcpy(&f, &v, sizeof(f));
        return f;
    }

    // A value in lo..hi (inclusive) from one byte; hi - lo must be below 256.
    int InRange(int lo, int hi) { return lo + Byte() % (hi - lo + 1); }

    bool Bool() { return (Byte() & 1) != 0; }

    // The bytes not yet taken.
    const uint8_t* Rest() const { return data_; }
    size_t RestSize() const { return size_; }
    void Skip(size_t n) {
        n = n < size_ ? n : size_;
        data_ += n;
        size_ -= n;
    }

private:
    const uint8_t* data_;
    size_t size_;
};
