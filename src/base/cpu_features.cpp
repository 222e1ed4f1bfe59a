// SPDX-License-Identifier: BSD-2-Clause
// The decoder's processor feature word: from CPUID, or from the profile value
// DVCODEC/CPUFeatures when that holds an explicit list of feature names.
#include "base/cpu_features.h"

#include <cstring>

#include "platform/platform.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#define DIFKIT_CPUID 1
#else
#define DIFKIT_CPUID 0
#endif

namespace difkit {

namespace {

// Bits that every word carries: detection always sets the first one, and an explicit
// list stands in for a processor with basic and extended CPUID leaves.
constexpr uint32_t kBaseBits = 0x7;

struct FeatureToken {
    const char* name;
    uint32_t bits;
};

constexpr FeatureToken kTokens[] = {
    {"tsc", 0x10},  {"mmx", 0x20},    {"cmov", 0x40},   {"3dnow", 0x20}, {"3dnowext", 0x20}, {"mmxext", 0x200},
    {"sse", 0x600}, {"sse2", 0x2000}, {"sse3", 0x8000}, {"ht", 0x4000},  {"k6_mtrr", 0x800}, {"p6_mtrr", 0x1000},
};

constexpr char kSeparators[] = " ,\t\n";

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whole-token comparison of [b, b + n) with a lower-case name, ignoring ASCII case.
bool tokenEquals(const char* b, size_t n, const char* name) {
    if (std::strlen(name) != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (lowerAscii(b[i]) != name[i]) return false;
    return true;
}

uint32_t tokenBits(const char* b, size_t n) {
    for (const FeatureToken& t : kTokens)
        if (tokenEquals(b, n, t.name)) return t.bits;
    return 0;  // unknown names are ignored
}

#if DIFKIT_CPUID
struct CpuidRegs {
    uint32_t eax, ebx, ecx, edx;
};

CpuidRegs cpuid(uint32_t leaf) {
    CpuidRegs r{};
#if defined(_MSC_VER)
    int v[4];
    __cpuidex(v, static_cast<int>(leaf), 0);
    r.eax = static_cast<uint32_t>(v[0]);
    r.ebx = static_cast<uint32_t>(v[1]);
    r.ecx = static_cast<uint32_t>(v[2]);
    r.edx = static_cast<uint32_t>(v[3]);
#else
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, 0, a, b, c, d);
    r.eax = a;
    r.ebx = b;
    r.ecx = c;
    r.edx = d;
#endif
    return r;
}

constexpr bool bit(uint32_t v, int n) { return ((v >> n) & 1u) != 0; }
#endif

}  // namespace

bool DVParseCPUFeatureList(const char* value, uint32_t* word) {
    if (!value || value[0] == '\0' || std::strcmp(value, "auto") == 0) return false;
    uint32_t w = kBaseBits;
    const char* p = value;
    while (*p) {
        p += std::strspn(p, kSeparators);
        const size_t n = std::strcspn(p, kSeparators);
        if (n > 0) w |= tokenBits(p, n);
        p += n;
    }
    if (word) *word = w;
    return true;
}

uint32_t DVDetectCPUFeatures() {
    uint32_t w = 0x1;
#if DIFKIT_CPUID
    const CpuidRegs leaf0 = cpuid(0);
    char vendor[13];
    std::memcpy(vendor + 0, &leaf0.ebx, 4);
    std::memcpy(vendor + 4, &leaf0.edx, 4);
    std::memcpy(vendor + 8, &leaf0.ecx, 4);
    vendor[12] = '\0';
    if (leaf0.eax != 0) w |= 0x2;

    uint32_t edx = 0, ecx = 0;
    if (leaf0.eax >= 1) {
        const CpuidRegs leaf1 = cpuid(1);
        edx = leaf1.edx;
        ecx = leaf1.ecx;
    }

    const uint32_t maxExtended = cpuid(0x80000000u).eax;
    if (maxExtended != 0) w |= 0x4;
    uint32_t amdEdx = 0;
    if (maxExtended >= 0x80000001u && std::strcmp(vendor, "AuthenticAMD") == 0) amdEdx = cpuid(0x80000001u).edx;

    if (bit(edx, 4)) w |= 0x10;
    if (bit(edx, 23)) w |= 0x20;
    if (bit(edx, 15)) w |= 0x40;
    if (bit(amdEdx, 30)) w |= 0x100;
    if (bit(amdEdx, 22)) w |= 0x200;
    if (bit(edx, 25)) w |= 0x600;  // every SSE processor also has the extended MMX set
    if (bit(edx, 12)) w |= 0x1000;
    if (bit(edx, 26)) w |= DV_CPU_SSE2;
    if (bit(edx, 28)) w |= 0x4000;
    if (bit(ecx, 0)) w |= 0x8000;
#endif
    return w;
}

#if DIFKIT_CPUID
namespace {
// The system's saved-state mask; only valid once CPUID reported OSXSAVE.
uint64_t readXcr0() {
#if defined(_MSC_VER)
    return _xgetbv(0);
#else
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<uint64_t>(hi) << 32) | lo;
#endif
}
}  // namespace
#endif

bool DVProcessorHasAVX2() {
#if DIFKIT_CPUID
    const CpuidRegs leaf0 = cpuid(0);
    if (leaf0.eax < 7) return false;
    const CpuidRegs leaf1 = cpuid(1);
    if (!bit(leaf1.ecx, 27) || !bit(leaf1.ecx, 28)) return false;  // OSXSAVE, AVX
    const uint64_t xcr0 = readXcr0();
    if ((xcr0 & 0x6) != 0x6) return false;  // XMM and YMM state
    return bit(cpuid(7).ebx, 5);
#else
    return false;
#endif
}

bool DVProcessorHasAVX512() {
#if DIFKIT_CPUID
    if (!DVProcessorHasAVX2()) return false;
    const uint64_t xcr0 = readXcr0();
    if ((xcr0 & 0xE0) != 0xE0) return false;  // opmask, upper ZMM0-15 and ZMM16-31 state
    const CpuidRegs leaf7 = cpuid(7);
    return bit(leaf7.ebx, 16) && bit(leaf7.ebx, 30) &&  // AVX512F, AVX512BW
           bit(leaf7.ecx, 1) && bit(leaf7.ecx, 11);     // AVX512_VBMI, AVX512_VNNI
#else
    return false;
#endif
}

uint32_t DVGetCPUFeatures() {
    // Read on every call: a changed profile value applies from the next frame on.
    char value[256];
    DVReadProfileString("DVCODEC", "CPUFeatures", value, sizeof value);
    uint32_t word = 0;
    if (DVParseCPUFeatureList(value, &word)) return word;
    // The processor does not change; CPUID itself is slow under a hypervisor, which traps it.
    static const uint32_t detected = DVDetectCPUFeatures();
    return detected;
}

}  // namespace difkit
