// SPDX-License-Identifier: BSD-2-Clause
// High-definition decode speed by output path: the coded width (direct placement), the
// display width (planes, resampling, line conversion), "UYVY" and "BGRA", one and eight
// threads, through a decoder handle. Plus the line pass alone: one 1080-line picture
// resampled and converted from the planes on one thread.
#include <benchmark/benchmark.h>
#include <difkit/difkit.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "base/out_format.h"
#include "sink/hd_sink.h"

namespace {

struct Clip {
    const char* name;
    const char* file;
    uint32_t frameBytes;
    int codedWidth, displayWidth, lines;
};

const Clip kClips[] = {
    {"hd720_50", "hd720_50.dv", 288000, 960, 1280, 720},
    {"hd720_60", "hd720_60.dv", 240000, 960, 1280, 720},
    {"hd1080_50", "hd1080_50.dv", 576000, 1440, 1920, 1080},
    {"hd1080_60", "hd1080_60.dv", 480000, 1280, 1920, 1080},
};

std::vector<uint8_t> loadFrame(const Clip& c) {
    std::ifstream in(std::string(DIFKIT_TEST_DATA) + "/" + c.file, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() < c.frameBytes) return {};
    all.resize(c.frameBytes);
    return all;
}

void hdDecode(benchmark::State& state, const Clip& clip, const char* fourcc, int w, int threads) {
    const std::vector<uint8_t> frame = loadFrame(clip);
    if (frame.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    const int h = clip.lines;
    const int bpp = std::string(fourcc) == "BGRA" ? 4 : 2;
    std::vector<uint8_t> dst(static_cast<size_t>(w) * h * bpp);
    const uint32_t fcc = DIFKIT_FOURCC(fourcc[0], fourcc[1], fourcc[2], fourcc[3]);
    const uint32_t flags = threads == 1 ? DVDEC_SINGLE_THREAD : 0;
    difkit::DVSetThreadCountOverride(threads);
    DVDecHandle* handle = DVNewDec();
    for (auto _ : state) {
        const int32_t status = DVDecompressBuffer(handle, frame.data(), static_cast<uint32_t>(frame.size()), dst.data(),
                                                  w * bpp, w, h, flags, fcc, 0, nullptr);
        if (status != 1) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(dst.data());
    }
    DVDoneDec(handle);
    difkit::DVSetThreadCountOverride(0);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// ConvertRows over a whole 1080-line picture whose planes hold a fixed pattern (staged in
// the destination, it is overwritten by the first pass; the work per line stays the same).
void hdLinePass(benchmark::State& state, int type, uint32_t format, int bpp) {
    using namespace difkit;
    DVOutputSink* s = DVNewSink(format, 1, type, 0, 0);
    std::vector<uint8_t> dst(static_cast<size_t>(1920) * 1080 * bpp);
    if (!s || s->Begin(s, dst.data(), 1920 * bpp, 1920, 1080) != DV_SINK_READY) {
        state.SkipWithError("sink refused");
        if (s) s->Destroy(s);
        return;
    }
    for (int L = 0; L < 1080; ++L)
        for (int X = 0; X < s->codedWidth; ++X) s->planeY[L * s->strideY + X] = static_cast<uint8_t>(X * 7 + L);
    for (auto _ : state) {
        s->ConvertRows(s, 0, 0, 1080);
        benchmark::DoNotOptimize(dst.data());
    }
    s->End(s);
    s->Destroy(s);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

const bool kRegistered = [] {
    for (const Clip& c : kClips) {
        struct Path {
            const char* label;
            const char* fourcc;
            int width;
        };
        const Path paths[] = {{"UYVY/coded", "UYVY", c.codedWidth},
                              {"UYVY/display", "UYVY", c.displayWidth},
                              {"BGRA/display", "BGRA", c.displayWidth}};
        for (const Path& p : paths) {
            for (int threads : {1, 8}) {
                const std::string name = std::string("hd/") + c.name + "/" + p.label + "/" + std::to_string(p.width) +
                                         "/threads:" + std::to_string(threads);
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                    hdDecode(s, c, p.fourcc, p.width, threads);
                })->UseRealTime();
            }
        }
    }
    benchmark::RegisterBenchmark("hd/line_pass/1080_50/3to4/UYVY",
                                 [](benchmark::State& s) { hdLinePass(s, 0x24, difkit::DVOutUYVY, 2); });
    benchmark::RegisterBenchmark("hd/line_pass/1080_60/2to3/UYVY",
                                 [](benchmark::State& s) { hdLinePass(s, 0x25, difkit::DVOutUYVY, 2); });
    benchmark::RegisterBenchmark("hd/line_pass/1080_50/3to4/BGRA",
                                 [](benchmark::State& s) { hdLinePass(s, 0x24, difkit::DVOutRGB32, 4); });
    return true;
}();

}  // namespace
