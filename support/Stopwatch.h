#pragma once

#include <cstdint>

// One process-wide stopwatch in microseconds over the platform's high-resolution counter.
// With restart true the current moment becomes the new start and the result is 0; with restart
// false the result is the microseconds since the last restart (or since the first call), modulo 2^32.
uint32_t ReadStopwatch(bool restart);
