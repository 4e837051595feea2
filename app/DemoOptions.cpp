/*
 * Turns the command line into DemoOptions and decides whether main goes on. The parser reads from
 * left to right and returns at the first error or --help, so options stored before that point stay
 * set. It reports through its return value and the error string, and HandleDemoCommandLine does
 * the printing and maps the result to an exit code.
 */
#include "app/DemoOptions.h"

#include <cstdio>
#include <string>

const char* DemoUsageText() {
    return "usage: hough_circles_demo [--image FILE | --video FILE] [--finder]\n"
           "  (no options)   geometric_scene.bmp in the working directory, the circle Hough pipeline\n"
           "  --image FILE   a BMP, PGM, PPM, PNG or JPEG file as the camera\n"
           "  --video FILE   a video file as the camera, started again at its end\n"
           "  --finder       the circle finder draws the circles; the count and radius sliders keep\n"
           "                 their meaning, the Canny sliders set the edges the finder works on\n"
           "  --help\n";
}

DemoCommand ParseDemoOptions(int argc, const char* const* argv, DemoOptions* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // This ends parsing at once, so whatever follows --help goes unchecked, while a bad
        // argument before it is still reported as an error.
        if (arg == "--help") {
            return eShowDemoHelp;
        }
        if (arg == "--finder") {
            options->useFinder = true;
            continue;
        }
        if (arg == "--image" || arg == "--video") {
            // An empty name is refused because an empty string in the options means that no file
            // was given. The next argument is taken as the name whatever it looks like: "--image
            // --finder" asks for a file called "--finder".
            if (i + 1 >= argc || std::string(argv[i + 1]).empty()) {
                *error = "option '" + arg + "' needs a file";
                return eDemoUsageError;
            }
            std::string& file = arg == "--image" ? options->imageFile : options->videoFile;
            if (!file.empty()) {
                *error = "option '" + arg + "' given twice";
                return eDemoUsageError;
            }
            file = argv[++i];
            continue;
        }
        *error = arg.size() > 1 && arg[0] == '-' ? "unknown option '" + arg + "'" : "unexpected argument '" + arg + "'";
        return eDemoUsageError;
    }
    // Tested after the loop, so that the order of the two options does not matter.
    if (!options->imageFile.empty() && !options->videoFile.empty()) {
        *error = "--image and --video exclude each other";
        return eDemoUsageError;
    }
    return eRunDemo;
}

int HandleDemoCommandLine(int argc, const char* const* argv, DemoOptions* options) {
    std::string error;
    switch (ParseDemoOptions(argc, argv, options, &error)) {
        case eShowDemoHelp:
            fputs(DemoUsageText(), stdout);
            return 0;
        case eDemoUsageError:
            fprintf(stderr, "hough_circles_demo: %s\n%s", error.c_str(), DemoUsageText());
            return 2;
        default:
            return -1;
    }
}
