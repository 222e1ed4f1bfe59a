// SPDX-License-Identifier: BSD-2-Clause
// difkit: see what a DV file is, get pictures out of it, find damaged frames.
#include <difkit/difkit.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "commands/commands.h"
#include "base/thread_limit.h"
#include "merge/merge_blocks.h"
#include "support/failure.h"
#include "support/input/frame_source.h"
#include "support/output_format.h"

#ifndef DIFKIT_TOOL_VERSION
// Defines the difkit command line and runs the one command the user chose. Each Add function
// registers a subcommand and binds its options to a struct owned by main, so parsing writes
// straight into that struct. main then asks the returned handles which command was parsed, passes
// the matching struct to its Run function and turns the result or an exception into the exit
// status. Standard output is flushed and checked last, so that a lost report counts as a failure.
// The version below applies when the build does not define one.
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
    // A new processor needs a row here to be shown in words.
    static const Name kProcessors[] = {
        {"QXPLATFORM_X64", "x86-64"}, {"QXPLATFORM_X86", "x86"}, {"QXPLATFORM_ARM64", "ARM64"}};
    // A code missing from the table is shown as it is, and an empty one as "unknown processor".
    std::string cpu = code.empty() ? "unknown processor" : code;
    for (const auto& n : kProcessors)
        if (code == n.code) cpu = n.words;
#if defined(_WIN32)
    // The system is picked when the tool is compiled, and a system outside the three listed leaves
    // the processor name alone.
    return cpu + " Windows";
#elif defined(__APPLE__)
    return cpu + " macOS";
#elif defined(__linux__)
    return cpu + " Linux";
#else
    return cpu;
#endif
}

// "difkit 8.0.0 — library 8.0.0.46041, x86-64 Linux; AVI/MOV/MKV input through
// libavformat.so.59 (loaded on first use)". What the build reads: the library is not
// loaded here, so a missing one is first reported when a container is opened.
std::string VersionText() {
    // Zeroed so that both are empty strings when no query function is returned; the platform then
    // reads "unknown processor".
    char version[16] = {}, platform[16] = {};
    DVDecAPIExtProc query = DVDecGetAPIExt(1);
    if (query) {
        query(4, version);
        query(5, platform);
    }
    return std::string("difkit ") + DIFKIT_TOOL_VERSION + " \u2014 library " + version + ", " + PlatformText(platform) +
           (HaveContainerSupport() ? "; AVI/MOV/MKV input through " + ContainerLibrary() + " (loaded on first use)"
                                   : std::string("; raw DV input only"));
}

// Options several commands share, in the same words.
void AddFileOption(CLI::App* cmd, std::string* file) {
    cmd->add_option("FILE", *file, "DV file ('-' for standard input)")->required();
}

// The help text can be replaced, as the split command does, because its JSON object is the plan
// and not a report.
void AddJsonFlag(CLI::App* cmd, bool* json, const std::string& what = "print one JSON object") {
    cmd->add_flag("--json", *json, what);
}

// The wording is left to the caller because the commands silence different things: progress,
// warnings, summaries or lists.
void AddQuietFlag(CLI::App* cmd, bool* quiet, const std::string& what) { cmd->add_flag("-q,--quiet", *quiet, what); }

// --threads, 1 to `max`; all when not given.
void AddThreadsOption(CLI::App* cmd, int* threads, const std::string& what, int max) {
    // The range is checked during parsing and just for a value that was given, so the default in
    // the options struct may lie outside it. An explicit 0 is refused.
    cmd->add_option("--threads", *threads, what + " (default: all)")->check(CLI::Range(1, max));
}

// Shared by decode and scan, with the library's own limit both in the help text and in the check,
// so the two cannot drift apart.
void AddDecodeThreadsOption(CLI::App* cmd, int* threads) {
    AddThreadsOption(cmd, threads, "decoding threads, 1 to " + std::to_string(difkit::DV_MAX_THREADS),
                     difkit::DV_MAX_THREADS);
}

