#pragma once

#include <cstdint>

// The state behind ReadStopwatch; zero-initialised means "never read".
struct StopwatchState {
    bool initialized;
    int64_t counterFrequency;   // counter ticks per second
    int64_t baseCount;          // counter value at the first reading
    int32_t startSeconds;       // whole seconds since baseCount of the last restart
    int32_t startMicroseconds;  // microseconds within that second
};

// One stopwatch reading against the given counter: ReadStopwatch is this function over the
// process-wide state and the platform's performance counter. The first reading takes the
// frequency, then the base count; every reading then takes the counter once.
uint32_t ReadStopwatchWith(StopwatchState* state, int64_t (*readFrequency)(), int64_t (*readCounter)(),
                           bool restart);
