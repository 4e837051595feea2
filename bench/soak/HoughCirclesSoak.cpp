// Soak run of the demo: its real Run on the headless screen for many frames while the sliders are
// dragged at random and the view button is pushed now and then. Every 1000 frames, between two
// frames, it counts the heap blocks that are live by the code that made them (AllocationSites.h) and
// samples the resident memory. The run passes when, after the warm first half:
// - no site leaks: a leaked block never comes back, so a site leaks when even its lowest live count
//   over the last quarter of the run is above its highest over frames 1000 to half-way. A capacity
//   that reaches a new largest size (an array regrown for the largest frame so far) replaces one block
//   by a larger one and leaves the count alone; its bytes are reported, not judged;
// - the resident size, once glibc has handed its free pages back (malloc_trim), does not rise by
//   more than kAllowedResidentGrowth over its peak in the warm half. Without the trim the resident
//   size moves with what the allocator keeps: freed accumulators of tens of MiB stay in its heap
//   once its mmap threshold has risen, so that figure is reported, not judged.
// glibc's own count of bytes in use (mallinfo) is no judge either: blocks waiting in its per-thread
// caches count as in use, and those caches fill up as frames free blocks of sizes not freed before.
//
// Usage: hough_circles_soak [--plant-leak] [--sites] [--seed N] [frames [folder]]
//   frames: 100000; folder: one holding geometric_scene.bmp, by default a private temporary folder
//   with a 320 x 240 scene of its own. --plant-leak leaks 16 bytes every 1000 frames, to show that
//   the check catches it; --sites lists every site still holding blocks at the end.
// The report goes to standard error; standard output carries the demo's own lines.
#include <commctrl.h>
#include <windows.h>

#include <malloc.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AllocationSites.h"
#include "app/HoughCirclesDemo.h"
#include "platform/testing.h"

