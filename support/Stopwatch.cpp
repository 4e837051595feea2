#include "support/Stopwatch.h"

#include <windows.h>

#include "support/StopwatchState.h"

namespace {

StopwatchState processStopwatch = {false, 0, 0, 0, 0};

int64_t PerformanceFrequency() {
    LARGE_INTEGER value;
    value.QuadPart = 0;
    QueryPerformanceFrequency(&value);
    return value.QuadPart;
}

int64_t PerformanceCounter() {
    LARGE_INTEGER value;
    value.QuadPart = 0;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

}  // namespace

uint32_t ReadStopwatch(bool restart) {
    return ReadStopwatchWith(&processStopwatch, PerformanceFrequency, PerformanceCounter, restart);
}

uint32_t ReadStopwatchWith(StopwatchState* state, int64_t (*readFrequency)(), int64_t (*readCounter)(),
                           bool restart) {
    if (!state->initialized) {
        state->counterFrequency = readFrequency();
        state->baseCount = readCounter();
        state->initialized = true;
    }
    const int64_t now = readCounter();
    // A platform without a high-resolution counter reports a frequency of 0: no time can be
    // measured, so every reading is 0 rather than a division by zero.
    if (state->counterFrequency <= 0) {
        return 0;
    }

    const int64_t elapsed = now - state->baseCount;
    const int64_t seconds = elapsed / state->counterFrequency;
    const int64_t remainder = elapsed % state->counterFrequency;
    // The factor first, in double precision, then the product truncated toward zero.
    const double factor = 1000000.0 / static_cast<double>(state->counterFrequency);
    const int64_t microseconds = static_cast<int64_t>(static_cast<double>(remainder) * factor);

    // Only the low 32 bits of both parts are kept; the result wraps modulo 2^32.
    const uint32_t seconds32 = static_cast<uint32_t>(seconds);
    const uint32_t microseconds32 = static_cast<uint32_t>(microseconds);
    if (restart) {
        state->startSeconds = static_cast<int32_t>(seconds32);
        state->startMicroseconds = static_cast<int32_t>(microseconds32);
    }
    return (seconds32 - static_cast<uint32_t>(state->startSeconds)) * 1000000u -
           static_cast<uint32_t>(state->startMicroseconds) + microseconds32;
}
