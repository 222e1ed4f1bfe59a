// difkit info: one summary of a DV file, as text or one JSON object, optionally with a
// row per frame; changes of type, aspect or audio within the file are listed.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/audio_report.h"
#include "commands/commands.h"
#include "support/failure.h"
#include "support/frame_desc.h"
#include "support/input/frame_source.h"
#include "support/progress.h"
#include "commands/transfer_report.h"

namespace difkit_cli {

using namespace difkit_support;
namespace {

using nlohmann::json;

struct Change {
    int64_t frame;
    std::string field, from, to;
};

constexpr size_t kMaxChanges = 1000;

json RateJson(const Rational& r) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", r.Value());
    std::string t = text;
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
    return json{{"num", r.num}, {"den", r.den}, {"fps", t}};
}

json PairsJson(const AudioFrameReport& r) {
    json a = json::array();
    for (const auto& p : r.pairs)
        a.push_back(json{{"pair", p.slot},
                         {"sample_rate", p.sampleRate},
                         {"bits", p.bits},
                         {"locked", p.locked},
                         {"emphasis", p.emphasis},
                         {"samples", p.samples}});
    return a;
}

json Valued(bool present, bool valid, const std::string& value) {
    return json{{"present", present}, {"valid", valid}, {"value", valid ? json(value) : json(nullptr)}};
}

json AudioJson(const AudioDesc& a) {
    json j{{"present", a.present}};
    j["sample_rate"] = a.present ? json(a.sampleRate) : json(nullptr);
    j["channels"] = a.present ? json(a.channels) : json(nullptr);
    j["bits"] = a.present && a.bits ? json(a.bits) : json(nullptr);
    j["locked"] = a.present && a.locked >= 0 ? json(a.locked == 1) : json(nullptr);
    return j;
}

std::string ValidText(bool present, bool valid, const std::string& value) {
    if (!present) return "absent";
    if (!valid) return "invalid";
    return value;
}

// What the frames of a file say, collected for the summary.
struct InfoSummary {
    FrameDesc first, prev;
    AudioFrameReport firstAudio, prevAudio;
    bool haveFirst = false;
    int64_t count = 0, truncated = 0, unknown = 0, incomplete = 0;
    uint64_t lost = 0;
    TransferList transfer;
    Rational duration;  // seconds, exact
    uint64_t bytes = 0;
    FrameDesc firstTc, lastTc, firstRec;
    bool haveFirstTc = false, haveLastTc = false, haveRec = false;
    bool anyTc = false, anyDate = false, anyTime = false;
    std::vector<Change> changes;
    bool changesCut = false;
    json frameRows = json::array();
    std::string textRows;

