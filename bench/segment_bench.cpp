// SPDX-License-Identifier: BSD-2-Clause
// Segment decoders on the segments of real frames: one iteration decodes every video
// segment of one frame. Rates: segments/s, and frames/s of that frame type. The
// "+blocks" variant adds dequantisation and inverse DCT of every block (best kernels),
// which is the whole decode of a frame except the output.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "decode/block.h"
#include "decode/segment.h"
#include "decode/tables_init.h"

namespace {

using namespace difkit;

struct Frame {
    std::vector<uint8_t> bytes;     // the frame, then zero padding
    std::vector<uint32_t> offsets;  // byte 3 of each video DIF block, 5 per segment
    size_t segments = 0;
};

// First frame of tests/data/<name>; every 150-block DIF sequence holds 27 segments.
const Frame& LoadFrame(const std::string& name, size_t frameBytes) {
    static std::vector<std::unique_ptr<std::pair<std::string, Frame>>> cache;
    for (auto& c : cache)
        if (c->first == name) return c->second;
    cache.push_back(std::make_unique<std::pair<std::string, Frame>>(name, Frame{}));
    Frame& f = cache.back()->second;
    std::ifstream in(std::string(DIFKIT_TEST_DATA) + "/" + name, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() < frameBytes) return f;
    f.bytes.assign(all.begin(), all.begin() + std::ptrdiff_t(frameBytes));
    f.bytes.resize(frameBytes + 16, 0);
    for (size_t seq = 0; seq < frameBytes / 12000; ++seq)
        for (int v = 0; v < 135; ++v) f.offsets.push_back(uint32_t(12000 * seq + size_t(80 * (7 + v + v / 15) + 3)));
    f.segments = f.offsets.size() / 5;
    return f;
}

enum Decoder { kSD3, kSDOwn, kSDHalf, kHD3, kHDHalf };

template <Decoder kDec, bool kBlocks>
void BM_Segments(benchmark::State& state, const char* file, size_t frameBytes) {
    DVInitTables();
    const Frame& f = LoadFrame(file, frameBytes);
    if (f.segments == 0) {
        state.SkipWithError("fixture missing");
        return;
    }
    const bool hd = kDec == kHD3 || kDec == kHDHalf;
    const bool half = kDec == kSDHalf || kDec == kHDHalf;
    std::unique_ptr<DVMacroblockWork[]> mb(new DVMacroblockWork[5]);
    for (int j = 0; j < 5; ++j) DVInitMacroblockWork(&mb[j], hd ? 8 : 6);
    const DVBlockDsp& dsp = DVGetBlockDsp();
    const DVDequantHDSet* set = DVDequantHD1080Set();
    alignas(16) uint8_t out[8 * 64];
    for (auto _ : state) {
        for (size_t s = 0; s < f.segments; ++s) {
            for (int j = 0; j < 5; ++j) DVStartMacroblock(&mb[j], f.bytes.data() + f.offsets[5 * s + size_t(j)], 0, 0);
            switch (kDec) {
                case kSD3: DVDecodeSegment(mb.get()); break;
                case kSDOwn: DVDecodeSegmentOwnBits(mb.get()); break;
                case kSDHalf: DVDecodeSegmentHalf(mb.get()); break;
                case kHD3: DVDecodeSegmentHD(mb.get(), 63); break;
                case kHDHalf: DVDecodeSegmentHDHalf(mb.get()); break;
            }
            if (kBlocks) {
                for (int j = 0; j < 5; ++j) {
                    if (mb[j].sta & 1) continue;
                    for (int b = 0; b < (hd ? 8 : 6); ++b) {
                        const DVBlockWork& w = mb[j].blocks[b];
                        const int16_t* table;
                        int shift;
                        if (hd) {
                            DVSelectDequantHD(set, w.classNo, mb[j].qno, b, half, w.coeffs, &table, &shift);
                            (half ? dsp.decodeHDHalf : dsp.decodeHD)(out + 64 * b, w.coeffs, table, shift, 0);
                        } else {
                            DVSelectDequantSD(w.classNo, mb[j].qno, w.mode, &table, &shift);
                            (half ? dsp.decodeSDHalf : dsp.decodeSD)(out + 64 * b, w.coeffs, table, shift, w.mode);
                        }
                    }
                }
                benchmark::DoNotOptimize(out);
            }
            benchmark::DoNotOptimize(mb[0].coeffs);
        }
    }
    state.counters["segments/s"] =
        benchmark::Counter(double(state.iterations()) * double(f.segments), benchmark::Counter::kIsRate);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

#define DV_SEGMENT_BENCH(name, dec, blocks, file, bytes)                                               \
    void BM_Segments_##name(benchmark::State& state) { BM_Segments<dec, blocks>(state, file, bytes); } \
    BENCHMARK(BM_Segments_##name)

DV_SEGMENT_BENCH(sd625_three_pass, kSD3, false, "sd625_420.dv", 144000);
DV_SEGMENT_BENCH(sd625_own_bits, kSDOwn, false, "sd625_420.dv", 144000);
DV_SEGMENT_BENCH(sd625_half, kSDHalf, false, "sd625_420.dv", 144000);
DV_SEGMENT_BENCH(dv50_625_three_pass, kSD3, false, "dv50_625.dv", 288000);
DV_SEGMENT_BENCH(hd1080_50_three_pass, kHD3, false, "hd1080_50.dv", 576000);
DV_SEGMENT_BENCH(hd1080_50_half, kHDHalf, false, "hd1080_50.dv", 576000);
DV_SEGMENT_BENCH(sd625_three_pass_blocks, kSD3, true, "sd625_420.dv", 144000);
DV_SEGMENT_BENCH(sd625_own_bits_blocks, kSDOwn, true, "sd625_420.dv", 144000);
DV_SEGMENT_BENCH(hd1080_50_three_pass_blocks, kHD3, true, "hd1080_50.dv", 576000);

}  // namespace
