#include "app/FrameTimeLabels.h"

#include <cstdio>

void FormatTimeLabel(char* text, size_t size, uint32_t microseconds) {
    const float t = static_cast<float>(microseconds);
    snprintf(text, size, "%2.2f ms", static_cast<double>(t) / 1000.0);
}

void FormatRateLabel(char* text, size_t size, uint32_t microseconds) {
    const float t = static_cast<float>(microseconds);
    if (t == 0.0f) {
        // The detection took less than the stopwatch's one microsecond: the rate cannot be
        // measured, and dividing would print "inf". The label shows that no rate is known.
        snprintf(text, size, "-- fps");
        return;
    }
    snprintf(text, size, "%3.2f fps", 1000000.0 / static_cast<double>(t));
}
