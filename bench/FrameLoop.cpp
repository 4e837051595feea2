// The demo's whole frame loop on the headless screen: the real CHoughCirclesDemo::Run on the
// bundled scene, with capture, detection, the seven labels, SetImage and event processing, at three
// settings: the defaults, the widest radius range (min radius 1, max radius 200) and the most circles
// (30). The sliders are set as a user would, with a click on the slider and the Home or End key.
// Each setting runs in a process of its own, so that its peak resident size is its own. Prints, per
// setting, the frames per second over the measured frames, the resident memory after the warm-up and
// at the end, and the peak (getrusage's, or a sample's where that is higher); with --json FILE also
// writes them as JSON.
//
// Usage: frame_loop_bench [--json FILE] [--scene-folder DIR] [--frames N]
//   DIR holds geometric_scene.bmp (default: data). N: the measured frames at the defaults (2000);
//   the other settings take longer a frame and run a tenth as many.
#include <commctrl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/HoughCirclesDemo.h"
#include "platform/testing.h"

namespace {

double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Resident set size in KiB from /proc/self/statm.
long ResidentKiB() {
    FILE* f = fopen("/proc/self/statm", "r");
    if (f == nullptr) {
        return -1;
    }
    long pages = 0, resident = 0;
    const int read = fscanf(f, "%ld %ld", &pages, &resident);
    fclose(f);
    return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// The demo's sliders in the order its layout puts them (left column top down, then the right one).
enum ESlider { eLowThreshold, eHighThreshold, eCircleCount, eMinRadius, eMaxRadius, eSliderCount };

struct Setting {
    const char* name;  // also its JSON key
    const char* caption;
    int frameDivisor;                            // runs frames / frameDivisor measured frames
    std::vector<std::pair<ESlider, UINT>> keys;  // pressed in this order before the warm-up
};

// What one setting's process hands back through its pipe.
struct Result {
    int ok;
    int frames;
    double framesPerSecond;
    long residentWarmKiB;
    long residentEndKiB;
    long peakKiB;
    int positions[eSliderCount];
};

POINT InTopLevel(HWND topLevel, HWND child, int x, int y) {
    POINT point = {x, y};
    ClientToScreen(child, &point);
    ScreenToClient(topLevel, &point);
    return point;
}

bool FindSliders(HWND window, HWND sliders[eSliderCount]) {
    std::vector<std::pair<POINT, HWND>> found;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[64] = {};
        GetClassNameA(child, className, sizeof(className));
        if (strcmp(className, "msctls_trackbar32") == 0) {
            RECT rect;
            GetWindowRect(child, &rect);
            POINT corner = {rect.left, rect.top};
            ScreenToClient(window, &corner);
            found.push_back({corner, child});
        }
    }
    if (found.size() != eSliderCount) {
        return false;
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.x != b.first.x ? a.first.x < b.first.x : a.first.y < b.first.y;
    });
    for (int i = 0; i < eSliderCount; ++i) {
        sliders[i] = found[size_t(i)].second;
    }
    return true;
}

