// SPDX-License-Identifier: BSD-2-Clause
// Block decoders (dequantisation + inverse DCT), scalar against SSE2, on a ring of 256
// realistic coefficient blocks (sparse AC, quantised as the stream codes them). Rates
// are blocks per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/kernel_isa.h"
#include "decode/block.h"
#include "decode/dequant_tables.h"
#include "decode/tables_init.h"

namespace {

using namespace difkit;

constexpr int kRing = 256;

struct alignas(16) CoeffBlock {
    int16_t c[64];
};

const std::vector<CoeffBlock>& blocks() {
    static const std::vector<CoeffBlock> ring = [] {
        std::vector<CoeffBlock> r(kRing);
        uint32_t s = 0x2468ACE1u;
        auto next = [&s] {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            return s;
        };
        for (CoeffBlock& b : r) {
            b.c[0] = static_cast<int16_t>(8 * (static_cast<int>(next() % 512) - 256));
            for (int i = 1; i < 64; ++i) {
                // Roughly one AC coefficient in five, small amplitudes dominating.
                const bool nz = next() % 5 == 0;
                b.c[i] = static_cast<int16_t>(nz ? 16 * (static_cast<int>(next() % 61) - 30) : 0);
            }
        }
        return r;
    }();
    return ring;
}

enum Which { kSD, kSDHalf, kHD, kHDHalf };

void run(benchmark::State& state, Which which, int mode, bool simd) {
    DVInitTables();
    DVBlockDsp dsp;
    DVBlockDspInit(&dsp, simd ? DV_ISA_SSE2 : 0);
    const DVBlockDecodeFn fn = which == kSD       ? dsp.decodeSD
                               : which == kSDHalf ? dsp.decodeSDHalf
                               : which == kHD     ? dsp.decodeHD
                                                  : dsp.decodeHDHalf;
    const int16_t* table = which >= kHD ? DVDequantHD1080.luma[7] : DVDequantSD[mode][1];
    // Each decode works on a fresh copy, as the decoder adjusts the block in place.
    const std::vector<CoeffBlock>& src = blocks();
    std::vector<CoeffBlock> work(src);
    alignas(16) uint8_t out[64];
    int i = 0;
    for (auto _ : state) {
        work[i] = src[i];
        fn(out, work[i].c, table, 1, mode);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        i = (i + 1) & (kRing - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

#define DV_BLOCK_BENCH(name, which, mode)                                           \
    void BM_Block_##name##_c(benchmark::State& s) { run(s, which, mode, false); }   \
    void BM_Block_##name##_sse2(benchmark::State& s) { run(s, which, mode, true); } \
    BENCHMARK(BM_Block_##name##_c);                                                 \
    BENCHMARK(BM_Block_##name##_sse2);

DV_BLOCK_BENCH(sd_88, kSD, 0)
DV_BLOCK_BENCH(sd_248, kSD, 1)
DV_BLOCK_BENCH(sd_half_88, kSDHalf, 0)
DV_BLOCK_BENCH(sd_half_248, kSDHalf, 1)
DV_BLOCK_BENCH(hd, kHD, 0)
DV_BLOCK_BENCH(hd_half, kHDHalf, 0)

#undef DV_BLOCK_BENCH

// Pair decoders: two blocks per call (items count blocks), per instruction set.
void runPair(benchmark::State& state, bool hd, uint32_t isa) {
    if ((DVKernelIsaAllowed() & isa) != isa) {
        state.SkipWithError("instruction set not available");
        return;
    }
    DVInitTables();
    DVBlockDsp dsp;
    DVBlockDspInit(&dsp, isa);
    const DVBlockDecodePairFn fn = hd ? dsp.decodeHDPair : dsp.decodeSDPair;
    const int16_t* table = hd ? DVDequantHD1080.luma[7] : DVDequantSD[0][1];
    const std::vector<CoeffBlock>& src = blocks();
    std::vector<CoeffBlock> work(src);
    alignas(16) uint8_t out[2][64];
    int i = 0;
    for (auto _ : state) {
        work[i] = src[i];
        work[i + 1] = src[i + 1];
        fn(out[0], out[1], work[i].c, work[i + 1].c, table, table, 1, 1, 0, 0);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        i = (i + 2) & (kRing - 1);
    }
    state.SetItemsProcessed(2 * state.iterations());
}

BENCHMARK_CAPTURE(runPair, sd_c, false, 0u);
BENCHMARK_CAPTURE(runPair, sd_sse2, false, DV_ISA_SSE2);
BENCHMARK_CAPTURE(runPair, sd_avx2, false, DV_ISA_SSE2 | DV_ISA_AVX2);
BENCHMARK_CAPTURE(runPair, hd_c, true, 0u);
BENCHMARK_CAPTURE(runPair, hd_sse2, true, DV_ISA_SSE2);
BENCHMARK_CAPTURE(runPair, hd_avx2, true, DV_ISA_SSE2 | DV_ISA_AVX2);

}  // namespace
