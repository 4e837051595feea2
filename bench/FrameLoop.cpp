// The demo's whole frame loop on the headless screen: the real CHoughCirclesDemo::Run on the
// bundled scene, with capture, detection, the seven labels, SetImage and event processing.
// Prints the frames per second over the measured frames, the resident memory after the warm-up and
// at the end, and the peak; with --json FILE also writes them as JSON.
//
// Usage: frame_loop_bench [--json FILE] [--scene-folder DIR] [--frames N]
//   DIR holds geometric_scene.bmp (default: data).
#include <sys/resource.h>
#include <unistd.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
    // The demo opens its scene in the working folder; a relative JSON path stays where we started.
    char here[4096];
    if (!jsonPath.empty() && jsonPath[0] != '/' && getcwd(here, sizeof(here)) != nullptr) {
        jsonPath = std::string(here) + "/" + jsonPath;
    }
    if (chdir(folder.c_str()) != 0) {
        fprintf(stderr, "frame_loop_bench: cannot enter %s\n", folder.c_str());
        return 1;
    }
    const int warmUp = 100;
    TestUseHeadlessScreen();

    // One idle-hook call per frame: the hook injects nothing, so each event processing ends and
    // the demo computes and shows the next frame.
    int calls = 0;
    double start = 0, end = 0;
    long residentWarm = 0, residentEnd = 0;
    HWND window = nullptr;
    TestSetIdleHook([&]() {
        if (window == nullptr) {
            window = TestFindWindow(nullptr, nullptr, nullptr);
        }
        ++calls;
        if (calls == warmUp) {
            residentWarm = ResidentKiB();
            start = NowSeconds();
        } else if (calls == warmUp + frames) {
            end = NowSeconds();
            residentEnd = ResidentKiB();
            TestRequestClose(window);
        }
    });

    CHoughCirclesDemo demo;
    const int result = demo.Run();
    TestSetIdleHook(std::function<void()>());
    if (result != 0 || end == 0) {
        fprintf(stderr, "frame_loop_bench: the demo ended with %d after %d frames\n", result, calls);
        return 1;
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const double fps = frames / (end - start);
    printf("frame loop (headless screen): %d frames, %.1f frames per second, %.3f ms per frame\n", frames,
           fps, 1000.0 / fps);
    printf("resident memory (statm): %ld KiB after %d frames, %ld KiB after %d; peak (getrusage): %ld KiB\n",
           residentWarm, warmUp, residentEnd, warmUp + frames, usage.ru_maxrss);
    if (!jsonPath.empty()) {
        FILE* f = fopen(jsonPath.c_str(), "w");
        if (f == nullptr) {
            fprintf(stderr, "frame_loop_bench: cannot write %s\n", jsonPath.c_str());
            return 1;
        }
        fprintf(f,
                "{\"frames\": %d, \"frames_per_second\": %.2f, \"resident_kib_warm\": %ld, "
                "\"resident_kib_end\": %ld, \"peak_resident_kib\": %ld}\n",
                frames, fps, residentWarm, residentEnd, usage.ru_maxrss);
        fclose(f);
    }
    return 0;
}
