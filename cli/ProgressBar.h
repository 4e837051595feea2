#pragma once

#include <chrono>
#include <cstdio>

// A one-line progress bar on a terminal: pictures done of the total, pictures per second and the
// time left. Drawn at most ten times a second; a disabled bar draws nothing.
class CProgressBar {
public:
    CProgressBar(FILE* terminal, bool enabled);

    void Update(long long done, long long total);
    // Clears the line, so that other text can be written; the next Update draws it again.
    void Clear();

private:
    FILE* terminal;
    bool enabled;
    bool shown;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDraw;
};

// True when the stream is a terminal.
bool IsTerminal(FILE* stream);
