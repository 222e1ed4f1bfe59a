// SPDX-License-Identifier: BSD-2-Clause
// bench/compare: difkit against libavcodec's DV decoder on the same frames.
//
// For every DV type with clips, the decoders take turns in rounds (the order rotates
// from round to round), each decoding all the type's frames once, so machine noise hits
// them alike. Reported: frames per second (median over rounds) of difkit to "UYVY" and
// "BGRA" on 1 and N threads and of libavcodec to its planar output on 1 and N threads,
// and ratios, each the median of the ratios within a round. Before timing, every frame is
// checked: difkit's picture on N threads equals its picture on 1 thread, and its luma
// ("UYVY", and computed from "BGRA") is close to libavcodec's. A failed check makes the
// exit status 1, so a broken fast path cannot pass for a fast one.
//
// --threads-sweep instead times difkit ("UYVY") and libavcodec on 1 to 8 threads and
// prints one data line per type and thread count (the input of scripts/plot-threads.sh).
//
// --swscale adds a contender for the one-thread table: libavcodec's decode followed by
// libswscale's conversion to "UYVY" at difkit's output size (for high definition the
// stretch to the display width), reported in a table of its own.
//
// --decode-only difkit|libavcodec|libavcodec+swscale --rounds R decodes every frame of the chosen types R
// times on one thread with that decoder alone, unchecked and untimed: the workload for
// an instruction count (scripts/count-instructions.sh runs it under callgrind).
#include <difkit/difkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "clip_set.h"
#include "frame_timeline.h"
#include "driver/driver.h"
#include "lavc_dv_decoder.h"
#if DIFKIT_COMPARE_HAVE_SWSCALE
#include "lavc_sws_packer.h"
#endif
#include "picture_check.h"
#include "platform/platform.h"

namespace difkit_compare {
namespace {

struct Options {
    std::string clips;
    std::vector<std::string> types;  // empty: all
    double seconds = 2.0;            // timing per type
    int minRounds = 3;
    int threads = 0;  // N; 0: processors, at most 8
    bool sweep = false;
    bool swscale = false;      // the libavcodec + libswscale contender
    std::string decodeOnly;    // "difkit" or "libavcodec": that decoder alone
    int rounds = 1;            // rounds of --decode-only and --timeline
    bool timeline = false;     // per-thread timeline of N-thread decodes (DIFKIT_TRACE build)
    double minPsnr = 35.0;     // "UYVY" luma against libavcodec's, per frame
    double minPsnrRgb = 22.0;  // luma computed from "BGRA" (clipped to RGB: lower)
};

[[noreturn]] void Usage(const char* message) {
    if (message) std::fprintf(stderr, "compare: %s\n", message);
    std::fprintf(stderr,
                 "usage: compare [--seconds S] [--min-rounds N] [--threads N] [--types a,b,...]\n"
                 "               [--threads-sweep] [--swscale] [--min-psnr DB] [--min-psnr-rgb DB]\n"
                 "               [--decode-only difkit|libavcodec|libavcodec+swscale --rounds R]\n"
                 "               [--timeline --rounds R] CLIP-DIR\n"
                 "CLIP-DIR holds the clips of scripts/make-bench-clips.sh; types are the clip name\n"
                 "prefixes (sd625_420, sd525_411, sd625_411, dv50_625, dv50_525, hd1080_50,\n"
                 "hd1080_60, hd720_50, hd720_60).\n");
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage((a + " needs a value").c_str());
            return argv[++i];
        };
        if (a == "--seconds") o.seconds = std::atof(value().c_str());
        else if (a == "--min-rounds") o.minRounds = std::atoi(value().c_str());
        else if (a == "--threads") o.threads = std::atoi(value().c_str());
        else if (a == "--min-psnr") o.minPsnr = std::atof(value().c_str());
        else if (a == "--min-psnr-rgb") o.minPsnrRgb = std::atof(value().c_str());
        else if (a == "--threads-sweep") o.sweep = true;
        else if (a == "--swscale") o.swscale = true;
        else if (a == "--timeline") o.timeline = true;
        else if (a == "--decode-only") o.decodeOnly = value();
        else if (a == "--rounds") o.rounds = std::atoi(value().c_str());
        else if (a == "--types") {
            const std::string list = value();
            size_t start = 0;
            while (start <= list.size()) {
                const size_t comma = std::min(list.find(',', start), list.size());
                const std::string t = list.substr(start, comma - start);
                if (!FindDVType(t)) Usage(("unknown type '" + t + "'").c_str());
                o.types.push_back(t);
                start = comma + 1;
            }
        } else if (a == "-h" || a == "--help") Usage(nullptr);
        else if (!a.empty() && a[0] == '-') Usage(("unknown option " + a).c_str());
        else if (o.clips.empty()) o.clips = a;
        else Usage("one clip directory only");
    }
    if (o.clips.empty()) Usage("no clip directory");
    if (o.threads < 0 || o.threads > 8) Usage("--threads must be 1 to 8");
    if (o.threads == 0) o.threads = std::min(8, difkit::DVGetProcessorCount());
    if (o.minRounds < 1) o.minRounds = 1;
    if (!o.decodeOnly.empty() && o.decodeOnly != "difkit" && o.decodeOnly != "libavcodec" &&
        o.decodeOnly != "libavcodec+swscale")
        Usage("--decode-only takes difkit, libavcodec or libavcodec+swscale");
#if !DIFKIT_COMPARE_HAVE_SWSCALE
    if (o.swscale || o.decodeOnly == "libavcodec+swscale")
        Usage("built without libswscale (Debian: libswscale-dev); no --swscale");
#endif
    if (o.rounds < 0) Usage("--rounds must be 0 or more");
    return o;
}

