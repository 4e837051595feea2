#pragma once

#include <string>
#include <vector>

#include "processing/CircleFinder.h"

// What the command line asks for. Settings that were not given keep the defaults of their
// detector: the demo's for the circle Hough pipeline, the finder's own for the finder.
struct CliOptions {
    enum Detector { eFinder, eHough };
    enum Format { eJsonLines, eCsv };

    Detector detector = eFinder;
    Format format = eJsonLines;
    bool recursive = false;
    bool quiet = false;
    int jobs = 1;
    std::string overlayFolder;  // empty: no overlays
    std::vector<std::string> paths;

    // Both detectors; -1 while not given.
    int minRadius = -1;
    int maxRadius = -1;
    int count = -1;
    // The circle Hough pipeline.
    int lowThreshold = 50;
    int highThreshold = 200;
    int minVotes = 1;
    // The finder.
    float sensitivity = 0.5f;
    CircleFinder::Polarity polarity = CircleFinder::eAnyPolarity;
};

// What parsing decided: run, print the help or the version, or stop on a usage error.
struct CliParse {
    enum Action { eRun, eHelp, eVersion, eUsageError };
    Action action = eRun;
    std::string error;  // for eUsageError
    CliOptions options;
};

CliParse ParseCommandLine(int argc, const char* const* argv);

// The usage text, ending with a line feed.
const char* UsageText();
