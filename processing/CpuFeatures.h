#pragma once

// The vector paths of the image operations. On x86 with GCC or Clang they are compiled with
// per-function target attributes (the build itself assumes nothing beyond its baseline) and chosen
// at run time from what the processor reports; elsewhere only the portable loops exist. Every
// vector path gives exactly the result of its portable loop.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define TOOLKIT_X86_VECTOR_PATHS 1
#else
#define TOOLKIT_X86_VECTOR_PATHS 0
#endif

// Float vector paths exist only where the portable loops themselves run in SSE arithmetic: with the
// x87 unit (32-bit builds without -mfpmath=sse) the portable results carry extended precision, and
// a vector path would round differently.
#if TOOLKIT_X86_VECTOR_PATHS && defined(__SSE2_MATH__)
#define TOOLKIT_X86_FLOAT_VECTOR_PATHS 1
#else
#define TOOLKIT_X86_FLOAT_VECTOR_PATHS 0
#endif

namespace CpuFeatures {

// SSE2 is the baseline of 64-bit x86 builds; 32-bit builds ask the processor.
bool HasSse2();
bool HasSsse3();
bool HasAvx2();

// Tests switch the vector paths off to check the portable loops on a machine that has them.
void SetVectorPathsEnabled(bool enabled);

}  // namespace CpuFeatures
