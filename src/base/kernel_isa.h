// SPDX-License-Identifier: BSD-2-Clause
// Instruction sets the kernel tables may use. Separate from the decoder's feature word
// (base/cpu_features.h), whose profile override is a user setting: kernels follow the
// processor, and tests can force the scalar ones.
#pragma once

#include <cstdint>

namespace difkit {

constexpr uint32_t DV_ISA_SSE2 = 0x1;
constexpr uint32_t DV_ISA_AVX2 = 0x2;    // the processor and the system's saved state both
constexpr uint32_t DV_ISA_AVX512 = 0x4;  // F, BW, VBMI and VNNI; always with AVX2

// Detected once per process. The environment variable DIFKIT_KERNELS=c restricts the
// kernels to scalar code, DIFKIT_KERNELS=sse2 to scalar and SSE2 code,
// DIFKIT_KERNELS=avx2 to those and AVX2 code; so does
// DVForceScalarKernels(true) to scalar code. The switch may be flipped between frames:
// the DVGet*Dsp() getters follow it on every call.
uint32_t DVKernelIsa();
void DVForceScalarKernels(bool on);
// What the processor and DIFKIT_KERNELS allow, whatever the scalar switch says: the set
// the getters build their fastest table from.
uint32_t DVKernelIsaAllowed();

// True when isa holds every instruction set in need.
constexpr bool DVIsaHas(uint32_t isa, uint32_t need) { return (isa & need) == need; }

// The kernel table of one family, as its DVGet*Dsp() getter returns it: Init(table, isa)
// fills a table from the scalar kernels and those of isa over them. Two tables are built
// once, the scalar one and the fastest that DVKernelIsaAllowed() permits, and every call
// picks one by DVKernelIsa(), so DVForceScalarKernels() takes effect at once.
template <class Dsp, void (*Init)(Dsp*, uint32_t)>
const Dsp& DVKernelTable() {
    static const Dsp scalar = [] {
        Dsp d;
        Init(&d, 0);
        return d;
    }();
    static const Dsp best = [] {
        Dsp d;
        Init(&d, DVKernelIsaAllowed());
        return d;
    }();
    return DVKernelIsa() ? best : scalar;
}

}  // namespace difkit
