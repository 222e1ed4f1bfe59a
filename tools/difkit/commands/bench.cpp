// SPDX-License-Identifier: BSD-2-Clause
// difkit bench: decoding speed on the file's frames, for each output format asked: one
// frame at a time on one thread and on all threads, and several frames in flight (one
// per thread, as `decode` and `scan` work through a file).
#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/workers.h"
#include "support/failure.h"
#include "support/frame_desc.h"
#include "support/frame_pipeline.h"
#include "support/input/frame_source.h"
#include "support/picture_decoder.h"

namespace difkit_cli {

using namespace difkit_support;
namespace {

struct Loaded {
    std::vector<uint8_t> data;
    FrameDesc desc;
};

// Frames per second over the rounds of one measurement.
struct Spread {
    double median = 0, min = 0, max = 0;
};

Spread SpreadOf(std::vector<double> rates) {
    std::sort(rates.begin(), rates.end());
    const size_t n = rates.size();
    Spread s;
    s.min = rates.front();
    s.max = rates.back();
    s.median = n % 2 ? rates[n / 2] : (rates[n / 2 - 1] + rates[n / 2]) / 2;
    return s;
}

// Calls `pass` (one pass over the frames) until `seconds` are over, in `rounds` time
// slices of equal length; each round's rate is the frames `counted()` gives for it over
// its own duration. A round lasts at least one pass.
template <class Pass, class Counted>
Spread TimeRounds(double seconds, int rounds, Pass pass, Counted counted) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> rates;
    const double slice = seconds / rounds;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        const int64_t before = counted();
        double elapsed = 0;
        do {
            pass();
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < slice);
        rates.push_back(static_cast<double>(counted() - before) / elapsed);
    }
    return SpreadOf(std::move(rates));
}

Spread Measure(const std::vector<Loaded>& frames, const OutputFormat& format, DecodeSettings settings,
               const BenchOptions& o) {
    PictureDecoder dec(format, settings);
    int64_t n = 0;
    const auto pass = [&] {
        for (const auto& f : frames) {
            dec.Decode(f.data.data(), static_cast<uint32_t>(f.data.size()), f.desc);
            ++n;
        }
    };
    pass();  // warm up
    return TimeRounds(o.seconds, o.rounds, pass, [&] { return n; });
}

// Frames per second with `workers` frames in flight, each decoded on one thread. A round
// counts the frames delivered in its time, so the pipeline stays full across rounds.
Spread MeasureInFlight(const std::vector<Loaded>& frames, const OutputFormat& format, DecodeSettings settings,
                       int workers, const BenchOptions& o) {
    settings.threads = 1;
    std::vector<std::unique_ptr<PictureDecoder>> decoders;
    for (int i = 0; i < workers; ++i) decoders.push_back(std::make_unique<PictureDecoder>(format, settings));
    FramePipeline<size_t> pipeline(workers, [&](int worker, size_t& i) {
        const Loaded& f = frames[i];
        decoders[static_cast<size_t>(worker)]->Decode(f.data.data(), static_cast<uint32_t>(f.data.size()), f.desc);
    });
    int64_t n = 0;
    const auto count = [&](size_t&) { ++n; };
    const auto pass = [&] {
        for (size_t i = 0; i < frames.size(); ++i) pipeline.Submit(i, count);
    };
    pass();  // warm up
    const Spread s = TimeRounds(o.seconds, o.rounds, pass, [&] { return n; });
    pipeline.Finish(count);
    return s;
}

std::string Cell(double fps) {
    char b[32];
    std::snprintf(b, sizeof b, "%10.1f fps", fps);
    return b;
}

std::string RangeCell(const Spread& s) {
    char b[48];
    std::snprintf(b, sizeof b, "%.0f-%.0f", s.min, s.max);
    return b;
}

}  // namespace

int RunBench(const BenchOptions& o) {
    std::vector<const OutputFormat*> formats;
    for (const auto& cc : o.formats.empty() ? std::vector<std::string>{"UYVY"} : o.formats) {
        const OutputFormat* f = FindFormat(cc);
        if (!f) throw Failure(kExitUsage, "unknown format '" + cc + "' (one of " + FormatList() + ")");
        formats.push_back(f);
    }
    auto src = OpenInput(o.file);
    std::vector<Loaded> frames;
    Frame f;
    while (static_cast<int>(frames.size()) < o.maxFrames && src->Next(&f)) {
        if (f.Incomplete()) continue;
        FrameDesc d = DescribeFrame(f.data.data(), static_cast<uint32_t>(f.data.size()));
        if (d.known) frames.push_back({f.data, d});
    }
    if (frames.empty()) throw Failure(kExitNotDV, o.file + ": no whole DV frame to decode");

    // Several frames in flight: one per thread, as decode and scan work through a file.
    const WorkerPlan flight = PlanWorkers(0, INT64_MAX, false);
    const int all = flight.workers;
    int w, h;
    PictureSize(frames[0].desc, o.half, &w, &h);
    std::printf("%s: %zu frames of %s, decoded to %dx%d%s%s\n", o.file.c_str(), frames.size(),
                frames[0].desc.typeName.c_str(), w, h, o.half ? " (half size)" : "", o.fast ? " (fast)" : "");
    std::printf("median of %d rounds; range: the lowest and highest round\n", o.rounds);
    std::printf("%-6s %14s %14s %14s\n", "format", "1 thread", (std::to_string(all) + " threads").c_str(),
                (std::to_string(all) + " in flight").c_str());
    for (const OutputFormat* fmt : formats) {
        DecodeSettings s;
        s.half = o.half;
        s.fast = o.fast;
        s.threads = 1;
        const Spread one = Measure(frames, *fmt, s, o);
        s.threads = 0;
        const Spread many = Measure(frames, *fmt, s, o);
        const Spread inFlight = MeasureInFlight(frames, *fmt, s, flight.workers, o);
        // The medians, then the lowest and highest round: a wide range says the machine was busy.
        std::printf("%-6s %s %s %s\n", fmt->fourcc, Cell(one.median).c_str(), Cell(many.median).c_str(),
                    Cell(inFlight.median).c_str());
        std::printf("%-6s %14s %14s %14s\n", " range", RangeCell(one).c_str(), RangeCell(many).c_str(),
                    RangeCell(inFlight).c_str());
        std::fflush(stdout);
    }
    return kExitOk;
}

}  // namespace difkit_cli
