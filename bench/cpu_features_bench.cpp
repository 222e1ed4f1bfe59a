// SPDX-License-Identifier: BSD-2-Clause
// Cost of the per-decode feature check, which reads the profile on every frame, and of
// creating and destroying a decoder handle.
#include <benchmark/benchmark.h>
#include <difkit/difkit.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/cpu_features.h"

namespace {

// Runs the benchmark with DIFKIT_PROFILE pointing at a file with `content`, or at no
// file when content is null.
void withProfile(benchmark::State& state, const char* content) {
    char name[] = "/tmp/difkit_bench_profile_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        state.SkipWithError("cannot create a temporary profile");
        return;
    }
    close(fd);
    if (content) {
        FILE* f = std::fopen(name, "w");
        std::fputs(content, f);
        std::fclose(f);
    } else {
        std::remove(name);
    }
    setenv("DIFKIT_PROFILE", name, 1);
    for (auto _ : state) benchmark::DoNotOptimize(difkit::DVGetCPUFeatures());
    unsetenv("DIFKIT_PROFILE");
    std::remove(name);
}

void BM_FeaturesNoProfile(benchmark::State& state) { withProfile(state, nullptr); }
void BM_FeaturesDetect(benchmark::State& state) { withProfile(state, "[DVCODEC]\nCPUFeatures=auto\n"); }
void BM_FeaturesList(benchmark::State& state) {
    withProfile(state, "[OTHER]\nA=1\n[DVCODEC]\nCPUFeatures=tsc, mmx, cmov, sse, sse2, sse3\n");
}
void BM_CpuidOnly(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(difkit::DVDetectCPUFeatures());
}
void BM_HandleNewDone(benchmark::State& state) {
    for (auto _ : state) DVDoneDec(DVNewDec());
}

}  // namespace

BENCHMARK(BM_FeaturesNoProfile);
BENCHMARK(BM_FeaturesDetect);
BENCHMARK(BM_FeaturesList);
BENCHMARK(BM_CpuidOnly);
BENCHMARK(BM_HandleNewDone);
