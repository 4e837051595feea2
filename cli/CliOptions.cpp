/*
 * Turns the command line into a CliParse: settings ready to run, a request for help or the
 * version, or a usage error with its message. ParseCommandLine walks the arguments once, handing
 * numbers to ParseInt and ParseFloat, which check syntax and range together. Rules that depend on
 * the chosen detector wait until the walk is over, because --finder may come after the options it
 * affects. The first problem found ends parsing through UsageError, so a call reports one message
 * at most.
 */
#include "cli/CliOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The circle Hough pipeline's radius range is bounded by its accumulator; beyond a few thousand
// pixels no picture within the pixel cap holds such a circle anyway.
const int kMaxRadius = 4095;
const int kMaxCount = 10000;
const int kMaxJobs = 256;

// Accepts the text only when strtol consumes all of it and the result lies in low to high, both
// included. "12px" stops at 'p' and fails, as does "abc", where nothing is consumed. *value is
// written only on success, so a refused number leaves the setting as it was.
bool ParseInt(const std::string& text, int low, int high, int* value) {
    if (text.empty()) {
        return false;
    }
    // strtol reports overflow through errno but does not clear it, so an old error would otherwise
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long parsed = strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    *value = int(parsed);
    return true;
}

bool ParseFloat(const std::string& text, float low, float high, float* value) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const double parsed = strtod(text.c_str(), &end);
    // NaN compares false with both bounds, so the range test alone would let "nan" through;
    // isfinite stops it.
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < low || parsed > high) {
        return false;
    }
    *value = float(parsed);
    return true;
}

CliParse UsageError(CliParse parse, const std::string& message) {
    parse.action = CliParse::eUsageError;
    parse.error = message;
    return parse;
}

}  // namespace

// The limits and defaults in this text are typed by hand: a change to 105, 115, 50, 200 or another
// default in the code needs the same change here.
const char* UsageText() {
    return "usage: houghcircles [options] PATH...\n"
           "Finds circles in image files (BMP, PGM, PPM, PNG, JPEG), folders of them and video files.\n"
           "\n"
           "  --finder finder|hough   detector: the circle finder (default) or the circle Hough pipeline\n"
           "  --min-radius N          smallest radius in pixels (hough default 105, finder default 4)\n"
           "  --max-radius N          largest radius in pixels (hough default 115, finder: half the\n"
           "                          shorter side)\n"
           "  --count N               circles per image, best first (hough default 1, finder: all)\n"
           "  --low N, --high N       hough: Canny thresholds (default 50 and 200)\n"
           "  --min-votes N           hough: fewest votes a circle needs (default 1)\n"
           "  --sensitivity X         finder: 0 to 1, higher keeps weaker circles (default 0.5)\n"
           "  --polarity any|bright|dark  finder: bright discs, dark discs or both (default any)\n"
           "  --format jsonl|csv      output: one JSON object per image or frame (default), or CSV\n"
           "                          with one row per circle\n"
           "  --overlay DIR           write each input as a PNG with its circles drawn in red\n"
           "  --recursive             walk folders recursively\n"
           "  --jobs N                images processed in parallel (default 1); output keeps input order\n"
           "  --quiet                 no progress bar\n"
           "  --help, --version\n"
           "\n"
           "Exit status: 0 when every input was read, 1 when any failed, 2 for a usage error.\n";
}

