// SPDX-License-Identifier: BSD-2-Clause
// The processor feature word: the profile list, its separators and cut, and detection.
#include <gtest/gtest.h>
#include <stdlib.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <string>

#include "base/cpu_features.h"
#include "base/kernel_isa.h"

namespace {

#if defined(__x86_64__) || defined(_M_X64)
constexpr bool kX86_64 = true;
#else
constexpr bool kX86_64 = false;
#endif

#ifndef _WIN32
// The POSIX backend's INI file. (Windows reads the real profile; its tests write it
// with WriteProfileStringA, in win32/profile_test.cpp.)

// Points the profile at a private INI file for the lifetime of the fixture.
class ProfileFile : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/difkit_profile_XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
        const char* old = getenv("DIFKIT_PROFILE");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("DIFKIT_PROFILE", path_.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) setenv("DIFKIT_PROFILE", old_.c_str(), 1);
        else unsetenv("DIFKIT_PROFILE");
        std::remove(path_.c_str());
    }
    // Writes the file's whole content.
    void write(const std::string& content) {
        FILE* f = std::fopen(path_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(content.c_str(), f);
        std::fclose(f);
    }
    void setValue(const std::string& value) { write("[DVCODEC]\nCPUFeatures=" + value + "\n"); }

    std::string path_, old_;
    bool hadOld_ = false;
};

TEST_F(ProfileFile, ExplicitListsReplaceDetection) {
    struct Case {
        const char* value;  // as written after "CPUFeatures="
        uint32_t word;
    };
    const Case cases[] = {
        {"sse2", 0x2007},      {"SSE2, mmx", 0x2027},
        {"sse", 0x607},        {"Auto", 0x7},             // only the exact lower-case word means detection
        {"AUTO", 0x7},         {"\"auto \"", 0x7},        // quotes keep the blank: not the word "auto"
        {"mmx", 0x27},         {"nonsense, sse2x", 0x7},  // unknown tokens add nothing
        {"sse2\tmmx", 0x2027}, {"tsc,mmx,cmov,3dnow,3dnowext,mmxext,sse,sse2,sse3,ht,k6_mtrr,p6_mtrr", 0xFE77},
        {"3DNowExt", 0x27},    {"Sse3 HT K6_MTRR P6_MTRR", 0xD807},
        {",,, ,", 0x7},
    };
    for (const Case& c : cases) {
        setValue(c.value);
        EXPECT_EQ(difkit::DVGetCPUFeatures(), c.word) << c.value;
    }
}

TEST_F(ProfileFile, EmptyAutoOrMissingValueDetects) {
    const uint32_t detected = difkit::DVDetectCPUFeatures();
    for (const char* content : {"[DVCODEC]\nCPUFeatures=\n", "[DVCODEC]\nCPUFeatures=auto\n",
                                "[DVCODEC]\nCPUFeatures = auto \n", "[DVCODEC]\n", "", "[OTHER]\nCPUFeatures=sse\n"}) {
        write(content);
        EXPECT_EQ(difkit::DVGetCPUFeatures(), detected) << content;
    }
    std::remove(path_.c_str());  // no file at all
    EXPECT_EQ(difkit::DVGetCPUFeatures(), detected);
    if (kX86_64) {
        EXPECT_TRUE(detected & difkit::DV_CPU_SSE2);
    }
}

TEST_F(ProfileFile, ValueIsReadAnewOnEveryCall) {
    setValue("sse2");
    EXPECT_EQ(difkit::DVGetCPUFeatures(), 0x2007u);
    setValue("sse");
    EXPECT_EQ(difkit::DVGetCPUFeatures(), 0x607u);
    setValue("auto");
    EXPECT_EQ(difkit::DVGetCPUFeatures(), difkit::DVDetectCPUFeatures());
}

TEST_F(ProfileFile, ValueIsCutAt255Bytes) {
    // Commas survive the profile reader's trimming; the value then ends in "sse2" or,
    // one byte longer, is cut inside it.
    setValue(std::string(251, ',') + "sse2");
    EXPECT_EQ(difkit::DVGetCPUFeatures(), 0x2007u);
    setValue(std::string(252, ',') + "sse2");
    EXPECT_EQ(difkit::DVGetCPUFeatures(), 0x607u);
}
#endif  // !_WIN32

