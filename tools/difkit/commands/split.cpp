// SPDX-License-Identifier: BSD-2-Clause
// difkit split: one file per recording (or per format, time code run, ...), without
// re-encoding. A first pass reads the QC record of every frame and plans the parts; the
// plan is printed (--dry-run) or written: raw DV as the input's own bytes cut at frame
// boundaries, containers through libavformat from a second read of the frames.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/dv_type.h"
#include "commands/commands.h"
#include "commands/interrupt.h"
#include "commands/split_names.h"
#include "commands/split_plan.h"
#include "output/container_writer.h"
#include "output/output_file.h"
#include "qc/qc_summary.h"
#include "support/failure.h"
#include "support/frame_desc.h"
#include "support/input/frame_source.h"
#include "support/progress.h"

namespace difkit_cli {

using namespace difkit_support;
namespace {

using nlohmann::json;

// An interrupt ends the run between two writes: the part in progress is removed, the
// parts before it stay.
void StopIfInterrupted() {
    if (Interrupted()) throw Failure(InterruptedExitStatus(), "interrupted; the part being written was removed");
}

// What the first pass learnt of the input.
struct SplitInput {
    std::vector<SplitFrame> frames;
    uint64_t bytes = 0;
    std::string container;
};

// `raw`: the input is a DV stream, whose bytes the raw parts are cut from (a container's
// offsets are those of its packets).
SplitFrame FrameFacts(const Frame& f, const difkit::DVQcFrame& qc, bool raw) {
    SplitFrame s;
    s.offset = raw ? f.offset : UINT64_MAX;
    s.end = raw ? f.end : UINT64_MAX;
    if (s.offset != UINT64_MAX)
        for (const difkit::DVJunkSpan& j : f.junk)
            if (j.offset >= f.offset) s.innerJunk.push_back(j);
    s.timecode = qc.timecode;
    s.recording = qc.recording;
    s.typeByte = qc.known ? difkit::DVTypeByte(qc.type) : -1;
    s.aspect = qc.aspect;
    s.audioChannels = qc.audioChannels;
    if (qc.audioPairs) s.audioRate = qc.pair[0].rate;
    if (qc.timecodeNonconsecutive) s.cuts |= kSplitTimecode;
    if (qc.recordingTimeNonconsecutive) s.cuts |= kSplitRecTime;
    return s;
}

SplitInput ReadPlanInput(const SplitOptions& o) {
    auto src = OpenInput(o.file);
    Progress progress("split", src->EstimatedFrames(), o.quiet || o.json);
    SplitInput in;
    difkit::DVQcSummary summary;
    auto scratch = std::make_unique<difkit::DVQcScratch>();
    auto qc = std::make_unique<difkit::DVQcFrame>();
    difkit::DVQcOptions options;
    options.bitstreamCheck = false;  // the packs are what cuts a file
    const bool raw = src->Container() == "raw DV";
    Frame f;
    while (src->Next(&f)) {
        StopIfInterrupted();
        progress.Update(int64_t(in.frames.size()));
        *qc = difkit::DVQcFrame();
        qc->n = in.frames.size();
        qc->offset = f.offset;
        const difkit::DVStreamFrame record = StreamRecordOf(f);
        difkit::DVQcAnalyseFrame(f.data.data(), uint32_t(f.data.size()), &record, options, scratch.get(), qc.get());
        summary.Add(qc.get());
        in.frames.push_back(FrameFacts(f, *qc, raw));
    }
    progress.Done();
    const auto& recordings = summary.recordings();
    for (size_t r = 1; r < recordings.size(); ++r) in.frames[recordings[r].first].cuts |= kSplitRecStart;
    in.bytes = src->Totals().bytes;
    in.container = src->Container();
    return in;
}

std::string Two(int v) {
    char s[16];
    std::snprintf(s, sizeof s, "%02d", v);
    return s;
}

std::string TimecodeText(const difkit::DVTimecode& tc) {
    if (!tc.valid) return "";
    return Two(tc.hours) + ":" + Two(tc.minutes) + ":" + Two(tc.seconds) + (tc.dropFrame ? ";" : ":") + Two(tc.frames);
}

std::string RecordedText(const difkit::DVRecordingDate& r) {
    std::string s = r.dateValid ? std::to_string(r.year) + "-" + Two(r.month) + "-" + Two(r.day) : "";
    if (r.timeValid) s += (s.empty() ? "" : " ") + Two(r.hours) + ":" + Two(r.minutes) + ":" + Two(r.seconds);
    return s;
}

// The frame duration of the type: 525-line and 59.94 types at 30000/1001 (60000/1001 for
// 720 lines), the others at 25 (50).
Rational FrameDuration(int typeByte) {
    if (typeByte < 0) return Rational{0, 1};
    const bool sixty = (typeByte & 1) != 0, hd720 = typeByte == 0x14 || typeByte == 0x15;
    const Rational rate = sixty ? Rational{hd720 ? 60000 : 30000, 1001} : Rational{hd720 ? 50 : 25, 1};
    return rate.Inverse();
}

Rational PartDuration(const SplitPart& p) {
    const Rational d = FrameDuration(p.typeByte);
    return Rational{d.num * int64_t(p.Frames()), d.den};
}

std::string AudioText(const SplitPart& p) {
    if (!p.audioChannels) return "none";
    return std::to_string(p.audioRate) + " Hz " + std::to_string(p.audioChannels) + " ch";
}

std::string AspectText(int aspect) { return aspect == 2 ? "16:9" : aspect == 1 ? "4:3" : "absent"; }

json PlanJson(const SplitOptions& o, const SplitInput& in, const std::vector<SplitPart>& parts,
              const std::vector<std::string>& names, uint8_t rules) {
    json list = json::array();
    for (size_t k = 0; k < parts.size(); ++k) {
        const SplitPart& p = parts[k];
        const bool raw = in.frames[0].offset != UINT64_MAX;
        list.push_back(json{{"part", k + 1},
                            {"name", names[k]},
                            {"first_frame", p.first},
                            {"last_frame", p.last},
                            {"frames", p.Frames()},
                            {"byte_begin", raw ? json(p.byteBegin) : json(nullptr)},
                            {"byte_end", raw ? json(p.byteEnd) : json(nullptr)},
                            {"duration", DurationSeconds(PartDuration(p))},
                            {"first_timecode", p.firstTimecode.valid ? json(TimecodeText(p.firstTimecode)) : json()},
                            {"last_timecode", p.lastTimecode.valid ? json(TimecodeText(p.lastTimecode)) : json()},
                            {"recorded", RecordedText(p.recording).empty() ? json() : json(RecordedText(p.recording))},
                            {"type", SplitTypeName(p.typeByte)},
                            {"aspect", AspectText(p.aspect)},
                            {"audio_rate", p.audioRate},
                            {"audio_channels", p.audioChannels},
                            {"cut_by", p.reasons ? json(SplitRuleNames(p.reasons)) : json()}});
    }
    return json{{"file", o.file},    {"container", in.container},   {"frames", in.frames.size()},
                {"bytes", in.bytes}, {"at", SplitRuleNames(rules)}, {"min_frames", o.minFrames},
                {"parts", list}};
}

void PrintPlanTable(const SplitInput& in, const std::vector<SplitPart>& parts, const std::vector<std::string>& names) {
    std::printf("%-4s  %-15s  %-23s  %-15s  %-11s  %-11s  %-19s  %-13s  %-6s  %-14s  %-16s  %s\n", "part", "frames",
                "bytes", "duration", "first tc", "last tc", "recorded", "type", "aspect", "audio", "cut by", "name");
    const bool raw = in.frames[0].offset != UINT64_MAX;
    for (size_t k = 0; k < parts.size(); ++k) {
        const SplitPart& p = parts[k];
        const std::string frames = std::to_string(p.first) + "-" + std::to_string(p.last);
        const std::string bytes = raw ? std::to_string(p.byteBegin) + "-" + std::to_string(p.byteEnd) : "-";
        const std::string first = TimecodeText(p.firstTimecode), last = TimecodeText(p.lastTimecode);
        const std::string recorded = RecordedText(p.recording);
        std::printf("%-4zu  %-15s  %-23s  %-15s  %-11s  %-11s  %-19s  %-13s  %-6s  %-14s  %-16s  %s\n", k + 1,
                    frames.c_str(), bytes.c_str(), DurationText(PartDuration(p)).c_str(),
                    first.empty() ? "-" : first.c_str(), last.empty() ? "-" : last.c_str(),
                    recorded.empty() ? "-" : recorded.c_str(), SplitTypeName(p.typeByte).c_str(),
                    AspectText(p.aspect).c_str(), AudioText(p).c_str(),
                    p.reasons ? SplitRuleNames(p.reasons).c_str() : "-", names[k].c_str());
    }
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat x, y;
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Refuses before anything is written: a part named as the input, or an existing file
// without --force.
void CheckTargets(const SplitOptions& o, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (SameFile(name, o.file)) throw Failure(kExitUsage, name + ": is the input; choose another -o pattern");
        struct stat st;
        if (!o.force && lstat(name.c_str(), &st) == 0)
            throw Failure(kExitFailure, name + ": exists; use --force to replace it");
    }
}

// Copies input bytes [begin, end) to `out`.
void CopyBytes(FILE* in, const std::string& file, uint64_t begin, uint64_t end, OutputFile* out,
               std::vector<uint8_t>* buffer) {
    if (begin >= end) return;
    if (fseeko(in, off_t(begin), SEEK_SET) != 0)
        throw Failure(kExitFailure, file + ": cannot seek: " + strerror(errno));
    while (begin < end) {
        StopIfInterrupted();
        const size_t want = size_t(std::min<uint64_t>(end - begin, buffer->size()));
        const size_t got = std::fread(buffer->data(), 1, want, in);
        if (got != want) throw Failure(kExitFailure, file + ": changed or unreadable while being split");
        out->Write(buffer->data(), got);
        begin += got;
    }
}

// The input's frames of the part, without the junk between and inside them.
void CopyFramesOnly(FILE* in, const SplitOptions& o, const SplitInput& si, const SplitPart& p, OutputFile* out,
                    std::vector<uint8_t>* buffer) {
    for (uint64_t i = p.first; i <= p.last; ++i) {
        const SplitFrame& f = si.frames[i];
        uint64_t at = f.offset;
        for (const difkit::DVJunkSpan& j : f.innerJunk) {
            CopyBytes(in, o.file, at, std::min(j.offset, f.end), out, buffer);
            at = std::max(at, j.offset + j.length);
        }
        CopyBytes(in, o.file, at, f.end, out, buffer);
    }
}

void WriteRawParts(const SplitOptions& o, const SplitInput& si, const std::vector<SplitPart>& parts,
                   const std::vector<std::string>& names) {
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(o.file.c_str(), "rb"), std::fclose);
    if (!in) throw Failure(kExitFailure, o.file + ": cannot open: " + strerror(errno));
    std::vector<uint8_t> buffer(1 << 20);
    for (size_t k = 0; k < parts.size(); ++k) {
        OutputFile out(names[k], true);
        if (o.dropJunk) CopyFramesOnly(in.get(), o, si, parts[k], &out, &buffer);
        else CopyBytes(in.get(), o.file, parts[k].byteBegin, parts[k].byteEnd, &out, &buffer);
        out.Commit();
    }
}

// The container's time code is that of its first frame: left out when that frame has none.
ContainerInfo InfoOf(const std::string& name, const SplitPart& p, const SplitFrame& first) {
    ContainerInfo info;
    info.format = ContainerFormatOf(name);
    info.timecode = first.timecode;
    info.recording = p.recording;
    info.audioPairs = p.audioChannels / 2;
    info.audioRate = p.audioRate;
    return info;
}

// A second read of the frames, each into its part: containers, and raw parts of an input
// that is itself a container (whose bytes are not DV).
void WriteFrameParts(const SplitOptions& o, SplitOutputKind kind, const SplitInput& in,
                     const std::vector<SplitPart>& parts, const std::vector<std::string>& names) {
    std::vector<std::string> repeated;  // the reader's warnings, given once by the first pass
    WarningCapture quiet(&repeated);
    auto src = OpenInput(o.file);
    Frame f;
    uint64_t index = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        std::unique_ptr<ContainerWriter> box;
        std::unique_ptr<OutputFile> raw;
        if (kind == SplitOutputKind::kRaw) raw = std::make_unique<OutputFile>(names[k], true);
        else box = std::make_unique<ContainerWriter>(names[k], InfoOf(names[k], parts[k], in.frames[parts[k].first]));
        for (; index <= parts[k].last; ++index) {
            if (!src->Next(&f)) throw Failure(kExitFailure, o.file + ": changed while being split");
            StopIfInterrupted();
            if (raw) raw->Write(f.data.data(), f.data.size());
            else box->Add(f.data.data(), uint32_t(f.data.size()));
        }
        if (raw) raw->Commit();
        else box->Commit();
    }
}

}  // namespace

