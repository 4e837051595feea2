/*
 * Draws a one-line text progress bar on a stream and wipes it again. The constructor takes the
 * start time, from which Update derives the average rate and the time left. The shown flag links
 * Update and Clear: Clear writes only when a bar is on screen, and the next Update then draws at
 * once.
 */
#include "cli/ProgressBar.h"

#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

bool IsTerminal(FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

CProgressBar::CProgressBar(FILE* terminal_, bool enabled_)
    : terminal(terminal_),
      enabled(enabled_),
      shown(false),
      start(std::chrono::steady_clock::now()),
      lastDraw() {}

void CProgressBar::Update(long long done, long long total) {
    if (!enabled) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The final count (done >= total) skips the 100 ms limit, so the finished state is not lost.
    if (shown && done < total && now - lastDraw < std::chrono::milliseconds(100)) {
        return;
    }
    lastDraw = now;
    // Keeps filled at 30 or below; otherwise width - filled would turn negative and wrap to a huge
    // size_t.
    if (total < done) {
        total = done;
    }
    const double seconds = std::chrono::duration<double>(now - start).count();
    const double rate = seconds > 0.0 ? double(done) / seconds : 0.0;
    const int width = 30;
    const int filled = total > 0 ? int(double(width) * double(done) / double(total)) : 0;
    std::string bar(size_t(filled), '#');
    bar.append(size_t(width - filled), '.');
    char left[32] = "--:--";
    if (rate > 0.0 && total >= done) {
        // Rounded to whole seconds: 90 left at 4 per second is 22.5, shown as 0:23.
        const long long remaining = static_cast<long long>(double(total - done) / rate + 0.5);
        snprintf(left, sizeof(left), "%lld:%02lld", remaining / 60, remaining % 60);
    }
    // Padded with spaces rather than cleared with an escape sequence, which not every Windows
    // console understands.
    fprintf(terminal, "\r[%s] %lld/%lld  %.1f images/s  %s left%-8s", bar.c_str(), done, total, rate, left, "");
    fflush(terminal);
    shown = true;
}

void CProgressBar::Clear() {
    if (enabled && shown) {
        fprintf(terminal, "\r%90s\r", "");
        fflush(terminal);
        shown = false;
    }
}