std::string CpuModel() {
    std::ifstream f("/proc/cpuinfo");
    std::string line;
    while (std::getline(f, line))
        if (line.compare(0, 10, "model name") == 0) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
        }
    return "unknown processor";
}

// One difkit handle decoding to one FourCC on a fixed number of threads.
class DifkitDecoder {
public:
    DifkitDecoder(const char* fourcc, int bytesPerPixel, int threads, int width, int height)
        : fourcc_(DIFKIT_FOURCC(fourcc[0], fourcc[1], fourcc[2], fourcc[3])),
          bpp_(bytesPerPixel),
          threads_(threads),
          width_(width),
          height_(height),
          picture_(static_cast<size_t>(width) * height * bytesPerPixel) {
        handle_ = DVNewDec();
        if (!handle_) throw std::runtime_error("DVNewDec failed");
    }
    ~DifkitDecoder() { DVDoneDec(handle_); }
    DifkitDecoder(const DifkitDecoder&) = delete;
    DifkitDecoder& operator=(const DifkitDecoder&) = delete;

    int Decode(const ClipFrame& f) {
        // The thread count is a process-wide setting; every decoder sets its own.
        difkit::DVSetThreadCountOverride(threads_ > 1 ? threads_ : 0);
        const uint32_t flags = threads_ == 1 ? DVDEC_SINGLE_THREAD : 0;
        return DVDecompressBuffer(handle_, f.data, f.size, picture_.data(), width_ * bpp_, width_, height_, flags,
                                  fourcc_, 0, nullptr);
    }
    const std::vector<uint8_t>& Picture() const { return picture_; }

private:
    uint32_t fourcc_;
    int bpp_, threads_, width_, height_;
    std::vector<uint8_t> picture_;
    DVDecHandle* handle_ = nullptr;
};