int RunSplit(const SplitOptions& o) {
    if (o.file == "-") throw Failure(kExitUsage, "split reads its input twice: give a file, not standard input");
    if (o.output.empty() || o.output == "-") throw Failure(kExitUsage, "split needs -o PATTERN naming files");
    const SplitOutputKind kind = SplitKindOf(o.output);
    CheckSplitPattern(o.output);
    const uint8_t rules = ParseSplitRules(o.at.empty() ? std::vector<std::string>{"format,rec-start"} : o.at);
    if (o.minFrames < 1) throw Failure(kExitUsage, "--min-frames must be 1 or more");
    if (kind != SplitOutputKind::kRaw && !HaveContainerOutput())
        throw Failure(kExitUsage,
                      o.output + ": this build writes raw DV only (.dv, .dif); containers need libavformat");

    CatchInterrupts();
    const SplitInput in = ReadPlanInput(o);
    if (in.frames.empty()) throw Failure(kExitNotDV, o.file + ": no DV frame");
    const std::vector<SplitPart> parts = PlanSplit(in.frames, rules, uint64_t(o.minFrames), in.bytes);
    const std::vector<std::string> names = SplitPartNames(o.output, parts, o.file);
    if (o.dryRun) {
        if (o.json) std::printf("%s\n", PlanJson(o, in, parts, names, rules).dump(2).c_str());
        else PrintPlanTable(in, parts, names);
        return kExitOk;
    }
    CheckTargets(o, names);
    if (kind == SplitOutputKind::kRaw && in.frames[0].offset != UINT64_MAX) WriteRawParts(o, in, parts, names);
    else WriteFrameParts(o, kind, in, parts, names);
    if (o.json) std::printf("%s\n", PlanJson(o, in, parts, names, rules).dump(2).c_str());
    else if (!o.quiet)
        for (size_t k = 0; k < parts.size(); ++k)
            std::printf("%s: frames %llu-%llu\n", names[k].c_str(), static_cast<unsigned long long>(parts[k].first),
                        static_cast<unsigned long long>(parts[k].last));
    return kExitOk;
}

}  // namespace difkit_cli
