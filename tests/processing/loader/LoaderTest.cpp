#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/processing/loader/EntryPointNames.h"

namespace {

// The folders that hold a copy of the probe, each beside its own test library (or none).
const std::string kLoaderDir = LOADER_DIR;
const std::string kProbe = LOADER_PROBE;

std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "popen failed";
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        output.append(buffer, n);
    }
    const int status = pclose(pipe);
    if (status != 0) {
        output += "exit status " + std::to_string(status) + "\n";
    }
    return output;
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

std::string RunProbeIn(const std::string& variant) {
    const std::string dir = kLoaderDir + "/" + variant;
    return RunCommand("cd " + Quoted(dir) + " && " + Quoted(dir + "/" + kProbe));
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

const char kInfo[] = "info: loaded QLX performance library";

// What the probe prints when the operations run their own code.
const std::vector<std::string> kOwnErrors = {
    "error: input and output image do not match for ImageProcessor::ConvertImage",
    "error: input and output image do not match for ImageProcessor::GaussianSmooth3x3",
    "error: input and output image do not match for ImageProcessor::SobelX",
    "error: input and output image do not match for ImageProcessor::SobelY",
    "error: input and output image do not match for ImageProcessor::Canny",
    "error: input image must be of type eGrayScale for ImageProcessor::Canny (list)",
};

// What the test library's six entry points print, with the arguments exactly as passed.
const std::vector<std::string> kLibraryCalls = {
    "library: Optimized_ConvertImage 1 null",
    "library: Optimized_GaussianSmooth3x3",
    "library: Optimized_SobelX 1",
    "library: Optimized_SobelY 0",
    "library: Optimized_Canny 0 -5",
    "library: Optimized_Canny_List 7 9",
};

// The lines for every entry point missing from a library that exports none of them, or only the
// six that the operations call.
std::vector<std::string> MissingLines(bool calledOnesPresent) {
    const std::set<std::string> called = {
        "Optimized_GaussianSmooth3x3", "Optimized_SobelX",      "Optimized_SobelY", "Optimized_Canny",
        "Optimized_Canny_List",        "Optimized_ConvertImage"};
    std::vector<std::string> lines;
    for (int i = 0; i < kEntryPointCount; ++i) {
        if (!(calledOnesPresent && called.count(kEntryPointNames[i]))) {
            lines.push_back(std::string("couldn't load symbol: '") + kEntryPointNames[i] + "'");
        }
    }
    return lines;
}

std::vector<std::string> OwnWork() {
    std::vector<std::string> lines = kOwnErrors;
    lines.push_back("probe: smoothed 64");
    return lines;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PerformanceLibLoader, WithoutALibraryNothingIsPrinted) {
    EXPECT_EQ(RunProbeIn("absent"), Lines(OwnWork()));
}

TEST(PerformanceLibLoader, ALibraryWithoutEntryPointsReportsAll49InOrder) {
    const std::vector<std::string> missing = MissingLines(false);
    ASSERT_EQ(missing.size(), 49u);
    EXPECT_EQ(RunProbeIn("none"), Lines(Concat(Concat(missing, {kInfo}), OwnWork())));
}

// Entry points that return non-zero take over the whole operation: no check, no message, no work.
TEST(PerformanceLibLoader, AcceptingEntryPointsSuppressTheOperations) {
    const std::vector<std::string> accepted =
        Concat(kLibraryCalls, {"library: Optimized_GaussianSmooth3x3", "probe: smoothed 0"});
    EXPECT_EQ(RunProbeIn("all-accept"), Lines(Concat({kInfo}, accepted)));

    const std::vector<std::string> missing = MissingLines(true);
    ASSERT_EQ(missing.size(), 43u);
    EXPECT_EQ(RunProbeIn("called-accept"), Lines(Concat(Concat(missing, {kInfo}), accepted)));
}

// Entry points that return 0 are consulted on every call, and the operations then run in full.
TEST(PerformanceLibLoader, DecliningEntryPointsLetTheOperationsRun) {
    std::vector<std::string> expected = {kInfo};
    for (size_t i = 0; i < kLibraryCalls.size(); ++i) {
        expected.push_back(kLibraryCalls[i]);
        expected.push_back(kOwnErrors[i]);
    }
    expected.push_back("library: Optimized_GaussianSmooth3x3");
    expected.push_back("probe: smoothed 64");
    EXPECT_EQ(RunProbeIn("all-decline"), Lines(expected));
}

// A library planted in the current directory is not loaded: only the executable's own directory
// and the system's are searched.
TEST(PerformanceLibLoader, TheCurrentDirectoryIsNotSearched) {
    const std::string command =
        "cd " + Quoted(kLoaderDir + "/all-accept") + " && " + Quoted(kLoaderDir + "/absent/" + kProbe);
    EXPECT_EQ(RunCommand(command), Lines(OwnWork()));
}

}  // namespace
