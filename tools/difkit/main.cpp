// difkit: see what a DV file is, get pictures out of it, find damaged frames.
#include <difkit/difkit.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <new>

#include "commands/commands.h"
#include "base/thread_limit.h"
#include "support/failure.h"
#include "support/input/frame_source.h"
#include "support/output_format.h"

#ifndef DIFKIT_TOOL_VERSION
#define DIFKIT_TOOL_VERSION "0"
#endif

namespace difkit_cli {
namespace {

using namespace difkit_support;

// The processor of the library's platform code ("QXPLATFORM_X64") and the system the tool
// was built for, in words: "x86-64 Linux".
std::string PlatformText(const std::string& code) {
    struct Name {
        const char* code;
        const char* words;
    };
    static const Name kProcessors[] = {
        {"QXPLATFORM_X64", "x86-64"}, {"QXPLATFORM_X86", "x86"}, {"QXPLATFORM_ARM64", "ARM64"}};
    std::string cpu = code.empty() ? "unknown processor" : code;
    for (const auto& n : kProcessors)
        if (code == n.code) cpu = n.words;
#if defined(_WIN32)
    return cpu + " Windows";
#elif defined(__APPLE__)
    return cpu + " macOS";
#elif defined(__linux__)
    return cpu + " Linux";
#else
    return cpu;
#endif
}

// "difkit 8.0.0 — library 8.0.0.46041, x86-64 Linux; AVI/MOV/MKV input through libavformat"
std::string VersionText() {
    char version[16] = {}, platform[16] = {};
    DVDecAPIExtProc query = DVDecGetAPIExt(1);
    if (query) {
        query(4, version);
        query(5, platform);
    }
    return std::string("difkit ") + DIFKIT_TOOL_VERSION + " \u2014 library " + version + ", " +
           PlatformText(platform) +
           (HaveContainerSupport() ? "; AVI/MOV/MKV input through libavformat" : "; raw DV input only");
}

}  // namespace
}  // namespace difkit_cli

