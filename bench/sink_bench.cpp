// SPDX-License-Identifier: BSD-2-Clause
// Standard-definition sinks, one whole frame per iteration: Begin, every macroblock of
// the picture through PutMacroblock, Finish, End (the decoding itself left out). Scalar
// against SSE2 kernels; the rate is frames per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/kernel_isa.h"
#include "base/out_format.h"
#include "sink/sink.h"

namespace {

using namespace difkit;

struct Pos {
    int x, y;
};

std::vector<Pos> positions(int type) {
    std::vector<Pos> v;
    const int lines = DVSinkPictureLines(type, 0);
    if (type == 0) {
        for (int y = 0; y < lines; y += 16)
            for (int x = 0; x < 720; x += 16) v.push_back({x, y});
    } else if (type == 4 || type == 5) {
        for (int y = 0; y < lines; y += 8)
            for (int x = 0; x < 720; x += 16) v.push_back({x, y});
    } else {
        for (int y = 0; y < lines; y += 8)
            for (int x = 0; x < 704; x += 32) v.push_back({x, y});
        for (int y = 0; y < lines; y += 16) v.push_back({704, y});
    }
    return v;
}

void frame(benchmark::State& state, uint32_t format, int type, int half, bool simd) {
    DVForceScalarKernels(!simd);
    DVOutputSink* s = DVNewSink(format, 1, type, half, 0);
    const int w = half ? 360 : 720, h = DVSinkPictureLines(type, half);
    const int pitch = w * DVOutBytesPerPixel(format);
    std::vector<uint8_t> dst(static_cast<size_t>(pitch) * h);
    alignas(16) uint8_t blocks[6 * 64];
    for (int i = 0; i < 6 * 64; ++i) blocks[i] = static_cast<uint8_t>(16 + (i * 37) % 220);
    const std::vector<Pos> pos = positions(type);
    for (auto _ : state) {
        if (s->Begin(s, dst.data(), pitch, w, h) != DV_SINK_READY) {
            state.SkipWithError("Begin refused");
            break;
        }
        for (const Pos& p : pos) s->PutMacroblock(s, 0, p.x, p.y, blocks);
        s->Finish(s);
        s->End(s);
        benchmark::DoNotOptimize(dst.data());
    }
    s->Destroy(s);
    DVForceScalarKernels(false);
    state.SetItemsProcessed(state.iterations());
}

#define SINK_BENCH(name, format, type, half)                                        \
    void name##_c(benchmark::State& st) { frame(st, format, type, half, false); }   \
    void name##_sse2(benchmark::State& st) { frame(st, format, type, half, true); } \
    BENCHMARK(name##_c);                                                            \
    BENCHMARK(name##_sse2)

SINK_BENCH(sink_420_uyvy, DVOutUYVY, 0, 0);
SINK_BENCH(sink_420_half_uyvy, DVOutUYVY, 0, 1);
SINK_BENCH(sink_422_uyvy, DVOutUYVY, 5, 0);
SINK_BENCH(sink_411_bands_uyvy, DVOutUYVY, 3, 0);
SINK_BENCH(sink_411_bands_rgb32, DVOutRGB32, 3, 0);
SINK_BENCH(sink_411_half_rgb32, DVOutRGB32, 3, 1);

}  // namespace
