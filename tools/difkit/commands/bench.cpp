// difkit bench: decoding speed on the file's frames, for each output format asked: one
// frame at a time on one thread and on all threads, and several frames in flight (one
// per thread, as `decode` and `scan` work through a file).
#include <chrono>
#include <memory>
#include <cstdio>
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

double Measure(const std::vector<Loaded>& frames, const OutputFormat& format, DecodeSettings settings,
               double seconds) {
    PictureDecoder dec(format, settings);
    for (const auto& f : frames) dec.Decode(f.data.data(), static_cast<uint32_t>(f.data.size()), f.desc);  // warm up
    const auto start = std::chrono::steady_clock::now();
    int64_t n = 0;
    double elapsed = 0;
    do {
        for (const auto& f : frames) {
            dec.Decode(f.data.data(), static_cast<uint32_t>(f.data.size()), f.desc);
            ++n;
        }
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < seconds);
    return n / elapsed;
}

// Frames per second with `workers` frames in flight, each decoded on one thread.
double MeasureInFlight(const std::vector<Loaded>& frames, const OutputFormat& format, DecodeSettings settings,
                       int workers, double seconds) {
    settings.threads = 1;
    std::vector<std::unique_ptr<PictureDecoder>> decoders;
    for (int i = 0; i < workers; ++i) decoders.push_back(std::make_unique<PictureDecoder>(format, settings));
    FramePipeline<size_t> pipeline(workers, [&](int worker, size_t& i) {
        decoders[static_cast<size_t>(worker)]->Decode(frames[i].data.data(), static_cast<uint32_t>(frames[i].data.size()),
                                                      frames[i].desc);
    });
    int64_t n = 0;
    const auto count = [&](size_t&) { ++n; };
    for (size_t i = 0; i < frames.size(); ++i) pipeline.Submit(i, count);  // warm up
    pipeline.Finish(count);
    n = 0;
    const auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    do {
        for (size_t i = 0; i < frames.size(); ++i) pipeline.Submit(i, count);
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < seconds);
    pipeline.Finish(count);
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return n / elapsed;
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
    std::printf("%-6s %14s %14s %14s\n", "format", "1 thread", (std::to_string(all) + " threads").c_str(),
                (std::to_string(all) + " in flight").c_str());
    for (const OutputFormat* fmt : formats) {
        DecodeSettings s;
        s.half = o.half;
        s.fast = o.fast;
        s.threads = 1;
        const double one = Measure(frames, *fmt, s, o.seconds);
        s.threads = 0;
        const double many = Measure(frames, *fmt, s, o.seconds);
        const double inFlight = MeasureInFlight(frames, *fmt, s, flight.workers, o.seconds);
        std::printf("%-6s %10.1f fps %10.1f fps %10.1f fps\n", fmt->fourcc, one, many, inFlight);
        std::fflush(stdout);
    }
    return kExitOk;
}

}  // namespace difkit_cli