struct Contender {
    std::string name;
    std::function<void(const ClipFrame&)> decode;
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Frames per second of every contender in every round: fps[contender][round].
std::vector<std::vector<double>> TimeRounds(const std::vector<Contender>& cs, const std::vector<ClipFrame>& frames,
                                            const Options& o) {
    using Clock = std::chrono::steady_clock;
    std::vector<std::vector<double>> fps(cs.size());
    for (const auto& c : cs)
        for (const auto& f : frames) c.decode(f);  // warm-up: caches, threads, tables
    const auto start = Clock::now();
    for (int round = 0;; ++round) {
        for (size_t k = 0; k < cs.size(); ++k) {
            const size_t c = (k + static_cast<size_t>(round)) % cs.size();
            const auto t0 = Clock::now();
            for (const auto& f : frames) cs[c].decode(f);
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            fps[c].push_back(static_cast<double>(frames.size()) / (s > 0 ? s : 1e-9));
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (round + 1 >= o.minRounds && elapsed >= o.seconds) break;
    }
    return fps;
}

double RatioMedian(const std::vector<std::vector<double>>& fps, size_t a, size_t b) {
    std::vector<double> r;
    for (size_t i = 0; i < fps[a].size(); ++i) r.push_back(fps[a][i] / fps[b][i]);
    return Median(r);
}

struct CheckResult {
    bool ok = true;
    double minPsnrYuv = 99, minPsnrRgb = 99;
    std::string failure;  // first failure, for the report
};

void Fail(CheckResult* r, const ClipFrame& f, const std::string& what) {
    if (r->ok) r->failure = f.clip + " frame " + std::to_string(f.index) + ": " + what;
    r->ok = false;
}

// Checks every frame: both decoders give a picture, difkit's is the same on 1 and N
// threads, and its luma is close to libavcodec's.
CheckResult CheckPictures(const TypeFrames& tf, const Options& o) {
    const DVTypeEntry& t = *tf.type;
    const int w = t.displayWidth, h = t.displayHeight;
    DifkitDecoder yuv1("UYVY", 2, 1, w, h), yuvN("UYVY", 2, o.threads, w, h);
    DifkitDecoder rgb1("BGRA", 4, 1, w, h), rgbN("BGRA", 4, o.threads, w, h);
    LavcDVDecoder lavc(1);
#if DIFKIT_COMPARE_HAVE_SWSCALE
    LavcSwsPacker sws(w, h);
#endif
    CheckResult r;
    for (const auto& f : tf.frames) {
        const int s1 = yuv1.Decode(f), sN = yuvN.Decode(f), r1 = rgb1.Decode(f), rN = rgbN.Decode(f);
        if (s1 != 1 || sN != 1 || r1 != 1 || rN != 1) {
            Fail(&r, f,
                 "difkit status " + std::to_string(s1) + "/" + std::to_string(sN) + "/" + std::to_string(r1) + "/" +
                     std::to_string(rN) + " (UYVY 1/N, BGRA 1/N), not 1");
            continue;
        }
        if (yuv1.Picture() != yuvN.Picture()) Fail(&r, f, "difkit UYVY differs between 1 and N threads");
        if (rgb1.Picture() != rgbN.Picture()) Fail(&r, f, "difkit BGRA differs between 1 and N threads");
        if (!lavc.Decode(f.data, f.size) || lavc.Height() != h) {
            Fail(&r, f, "libavcodec gave no picture of " + std::to_string(h) + " lines");
            continue;
        }
#if DIFKIT_COMPARE_HAVE_SWSCALE
        if (o.swscale && !sws.Pack(lavc.Frame())) Fail(&r, f, "libswscale did not convert libavcodec's picture");
#endif
        const LumaPlane ref = LumaFromPlane(lavc.Luma(), lavc.LumaPitch(), lavc.Width(), h);
        LumaPlane yuv = LumaFromUYVY(yuv1.Picture().data(), w, h), rgb = LumaFromBGRA(rgb1.Picture().data(), w, h);
        double py, pr;
        if (ref.width == w) {
            py = LumaPsnr(yuv, ref);
            pr = LumaPsnr(rgb, ref);
        } else {
            // Blocks of 4 resampling units: 12 coded samples to 16 shown (3:4), 8 to 12 (2:3).
            const int g = std::gcd(ref.width, w);
            const LumaPlane refMeans = BlockMeans(ref, 4 * ref.width / g);
            py = LumaPsnr(BlockMeans(yuv, 4 * w / g), refMeans);
            pr = LumaPsnr(BlockMeans(rgb, 4 * w / g), refMeans);
        }
        r.minPsnrYuv = std::min(r.minPsnrYuv, py);
        r.minPsnrRgb = std::min(r.minPsnrRgb, pr);
        char msg[96];
        if (py < o.minPsnr) {
            std::snprintf(msg, sizeof msg, "UYVY luma %.1f dB from libavcodec's (below %.1f)", py, o.minPsnr);
            Fail(&r, f, msg);
        }
        if (pr < o.minPsnrRgb) {
            std::snprintf(msg, sizeof msg, "BGRA luma %.1f dB from libavcodec's (below %.1f)", pr, o.minPsnrRgb);
            Fail(&r, f, msg);
        }
    }
    return r;
}

struct Decoders {
    std::vector<std::unique_ptr<DifkitDecoder>> difkit;
    std::vector<std::unique_ptr<LavcDVDecoder>> lavc;
#if DIFKIT_COMPARE_HAVE_SWSCALE
    std::vector<std::unique_ptr<LavcSwsPacker>> sws;
#endif
    std::vector<Contender> contenders;

    void AddDifkit(const char* fourcc, int bpp, int threads, const DVTypeEntry& t) {
        difkit.push_back(std::make_unique<DifkitDecoder>(fourcc, bpp, threads, t.displayWidth, t.displayHeight));
        DifkitDecoder* d = difkit.back().get();
        contenders.push_back({std::string("difkit ") + fourcc + " " + std::to_string(threads),
                              [d](const ClipFrame& f) { d->Decode(f); }});
    }
    void AddLavc(int threads) {
        lavc.push_back(std::make_unique<LavcDVDecoder>(threads));
        LavcDVDecoder* d = lavc.back().get();
        contenders.push_back(
            {"libavcodec " + std::to_string(threads), [d](const ClipFrame& f) { d->Decode(f.data, f.size); }});
    }
#if DIFKIT_COMPARE_HAVE_SWSCALE
    // libavcodec on one thread, then libswscale to "UYVY" at difkit's output size.
    void AddLavcSws(const DVTypeEntry& t) {
        lavc.push_back(std::make_unique<LavcDVDecoder>(1));
        sws.push_back(std::make_unique<LavcSwsPacker>(t.displayWidth, t.displayHeight));
        LavcDVDecoder* d = lavc.back().get();
        LavcSwsPacker* p = sws.back().get();
        contenders.push_back({"libavcodec+swscale 1", [d, p](const ClipFrame& f) {
                                  if (d->Decode(f.data, f.size)) p->Pack(d->Frame());
                              }});
    }
#endif
};

std::vector<const TypeFrames*> SelectedTypes(const ClipSet& clips, const Options& o) {
    std::vector<const TypeFrames*> out;
    for (const auto& t : DVTypes()) {
        if (!o.types.empty() && std::find(o.types.begin(), o.types.end(), t.name) == o.types.end()) continue;
        const TypeFrames& tf = clips.Frames(t);
        if (tf.frames.empty()) {
            if (!o.types.empty()) std::fprintf(stderr, "compare: no clips of type %s\n", t.name);
            continue;
        }
        out.push_back(&tf);
    }
    return out;
}

int RunTable(const ClipSet& clips, const Options& o) {
    const int n = o.threads;
    const std::string N = std::to_string(n);
    struct Row {
        const TypeFrames* tf;
        CheckResult check;
        size_t rounds;
        std::vector<double> fps;
        double ratios[6];
        double swsFps, swsRatio;  // --swscale: its frames per second, UYVY 1 thread x it
    };
    std::vector<Row> rows;
    for (const TypeFrames* tf : SelectedTypes(clips, o)) {
        Row row{tf, CheckPictures(*tf, o), 0, {}, {}, 0, 0};
        Decoders d;
        d.AddDifkit("UYVY", 2, 1, *tf->type);  // 0
        d.AddDifkit("UYVY", 2, n, *tf->type);  // 1
        d.AddDifkit("BGRA", 4, 1, *tf->type);  // 2
        d.AddDifkit("BGRA", 4, n, *tf->type);  // 3
        d.AddLavc(1);                          // 4
        d.AddLavc(n);                          // 5
#if DIFKIT_COMPARE_HAVE_SWSCALE
        if (o.swscale) d.AddLavcSws(*tf->type);  // 6
#endif
        const auto fps = TimeRounds(d.contenders, tf->frames, o);
        row.rounds = fps[0].size();
        for (size_t i = 0; i < 6; ++i) row.fps.push_back(Median(fps[i]));
        const size_t pairs[6][2] = {{0, 4}, {1, 0}, {1, 5}, {2, 4}, {3, 2}, {3, 5}};
        for (int i = 0; i < 6; ++i) row.ratios[i] = RatioMedian(fps, pairs[i][0], pairs[i][1]);
        if (fps.size() > 6) {
            row.swsFps = Median(fps[6]);
            row.swsRatio = RatioMedian(fps, 0, 6);
        }
        rows.push_back(row);
        std::fprintf(stderr, "compare: %s done (%zu frames, %zu rounds)\n", tf->type->label, tf->frames.size(),
                     row.rounds);
    }
    if (rows.empty()) {
        std::fprintf(stderr, "compare: no clips in %s (make them with scripts/make-bench-clips.sh)\n", o.clips.c_str());
        return 2;
    }

    std::printf("difkit %s against libavcodec %s (DV decoder, decode only to its planar output)\n",
                DIFKIT_COMPARE_VERSION, LavcDVDecoder::Version().c_str());
    std::printf("machine: %d processors, %s; N = %d threads\n", difkit::DVGetProcessorCount(), CpuModel().c_str(), n);
    std::printf("clips: %d files in %s\n\n", clips.Files(), o.clips.c_str());

    std::printf("Frames per second (median over rounds):\n\n");
    std::printf(
        "| type | frames | rounds | difkit UYVY 1 | difkit UYVY %s | difkit BGRA 1 | difkit BGRA %s | "
        "libavcodec 1 | libavcodec %s |\n",
        N.c_str(), N.c_str(), N.c_str());
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const auto& r : rows) {
        std::printf("| %s | %zu | %zu |", r.tf->type->label, r.tf->frames.size(), r.rounds);
        for (double f : r.fps) std::printf(" %.0f |", f);
        std::printf("\n");
    }
    std::printf("\nRatios (median of the ratios within each round):\n\n");
    std::printf(
        "| type | UYVY 1 thread × libavcodec 1 | UYVY %s threads × UYVY 1 | UYVY %s threads × libavcodec %s "
        "| BGRA 1 thread × libavcodec 1 | BGRA %s threads × BGRA 1 | BGRA %s threads × libavcodec %s |\n",
        N.c_str(), N.c_str(), N.c_str(), N.c_str(), N.c_str(), N.c_str());
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const auto& r : rows) {
        std::printf("| %s |", r.tf->type->label);
        for (double x : r.ratios) std::printf(" %.2f |", x);
        std::printf("\n");
    }
#if DIFKIT_COMPARE_HAVE_SWSCALE
    if (o.swscale) {
        std::printf(
            "\nOne thread to \"UYVY\" at difkit's output size: libavcodec's decode followed by libswscale "
            "(%s):\n\n",
            LavcSwsPacker::ScalerName());
        std::printf("| type | difkit UYVY 1 | libavcodec+swscale 1 | UYVY 1 thread × libavcodec+swscale 1 |\n");
        std::printf("|---|---:|---:|---:|\n");
        for (const auto& r : rows)
            std::printf("| %s | %.0f | %.0f | %.2f |\n", r.tf->type->label, r.fps[0], r.swsFps, r.swsRatio);
    }
#endif
    std::printf("\nPicture check (every frame; lowest luma PSNR against libavcodec):\n\n");
    std::printf("| type | UYVY | BGRA | result |\n|---|---:|---:|---|\n");
    bool ok = true;
    for (const auto& r : rows) {
        std::printf("| %s | %.1f dB | %.1f dB | %s |\n", r.tf->type->label, r.check.minPsnrYuv, r.check.minPsnrRgb,
                    r.check.ok ? "ok" : ("FAILED: " + r.check.failure).c_str());
        ok = ok && r.check.ok;
    }
    std::fflush(stdout);
    if (!ok) std::fprintf(stderr, "compare: picture check FAILED\n");
    return ok ? 0 : 1;
}

