#include "core/kernel_isa.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/cpu_features.h"

namespace difkit {

namespace {
std::atomic<bool> g_forceScalar{false};

// The processor's own answer (never the profile override, which is the decoder's
// setting): kernels use what the processor has.
uint32_t detectIsa() {
    const char* env = std::getenv("DIFKIT_KERNELS");
    if (env && std::strcmp(env, "c") == 0) return 0;
    return (DVDetectCPUFeatures() & DV_CPU_SSE2) ? DV_ISA_SSE2 : 0;
}
}  // namespace

uint32_t DVKernelIsa() {
    static const uint32_t isa = detectIsa();
    return g_forceScalar.load(std::memory_order_relaxed) ? 0 : isa;
}

void DVForceScalarKernels(bool on) { g_forceScalar.store(on); }

}  // namespace difkit
