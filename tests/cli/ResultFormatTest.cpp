/*
 * Pins the exact text that the formatting helpers give for JSON strings, fixed-decimal numbers and
 * CSV fields. Whole output strings are compared, so a change in escape spelling, rounding or
 * quoting fails here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cli/ResultFormat.h"

namespace {

TEST(JsonString, EscapesWhatJsonForbidsAndReplacesBytesThatAreNotUtf8) {
    // The expected strings include the surrounding quotes that JsonString adds. In the overlong,
    // surrogate and out-of-range cases each bad byte gets its own U+FFFD (EF BF BD), so three
    // bytes in give three marks out.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain/name.png", "\"plain/name.png\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\there\nline\x01", "\"tab\\u0009here\\u000aline\\u0001\""},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},  // é € 😀 kept
        {"bad\xFFz", "\"bad\xEF\xBF\xBDz\""},
        {"cut\xC3", "\"cut\xEF\xBF\xBD\""},                                            // a sequence cut short
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                                  // an overlong '/'
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonString(c.in), c.out) << c.in;
    }
}

TEST(FixedNumber, PrintsOneSpellingPerValue) {
    EXPECT_EQ(FixedNumber(2.5, 3), "2.500");
    EXPECT_EQ(FixedNumber(-0.0004, 3), "0.000");  // never "-0.000"
    EXPECT_EQ(FixedNumber(-0.0, 4), "0.0000");
    EXPECT_EQ(FixedNumber(-1.25, 2), "-1.25");
    // JSON has no number for NaN or infinity.
    EXPECT_EQ(FixedNumber(std::nan(""), 3), "null");
    EXPECT_EQ(FixedNumber(INFINITY, 3), "null");
}

TEST(CsvField, QuotesOnlyWhereNeeded) {
    EXPECT_EQ(CsvField("a.png"), "a.png");
    EXPECT_EQ(CsvField("a,b.png"), "\"a,b.png\"");
    // An inner quote is doubled, and the whole field is then wrapped in quotes.
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
}

}  // namespace