int RunSweep(const ClipSet& clips, Options o) {
    if (o.types.empty()) o.types = {"sd625_420", "sd525_411", "hd1080_50"};
    const auto types = SelectedTypes(clips, o);
    if (types.empty()) {
        std::fprintf(stderr, "compare: no clips of the sweep's types in %s\n", o.clips.c_str());
        return 2;
    }
    std::printf("# difkit %s (UYVY) and libavcodec %s frames per second on 1 to 8 threads\n", DIFKIT_COMPARE_VERSION,
                LavcDVDecoder::Version().c_str());
    std::printf("# machine: %d processors, %s\n", difkit::DVGetProcessorCount(), CpuModel().c_str());
    std::printf("# type threads difkit libavcodec\n");
    bool ok = true;
    for (const TypeFrames* tf : types) {
        o.threads = 8;
        const CheckResult check = CheckPictures(*tf, o);
        if (!check.ok) {
            std::fprintf(stderr, "compare: %s: picture check FAILED: %s\n", tf->type->name, check.failure.c_str());
            ok = false;
        }
        std::printf("# block %s %s\n", tf->type->name, tf->type->label);
        Decoders d;
        for (int t = 1; t <= 8; ++t) d.AddDifkit("UYVY", 2, t, *tf->type);
        for (int t = 1; t <= 8; ++t) d.AddLavc(t);
        const auto fps = TimeRounds(d.contenders, tf->frames, o);
        for (int t = 1; t <= 8; ++t)
            std::printf("%s %d %.1f %.1f\n", tf->type->name, t, Median(fps[t - 1]), Median(fps[8 + t - 1]));
        std::printf("\n\n");  // gnuplot data blocks, one per type
        std::fflush(stdout);
        std::fprintf(stderr, "compare: %s done (%zu frames, %zu rounds)\n", tf->type->label, tf->frames.size(),
                     fps[0].size());
    }
    return ok ? 0 : 1;
}

