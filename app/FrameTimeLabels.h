#pragma once

#include <cstddef>
#include <cstdint>

// The texts of the two timing labels for a detection time in microseconds. The count is taken as
// unsigned and held as a 32-bit float, so a count of 2^31 or more stays positive.
void FormatTimeLabel(char* text, size_t size, uint32_t microseconds);
void FormatRateLabel(char* text, size_t size, uint32_t microseconds);
