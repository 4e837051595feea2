/*
 * Passes both calls straight on to CpuFeatures and keeps no state itself.
 */
#include "bench/VectorSwitch.h"

#include "processing/CpuFeatures.h"

namespace VectorSwitch {

void SetEnabled(bool enabled) {
    CpuFeatures::SetVectorPathsEnabled(enabled);
}

bool HasAvx2() {
    return CpuFeatures::HasAvx2();
}

}  // namespace VectorSwitch
