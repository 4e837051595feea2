#include "support/Stopwatch.h"

#include <windows.h>

namespace {

bool initialized = false;
int64_t counterFrequency = 0;
int64_t baseCount = 0;
int32_t startSeconds = 0;
int32_t startMicroseconds = 0;

}  // namespace

uint32_t ReadStopwatch(bool restart) {
    if (!initialized) {
        LARGE_INTEGER value;
        value.QuadPart = 0;
        QueryPerformanceFrequency(&value);
        counterFrequency = value.QuadPart;
        value.QuadPart = 0;
        QueryPerformanceCounter(&value);
        baseCount = value.QuadPart;
        initialized = true;
    }
    // A platform without a high-resolution counter reports a frequency of 0: no time can be
    // measured, so every reading is 0 rather than a division by zero.
    if (counterFrequency <= 0) {
        return 0;
    }

    LARGE_INTEGER now;
    now.QuadPart = baseCount;
    QueryPerformanceCounter(&now);
    const int64_t elapsed = now.QuadPart - baseCount;
    const int64_t seconds = elapsed / counterFrequency;
    const int64_t remainder = elapsed % counterFrequency;
    const int64_t microseconds = static_cast<int64_t>(static_cast<double>(remainder) *
                                                      (1000000.0 / static_cast<double>(counterFrequency)));

    // Only the low 32 bits of both parts are kept; the result wraps modulo 2^32.
    const uint32_t seconds32 = static_cast<uint32_t>(seconds);
    const uint32_t microseconds32 = static_cast<uint32_t>(microseconds);
    if (restart) {
        startSeconds = static_cast<int32_t>(seconds32);
        startMicroseconds = static_cast<int32_t>(microseconds32);
    }
    return (seconds32 - static_cast<uint32_t>(startSeconds)) * 1000000u -
           static_cast<uint32_t>(startMicroseconds) + microseconds32;
}