// The options keep referring to *o after this returns, so the struct must outlive the parse. This
// holds for the other Add functions as well.
CLI::App* AddInfoCommand(CLI::App& app, InfoOptions* o) {
    CLI::App* cmd = app.add_subcommand("info", "Summarise a DV file: type, sizes, aspect, rate, audio, time code");
    AddFileOption(cmd, &o->file);
    AddJsonFlag(cmd, &o->json);
    cmd->add_flag("--frames", o->frames, "add one row (JSON: one object) per frame");
    AddQuietFlag(cmd, &o->quiet, "no progress line");
    return cmd;
}

// Format, kind and frame range have no check attached here, so any text gets through parsing and
// reaches RunDecode as typed.
CLI::App* AddDecodeCommand(CLI::App& app, DecodeOptions* o) {
    CLI::App* cmd = app.add_subcommand("decode", "Decode frames to Y4M, PNG, raw pictures or per-frame MD5s");
    AddFileOption(cmd, &o->file);
    cmd->add_option("-o,--output", o->output, "OUT.y4m, frame%05d.png, OUT.yuv/.raw, or '-' (Y4M on standard output)");
    cmd->add_option("--format", o->format, "output FourCC: " + FormatList());
    cmd->add_option("--as", o->as, "output kind regardless of the name: y4m, png or raw");
    cmd->add_option("--png-level", o->pngLevel, "PNG compression, 0 (none, fastest) to 9 (smallest); default 1")
        ->check(CLI::Range(0, 9));
    cmd->add_flag("--half", o->half, "decode at half size in both directions");
    AddDecodeThreadsOption(cmd, &o->threads);
    cmd->add_option("--frames", o->frames, "frames to decode: N, A-B or A- (from 0)");
    cmd->add_flag("--swap-fields", o->swapFields, "exchange the two fields");
    cmd->add_flag("--fast", o->fast, "faster, less exact standard-definition decoding");
    cmd->add_flag("--no-wide", o->noWide, "ignore the 16:9 signal");
    cmd->add_flag("--framemd5", o->framemd5, "write one MD5 per decoded frame instead of pictures (to -o or stdout)");
    cmd->add_flag("--keep-damaged", o->keepDamaged,
                  "write damaged or truncated frames as decoded instead of skipping them");
    cmd->add_flag("--conceal", o->conceal,
                  "replace damaged or missing macroblocks by those of the previous frame (grey without one); "
                  "damaged frames are then written, concealed");
    cmd->add_flag(
        "--highlight", o->highlight,
        "paint damaged or missing macroblocks with a magenta checker, for review (damaged frames are written)");
    AddQuietFlag(cmd, &o->quiet, "no progress line and no summary");
    return cmd;
}

// The report files are separate options, so one run can be asked for the map, JSON, CSV and HTML
// together.
CLI::App* AddScanCommand(CLI::App& app, ScanOptions* o) {
    CLI::App* cmd = app.add_subcommand("scan",
                                       "Check every frame and list those with damaged macroblocks "
                                       "(exit status 3 when damage is found)");
    AddFileOption(cmd, &o->file);
    AddJsonFlag(cmd, &o->json);
    AddDecodeThreadsOption(cmd, &o->threads);
    cmd->add_option("--map", o->map, "write OUT.png: damage of the whole file, frames along x, DIF sequences along y");
    cmd->add_option("--report", o->report,
                    "write OUT.json: the QC report (per-file summary, recordings, breaks, verdict and every frame)");
    cmd->add_option("--csv", o->csv, "write OUT.csv: one row per frame of the QC record");
    cmd->add_option(
        "--html", o->html,
        "write OUT.html: the QC report as one self-contained page (verdict, timeline, recordings, worst frames)");
    cmd->add_flag("--notable-only", o->notableOnly, "the report lists only frames with something to say");
    cmd->add_flag("--progress-json", o->progressJson,
                  "progress as one JSON object per line on standard error (frames done, total, fps, eta)");
    cmd->add_flag("--no-bitstream-check", o->noBitstreamCheck,
                  "do not check the variable-length data of the video (only the deck's flags count)");
    AddQuietFlag(cmd, &o->quiet, "no progress line");
    return cmd;
}

