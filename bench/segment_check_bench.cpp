// SPDX-License-Identifier: BSD-2-Clause
// The bitstream check on whole frames: one iteration checks every video segment of one
// frame. Rate: frames/s on one thread. The committed clip is a test pattern; the noise
// and natural-looking clips come from scripts/make-bench-clips.sh (in build/clips, or
// the folder DIFKIT_CLIPS names) and are skipped when absent.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/dv_type.h"
#include "decode/segment_check.h"

namespace {

using namespace difkit;

std::vector<uint8_t> FirstFrame(const std::string& path, size_t frameBytes) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() < frameBytes) return {};
    all.resize(frameBytes);
    return all;
}

std::string ClipPath(const char* name) {
    const char* dir = std::getenv("DIFKIT_CLIPS");
    return std::string(dir ? dir : DIFKIT_TEST_DATA "/../../build/clips") + "/" + name;
}

void BM_CheckFrame(benchmark::State& state, const std::string& path, size_t frameBytes) {
    const std::vector<uint8_t> frame = FirstFrame(path, frameBytes);
    if (frame.empty()) {
        state.SkipWithError(("clip missing: " + path).c_str());
        return;
    }
    const DVTypeCode type = DVDetectType(frame.data(), uint32_t(frame.size()), 0);
    auto report = std::make_unique<DVBitCheckReport>();
    for (auto _ : state) {
        DVCheckFrameBits(frame.data(), uint32_t(frame.size()), type, report.get());
        benchmark::DoNotOptimize(report->errors);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["errors"] = report->errors;
}

BENCHMARK_CAPTURE(BM_CheckFrame, sd625_420_pattern, std::string(DIFKIT_TEST_DATA "/sd625_420.dv"), 144000);
BENCHMARK_CAPTURE(BM_CheckFrame, sd625_420_noise, ClipPath("sd625_420_noise_ffdz7.dv"), 144000);
BENCHMARK_CAPTURE(BM_CheckFrame, sd625_420_grain, ClipPath("sd625_420_grain_ffdz7.dv"), 144000);
BENCHMARK_CAPTURE(BM_CheckFrame, sd625_420_noise_libdv, ClipPath("sd625_420_noise_libdv.dv"), 144000);
BENCHMARK_CAPTURE(BM_CheckFrame, sd525_411_noise, ClipPath("sd525_411_noise_ffdz7.dv"), 120000);
BENCHMARK_CAPTURE(BM_CheckFrame, hd1080_50_noise, ClipPath("hd1080_50_noise_ffdz7.dv"), 576000);

}  // namespace
