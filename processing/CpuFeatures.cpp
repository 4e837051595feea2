#include "processing/CpuFeatures.h"

namespace {

bool vectorPathsEnabled = true;

#if TOOLKIT_X86_VECTOR_PATHS
// The feature data is filled by a constructor of the compiler's runtime; the explicit call makes
// the answer right even for a caller that runs before that constructor.
bool Supports(int feature) {
    __builtin_cpu_init();
    return feature == 0 ? __builtin_cpu_supports("ssse3") : __builtin_cpu_supports("avx2");
}
#endif

}  // namespace

namespace CpuFeatures {

bool HasSsse3() {
#if TOOLKIT_X86_VECTOR_PATHS
    static const bool has = Supports(0);
    return vectorPathsEnabled && has;
#else
    return false;
#endif
}

bool HasAvx2() {
#if TOOLKIT_X86_VECTOR_PATHS
    static const bool has = Supports(1);
    return vectorPathsEnabled && has;
#else
    return false;
#endif
}

void SetVectorPathsEnabled(bool enabled) {
    vectorPathsEnabled = enabled;
}

}  // namespace CpuFeatures
