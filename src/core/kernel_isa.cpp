#include "core/kernel_isa.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#  if defined(_MSC_VER)
#    include <intrin.h>
#  else
#    include <cpuid.h>
#  endif
#  define DIFKIT_X86 1
#endif

namespace difkit {

namespace {
std::atomic<bool> g_forceScalar{false};

uint32_t detectIsa() {
    const char* env = std::getenv("DIFKIT_KERNELS");
    if (env && std::strcmp(env, "c") == 0) return 0;
#if DIFKIT_X86
#  if defined(_MSC_VER)
    int r[4];
    __cpuid(r, 1);
    unsigned edx = static_cast<unsigned>(r[3]);
#  else
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
#  endif
    return (edx & (1u << 26)) ? DV_ISA_SSE2 : 0;
#else
    return 0;
#endif
}
}  // namespace

uint32_t DVKernelIsa() {
    static const uint32_t isa = detectIsa();
    return g_forceScalar.load(std::memory_order_relaxed) ? 0 : isa;
}

void DVForceScalarKernels(bool on) { g_forceScalar.store(on); }

}  // namespace difkit