// A click on the slider's thumb gives it the focus without moving it; the key then moves it.
void PressKeyOn(HWND window, HWND slider, UINT key) {
    RECT thumb = {0, 0, 0, 0};
    SendMessageA(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    const POINT middle =
        InTopLevel(window, slider, int(thumb.left + thumb.right) / 2, int(thumb.top + thumb.bottom) / 2);
    TestClick(window, middle.x, middle.y);
    TestKeyDown(window, key);
    TestKeyUp(window, key);
}

// One setting in this process: the keys, a warm-up of 100 frames, then the measured frames.
Result RunSetting(const Setting& setting, int frames) {
    Result result = {};
    const int warmUp = 100;
    TestUseHeadlessScreen();
    // Each idle-hook call that injects nothing ends one event processing, and the demo then computes
    // and shows the next frame; a call that injects a key lets the demo handle it first.
    size_t keysDone = 0;
    int calls = 0;
    double start = 0, end = 0;
    HWND window = nullptr;
    HWND sliders[eSliderCount] = {};
    TestSetIdleHook([&]() {
        if (window == nullptr) {
            window = TestFindWindow(nullptr, nullptr, nullptr);
            if (window == nullptr || !FindSliders(window, sliders)) {
                fprintf(stderr, "frame_loop_bench: the demo's five sliders are not there\n");
                TestRequestClose(window);
                return;
            }
        }
        if (keysDone < setting.keys.size()) {
            PressKeyOn(window, sliders[setting.keys[keysDone].first], setting.keys[keysDone].second);
            ++keysDone;
            return;
        }
        ++calls;
        if (calls == warmUp) {
            result.residentWarmKiB = ResidentKiB();
            start = NowSeconds();
        } else if (calls == warmUp + frames) {
            end = NowSeconds();
            result.residentEndKiB = ResidentKiB();
            for (int i = 0; i < eSliderCount; ++i) {
                result.positions[i] = int(SendMessageA(sliders[i], TBM_GETPOS, 0, 0));
            }
            TestRequestClose(window);
        }
    });
    CHoughCirclesDemo demo;
    const int exitCode = demo.Run();
    TestSetIdleHook(std::function<void()>());
    if (exitCode != 0 || end == 0) {
        fprintf(stderr, "frame_loop_bench: %s: the demo ended with %d after %d frames\n", setting.name,
                exitCode, calls);
        return result;
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    result.ok = 1;
    result.frames = frames;
    result.framesPerSecond = frames / (end - start);
    // The kernel raises its high-water mark only when the resident size falls through an unmap, so a
    // peak that is still standing, or was left through madvise, shows in the samples alone.
    result.peakKiB = std::max({long(usage.ru_maxrss), result.residentWarmKiB, result.residentEndKiB});
    return result;
}

// The setting in a child process; false when it failed.
bool RunInChild(const Setting& setting, int frames, Result* result) {
    int channel[2];
    if (pipe(channel) != 0) {
        return false;
    }
    fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        close(channel[0]);
        const Result mine = RunSetting(setting, frames);
        const bool sent = write(channel[1], &mine, sizeof(mine)) == ssize_t(sizeof(mine));
        _exit(sent && mine.ok ? 0 : 1);
    }
    close(channel[1]);
    const bool received = read(channel[0], result, sizeof(*result)) == ssize_t(sizeof(*result));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return received && result->ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string jsonPath, folder = "data";
    int frames = 2000;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--json") == 0 && i + 1 < argc) {
            jsonPath = argv[++i];
        } else if (strcmp(argv[i], "--scene-folder") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = atoi(argv[++i]);
        } else {
            fprintf(stderr, "usage: %s [--json FILE] [--scene-folder DIR] [--frames N]\n", argv[0]);
            return 2;
        }
    }
    if (frames < 10) {
        fprintf(stderr, "frame_loop_bench: --frames needs 10 or more\n");
        return 2;
    }
    // The demo opens its scene in the working folder; a relative JSON path stays where we started.
    char here[4096];
    if (!jsonPath.empty() && jsonPath[0] != '/' && getcwd(here, sizeof(here)) != nullptr) {
        jsonPath = std::string(here) + "/" + jsonPath;
    }
    if (chdir(folder.c_str()) != 0) {
        fprintf(stderr, "frame_loop_bench: cannot enter %s\n", folder.c_str());
        return 1;
    }

    const Setting settings[] = {
        {"defaults", "defaults", 1, {}},
        {"widest_radius_range", "widest radius range", 10, {{eMinRadius, VK_HOME}, {eMaxRadius, VK_END}}},
        {"most_circles", "most circles", 10, {{eCircleCount, VK_END}}},
    };
    std::string json = "{";
    bool allRan = true;
    for (const Setting& setting : settings) {
        Result r = {};
        const int measured = std::max(10, frames / setting.frameDivisor);
        if (!RunInChild(setting, measured, &r)) {
            fprintf(stderr, "frame_loop_bench: the %s run failed\n", setting.caption);
            allRan = false;
            continue;
        }
        printf(
            "frame loop (headless screen), %s (thresholds %d / %d, %d circles, radii %d..%d): %d frames, "
            "%.1f frames per second, %.3f ms per frame\n",
            setting.caption, r.positions[eLowThreshold], r.positions[eHighThreshold],
            r.positions[eCircleCount], r.positions[eMinRadius], r.positions[eMaxRadius], r.frames,
            r.framesPerSecond, 1000.0 / r.framesPerSecond);
        printf("  resident memory (statm): %ld KiB after 100 frames, %ld KiB after %d; peak: %ld KiB\n",
               r.residentWarmKiB, r.residentEndKiB, 100 + r.frames, r.peakKiB);
        char entry[512];
        snprintf(entry, sizeof(entry),
                 "%s\"%s\": {\"frames\": %d, \"frames_per_second\": %.2f, \"resident_kib_warm\": %ld, "
                 "\"resident_kib_end\": %ld, \"peak_resident_kib\": %ld, \"circle_count\": %d, "
                 "\"min_radius\": %d, \"max_radius\": %d}",
                 json.size() > 1 ? ", " : "", setting.name, r.frames, r.framesPerSecond, r.residentWarmKiB,
                 r.residentEndKiB, r.peakKiB, r.positions[eCircleCount], r.positions[eMinRadius],
                 r.positions[eMaxRadius]);
        json += entry;
    }
    json += "}\n";
    if (!jsonPath.empty()) {
        FILE* f = fopen(jsonPath.c_str(), "w");
        const bool written = f != nullptr && fputs(json.c_str(), f) >= 0;
        if (f == nullptr || fclose(f) != 0 || !written) {
            fprintf(stderr, "frame_loop_bench: cannot write %s\n", jsonPath.c_str());
            return 1;
        }
    }
    return allRan ? 0 : 1;
}