TEST(CpuFeatureList, Separators) {
    struct Case {
        const char* value;
        bool isList;
        uint32_t word;
    };
    const Case cases[] = {
        {"", false, 0},
        {"auto", false, 0},
        {"auto ", true, 0x7},
        {"auto,sse2", true, 0x2007},
        {"sse2\nmmx", true, 0x2027},
        {"\t sse2 ,\n cmov \t", true, 0x2047},
        {"sse2;mmx", true, 0x7},   // ';' is not a separator
        {"sse2\rmmx", true, 0x7},  // nor is a carriage return
        {"ssE", true, 0x607},
    };
    for (const Case& c : cases) {
        uint32_t word = 0xDEADBEEF;
        EXPECT_EQ(difkit::DVParseCPUFeatureList(c.value, &word), c.isList) << c.value;
        if (c.isList) {
            EXPECT_EQ(word, c.word) << c.value;
        }
    }
    EXPECT_FALSE(difkit::DVParseCPUFeatureList(nullptr, nullptr));
}

TEST(CpuDetection, AgreesWithTheCompiler) {
    const uint32_t w = difkit::DVDetectCPUFeatures();
    EXPECT_TRUE(w & 0x1);
    if (!kX86_64) GTEST_SKIP() << "no CPUID on this processor";
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // Every x86-64 processor has basic and extended leaves, MMX, SSE and SSE2.
    EXPECT_EQ(w & 0x2607u, 0x2607u);
    __builtin_cpu_init();
    EXPECT_EQ((w & 0x40) != 0, __builtin_cpu_supports("cmov") != 0);
    EXPECT_EQ((w & 0x8000) != 0, __builtin_cpu_supports("sse3") != 0);
    EXPECT_EQ((w & 0x20) != 0, __builtin_cpu_supports("mmx") != 0);
    EXPECT_EQ(w & 0x800u, 0u);  // never detected
#endif
}

// The kernel levels: AVX2, and AVX-512 only together with AVX2 and all four of its parts
// that the kernels use (the compiler's runtime also checks the system's saved state).
TEST(CpuDetection, VectorLevelsAgreeWithTheCompiler) {
    if (!kX86_64) GTEST_SKIP() << "no CPUID on this processor";
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    EXPECT_EQ(difkit::DVProcessorHasAVX2(), avx2);
    const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vnni");
    EXPECT_EQ(difkit::DVProcessorHasAVX512(), avx512);
#endif
}

// A family's table getter: two tables, each built once, the scalar one while the switch
// is on and the one of every allowed instruction set otherwise.
struct CountingDsp {
    uint32_t isa;
};
int g_countingInits = 0;
void countingInit(CountingDsp* dsp, uint32_t isa) {
    ++g_countingInits;
    dsp->isa = isa;
}

TEST(KernelTable, FollowsTheScalarSwitchAndIsBuiltOnce) {
    const auto table = difkit::DVKernelTable<CountingDsp, countingInit>;
    const CountingDsp& first = table();
    EXPECT_EQ(first.isa, difkit::DVKernelIsa());
    difkit::DVForceScalarKernels(true);
    EXPECT_EQ(table().isa, 0u);
    difkit::DVForceScalarKernels(false);
    EXPECT_EQ(table().isa, difkit::DVKernelIsaAllowed());
    EXPECT_EQ(&table(), &first);
    EXPECT_EQ(g_countingInits, 2);
}

TEST(KernelTable, IsaHasNeedsEverySet) {
    using namespace difkit;
    EXPECT_TRUE(DVIsaHas(DV_ISA_SSE2 | DV_ISA_AVX2, DV_ISA_SSE2 | DV_ISA_AVX2));
    EXPECT_FALSE(DVIsaHas(DV_ISA_AVX2, DV_ISA_SSE2 | DV_ISA_AVX2));
    EXPECT_FALSE(DVIsaHas(0, DV_ISA_SSE2));
    EXPECT_TRUE(DVIsaHas(DV_ISA_SSE2, 0));
}

}  // namespace
