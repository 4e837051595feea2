#include "processing/CpuFeatures.h"

namespace {

bool vectorPathsEnabled = true;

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
    return vectorPathsEnabled;
#elif TOOLKIT_X86_VECTOR_PATHS
    static const bool has = Supports(0);
    return vectorPathsEnabled && has;
#else
    return false;
#endif
}

bool HasSsse3() {
#if TOOLKIT_X86_VECTOR_PATHS
    static const bool has = Supports(1);
    return vectorPathsEnabled && has;
#else
    return false;
#endif
}

bool HasAvx2() {
#if TOOLKIT_X86_VECTOR_PATHS
    static const bool has = Supports(2);
    return vectorPathsEnabled && has;
#else
    return false;
#endif
}

void SetVectorPathsEnabled(bool enabled) {
    vectorPathsEnabled = enabled;
}

}  // namespace CpuFeatures
