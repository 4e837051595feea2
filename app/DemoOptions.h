#pragma once

#include <string>

// The demo's command line. Without arguments it runs as it always has: geometric_scene.bmp in its
// working directory and the circle Hough pipeline.
struct DemoOptions {
    std::string imageFile;  // --image FILE: any image file the toolkit reads (BMP, PGM, PPM, PNG, JPEG)
    std::string videoFile;  // --video FILE: a video file, looped at its end
    bool useFinder = false; // --finder: the circle finder draws the red circles
};

// What the command line asks for: run with the options, print the help, or a usage error (the
// message says which argument). Nothing is printed here.
enum DemoCommand { eRunDemo, eShowDemoHelp, eDemoUsageError };
DemoCommand ParseDemoOptions(int argc, const char* const* argv, DemoOptions* options, std::string* error);

// The usage text, ending with a line feed.
const char* DemoUsageText();

// Handles the command line for main: returns -1 when the demo should run with the options, or the
// exit code otherwise (0 after --help, 2 after a usage error, which prints the usage on stderr).
int HandleDemoCommandLine(int argc, const char* const* argv, DemoOptions* options);
