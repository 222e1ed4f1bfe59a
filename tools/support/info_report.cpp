// SPDX-License-Identifier: BSD-2-Clause
#include "support/info_report.h"

#include <cstdio>

#include "support/failure.h"

namespace difkit_support {

using nlohmann::json;

json RateJson(const Rational& r) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", r.Value());
    std::string t = text;
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
    return json{{"num", r.num}, {"den", r.den}, {"fps", t}};
}

namespace {

constexpr size_t kMaxChanges = 1000;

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

}  // namespace

std::string ValidText(bool present, bool valid, const std::string& value) {
    if (!present) return "absent";
    if (!valid) return "invalid";
    return value;
}

void InfoSummary::Add(const Frame& f, InfoRows rows) {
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
    if (rows != InfoRows::None) AddRow(index, f, d, rows == InfoRows::Json);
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
                  f.truncated ? "!" : " ", f.blocks.missing, f.blocks.repeated, d.typeName.c_str(),
                  d.AspectText().c_str(), ValidText(d.timecode.present, d.timecode.valid, d.TimecodeText()).c_str(),
                  ValidText(d.recording.datePresent, d.recording.dateValid, d.DateText()).c_str(),
                  ValidText(d.recording.timePresent, d.recording.timeValid, d.TimeText()).c_str(),
                  d.audio.Text().c_str());
    textRows += line;
}

std::string PixelAspectText(const FrameDesc& d) {
    int n = 0, den = 0;
    return PixelAspect(d, false, &n, &den) ? std::to_string(n) + ":" + std::to_string(den) : "";
}

json InfoJson(const InfoSummary& s, const std::string& file, const std::string& container, const InputTotals& totals) {
    const FrameDesc& first = s.first;
    const std::string par = PixelAspectText(first);
    json j;
    j["file"] = file;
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
    if (!s.frameRows.empty()) j["frames"] = s.frameRows;
    return j;
}

json FileInfoJson(const std::string& path, bool frameRows) {
    auto src = OpenInput(path, /*readAhead=*/true);
    InfoSummary summary;
    Frame f;
    while (src->Next(&f)) summary.Add(f, frameRows ? InfoRows::Json : InfoRows::None);
    if (!summary.haveFirst) throw Failure(kExitNotDV, path + ": no DV frame of a known type");
    return InfoJson(summary, path, src->Container(), src->Totals());
}

}  // namespace difkit_support
