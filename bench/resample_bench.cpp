// SPDX-License-Identifier: BSD-2-Clause
// Horizontal resamplers per instruction set: one 1440-sample line to 1920 (3:4) and one
// 1280-sample line to 1920 (2:3), scalar, SSE2 and (where the processor has them) AVX2
// and AVX-512; and the calls of one picture line as the sink makes them (`yuv`: the luma
// line, then its two chroma lines of half the length).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/kernel_isa.h"
#include "sink/resample.h"

namespace {

using difkit::DVResampleDsp;

void resample(benchmark::State& state, uint32_t isa, bool threeToFour, bool yuv = false) {
    if ((difkit::DVKernelIsaAllowed() & isa) != isa) {
        state.SkipWithError("instruction set not available");
        return;
    }
    DVResampleDsp dsp;
    difkit::DVResampleDspInit(&dsp, isa);
    const int n = threeToFour ? 1440 : 1280;
    std::vector<uint8_t> line(static_cast<size_t>(2 * n) + 128), out(3840);
    for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(i * 37 + (i >> 3) * 11);
    uint8_t* y = line.data() + 32;
    uint8_t* cb = y + n + 32;
    uint8_t* cr = cb + n / 2 + 32;
    const auto fn = threeToFour ? dsp.resample3to4 : dsp.resample2to3;
    for (auto _ : state) {
        fn(y, n, out.data());
        if (yuv) {
            fn(cb, n / 2, out.data() + 1920);
            fn(cr, n / 2, out.data() + 2880);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (yuv ? 3840 : 1920));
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
BENCHMARK_CAPTURE(resample, 3to4_yuv_sse2, DV_ISA_SSE2, true, true);
BENCHMARK_CAPTURE(resample, 3to4_yuv_avx2, DV_ISA_SSE2 | DV_ISA_AVX2, true, true);
BENCHMARK_CAPTURE(resample, 3to4_yuv_avx512, DV_ISA_SSE2 | DV_ISA_AVX2 | DV_ISA_AVX512, true, true);
BENCHMARK_CAPTURE(resample, 2to3_yuv_sse2, DV_ISA_SSE2, false, true);
BENCHMARK_CAPTURE(resample, 2to3_yuv_avx2, DV_ISA_SSE2 | DV_ISA_AVX2, false, true);
BENCHMARK_CAPTURE(resample, 2to3_yuv_avx512, DV_ISA_SSE2 | DV_ISA_AVX2 | DV_ISA_AVX512, false, true);

}  // namespace