CLI::App* AddAudioCommand(CLI::App& app, AudioOptions* o) {
    CLI::App* cmd = app.add_subcommand("audio", "Write the sound to WAV: every channel pair in one file, or one pair");
    AddFileOption(cmd, &o->file);
    // Required here, unlike in decode, so leaving it out is a usage error.
    cmd->add_option("-o,--output", o->output, "OUT.wav, or '-' for standard output")->required();
    // Pairs count from 0, so 3 is the highest accepted and 4 is refused.
    cmd->add_option("--pair", o->pair, "write only channel pair N (from 0) as stereo")->check(CLI::Range(0, 3));
    cmd->add_option("--frames", o->frames, "frames to take the sound of: N, A-B or A- (from 0)");
    cmd->add_option("--conceal", o->conceal, "error samples: interpolate (default; silence at frame edges) or silence")
        ->check(CLI::IsMember({"interpolate", "silence"}));
    AddQuietFlag(cmd, &o->quiet, "no progress line, warnings or summary");
    return cmd;
}

// Takes no --quiet or --json, unlike the info and scan commands.
CLI::App* AddBenchCommand(CLI::App& app, BenchOptions* o) {
    CLI::App* cmd = app.add_subcommand("bench", "Decoding speed in frames per second, 1 thread and all threads");
    AddFileOption(cmd, &o->file);
    cmd->add_option("--format", o->formats, "output FourCC (repeat for several; default UYVY)");
    cmd->add_option("--seconds", o->seconds, "time per measurement (default 1)")->check(CLI::Range(0.01, 600.0));
    cmd->add_option("--rounds", o->rounds, "rounds per measurement, for the median and range (default 5)")
        ->check(CLI::Range(1, 1000));
    cmd->add_option("--max-frames", o->maxFrames, "frames of the file to use (default 25)")
        ->check(CLI::Range(1, 10000));
    cmd->add_flag("--half", o->half, "decode at half size");
    cmd->add_flag("--fast", o->fast, "fast standard-definition decoding");
    return cmd;
}

CLI::App* AddSplitCommand(CLI::App& app, SplitOptions* o) {
    CLI::App* cmd = app.add_subcommand("split",
                                       "Cut a file into one file per recording (or format, time code run), "
                                       "without re-encoding");
    // Declared directly instead of through AddFileOption, whose help text offers '-' for standard
    // input.
    cmd->add_option("FILE", o->file, "DV file")->required();
    // The parser demands the pattern even with --dry-run.
    cmd->add_option(
           "-o,--output", o->output,
           "PATTERN: names with {n} (part from 1; {n:03} zero-padded), {recdate}, {rectime}, {tc}, {type}, {stem}; "
           ".dv/.dif raw DIF, .mov/.mkv/.avi a container")
        ->required();
    cmd->add_option("--at", o->at,
                    "split points, comma list: rec-start, rec-time, timecode, format "
                    "(default format,rec-start)");
    // PositiveNumber refuses 0 and negative values, so the smallest part length is one frame.
    cmd->add_option("--min-frames", o->minFrames, "parts shorter than N frames join a neighbour (default 1)")
        ->check(CLI::PositiveNumber);
    cmd->add_flag("--dry-run", o->dryRun, "print the plan, write nothing");
    AddJsonFlag(cmd, &o->json, "the plan as one JSON object");
    cmd->add_flag("--drop-junk", o->dropJunk, "raw parts hold only the frames' bytes, not the non-DV data between");
    cmd->add_flag("--force", o->force, "replace existing files");
    AddQuietFlag(cmd, &o->quiet, "no progress line and no list of files written");
    return cmd;
}

CLI::App* AddMergeCommand(CLI::App& app, MergeOptions* o) {
    CLI::App* cmd = app.add_subcommand("merge",
                                       "Merge several captures of one tape into one DV stream (raw, or in "
                                       "a container), block by block the best copy any take holds");
    // Between 2 and DV_MERGE_MAX_TAKES files are accepted; a single take is a usage error. Their
    // order on the command line matters, since the first is the reference.
    cmd->add_option("TAKES", o->takes, "the takes; the first is the reference for which frames the output holds")
        ->required()
        ->expected(2, difkit::DV_MERGE_MAX_TAKES);
    cmd->add_option("-o,--output", o->output,
                    "OUT.dv (or .dif) for raw DIF, '-' (standard output), or OUT.mov, .mkv, .avi: the DV "
                    "frames with their sound as PCM, time code and recording date in a container")
        ->required();
    cmd->add_option("--log", o->log,
                    "JSON log: per frame which takes had it, which supplied how many blocks, "
                    "errors left; totals");
    cmd->add_flag("--union", o->unionAll, "every frame any take has, not only the first take's");
    // These threads judge takes, so the limit is a separate 256 and not DV_MAX_THREADS.
    AddThreadsOption(cmd, &o->threads, "judging threads", 256);
    AddQuietFlag(cmd, &o->quiet, "no text summary");
    return cmd;
}

}  // namespace
}  // namespace difkit_cli

