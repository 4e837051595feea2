// Thousands of frames of the real Run: once warm, a frame leaves nothing behind. Every allocation
// through operator new in this program is counted, so growth of any kind shows as a rising count.
#include <malloc.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "DemoScript.h"
#include "TempDirectory.h"
#include "TestScenes.h"
#include "app/HoughCirclesDemo.h"
#include "image/Image8.h"
#include "platform/testing.h"

namespace {

#if defined(_WIN32)
// The C runtime's size of a heap block, as glibc's malloc_usable_size gives it.
size_t malloc_usable_size(void* p) {
    return _msize(p);
}
#endif

long long liveAllocations = 0;
long long liveBytes = 0;

void* Allocate(size_t size) {
    void* p = malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        fprintf(stderr, "out of memory in the soak test\n");
        abort();
    }
    liveAllocations++;
    liveBytes += static_cast<long long>(malloc_usable_size(p));
    return p;
}

void Release(void* p) {
    if (p != nullptr) {
        liveAllocations--;
        liveBytes -= static_cast<long long>(malloc_usable_size(p));
        free(p);
    }
}

}  // namespace

void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}

namespace {

struct Sample {
    long long allocations;
    long long bytes;
};

TEST(DemoSoak, ThousandsOfFramesLeaveTheLiveHeapUnchanged) {
    TestUseHeadlessScreen();
    TempDirectory folder;
    ASSERT_FALSE(folder.Path().empty());
    // A few shapes with edges for every stage; how the arrays grow to the largest frame is shown on
    // the pipeline itself, this run shows that a warm loop leaves nothing behind.
    CImage8 scene(160, 120, CImage8::eRGBInterleaved, false);
    TestScenes::Fill(&scene, TestScenes::Rgb{200, 210, 220});
    TestScenes::DrawRing(&scene, 80, 60, 50, 1.5, TestScenes::Rgb{30, 30, 60});
    TestScenes::DrawDisc(&scene, 130, 30, 15, TestScenes::Rgb{200, 40, 40});
    TestScenes::DrawRectangle(&scene, 10, 80, 40, 110, TestScenes::Rgb{40, 120, 40});
    ASSERT_TRUE(TestScenes::WriteBmp24(folder.File("geometric_scene.bmp"), scene));

    const int frames = 2000;
    std::vector<Sample> samples;
    samples.reserve(frames + 1);
    DemoScript script;
    for (int i = 0; i < frames; i++) {
        script.Then([&samples] {
            samples.push_back({liveAllocations, liveBytes});
            return true;
        });
    }
    script.Close();

    int result = -1;
    {
        ScopedWorkingDirectory inFolder(folder.Path());
        ASSERT_TRUE(inFolder.Entered());
        CHoughCirclesDemo demo;
        result = demo.Run();
    }
    EXPECT_EQ(0, result);
    EXPECT_TRUE(script.Finished());
    ASSERT_EQ(static_cast<size_t>(frames), samples.size());

    // Between event processings of a warm loop the live heap is the same at every frame.
    const size_t warm = 20;
    int changed = 0;
    for (size_t i = warm + 1; i < samples.size(); i++) {
        changed +=
            samples[i].allocations != samples[warm].allocations || samples[i].bytes != samples[warm].bytes;
    }
    EXPECT_EQ(0, changed) << "live allocations " << samples[warm].allocations << " -> "
                          << samples.back().allocations << ", bytes " << samples[warm].bytes << " -> "
                          << samples.back().bytes;
}

}  // namespace