namespace {

const long kAllowedResidentGrowth = 2L << 20;
const long kSampleEvery = 1000;
const size_t kSiteRoom = AllocationSites::kMostSites;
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

// A block that nothing points to any more: the planted leak the check must catch.
void* volatile plantedBlock = nullptr;
__attribute__((noinline)) void PlantLeak() {
    plantedBlock = new char[16];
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
    // Everything the samples need is reserved here, before the counting starts, so that the soak's
    // own bookkeeping holds the same blocks all run long.
    CSoak(long frames, uint32_t seed, bool plantLeak)
        : frames_(frames),
          rng_(seed),
          plantLeak_(plantLeak),
          warmMost_(kSiteRoom, 0),
          tailLeast_(kSiteRoom, LLONG_MAX) {
        samples_.reserve(size_t(frames / kSampleEvery) + 2);
        sites_.reserve(kSiteRoom);
        halfway_.reserve(kSiteRoom);
    }

    void Tick() {
        if (window_ == nullptr && !FindControls()) {
            return;
        }
        if (injected_) {
            injected_ = false;  // the input is handled; let the next frame run
            return;
        }
        ++frame_;
        if (plantLeak_ && frame_ % kSampleEvery == 0) {
            PlantLeak();
        }
        if (frame_ == 1 || frame_ % kSampleEvery == 0 || frame_ == frames_) {
            TakeSample();
        }
        if (frame_ >= frames_) {
            TestRequestClose(window_);
            return;
        }
        injected_ = Move();
    }

    bool Report(bool listSites) const {
        fprintf(stderr, "soak: %ld frames, %ld slider drags, %ld view switches\n", frame_, drags_, switches_);
        const double MiB = 1048576.0;
        long warmTrimmed = -1;
        long laterTrimmed = -1;
        long leastResident = LONG_MAX;
        long peakResident = 0;
        for (const auto& s : samples_) {
            if (s.frame == 1 || s.frame == kSampleEvery || s.frame % 10000 == 0 || s.frame == frames_) {
                fprintf(stderr,
                        "soak: frame %7ld  resident %6.1f MiB, %6.1f MiB with free pages returned  "
                        "live heap %6lld blocks %10lld bytes\n",
                        s.frame, s.resident / MiB, s.trimmed / MiB, s.blocks, s.bytes);
            }
            if (InWarmHalf(s.frame)) {
                warmTrimmed = std::max(warmTrimmed, s.trimmed);
            } else if (s.frame > frames_ / 2) {
                laterTrimmed = std::max(laterTrimmed, s.trimmed);
            }
            if (s.frame >= kSampleEvery) {
                leastResident = std::min(leastResident, s.resident);
            }
            peakResident = std::max(peakResident, s.resident);
        }
        if (frame_ < frames_) {
            fprintf(stderr, "soak: the run ended early\n");
            return false;
        }
        if (warmTrimmed < 0) {
            fprintf(stderr, "soak: too short to judge (%ld frames or more are needed)\n", 2 * kSampleEvery);
            return true;
        }

        // The sites, named in one go (the names come from addr2line).
        std::vector<uintptr_t> callers;
        for (const auto& site : sites_) {
            callers.push_back(site.caller);
        }
        const std::vector<std::string> names = AllocationSites::Describe(callers);
        long leaks = 0;
        for (size_t i = 0; i < sites_.size(); ++i) {
            const AllocationSites::Site& end = sites_[i];
            const AllocationSites::Site half = i < halfway_.size() ? halfway_[i] : AllocationSites::Site();
            if (tailLeast_[i] > warmMost_[i]) {
                ++leaks;
                fprintf(
                    stderr,
                    "soak: leak at %s: %lld blocks live at most up to half-way, at least %lld over the last "
                    "quarter; %lld blocks, %lld bytes at the end\n",
                    names[i].c_str(), warmMost_[i], tailLeast_[i], end.live, end.bytes);
            } else if (end.bytes > half.bytes) {
                fprintf(
                    stderr,
                    "soak: grew at %s: %lld bytes in %lld blocks half-way, %lld bytes in %lld at the end\n",
                    names[i].c_str(), half.bytes, half.live, end.bytes, end.live);
            }
        }
        if (listSites) {
            fprintf(stderr,
                    "soak: the sites holding blocks at the end (blocks, bytes, blocks made in all):\n");
            for (size_t i = 0; i < sites_.size(); ++i) {
                if (sites_[i].live > 0) {
                    fprintf(stderr, "soak: %6lld %10lld %10lld  %s\n", sites_[i].live, sites_[i].bytes,
                            sites_[i].made, names[i].c_str());
                }
            }
        }

        const bool counted = AllocationSites::Available() && AllocationSites::Overflows() == 0;
        if (!AllocationSites::Available()) {
            fprintf(stderr, "soak: heap blocks not counted (a sanitizer's allocator is in charge)\n");
        } else if (!counted) {
            fprintf(stderr, "soak: %lld heap blocks not counted: the site tables are full\n",
                    AllocationSites::Overflows());
        }
        const bool flat = (counted || !AllocationSites::Available()) && leaks == 0 &&
                          laterTrimmed <= warmTrimmed + kAllowedResidentGrowth;
        // The figures leave out the counting's own tables.
        fprintf(stderr,
                "soak: %s (sites that leak: %ld; resident with free pages returned: %.1f MiB at most after "
                "half-way, %.1f MiB before; resident as the allocator leaves it: %.1f to %.1f MiB after "
                "frame %ld)\n",
                flat ? "flat" : "NOT FLAT", leaks, laterTrimmed / MiB, warmTrimmed / MiB, leastResident / MiB,
                peakResident / MiB, kSampleEvery);
        return flat;
    }

private:
    struct Sample {
        long frame;
        long resident;  // as the allocator left it
        long trimmed;   // once the allocator has returned its free pages
        long long blocks;
        long long bytes;
    };

    bool InWarmHalf(long frame) const { return frame >= kSampleEvery && frame <= frames_ / 2; }
    bool InLastQuarter(long frame) const { return frame >= frames_ - frames_ / 4; }

    // Between two frames: every buffer of a frame is freed, what is live is what the demo keeps.
    void TakeSample() {
        // The counting's tables are the soak's own, resident from the start: left out.
        const long tables = long(AllocationSites::TableBytes());
        const long resident = ResidentBytes() - tables;
        malloc_trim(0);
        const long trimmed = ResidentBytes() - tables;
        AllocationSites::Snapshot(&sites_);
        long long blocks = 0;
        long long bytes = 0;
        for (size_t i = 0; i < kSiteRoom; ++i) {
            const long long live = i < sites_.size() ? sites_[i].live : 0;
            if (i < sites_.size()) {
                blocks += live;
                bytes += sites_[i].bytes;
            }
            if (InWarmHalf(frame_)) {
                warmMost_[i] = std::max(warmMost_[i], live);
            }
            if (InLastQuarter(frame_)) {
                tailLeast_[i] = std::min(tailLeast_[i], live);
            }
        }
        if (frame_ <= frames_ / 2) {
            halfway_.assign(sites_.begin(), sites_.end());
        }
        samples_.push_back({frame_, resident, trimmed, blocks, bytes});
    }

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
    const bool plantLeak_;
    HWND window_ = nullptr;
    HWND low_ = nullptr, high_ = nullptr, count_ = nullptr, minRadius_ = nullptr, maxRadius_ = nullptr;
    HWND button_ = nullptr;
    bool injected_ = false;
    long frame_ = 0;
    long drags_ = 0;
    long switches_ = 0;
    std::vector<Sample> samples_;
    std::vector<AllocationSites::Site> sites_;    // at the latest sample
    std::vector<AllocationSites::Site> halfway_;  // at the last sample up to half-way
    std::vector<long long> warmMost_;             // each site's most live blocks in the warm half
    std::vector<long long> tailLeast_;            // and its fewest over the last quarter
};

}  // namespace

int main(int argc, char** argv) {
    long frames = 100000;
    uint32_t seed = 12345;
    bool plantLeak = false;
    bool listSites = false;
    std::string folder;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--plant-leak") == 0) {
            plantLeak = true;
        } else if (strcmp(argv[i], "--sites") == 0) {
            listSites = true;
        } else if (strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = uint32_t(strtoul(argv[++i], nullptr, 10));
        } else if (argv[i][0] != '-' && positional == 0) {
            frames = atol(argv[i]);
            positional++;
        } else if (argv[i][0] != '-' && positional == 1) {
            folder = argv[i];
            positional++;
        } else {
            frames = 0;
            break;
        }
    }
    if (frames < 2) {
        fprintf(stderr,
                "usage: hough_circles_soak [--plant-leak] [--sites] [--seed N] [frames [folder with "
                "geometric_scene.bmp]]\n");
        return 2;
    }
    const bool ownFolder = folder.empty();
    if (ownFolder) {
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
    CSoak soak(frames, seed, plantLeak);
    TestSetIdleHook([&soak] { soak.Tick(); });
    AllocationSites::Start();
    CHoughCirclesDemo demo;
    const int result = demo.Run();
    TestSetIdleHook(std::function<void()>());
    if (ownFolder) {
        unlink("geometric_scene.bmp");
        rmdir(folder.c_str());
    }
    const bool flat = soak.Report(listSites);
    return result == 0 && flat ? 0 : 1;
}
