// Soak run of the demo: its real Run on the headless screen for many frames while the sliders are
// dragged at random and the view button is pushed now and then, with the resident memory sampled.
// Once the images, arrays and window are warm the memory must stay flat: the second half of the run
// may not raise the peak of frames 1000 to half-way by more than kAllowedHeapGrowth in the heap in
// use (a leak of a few bytes a frame shows there), nor by more than kAllowedGrowth in the resident
// size. The resident size moves with the allocator: glibc keeps freed accumulators of tens of MiB
// in its heap once its mmap threshold has risen, and trims them now and then.
//
// Usage: hough_circles_soak [frames [folder]]   (frames: 100000; folder: one holding
// geometric_scene.bmp, by default a private temporary folder with a 320 x 240 scene of its own)
// The report goes to standard error; standard output carries the demo's own lines.
#include <commctrl.h>
#include <windows.h>

#include <malloc.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/HoughCirclesDemo.h"
#include "platform/testing.h"

namespace {

const long kAllowedGrowth = 8L << 20;
const long kAllowedHeapGrowth = 64L << 10;
// One frame must stay in milliseconds: the circle search scans (w + 2 rmax) x (h + 2 rmax) x
// (rmax - rmin + 1) cells once per circle, so drags that widen the radius range beyond this many
// planes, or ask for more circles than this, are walked back on the following frames. So are drags
// that put min radius more than kMaxInversion above max radius: that case (an error line and no
// circles each frame) is visited, but most frames run the whole search. Every other position is
// taken as the drags leave it.
const int kMaxRadiusPlanes = 24;
const int kMaxInversion = 10;
const int kMaxCircles = 10;

long ResidentBytes() {
    long pages = 0;
    long resident = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return -1;
    }
    if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
        resident = -1;
    }
    fclose(statm);
    return resident < 0 ? -1 : resident * sysconf(_SC_PAGESIZE);
}

// A 24-bit bottom-up BMP of a light scene with a dark ring of radius 110 (inside the demo's default
// radius range), a red disc and a green square.
bool WriteScene(const std::string& path, int width, int height) {
    const int stride = (3 * width + 3) / 4 * 4;
    std::vector<uint8_t> file(54 + size_t(stride) * height, 0);
    auto put32 = [&file](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            file[at + i] = uint8_t(v >> (8 * i));
        }
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    file[26] = 1;
    file[28] = 24;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t r = 210, g = 215, b = 220;
            const double ring = std::hypot(x - width / 2.0, y - height / 2.0);
            if (std::fabs(ring - 110) < 2) {
                r = g = b = 40;
            } else if (std::hypot(x - 60.0, y - 60.0) < 25) {
                r = 200, g = 40, b = 40;
            } else if (x > 220 && x < 260 && y > 160 && y < 200) {
                r = 40, g = 130, b = 40;
            }
            uint8_t* p = &file[54 + size_t(height - 1 - y) * stride + 3 * x];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    const bool ok = fwrite(file.data(), 1, file.size(), out) == file.size();
    return fclose(out) == 0 && ok;
}

// Bytes handed out by malloc and not yet freed, mapped blocks included: unlike the resident size
// this does not move with the allocator's fragmentation, so a leak shows in it alone.
long HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return long(info.uordblks + info.hblkhd);
}

POINT InTopLevel(HWND topLevel, HWND child, int x, int y) {
    POINT point = {x, y};
    ClientToScreen(child, &point);
    ScreenToClient(topLevel, &point);
    return point;
}

POINT ClientCorner(HWND topLevel, HWND child) {
    RECT rect;
    GetWindowRect(child, &rect);
    POINT corner = {rect.left, rect.top};
    ScreenToClient(topLevel, &corner);
    return corner;
}

int Position(HWND slider) {
    return int(SendMessageA(slider, TBM_GETPOS, 0, 0));
}

// The frame loop seen from the platform's idle hook: each hook call that injects nothing ends one
// event processing, and the demo then computes and shows one frame.
class CSoak {
public:
    CSoak(long frames, uint32_t seed) : frames_(frames), rng_(seed) {}

    void Tick() {
        if (window_ == nullptr && !FindControls()) {
            return;
        }
        if (injected_) {
            injected_ = false;  // the input is handled; let the next frame run
            return;
        }
        ++frame_;
        if (frame_ == 1 || frame_ == 1000 || frame_ % 10000 == 0 || frame_ == frames_) {
            samples_.push_back({frame_, ResidentBytes(), HeapInUse()});
        }
        if (frame_ >= frames_) {
            TestRequestClose(window_);
            return;
        }
        injected_ = Move();
    }

    bool Report() const {
        fprintf(stderr, "soak: %ld frames, %ld slider drags, %ld view switches\n", frame_, drags_, switches_);
        // The warm baseline: the samples from frame 1000 to half-way. The arrays and the accumulator
        // have mostly grown to their size by then; a leak keeps growing through the second half.
        long warmResident = -1;
        long warmHeap = -1;
        long peakResident = 0;
        long peakHeap = 0;
        for (const auto& s : samples_) {
            fprintf(stderr, "soak: frame %7ld  resident %8.1f MiB  heap in use %10ld bytes\n", s.frame,
                    s.resident / 1048576.0, s.heap);
            if (s.frame >= 1000 && s.frame <= frames_ / 2) {
                warmResident = std::max(warmResident, s.resident);
                warmHeap = std::max(warmHeap, s.heap);
            }
            peakResident = std::max(peakResident, s.resident);
            peakHeap = std::max(peakHeap, s.heap);
        }
        if (frame_ < frames_) {
            fprintf(stderr, "soak: the run ended early\n");
            return false;
        }
        if (warmResident < 0) {
            fprintf(stderr, "soak: too short to judge (2000 frames or more are needed)\n");
            return true;
        }
        const bool flat =
            peakHeap <= warmHeap + kAllowedHeapGrowth && peakResident <= warmResident + kAllowedGrowth;
        fprintf(stderr,
                "soak: %s (heap in use: peak %+ld bytes over the warm first half; resident: peak %.1f MiB, "
                "warm first half %.1f MiB)\n",
                flat ? "flat" : "NOT FLAT", peakHeap - warmHeap, peakResident / 1048576.0,
                warmResident / 1048576.0);
        return flat;
    }

private:
    struct Sample {
        long frame;
        long resident;
        long heap;
    };

