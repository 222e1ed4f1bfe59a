// SPDX-License-Identifier: BSD-2-Clause
// Horizontal resamplers per instruction set: one 1440-sample line to 1920 (3:4) and one
// 1280-sample line to 1920 (2:3), scalar, SSE2 and (where the processor has them) AVX2
// and AVX-512.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/kernel_isa.h"
#include "sink/resample.h"

namespace {

using difkit::DVResampleDsp;

void resample(benchmark::State& state, uint32_t isa, bool threeToFour) {
    if ((difkit::DVKernelIsaAllowed() & isa) != isa) {
        state.SkipWithError("instruction set not available");
        return;
    }
    DVResampleDsp dsp;
    difkit::DVResampleDspInit(&dsp, isa);
    const int n = threeToFour ? 1440 : 1280;
    std::vector<uint8_t> line(static_cast<size_t>(n) + 64), out(1920);
    for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(i * 37 + (i >> 3) * 11);
    uint8_t* x = line.data() + 32;
    for (auto _ : state) {
        (threeToFour ? dsp.resample3to4 : dsp.resample2to3)(x, n, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1920);
}

using difkit::DV_ISA_AVX2;
using difkit::DV_ISA_AVX512;
using difkit::DV_ISA_SSE2;

BENCHMARK_CAPTURE(resample, 3to4_c, 0u, true);
BENCHMARK_CAPTURE(resample, 3to4_sse2, DV_ISA_SSE2, true);
BENCHMARK_CAPTURE(resample, 3to4_avx2, DV_ISA_SSE2 | DV_ISA_AVX2, true);
BENCHMARK_CAPTURE(resample, 3to4_avx512, DV_ISA_SSE2 | DV_ISA_AVX2 | DV_ISA_AVX512, true);
BENCHMARK_CAPTURE(resample, 2to3_c, 0u, false);
BENCHMARK_CAPTURE(resample, 2to3_sse2, DV_ISA_SSE2, false);
BENCHMARK_CAPTURE(resample, 2to3_avx2, DV_ISA_SSE2 | DV_ISA_AVX2, false);
BENCHMARK_CAPTURE(resample, 2to3_avx512, DV_ISA_SSE2 | DV_ISA_AVX2 | DV_ISA_AVX512, false);

}  // namespace
