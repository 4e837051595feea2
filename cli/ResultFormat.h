#pragma once

#include <string>
#include <vector>

#include "cli/CircleDetection.h"
#include "cli/CliOptions.h"

// One picture's result as the output formats write it. frame is -1 for a still image. Times are
// milliseconds; the names keep their order.
struct PictureResult {
    std::string file;
    long long frame = -1;
    int width = 0;
    int height = 0;
    std::vector<FoundCircle> circles;
    std::vector<std::pair<std::string, double>> times;
};

// A JSON string literal: quotes, backslashes and control characters escaped, and bytes that are not
// UTF-8 replaced by U+FFFD, so that any file name gives valid JSON.
std::string JsonString(const std::string& text);

// Fixed precision, never "-0": the same number always prints the same, on every platform.
std::string FixedNumber(double value, int decimals);

// One JSON line (with its line feed) for a result or for an input that failed.
std::string JsonResultLine(const PictureResult& result, CliOptions::Detector detector);
std::string JsonErrorLine(const std::string& file, long long frame, const std::string& error);

// CSV: the header and one row per circle, each with its CRLF-free line feed.
std::string CsvHeader(CliOptions::Detector detector);
std::string CsvRows(const PictureResult& result);
// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);