// Sets up the parser, runs one command and maps each outcome to an exit status.
int main(int argc, char** argv) {
    using namespace difkit_cli;
    using namespace difkit_support;
    // The closing words depend on the build, so the help does not promise containers that it
    // cannot open. The std::string is needed because two literals cannot be joined with a plus.
    CLI::App app{
        "difkit: information, pictures, sound and damage reports from DV files.\n"
        "FILE is a raw DV stream (.dv, .dif; '-' reads standard input)" +
        std::string(HaveContainerSupport() ? " or DV in AVI, QuickTime/MOV or Matroska." : ".")};
    // The text is built here on every start, not just when --version is given, so the library
    // query runs for each command.
    app.set_version_flag("--version", VersionText());
    // Exactly one subcommand: none or two make the parse throw.
    app.require_subcommand(1, 1);
    // The structs live in main because the parser writes into them by address and the Run
    // functions read them afterwards.
    InfoOptions info;
    DecodeOptions dec;
    ScanOptions scan;
    AudioOptions audio;
    BenchOptions bench;
    MergeOptions merge;
    CLI::App* infoCmd = AddInfoCommand(app, &info);
    CLI::App* decCmd = AddDecodeCommand(app, &dec);
    CLI::App* scanCmd = AddScanCommand(app, &scan);
    CLI::App* audioCmd = AddAudioCommand(app, &audio);
    CLI::App* benchCmd = AddBenchCommand(app, &bench);
    SplitOptions split;
    CLI::App* splitCmd = AddSplitCommand(app, &split);
    CLI::App* mergeCmd = AddMergeCommand(app, &merge);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version requests also arrive as a ParseError, with exit code 0, and app.exit
        // prints them. Real mistakes get one line on standard error and kExitUsage.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "difkit: %s (see difkit --help)\n", e.what());
        return kExitUsage;
    }

    int status = kExitUsage;
    try {
        // With exactly one subcommand required, one of these tests holds and the order of the
        // lines has no effect.
        if (infoCmd->parsed()) status = RunInfo(info);
        if (decCmd->parsed()) status = RunDecode(dec);
        if (scanCmd->parsed()) status = RunScan(scan);
        if (benchCmd->parsed()) status = RunBench(bench);
        if (audioCmd->parsed()) status = RunAudio(audio);
        if (splitCmd->parsed()) status = RunSplit(split);
        if (mergeCmd->parsed()) status = RunMerge(merge);
    } catch (const Failure& e) {
        Warn(e.what());
        // A Failure carries its own status, such as kExitNotDV from RunInfo, which must reach the
        // shell unchanged.
        return e.status();
    } catch (const std::bad_alloc&) {
        // Handled before std::exception, its base class, to give a plain message in place of the
        // library's own text.
        Warn("out of memory");
        return kExitFailure;
    } catch (const std::exception& e) {
        Warn(e.what());
        return kExitFailure;
    }
    // A report on standard output that could not be written all is a failed run.
    if (status == kExitOk || status == kExitDamaged) {
        // Output is buffered, so a full disk or closed pipe may show up no earlier than this
        // flush.
        const bool flushFailed = std::fflush(stdout) != 0;
        // Saved at once, before later calls can overwrite errno.
        const int e = errno;
        // ferror catches a write that failed earlier even when this flush succeeds. No system text
        // is added in that case, as errno may no longer belong to that write.
        if (flushFailed || std::ferror(stdout)) {
            Warn(std::string("<stdout>: write error") + (flushFailed ? std::string(": ") + std::strerror(e) : ""));
            // Replaces kExitDamaged as well, since a caller must not rely on a damage report that
            // was cut short.
            return kExitFailure;
        }
    }
    return status;
}
