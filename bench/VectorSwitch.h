#pragma once

// The toolkit's vector-path switch for programs that also include OpenCV, whose cvdef.h declares a
// global enum of the same name as the toolkit's CpuFeatures namespace.
namespace VectorSwitch {

void SetEnabled(bool enabled);
bool HasAvx2();

}  // namespace VectorSwitch