int main(int argc, char** argv) {
    using namespace difkit_cli;
    using namespace difkit_support;
    CLI::App app{"difkit: information, pictures, sound and damage reports from DV files.\n"
                 "FILE is a raw DV stream (.dv, .dif; '-' reads standard input)" +
                 std::string(HaveContainerSupport() ? " or DV in AVI, QuickTime/MOV or Matroska." : ".")};
    app.set_version_flag("--version", VersionText());
    app.require_subcommand(1, 1);

    InfoOptions info;
    auto* infoCmd = app.add_subcommand("info", "Summarise a DV file: type, sizes, aspect, rate, audio, time code");
    infoCmd->add_option("FILE", info.file, "DV file ('-' for standard input)")->required();
    infoCmd->add_flag("--json", info.json, "print one JSON object");
    infoCmd->add_flag("--frames", info.frames, "add one row (JSON: one object) per frame");
    infoCmd->add_flag("-q,--quiet", info.quiet, "no progress line");

    DecodeOptions dec;
    auto* decCmd = app.add_subcommand("decode", "Decode frames to Y4M, PNG, raw pictures or per-frame MD5s");
    decCmd->add_option("FILE", dec.file, "DV file ('-' for standard input)")->required();
    decCmd->add_option("-o,--output", dec.output,
                       "OUT.y4m, frame%05d.png, OUT.yuv/.raw, or '-' (Y4M on standard output)");
    decCmd->add_option("--format", dec.format, "output FourCC: " + FormatList());
    decCmd->add_option("--as", dec.as, "output kind regardless of the name: y4m, png or raw");
    decCmd->add_flag("--half", dec.half, "decode at half size in both directions");
    decCmd->add_option("--threads", dec.threads, "decoding threads, 1 to " + std::to_string(difkit::DV_MAX_THREADS) + " (default: all)")
        ->check(CLI::Range(1, difkit::DV_MAX_THREADS));
    decCmd->add_option("--frames", dec.frames, "frames to decode: N, A-B or A- (from 0)");
    decCmd->add_flag("--swap-fields", dec.swapFields, "exchange the two fields");
    decCmd->add_flag("--fast", dec.fast, "faster, less exact standard-definition decoding");
    decCmd->add_flag("--no-wide", dec.noWide, "ignore the 16:9 signal");
    decCmd->add_flag("--framemd5", dec.framemd5, "write one MD5 per decoded frame instead of pictures (to -o or stdout)");
    decCmd->add_flag("--keep-damaged", dec.keepDamaged, "write damaged or truncated frames as decoded instead of skipping them");
    decCmd->add_flag("--conceal", dec.conceal,
                     "replace damaged or missing macroblocks by those of the previous frame (grey without one); "
                     "damaged frames are then written, concealed");
    decCmd->add_flag("--highlight", dec.highlight,
                     "paint damaged or missing macroblocks with a magenta checker, for review (damaged frames are written)");
    decCmd->add_flag("-q,--quiet", dec.quiet, "no progress line and no summary");

    ScanOptions scan;
    auto* scanCmd = app.add_subcommand("scan", "Decode every frame and list those with damaged macroblocks "
                                               "(exit status 3 when damage is found)");
    scanCmd->add_option("FILE", scan.file, "DV file ('-' for standard input)")->required();
    scanCmd->add_flag("--json", scan.json, "print one JSON object");
    scanCmd->add_option("--threads", scan.threads,
                        "decoding threads, 1 to " + std::to_string(difkit::DV_MAX_THREADS) + " (default: all)")
        ->check(CLI::Range(1, difkit::DV_MAX_THREADS));
    scanCmd->add_option("--map", scan.map,
                        "write OUT.png: damage of the whole file, frames along x, DIF sequences along y");
    scanCmd->add_flag("-q,--quiet", scan.quiet, "no progress line");

    AudioOptions audio;
    auto* audioCmd = app.add_subcommand("audio", "Write the sound to WAV: every channel pair in one file, or one pair");
    audioCmd->add_option("FILE", audio.file, "DV file ('-' for standard input)")->required();
    audioCmd->add_option("-o,--output", audio.output, "OUT.wav, or '-' for standard output")->required();
    audioCmd->add_option("--pair", audio.pair, "write only channel pair N (from 0) as stereo")->check(CLI::Range(0, 3));
    audioCmd->add_option("--frames", audio.frames, "frames to take the sound of: N, A-B or A- (from 0)");
    audioCmd->add_option("--conceal", audio.conceal,
                         "error samples: interpolate (default; silence at frame edges) or silence")
        ->check(CLI::IsMember({"interpolate", "silence"}));
    audioCmd->add_flag("-q,--quiet", audio.quiet, "no progress line, warnings or summary");

    BenchOptions bench;
    auto* benchCmd = app.add_subcommand("bench", "Decoding speed in frames per second, 1 thread and all threads");
    benchCmd->add_option("FILE", bench.file, "DV file ('-' for standard input)")->required();
    benchCmd->add_option("--format", bench.formats, "output FourCC (repeat for several; default UYVY)");
    benchCmd->add_option("--seconds", bench.seconds, "time per measurement (default 1)")->check(CLI::Range(0.01, 600.0));
    benchCmd->add_option("--max-frames", bench.maxFrames, "frames of the file to use (default 25)")
        ->check(CLI::Range(1, 10000));
    benchCmd->add_flag("--half", bench.half, "decode at half size");
    benchCmd->add_flag("--fast", bench.fast, "fast standard-definition decoding");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "difkit: %s (see difkit --help)\n", e.what());
        return kExitUsage;
    }

    try {
        if (infoCmd->parsed()) return RunInfo(info);
        if (decCmd->parsed()) return RunDecode(dec);
        if (scanCmd->parsed()) return RunScan(scan);
        if (benchCmd->parsed()) return RunBench(bench);
        if (audioCmd->parsed()) return RunAudio(audio);
    } catch (const Failure& e) {
        Warn(e.what());
        return e.status();
    } catch (const std::bad_alloc&) {
        Warn("out of memory");
        return kExitFailure;
    } catch (const std::exception& e) {
        Warn(e.what());
        return kExitFailure;
    }
    return kExitUsage;
}
