/*
 * Checks the texts that FormatTimeLabel and FormatRateLabel write for a frame time in
 * microseconds, using one table for both, and then how the time label is cut when the buffer is
 * too small.
 */
#include "app/FrameTimeLabels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

struct LabelCase {
    uint32_t microseconds;
    const char* timeText;
    const char* rateText;
};

// GoogleTest finds this through argument-dependent lookup when it prints a parameter, so a failing
// case is named by its frame time rather than by the raw bytes of the struct.
void PrintTo(const LabelCase& c, std::ostream* out) {
    *out << c.microseconds << " us";
}

class FrameTimeLabelsTest : public testing::TestWithParam<LabelCase> {};

TEST_P(FrameTimeLabelsTest, FormatsBothLabels) {
    const LabelCase& c = GetParam();
    char text[64];
    FormatTimeLabel(text, sizeof(text), c.microseconds);
    EXPECT_EQ(std::string(c.timeText), text);
    FormatRateLabel(text, sizeof(text), c.microseconds);
    EXPECT_EQ(std::string(c.rateText), text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameTimeLabelsTest,
                         testing::Values(
                             // Below the stopwatch's resolution: no rate can be given, and never "inf".
                             LabelCase{0, "0.00 ms", "-- fps"}, LabelCase{1, "0.00 ms", "1000000.00 fps"},
                             LabelCase{3000, "3.00 ms", "333.33 fps"},
                             LabelCase{16667, "16.67 ms", "60.00 fps"},
                             // Counts of 2^31 and more are unsigned, never negative.
                             LabelCase{2147483648u, "2147483.65 ms", "0.00 fps"},
                             LabelCase{4294967295u, "4294967.30 ms", "0.00 fps"},
                             // Held as a 32-bit float: 100000013 becomes 100000016 before the division.
                             LabelCase{100000013u, "100000.02 ms", "0.01 fps"}));

// In full the label would be "123.46 ms"; five bytes leave room for four characters and the
// terminating null.
TEST(FrameTimeLabels, CutsToTheBuffer) {
    char text[5];
    FormatTimeLabel(text, sizeof(text), 123456);
    EXPECT_EQ(std::string("123."), text);
}

}  // namespace
