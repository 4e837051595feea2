// What the end-to-end tests need to use a program as a person would: start it on a private X
// server, find its window, look at the screen, click, and close it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Area {
    int left, top, right, bottom;  // right and bottom exclusive
};

// The whole root window, read by ImageMagick's import from another connection.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    Rgb At(int x, int y) const;
};
bool TakeScreenshot(const std::string& display, Screenshot* shot);
// Saves a screenshot where ctest keeps a failed test's output, for a person to look at.
void SaveForInspection(const Screenshot& shot, const std::string& name);

// A child process with its standard output and error collected in a file.
class CProgram {
public:
    CProgram() = default;
    ~CProgram();  // kills the program if it still runs
    CProgram(const CProgram&) = delete;
    CProgram& operator=(const CProgram&) = delete;

    // display empty: DISPLAY is removed from the program's environment.
    bool Start(const std::string& path, const std::vector<std::string>& arguments, const std::string& display,
               const std::string& workingDirectory);
    // Waits up to timeoutMs for the program to end; true with its wait status when it did.
    bool WaitForExit(int timeoutMs, int* status);
    bool HasExited();
    std::string Output() const;
    pid_t Pid() const { return pid; }

private:
    pid_t pid = -1;
    bool reaped = false;
    int waitStatus = 0;
    std::string outputPath;
};

// Polls a connection of its own for a mapped top-level window with this title; 0 after the timeout.
unsigned long WaitForWindow(const std::string& display, const std::string& title, int timeoutMs);
// The window's place on the screen and its size; false when the server does not know it.
bool WindowGeometry(const std::string& display, unsigned long window, Area* area);
// Sends what a window manager sends when the user closes a window (WM_DELETE_WINDOW).
bool SendCloseRequest(const std::string& display, unsigned long window);

// Runs xdotool on the display with the given arguments (numbers and commands only).
bool Xdotool(const std::string& display, const std::string& arguments);

// How well the dark text inside `area` of the screenshot matches `text` as ImageMagick draws it
// with the same font and size: the overlap of the two ink masks, aligned on their ink boxes, over
// their union (1 for the same glyphs, far less for other words).
double TextMatch(const Screenshot& shot, const Area& area, const std::string& text);

// The font the controls use, as Debian installs it.
extern const char* const kFontPath;

}  // namespace e2e