    // The demo's five sliders, told apart by where its layout puts them.
    bool FindControls() {
        window_ = TestFindWindow(nullptr, nullptr, "Hough Line Detection Demo");
        if (window_ == nullptr) {
            return false;
        }
        std::vector<std::pair<POINT, HWND>> sliders;
        for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            char className[64] = {};
            GetClassNameA(child, className, sizeof(className));
            if (std::string(className) == "msctls_trackbar32") {
                sliders.push_back({ClientCorner(window_, child), child});
            } else if (strcasecmp(className, "button") == 0) {
                button_ = child;
            }
        }
        std::sort(sliders.begin(), sliders.end(), [](const auto& a, const auto& b) {
            return a.first.x != b.first.x ? a.first.x < b.first.x : a.first.y < b.first.y;
        });
        if (sliders.size() != 5) {
            fprintf(stderr, "soak: found %zu sliders, not 5\n", sliders.size());
            exit(2);
        }
        low_ = sliders[0].second;
        high_ = sliders[1].second;
        count_ = sliders[2].second;
        minRadius_ = sliders[3].second;
        maxRadius_ = sliders[4].second;
        return true;
    }

    // One user action for this frame, or none. True when input was injected.
    bool Move() {
        const int minR = Position(minRadius_);
        const int maxR = Position(maxRadius_);
        if (maxR - minR + 1 > kMaxRadiusPlanes) {
            // Walk the range back from either end.
            if (std::uniform_int_distribution<int>(0, 1)(rng_) == 0) {
                Drag(minRadius_, 15);
            } else {
                Drag(maxRadius_, -15);
            }
            return true;
        }
        if (minR - maxR > kMaxInversion) {
            if (std::uniform_int_distribution<int>(0, 1)(rng_) == 0) {
                Drag(minRadius_, -15);
            } else {
                Drag(maxRadius_, 15);
            }
            return true;
        }
        if (Position(count_) > kMaxCircles) {
            Drag(count_, -15);
            return true;
        }
        const int dice = std::uniform_int_distribution<int>(0, 999)(rng_);
        if (dice < 2 && button_ != nullptr) {
            Click(button_);
            ++switches_;
            return true;
        }
        if (dice < 250) {
            HWND sliders[] = {low_, high_, count_, minRadius_, maxRadius_};
            HWND slider = sliders[std::uniform_int_distribution<int>(0, 4)(rng_)];
            Drag(slider, std::uniform_int_distribution<int>(-80, 80)(rng_));
            return true;
        }
        return false;
    }

    void Drag(HWND slider, int dx) {
        RECT thumb = {0, 0, 0, 0};
        SendMessageA(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        const POINT start =
            InTopLevel(window_, slider, int(thumb.left + thumb.right) / 2, int(thumb.top + thumb.bottom) / 2);
        TestMousePress(window_, start.x, start.y);
        TestMouseMove(window_, start.x + dx / 2, start.y);
        TestMouseMove(window_, start.x + dx, start.y);
        TestMouseRelease(window_, start.x + dx, start.y);
        ++drags_;
    }

    void Click(HWND child) {
        RECT client;
        GetClientRect(child, &client);
        const POINT middle = InTopLevel(window_, child, int(client.right / 2), int(client.bottom / 2));
        TestClick(window_, middle.x, middle.y);
    }

    const long frames_;
    std::mt19937 rng_;
    HWND window_ = nullptr;
    HWND low_ = nullptr, high_ = nullptr, count_ = nullptr, minRadius_ = nullptr, maxRadius_ = nullptr;
    HWND button_ = nullptr;
    bool injected_ = false;
    long frame_ = 0;
    long drags_ = 0;
    long switches_ = 0;
    std::vector<Sample> samples_;
};

}  // namespace

int main(int argc, char** argv) {
    const long frames = argc > 1 ? atol(argv[1]) : 100000;
    if (frames < 2) {
        fprintf(stderr, "usage: hough_circles_soak [frames [folder with geometric_scene.bmp]]\n");
        return 2;
    }
    std::string folder;
    if (argc > 2) {
        folder = argv[2];
    } else {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/soak-XXXXXX";
        std::vector<char> path(pattern.begin(), pattern.end());
        path.push_back('\0');
        if (mkdtemp(path.data()) == nullptr ||
            !WriteScene(std::string(path.data()) + "/geometric_scene.bmp", 320, 240)) {
            fprintf(stderr, "soak: cannot write the scene into %s\n", path.data());
            return 2;
        }
        folder = path.data();
    }
    if (chdir(folder.c_str()) != 0) {
        fprintf(stderr, "soak: cannot enter %s\n", folder.c_str());
        return 2;
    }

    TestUseHeadlessScreen();
    CSoak soak(frames, 12345);
    TestSetIdleHook([&soak] { soak.Tick(); });
    CHoughCirclesDemo demo;
    const int result = demo.Run();
    TestSetIdleHook(std::function<void()>());
    if (argc <= 2) {
        unlink("geometric_scene.bmp");
        rmdir(folder.c_str());
    }
    const bool flat = soak.Report();
    return result == 0 && flat ? 0 : 1;
}