// Decodes the frames of the chosen types o.rounds times with one decoder on one thread:
// difkit to "UYVY" at the display size on one handle, libavcodec to its planar output, or
// libavcodec and then libswscale to "UYVY" at the display size.
int RunDecodeOnly(const ClipSet& clips, const Options& o) {
    size_t frames = 0;
    for (const TypeFrames* tf : SelectedTypes(clips, o)) {
        const DVTypeEntry& t = *tf->type;
        size_t failed = 0;
        if (o.decodeOnly == "difkit") {
            DifkitDecoder d("UYVY", 2, 1, t.displayWidth, t.displayHeight);
            for (int r = 0; r < o.rounds; ++r)
                for (const auto& f : tf->frames) failed += d.Decode(f) != 1;
        } else if (o.decodeOnly == "libavcodec") {
            LavcDVDecoder d(1);
            for (int r = 0; r < o.rounds; ++r)
                for (const auto& f : tf->frames) failed += !d.Decode(f.data, f.size);
        } else {
#if DIFKIT_COMPARE_HAVE_SWSCALE
            LavcDVDecoder d(1);
            LavcSwsPacker p(t.displayWidth, t.displayHeight);
            for (int r = 0; r < o.rounds; ++r)
                for (const auto& f : tf->frames) failed += !d.Decode(f.data, f.size) || !p.Pack(d.Frame());
#endif
        }
        frames += tf->frames.size();
        std::fprintf(stderr, "compare: %s %s: %zu frames x %d rounds, %zu failed\n", o.decodeOnly.c_str(), t.name,
                     tf->frames.size(), o.rounds, failed);
        if (failed) return 1;
    }
    std::printf("%zu\n", frames);  // frames per round
    return 0;
}

