// SPDX-License-Identifier: BSD-2-Clause
// Whole-frame decode speed: frames per second per DV type, output format, size and
// thread count, through a decoder handle (persistent workers).
#include <benchmark/benchmark.h>
#include <difkit/difkit.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "base/geometry.h"

namespace {

struct Clip {
    const char* name;
    const char* file;
    uint32_t frameBytes;
    int width, height;  // full-size destination
};

const Clip kClips[] = {
    {"sd625_420", "sd625_420.dv", 144000, 720, 576},   {"sd625_411", "sd625_411.dv", 144000, 720, 576},
    {"sd525_411", "sd525_411.dv", 120000, 720, 480},   {"dv50_625", "dv50_625.dv", 288000, 720, 576},
    {"dv50_525", "dv50_525.dv", 240000, 720, 480},     {"hd720_50", "hd720_50.dv", 288000, 1280, 720},
    {"hd720_60", "hd720_60.dv", 240000, 1280, 720},    {"hd1080_50", "hd1080_50.dv", 576000, 1920, 1080},
    {"hd1080_60", "hd1080_60.dv", 480000, 1920, 1080},
};

std::vector<uint8_t> loadFrame(const Clip& c) {
    std::ifstream in(std::string(DIFKIT_TEST_DATA) + "/" + c.file, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() < c.frameBytes) return {};
    all.resize(c.frameBytes);
    return all;
}

// allDamaged: every macroblock marked damaged, so that nothing is transformed or placed
// and what remains is the driver's own cost per frame (detection, sink, hand-over).
void decodeBench(benchmark::State& state, const Clip& clip, const char* fourcc, bool half, int threads,
                 bool allDamaged = false) {
    std::vector<uint8_t> frame = loadFrame(clip);
    const int32_t expect = allDamaged ? 0 : 1;
    if (allDamaged && !frame.empty()) {
        for (int m = 0; m < static_cast<int>(frame.size() / 12000) * 135; ++m) {
            frame[difkit::DVDifOffsets150[m]] |= 0x10;
        }
    }
    if (frame.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    const int w = half ? clip.width / 2 : clip.width;
    const int h = half ? clip.height / 2 : clip.height;
    const int bpp = std::string(fourcc) == "BGRA" ? 4 : 2;
    std::vector<uint8_t> dst(static_cast<size_t>(w) * h * bpp);
    const uint32_t fcc = DIFKIT_FOURCC(fourcc[0], fourcc[1], fourcc[2], fourcc[3]);
    const uint32_t flags = threads == 1 ? DVDEC_SINGLE_THREAD : 0;
    difkit::DVSetThreadCountOverride(threads);
    DVDecHandle* handle = DVNewDec();
    for (auto _ : state) {
        const int32_t status = DVDecompressBuffer(handle, frame.data(), static_cast<uint32_t>(frame.size()), dst.data(),
                                                  w * bpp, w, h, flags, fcc, 0, nullptr);
        if (status != expect) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(dst.data());
    }
    DVDoneDec(handle);
    difkit::DVSetThreadCountOverride(0);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

const bool kRegistered = [] {
    for (const Clip& c : kClips) {
        for (const char* fmt : {"UYVY", "BGRA"}) {
            for (bool half : {false, true}) {
                for (int threads : {1, 8}) {
                    const std::string name = std::string(c.name) + "/" + fmt + (half ? "/half" : "/full") +
                                             "/threads:" + std::to_string(threads);
                    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                        decodeBench(s, c, fmt, half, threads);
                    })->UseRealTime();
                }
            }
        }
    }
    for (int threads : {1, 2, 8}) {
        const std::string name = "driver_only/sd625_420/UYVY/threads:" + std::to_string(threads);
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
            decodeBench(s, kClips[0], "UYVY", false, threads, true);
        })->UseRealTime();
    }
    return true;
}();

}  // namespace