// Starts at argv[1], since argv[0] is the program's name. When an option is repeated the last
// value wins, as it overwrites the same field, while paths add up in the order given.
CliParse ParseCommandLine(int argc, const char* const* argv) {
    CliParse parse;
    CliOptions& o = parse.options;
    // Only noted during the walk and judged after it. The name kept is the last one seen, so with
    // the finder "--low 10 --high 20" is refused naming --high.
    bool givenHoughOnly = false;
    bool givenFinderOnly = false;
    std::string houghOnlyName;
    std::string finderOnlyName;
    bool optionsEnded = false;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Everything after "--" is a path, which lets names starting with a dash through. Before
        // it, a lone "-" or an empty argument also counts as a path, while "-r" is refused as an
        // unknown option.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || arg[1] != '-') {
            if (!optionsEnded && arg.size() >= 2 && arg[0] == '-') {
                return UsageError(parse, "unknown option '" + arg + "'");
            }
            o.paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // --name=value or --name value.
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        // Splits at the first '=', so "--overlay=a=b" gives the folder "a=b". hasValue is kept
        // apart from the text so that "--overlay=" counts as given but empty and does not swallow
        // the next argument.
        const size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        if (name == "--help" || name == "--version" || name == "--recursive" || name == "--quiet") {
            if (hasValue) {
                return UsageError(parse, "option '" + name + "' takes no value");
            }
            // Help and version return at once, so they need no PATH and later arguments are not
            // looked at; a mistake earlier on the line is still reported first.
            if (name == "--help") {
                parse.action = CliParse::eHelp;
                return parse;
            }
            if (name == "--version") {
                parse.action = CliParse::eVersion;
                return parse;
            }
            (name == "--recursive" ? o.recursive : o.quiet) = true;
            continue;
        }
        // A name added here also needs its own branch below, or the closing else would store its
        // value in minVotes.
        static const char* const kValued[] = {"--finder", "--min-radius", "--max-radius", "--count",
                                              "--low",    "--high",       "--min-votes",  "--sensitivity",
                                              "--polarity", "--format",   "--overlay",    "--jobs"};
        bool known = false;
        for (const char* candidate : kValued) {
            known = known || name == candidate;
        }
        if (!known) {
            return UsageError(parse, "unknown option '" + name + "'");
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                return UsageError(parse, "option '" + name + "' needs a value");
            }
            // Takes the next argument whatever it looks like, so "--count -5" reaches ParseInt and
            // is reported as a bad value, not as an unknown option.
            value = argv[++i];
        }
        const std::string bad = "bad value '" + value + "' for " + name;
        if (name == "--finder") {
            if (value == "finder") {
                o.detector = CliOptions::eFinder;
            } else if (value == "hough") {
                o.detector = CliOptions::eHough;
            } else {
                return UsageError(parse, bad + " (finder or hough)");
            }
        } else if (name == "--format") {
            if (value == "jsonl") {
                o.format = CliOptions::eJsonLines;
            } else if (value == "csv") {
                o.format = CliOptions::eCsv;
            } else {
                return UsageError(parse, bad + " (jsonl or csv)");
            }
        } else if (name == "--polarity") {
            if (value == "any") {
                o.polarity = CircleFinder::eAnyPolarity;
            } else if (value == "bright") {
                o.polarity = CircleFinder::eBrightOnDark;
            } else if (value == "dark") {
                o.polarity = CircleFinder::eDarkOnBright;
            } else {
                return UsageError(parse, bad + " (any, bright or dark)");
            }
            givenFinderOnly = true;
            finderOnlyName = name;
        } else if (name == "--sensitivity") {
            if (!ParseFloat(value, 0.0f, 1.0f, &o.sensitivity)) {
                return UsageError(parse, bad + " (a number from 0 to 1)");
            }
            givenFinderOnly = true;
            finderOnlyName = name;
        } else if (name == "--overlay") {
            if (value.empty()) {
                return UsageError(parse, bad + " (a folder)");
            }
            o.overlayFolder = value;
        } else if (name == "--jobs") {
            if (!ParseInt(value, 1, kMaxJobs, &o.jobs)) {
                return UsageError(parse, bad + " (1 to " + std::to_string(kMaxJobs) + ")");
            }
        } else if (name == "--min-radius" || name == "--max-radius") {
            int* field = name == "--min-radius" ? &o.minRadius : &o.maxRadius;
            // 0 is let through for the minimum because it is refused for hough only, and that
            // check has to wait until the detector is known.
            if (!ParseInt(value, name == "--min-radius" ? 0 : 1, kMaxRadius, field)) {
                return UsageError(parse, bad + " (whole pixels up to " + std::to_string(kMaxRadius) + ")");
            }
        } else if (name == "--count") {
            if (!ParseInt(value, 0, kMaxCount, &o.count)) {
                return UsageError(parse, bad + " (0 to " + std::to_string(kMaxCount) + ")");
            }
        } else {
            // The Canny thresholds and the vote count of the circle Hough pipeline.
            int* field = name == "--low" ? &o.lowThreshold : name == "--high" ? &o.highThreshold : &o.minVotes;
            if (!ParseInt(value, 0, 100000, field)) {
                return UsageError(parse, bad + " (a whole number from 0)");
            }
            givenHoughOnly = true;
            houghOnlyName = name;
        }
    }

    if (o.paths.empty()) {
        return UsageError(parse, "no PATH given");
    }
    if (o.detector == CliOptions::eFinder && givenHoughOnly) {
        return UsageError(parse, "option '" + houghOnlyName + "' applies to --finder hough only");
    }
    if (o.detector == CliOptions::eHough && givenFinderOnly) {
        return UsageError(parse, "option '" + finderOnlyName + "' applies to --finder finder only");
    }
    if (o.detector == CliOptions::eHough) {
        // The demo's defaults: one circle of radius 105 to 115.
        if (o.minRadius < 0) {
            o.minRadius = 105;
        }
        if (o.maxRadius < 0) {
            o.maxRadius = 115;
        }
        if (o.count < 0) {
            o.count = 1;
        }
        if (o.minRadius < 1) {
            return UsageError(parse, "--min-radius must be at least 1 for --finder hough");
        }
    }
    // A bound still at -1 here belongs to the finder, whose own default then applies, so only two
    // known bounds are compared. For hough both are filled in by now: --min-radius 200 alone meets
    // the default maximum of 115 and is refused. Equal bounds pass.
    if (o.minRadius >= 0 && o.maxRadius >= 0 && o.minRadius > o.maxRadius) {
        return UsageError(parse, "--min-radius " + std::to_string(o.minRadius) + " is above --max-radius " +
                                     std::to_string(o.maxRadius));
    }
    return parse;
}
