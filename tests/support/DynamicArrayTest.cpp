/*
 * Checks when the growable array refuses an explicit resize, when appending doubles its storage,
 * and that elements survive both. The tests read the array's items, capacity and count directly,
 * so a changed growth rule shows here even when the contents stay right. A last test covers
 * normalising a two-component vector, the zero vector included.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/DynamicArray.h"
#include "support/Vec2f.h"
#include "support/Vec3f.h"

namespace {

const char kShrinkLine[] =
    "error: tried to set size smaller than current size in CDynamicArray::SetCurrentSize\n";

TEST(DynamicArray, SetCurrentSizeRejectsEqualOrSmallerCapacity) {
    // The request is measured against the capacity, not the count: 49 would easily hold the single
    // element and is still refused, as is 50, which equals the capacity.
    for (int request : {50, 49, 0, -3}) {
        CDynamicArray<int32_t> array(50);
        array.AddElement(7);
        int32_t* storage = array.items;
        testing::internal::CaptureStdout();
        array.SetCurrentSize(request);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), kShrinkLine) << request;
        EXPECT_EQ(array.capacity, 50);
        EXPECT_EQ(array.count, 1);
        EXPECT_EQ(array.items, storage);
        EXPECT_EQ(array.items[0], 7);
    }
}

TEST(DynamicArray, SetCurrentSizeKeepsElementsInOrder) {
    CDynamicArray<Vec3f> array(4);
    for (int i = 0; i < 3; ++i) {
        array.AddElement(Vec3f{float(i), float(i + 10), float(i + 20)});
    }
    // An explicit request is taken exactly: 4 becomes 9, not a doubled 8 or 16.
    array.SetCurrentSize(9);
    EXPECT_EQ(array.capacity, 9);
    ASSERT_EQ(array.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(array.items[i].x, float(i));
        EXPECT_EQ(array.items[i].y, float(i + 10));
        EXPECT_EQ(array.items[i].z, float(i + 20));
    }
}

// Growth happens at the append made while the array already holds floor(3c/4) + 1 elements.
TEST(DynamicArray, CapacityDoublesPastThreeQuarters) {
    struct Case {
        int initial;
        int appends;
        int capacity;
    };
    // For {50, 77, 200}: floor(150/4) + 1 = 38, so append 39 doubles to 100; floor(300/4) + 1 =
    // 76, so append 77 doubles to 200.
    const Case cases[] = {{50, 38, 50}, {50, 39, 100}, {50, 76, 100}, {50, 77, 200}, {1, 1, 1},
                          {1, 2, 2},    {1, 3, 4},     {1, 4, 4},     {1, 5, 8},     {1, 8, 16}};
    for (const Case& c : cases) {
        CDynamicArray<int32_t> array(c.initial);
        for (int i = 0; i < c.appends; ++i) {
            array.AddElement(i);
        }
        EXPECT_EQ(array.capacity, c.capacity) << c.initial << " + " << c.appends;
        EXPECT_EQ(array.count, c.appends);
        for (int i = 0; i < c.appends; ++i) {
            ASSERT_EQ(array.items[i], i);
        }
        // The same appends in runs of several elements at a time.
        std::vector<int32_t> values(size_t(c.appends) + 1);
        for (int i = 0; i < c.appends; ++i) {
            values[size_t(i)] = i;
        }
        // Runs must end at the same capacity as single appends, so one call may have to double
        // repeatedly: eight elements in one run take capacity 1 through 2, 4 and 8 to 16.
        for (int run : {1, 3, 40, 1000}) {
            CDynamicArray<int32_t> runs(c.initial);
            for (int i = 0; i < c.appends; i += run) {
                runs.AddElements(values.data() + i, c.appends - i < run ? c.appends - i : run);
            }
            EXPECT_EQ(runs.capacity, c.capacity) << c.initial << " + " << c.appends << " in runs of " << run;
            ASSERT_EQ(runs.count, c.appends);
            EXPECT_EQ(0, memcmp(runs.items, array.items, sizeof(int32_t) * size_t(c.appends)));
        }
    }
}

TEST(DynamicArray, CapacityBelowOneBecomesOne) {
    // Doubling could not lift a capacity of 0, hence the floor of 1.
    for (int initial : {0, -5}) {
        CDynamicArray<Vec2f> array(initial);
        EXPECT_EQ(array.capacity, 1);
        for (int i = 0; i < 100; ++i) {
            array.AddElement(Vec2f{float(i), 0.0f});
        }
        EXPECT_EQ(array.count, 100);
        EXPECT_EQ(array.capacity, 256);  // doubled at appends 2, 3, 5, 8, 14, 26, 50 and 98
        EXPECT_EQ(array.items[99].x, 99.0f);
    }
}

TEST(DynamicArray, EmptyingKeepsEnlargedCapacity) {
    CDynamicArray<int32_t> array(2);
    for (int i = 0; i < 20; ++i) {
        array.AddElement(i);
    }
    const int32_t grown = array.capacity;
    int32_t* storage = array.items;
    // The first 20 appends took the capacity from 2 to 32. The second pass appends while holding
    // at most 19 elements, short of the 25 at which 32 would double.
    array.count = 0;
    for (int i = 0; i < 20; ++i) {
        array.AddElement(i);
    }
    EXPECT_EQ(array.capacity, grown);
    EXPECT_EQ(array.items, storage);
}

TEST(Vec2f, NormalizeVec) {
    Vec2f v;
    SetVec(v, 3.0f, 4.0f);
    NormalizeVec(v);
    EXPECT_EQ(v.x, 0.6f);
    EXPECT_EQ(v.y, 0.8f);

    SetVec(v, 0.0f, -2.0f);
    NormalizeVec(v);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, -1.0f);

    SetVec(v, 0.0f, 0.0f);
    // The zero length gets no special case: the result is NaN in both components, not an unchanged
    // zero vector.
    NormalizeVec(v);
    EXPECT_TRUE(std::isnan(v.x));
    EXPECT_TRUE(std::isnan(v.y));
}

}  // namespace
