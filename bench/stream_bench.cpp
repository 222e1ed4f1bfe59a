// SPDX-License-Identifier: BSD-2-Clause
// Stream reader speed: clean streams of each family read in 1 MB chunks (the bytes are
// copied once, into the frame buffers), and the search through bytes that are not DV.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "stream/stream_reader.h"

namespace {

std::vector<uint8_t> loadClip(const char* file) {
    std::ifstream in(std::string(DIFKIT_TEST_DATA) + "/" + file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// About 64 MB of the clip's frames back to back.
std::vector<uint8_t> longStream(const char* file) {
    const std::vector<uint8_t> clip = loadClip(file);
    std::vector<uint8_t> s;
    if (clip.empty()) return s;
    while (s.size() < (size_t{64} << 20)) s.insert(s.end(), clip.begin(), clip.end());
    return s;
}

uint64_t readAll(difkit::DVStreamReader& reader, const std::vector<uint8_t>& s, size_t chunk) {
    reader.Reset();
    uint64_t frames = 0;
    for (size_t pos = 0; pos < s.size();) {
        const uint8_t* p = s.data() + pos;
        size_t n = s.size() - pos < chunk ? s.size() - pos : chunk;
        pos += n;
        while (n > 0) {
            const size_t used = reader.Feed(p, n);
            p += used;
            n -= used;
            while (const difkit::DVStreamFrame* f = reader.Next()) frames += f->missing == 0;
        }
    }
    reader.Finish();
    while (const difkit::DVStreamFrame* f = reader.Next()) frames += f->missing == 0;
    return frames;
}

void BM_StreamClean(benchmark::State& state, const char* file) {
    const std::vector<uint8_t> s = longStream(file);
    if (s.empty()) {
        state.SkipWithError("clip missing");
        return;
    }
    difkit::DVStreamReader reader;
    for (auto _ : state) benchmark::DoNotOptimize(readAll(reader, s, size_t{1} << 20));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK_CAPTURE(BM_StreamClean, sd625_420, "sd625_420.dv")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StreamClean, sd525_411, "sd525_411.dv")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StreamClean, dv50_625, "dv50_625.dv")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StreamClean, hd1080_60, "hd1080_60.dv")->Unit(benchmark::kMillisecond);

void BM_StreamRandom(benchmark::State& state) {
    std::vector<uint8_t> s(size_t{16} << 20);
    std::mt19937 rng(1);
    for (auto& b : s) b = static_cast<uint8_t>(rng());
    difkit::DVStreamReader reader;
    for (auto _ : state) benchmark::DoNotOptimize(readAll(reader, s, size_t{1} << 20));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_StreamRandom)->Unit(benchmark::kMillisecond);

}  // namespace