// Decodes every frame of the chosen types o.rounds times on N threads to "UYVY" and to
// "BGRA", each on one handle after a warm-up round, and prints each one's per-thread timeline.
int RunTimeline(const ClipSet& clips, const Options& o) {
    if (!FrameTimelineAvailable()) {
        std::fprintf(stderr, "compare: --timeline needs a library configured with -DDIFKIT_TRACE=ON\n");
        return 2;
    }
    for (const TypeFrames* tf : SelectedTypes(clips, o)) {
        const DVTypeEntry& t = *tf->type;
        for (const auto& [fourcc, bpp] : {std::pair<const char*, int>{"UYVY", 2}, {"BGRA", 4}}) {
            DifkitDecoder d(fourcc, bpp, o.threads, t.displayWidth, t.displayHeight);
            for (const auto& f : tf->frames) d.Decode(f);
            PrintFrameTimeline(std::string(t.label) + " " + fourcc + " " + std::to_string(o.threads) + " threads", [&] {
                for (int r = 0; r < o.rounds; ++r)
                    for (const auto& f : tf->frames) d.Decode(f);
            });
        }
    }
    return 0;
}

}  // namespace
}  // namespace difkit_compare

int main(int argc, char** argv) {
    using namespace difkit_compare;
    const Options o = ParseOptions(argc, argv);
    try {
        InitDVDec();
        const ClipSet clips(o.clips);
        if (!o.decodeOnly.empty()) return RunDecodeOnly(clips, o);
        if (o.timeline) return RunTimeline(clips, o);
        return o.sweep ? RunSweep(clips, o) : RunTable(clips, o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "compare: %s\n", e.what());
        return 2;
    }
}
