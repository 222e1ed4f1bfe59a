// Instruction sets the kernel tables may use. Separate from the decoder's feature word
// (core/cpu_features.h), whose profile override is a user setting: kernels follow the
// processor, and tests can force the scalar ones.
#pragma once

#include <cstdint>

namespace difkit {

constexpr uint32_t DV_ISA_SSE2 = 0x1;

// Detected once per process. The environment variable DIFKIT_KERNELS=c, or
// DVForceScalarKernels(true), restricts the kernels to scalar code. The switch may be
// flipped between frames: the DVGet*Dsp() getters follow it on every call.
uint32_t DVKernelIsa();
void DVForceScalarKernels(bool on);

}  // namespace difkit
