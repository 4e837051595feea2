#include "processing/CpuFeatures.h"

#include <atomic>

namespace {

// Read by every operation on any thread, switched by tests and benchmarks: atomic, so that a switch
// while another thread runs is no data race. Each path gives the same result, so the order in which
// threads see a switch changes no result.
std::atomic<bool> vectorPathsEnabled(true);

#if TOOLKIT_X86_VECTOR_PATHS
// The feature data is filled by a constructor of the compiler's runtime; the explicit call makes
// the answer right even for a caller that runs before that constructor.
bool Supports(int feature) {
    __builtin_cpu_init();
    switch (feature) {
        case 0:
            return __builtin_cpu_supports("sse2");
        case 1:
            return __builtin_cpu_supports("ssse3");
        default:
            return __builtin_cpu_supports("avx2");
    }
}
#endif

}  // namespace

namespace CpuFeatures {

bool HasSse2() {
#if TOOLKIT_X86_VECTOR_PATHS && defined(__SSE2__)
    return vectorPathsEnabled.load(std::memory_order_relaxed);
#elif TOOLKIT_X86_VECTOR_PATHS
    static const bool has = Supports(0);
    return vectorPathsEnabled.load(std::memory_order_relaxed) && has;
#else
    return false;
#endif
}

bool HasSsse3() {
#if TOOLKIT_X86_VECTOR_PATHS
    static const bool has = Supports(1);
    return vectorPathsEnabled.load(std::memory_order_relaxed) && has;
#else
    return false;
#endif
}

bool HasAvx2() {
#if TOOLKIT_X86_VECTOR_PATHS
    static const bool has = Supports(2);
    return vectorPathsEnabled.load(std::memory_order_relaxed) && has;
#else
    return false;
#endif
}

void SetVectorPathsEnabled(bool enabled) {
    vectorPathsEnabled.store(enabled, std::memory_order_relaxed);
}

}  // namespace CpuFeatures
