// SPDX-License-Identifier: BSD-2-Clause
// Audio decode speed: one frame's channel pairs to PCM (16-bit DV25 and DV50, 12-bit
// four-channel DV25, 1080-line DV100), with concealment of a frame full of error samples.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_decode.h"

namespace {

std::vector<uint8_t> LoadFrame(const char* file, uint32_t frameBytes) {
    std::ifstream in(std::string(DIFKIT_TEST_DATA) + "/" + file, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() < frameBytes) return {};
    all.resize(frameBytes);
    return all;
}

void Run(benchmark::State& state, const char* file, uint32_t frameBytes, bool errors) {
    std::vector<uint8_t> frame = LoadFrame(file, frameBytes);
    if (frame.empty()) {
        state.SkipWithError("clip missing");
        return;
    }
    if (errors) {
        // Every 16-bit sample slot of every audio block holds the error code.
        for (size_t s = 0; s * 12000 < frame.size(); ++s)
            for (int a = 0; a < 9; ++a)
                for (int b = 8; b < 80; b += 2) {
                    frame[12000 * s + 80 * (6 + 16 * a) + b] = 0x80;
                    frame[12000 * s + 80 * (6 + 16 * a) + b + 1] = 0x00;
                }
    }
    auto out = std::make_unique<difkit::DVAudioFrame>();
    int64_t samples = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(difkit::DVDecodeAudio(frame.data(), static_cast<uint32_t>(frame.size()), out.get()));
        for (int p = 0; p < out->pairSlots; ++p) samples += out->pair[p].present ? out->pair[p].samples : 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["samples/s"] = benchmark::Counter(double(samples), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(Run, sd625_16bit, "sd625_420.dv", 144000u, false);
BENCHMARK_CAPTURE(Run, sd525_12bit_4ch, "sd525_411_12bit.dv", 120000u, false);
BENCHMARK_CAPTURE(Run, dv50_625, "dv50_625.dv", 288000u, false);
BENCHMARK_CAPTURE(Run, hd1080_50, "hd1080_50.dv", 576000u, false);
BENCHMARK_CAPTURE(Run, sd625_16bit_all_errors, "sd625_420.dv", 144000u, true);

}  // namespace