    void Add(const Frame& f, const InfoOptions& o);

private:
    void NoteChanges(int64_t index, const FrameDesc& d, const AudioFrameReport& audio);
    void AddRow(int64_t index, const Frame& f, const FrameDesc& d, bool asJson);
};

void InfoSummary::Add(const Frame& f, const InfoOptions& o) {
    const int64_t index = count++;
    bytes += f.data.size();
    if (f.truncated) ++truncated;
    if (f.Incomplete()) ++incomplete;
    lost += f.lostBefore;
    transfer.Add(index, f);
    const FrameDesc d = DescribeFrame(f.data.data(), static_cast<uint32_t>(f.data.size()));
    if (!d.known) {
        ++unknown;
        return;
    }
    const AudioFrameReport audio = ReportFrameAudio(f.data.data(), static_cast<uint32_t>(f.data.size()));
    duration = duration.Plus(d.rate.Inverse());
    anyTc = anyTc || d.timecode.present;
    anyDate = anyDate || d.recording.datePresent;
    anyTime = anyTime || d.recording.timePresent;
    if (d.timecode.valid) {
        if (!haveFirstTc) firstTc = d, haveFirstTc = true;
        lastTc = d, haveLastTc = true;
    }
    if (!haveRec && (d.recording.dateValid || d.recording.timeValid)) firstRec = d, haveRec = true;
    if (!haveFirst) first = d, haveFirst = true, firstAudio = audio;
    else NoteChanges(index, d, audio);
    prevAudio = audio;
    prev = d;
    if (o.frames) AddRow(index, f, d, o.json);
}

void InfoSummary::NoteChanges(int64_t index, const FrameDesc& d, const AudioFrameReport& audio) {
    auto note = [&](const char* field, const std::string& a, const std::string& b) {
        if (a == b) return;
        if (changes.size() >= kMaxChanges) {
            changesCut = true;
            return;
        }
        changes.push_back({index, field, a, b});
    };
    note("type", prev.typeName, d.typeName);
    note("aspect", prev.AspectText(), d.AspectText());
    note("audio", prev.audio.Text(), d.audio.Text());
    note("audio pairs", prevAudio.PairsText(), audio.PairsText());
}

void InfoSummary::AddRow(int64_t index, const Frame& f, const FrameDesc& d, bool asJson) {
    if (asJson) {
        frameRows.push_back(json{
            {"index", index},
            {"offset", f.offset == UINT64_MAX ? json(nullptr) : json(f.offset)},
            {"bytes", f.data.size()},
            {"truncated", f.truncated},
            {"blocks", BlocksJson(f.blocks)},
            {"junk_before", f.junkBefore},
            {"lost_before", f.lostBefore},
            {"type", d.typeName},
            {"aspect", d.aspectPresent ? json(d.AspectText()) : json(nullptr)},
            {"timecode", Valued(d.timecode.present, d.timecode.valid, d.TimecodeText())},
            {"recording_date", Valued(d.recording.datePresent, d.recording.dateValid, d.DateText())},
            {"recording_time", Valued(d.recording.timePresent, d.recording.timeValid, d.TimeText())},
            {"audio", AudioJson(d.audio)},
        });
        return;
    }
    char line[512];
    std::snprintf(line, sizeof line, "%8lld %12llu %7zu%s %7u %8u  %-20s %-6s %-11s %-10s %-8s %s\n",
                  static_cast<long long>(index), static_cast<unsigned long long>(f.offset), f.data.size(),
                  f.truncated ? "!" : " ", f.blocks.missing, f.blocks.repeated, d.typeName.c_str(), d.AspectText().c_str(),
                  ValidText(d.timecode.present, d.timecode.valid, d.TimecodeText()).c_str(),
                  ValidText(d.recording.datePresent, d.recording.dateValid, d.DateText()).c_str(),
                  ValidText(d.recording.timePresent, d.recording.timeValid, d.TimeText()).c_str(),
                  d.audio.Text().c_str());
    textRows += line;
}

std::string PixelAspectText(const FrameDesc& d) {
    int n = 0, den = 0;
    return PixelAspect(d, false, &n, &den) ? std::to_string(n) + ":" + std::to_string(den) : "";
}

void PrintJson(const InfoSummary& s, const InfoOptions& o, const std::string& container, const InputTotals& totals) {
    const FrameDesc& first = s.first;
    const std::string par = PixelAspectText(first);
    json j;
    j["file"] = o.file;
    j["container"] = container;
    j["type"] = first.typeName;
    j["type_code"] = first.typeByte;
    j["coded_width"] = first.codedWidth;
    j["coded_height"] = first.codedHeight;
    j["display_width"] = first.displayWidth;
    j["display_height"] = first.displayHeight;
    j["aspect"] = first.aspectPresent ? json(first.AspectText()) : json(nullptr);
    j["aspect_present"] = first.aspectPresent;
    j["pixel_aspect"] = par.empty() ? json(nullptr) : json(par);
    j["frame_rate"] = RateJson(first.rate);
    j["recorded_frame_rate"] = RateJson(first.recordedRate);
    j["scan"] = first.progressive ? "progressive" : "interlaced";
    j["field_order"] = first.fieldOrder;
    j["frame_count"] = s.count;
    j["frame_bytes"] = first.frameBytes;
    j["bytes"] = s.bytes;
    j["duration_seconds"] = DurationSeconds(s.duration);
    j["duration_exact"] = json{{"num", s.duration.num}, {"den", s.duration.den}};
    j["duration"] = DurationText(s.duration);
    j["truncated_frames"] = s.truncated;
    j["incomplete_frames"] = s.incomplete;
    j["lost_frames"] = s.lost + totals.lostAfter;
    s.transfer.ToJson(totals, &j);
    j["unknown_frames"] = s.unknown;
    j["audio"] = AudioJson(first.audio);
    j["audio"]["pairs"] = PairsJson(s.firstAudio);
    j["timecode_first"] = Valued(s.anyTc, s.haveFirstTc, s.haveFirstTc ? s.firstTc.TimecodeText() : "");
    j["timecode_last"] = Valued(s.anyTc, s.haveLastTc, s.haveLastTc ? s.lastTc.TimecodeText() : "");
    const bool dateValid = s.haveRec && s.firstRec.recording.dateValid;
    const bool timeValid = s.haveRec && s.firstRec.recording.timeValid;
    j["recording_date"] = Valued(s.anyDate, dateValid, s.haveRec ? s.firstRec.DateText() : "");
    j["recording_time"] = Valued(s.anyTime, timeValid, s.haveRec ? s.firstRec.TimeText() : "");
    json ch = json::array();
    for (const auto& c : s.changes)
        ch.push_back(json{{"frame", c.frame}, {"field", c.field}, {"from", c.from}, {"to", c.to}});
    j["changes"] = ch;
    j["changes_truncated"] = s.changesCut;
    if (o.frames) j["frames"] = s.frameRows;
    std::printf("%s\n", j.dump(2, ' ', false, json::error_handler_t::replace).c_str());
}

std::string RateText(const Rational& r) { return r.Text() + " (" + RateJson(r)["fps"].get<std::string>() + " fps)"; }

void PrintText(const InfoSummary& s, const InfoOptions& o, const std::string& container, const InputTotals& totals) {
    const FrameDesc& first = s.first;
    const std::string par = PixelAspectText(first);
    auto row = [](const char* k, const std::string& v) { std::printf("%-16s %s\n", k, v.c_str()); };
    row("file:", o.file + " (" + container + ")");
    row("type:", first.typeName);
    row("coded size:", std::to_string(first.codedWidth) + "x" + std::to_string(first.codedHeight));
    row("display size:", std::to_string(first.displayWidth) + "x" + std::to_string(first.displayHeight));
    row("aspect:", first.aspectPresent ? first.AspectText() + (par.empty() ? "" : " (pixel aspect " + par + ")")
                                       : "absent (no VAUX source-control pack)");
    row("frame rate:", RateText(first.rate));
    if (first.recordedRate != first.rate) row("recorded rate:", RateText(first.recordedRate));
    row("scanning:", first.ScanText());
    row("frames:", std::to_string(s.count) +
                       (s.incomplete ? " (" + std::to_string(s.incomplete) + " incomplete)" : "") +
                       (s.truncated ? " (" + std::to_string(s.truncated) + " truncated)" : "") +
                       (s.unknown ? " (" + std::to_string(s.unknown) + " of unknown type)" : ""));
    row("frame size:", std::to_string(first.frameBytes) + " bytes");
    row("duration:", DurationText(s.duration));
    row("audio:", first.audio.Text());
    for (const std::string& line : s.firstAudio.PairLines()) row("", "  " + line);
    row("first timecode:", ValidText(s.anyTc, s.haveFirstTc, s.haveFirstTc ? s.firstTc.TimecodeText() : ""));
    row("last timecode:", ValidText(s.anyTc, s.haveLastTc, s.haveLastTc ? s.lastTc.TimecodeText() : ""));
    row("recorded date:", ValidText(s.anyDate, s.haveRec && s.firstRec.recording.dateValid,
                                    s.haveRec ? s.firstRec.DateText() : ""));
    row("recorded time:", ValidText(s.anyTime, s.haveRec && s.firstRec.recording.timeValid,
                                    s.haveRec ? s.firstRec.TimeText() : ""));
    s.transfer.PrintText(totals, s.lost + totals.lostAfter);
    if (s.changes.empty()) {
        row("changes:", "none");
    } else {
        row("changes:", std::to_string(s.changes.size()) + (s.changesCut ? "+" : ""));
        for (const auto& c : s.changes)
            std::printf("  frame %lld: %s %s -> %s\n", static_cast<long long>(c.frame), c.field.c_str(), c.from.c_str(),
                        c.to.c_str());
    }
    if (o.frames) {
        std::printf("\n%8s %12s %8s %7s %8s  %-20s %-6s %-11s %-10s %-8s %s\n", "frame", "offset", "bytes", "missing",
                    "repeated", "type", "aspect", "timecode", "rec-date", "rec-time", "audio");
        std::fputs(s.textRows.c_str(), stdout);
    }
}

}  // namespace

int RunInfo(const InfoOptions& o) {
    auto src = OpenInput(o.file);
    InfoSummary summary;
    Progress progress("info", src->EstimatedFrames(), o.quiet);
    Frame f;
    while (src->Next(&f)) {
        progress.Update(summary.count);
        summary.Add(f, o);
    }
    progress.Done();
    if (!summary.haveFirst) throw Failure(kExitNotDV, o.file + ": no DV frame of a known type");
    if (o.json) PrintJson(summary, o, src->Container(), src->Totals());
    else PrintText(summary, o, src->Container(), src->Totals());
    return kExitOk;
}

}  // namespace difkit_cli
