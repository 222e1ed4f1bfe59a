// SPDX-License-Identifier: BSD-2-Clause
#include "base/kernel_isa.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base/cpu_features.h"

namespace difkit {

namespace {
std::atomic<bool> g_forceScalar{false};

// The processor's own answer (never the profile override, which is the decoder's
// setting): kernels use what the processor has.
uint32_t detectIsa() {
    const char* env = std::getenv("DIFKIT_KERNELS");
    if (env && std::strcmp(env, "c") == 0) return 0;
    if (!(DVDetectCPUFeatures() & DV_CPU_SSE2)) return 0;
    if (env && std::strcmp(env, "sse2") == 0) return DV_ISA_SSE2;
    if (!DVProcessorHasAVX2()) return DV_ISA_SSE2;
    if (env && std::strcmp(env, "avx2") == 0) return DV_ISA_SSE2 | DV_ISA_AVX2;
    return DV_ISA_SSE2 | DV_ISA_AVX2 | (DVProcessorHasAVX512() ? DV_ISA_AVX512 : 0);
}
}  // namespace

uint32_t DVKernelIsaAllowed() {
    static const uint32_t isa = detectIsa();
    return isa;
}

uint32_t DVKernelIsa() { return g_forceScalar.load(std::memory_order_relaxed) ? 0 : DVKernelIsaAllowed(); }

void DVForceScalarKernels(bool on) { g_forceScalar.store(on); }

}  // namespace difkit
