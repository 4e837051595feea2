#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "support/Stopwatch.h"
#include "support/StopwatchState.h"

namespace {

// A counter the test sets by hand; reads are counted to check the order of the first call.
int64_t fakeFrequency = 0;
int64_t fakeCounter = 0;
int frequencyReads = 0;
int counterReads = 0;

int64_t FakeFrequency() {
    ++frequencyReads;
    return fakeFrequency;
}

int64_t FakeCounter() {
    ++counterReads;
    return fakeCounter;
}

struct FakeStopwatch {
    explicit FakeStopwatch(int64_t frequency, int64_t base) : state{false, 0, 0, 0, 0} {
        fakeFrequency = frequency;
        fakeCounter = base;
        frequencyReads = 0;
        counterReads = 0;
    }
    uint32_t At(int64_t counter, bool restart) {
        fakeCounter = counter;
        return ReadStopwatchWith(&state, FakeFrequency, FakeCounter, restart);
    }
    StopwatchState state;
};

TEST(Stopwatch, FirstCallTakesFrequencyThenBase) {
    for (bool restart : {false, true}) {
        FakeStopwatch watch(10000000, 777);
        EXPECT_EQ(watch.At(777, restart), 0u);
        EXPECT_EQ(frequencyReads, 1);
        EXPECT_EQ(counterReads, 2);
        EXPECT_EQ(watch.state.baseCount, 777);
        EXPECT_EQ(watch.state.counterFrequency, 10000000);
        // Without any restart, readings count from the first call.
        EXPECT_EQ(watch.At(777 + 12345670, false), 1234567u);
        EXPECT_EQ(frequencyReads, 1);
        EXPECT_EQ(counterReads, 3);
    }
}

TEST(Stopwatch, TenMegahertzAfterRestart) {
    FakeStopwatch watch(10000000, 5000);
    watch.At(5000, false);
    EXPECT_EQ(watch.At(5000 + 31234567, true), 0u);
    EXPECT_EQ(watch.At(5000 + 31234567 + 25000000, false), 2500000u);
    // From a restart on a whole microsecond, 0.9 us reads as 0 and 1 us as 1.
    EXPECT_EQ(watch.At(5000 + 30000000, true), 0u);
    EXPECT_EQ(watch.At(5000 + 30000000 + 9, false), 0u);
    EXPECT_EQ(watch.At(5000 + 30000000 + 10, false), 1u);
    EXPECT_EQ(watch.At(5000 + 30000000 + 25000000, false), 2500000u);
}

// With 3 ticks a second each tick is 333333.33 us: every reading's microsecond part is
// truncated, so a span can come out 1 us shorter or longer than the truth.
TEST(Stopwatch, MicrosecondsAreTruncatedPerReading) {
    FakeStopwatch watch(3, 0);
    watch.At(0, false);
    EXPECT_EQ(watch.At(2, false), 666666u);  // 666666.67 without restart
    EXPECT_EQ(watch.At(1, true), 0u);        // start at 333333
    EXPECT_EQ(watch.At(2, false), 333333u);  // 666666 - 333333
    EXPECT_EQ(watch.At(3, false), 666667u);  // 1000000 - 333333
    EXPECT_EQ(watch.At(4, false), 1000000u);
}

TEST(Stopwatch, WrapsModulo2To32) {
    FakeStopwatch watch(1000000, 0);
    watch.At(0, true);
    EXPECT_EQ(watch.At(4294967296LL + 5, false), 5u);
    EXPECT_EQ(watch.At(5000000000LL, false), uint32_t(5000000000ULL % 4294967296ULL));
    // A restart long after the base: only the low 32 bits of the seconds take part.
    watch.At(int64_t(5000000) * 1000000 + 250000, true);
    EXPECT_EQ(watch.At(int64_t(5000003) * 1000000 + 100000, false), 2850000u);
}

TEST(Stopwatch, FrequencyZeroReadsZero) {
    FakeStopwatch watch(0, 100);
    EXPECT_EQ(watch.At(100, false), 0u);
    EXPECT_EQ(watch.At(1000000, true), 0u);
    EXPECT_EQ(watch.At(99999999, false), 0u);
}

// The process-wide stopwatch over the platform counter.
TEST(Stopwatch, PlatformCounter) {
    EXPECT_EQ(ReadStopwatch(true), 0u);
    Sleep(10);
    const uint32_t first = ReadStopwatch(false);
    EXPECT_GE(first, 9999u);
    EXPECT_GE(ReadStopwatch(false), first);
    EXPECT_EQ(ReadStopwatch(true), 0u);
}

}  // namespace
