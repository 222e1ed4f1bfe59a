// difkit info: one summary of a DV file, as text or one JSON object, optionally with a
// row per frame; changes of type, aspect or audio within the file are listed.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audio_report.h"
#include "commands.h"
#include "common.h"
#include "frame_desc.h"
#include "frame_source.h"
#include "progress.h"

namespace difkit_cli {
namespace {

using nlohmann::json;

// Reads a DV file once, frame by frame, and reduces it to one summary that is printed at the end.
// The first frame of a known type supplies the format fields, while counters, bytes, duration and
// the first and last time codes build up over the loop. Each later known frame is compared with
// the known frame before it, and differences go into a capped list. Rows for single frames are
// collected in memory during the loop, because the summary has to be printed before them. The JSON
// and text branches at the end draw on the same collected values.
struct Change {
    int64_t frame;
    std::string field, from, to;
};

// Bounds the memory and output spent on a file whose properties flip at every frame.
constexpr size_t kMaxChanges = 1000;

json RateJson(const Rational& r) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", r.Value());
    // Zeros are stripped from the right until another character stops the loop, so "29.970"
    // becomes "29.97". With "30.000" the loop halts at the point, which keeps the zero of 30, and
    // the next step removes the point itself.
    std::string t = text;
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
    return json{{"num", r.num}, {"den", r.den}, {"fps", t}};
}

// Keeps "not there" and "there but not readable" apart: present true with valid false means the
// latter. The value is null unless valid, so a caller may pass any text for an invalid one.
json Valued(bool present, bool valid, const std::string& value) {
    return json{{"present", present}, {"valid", valid}, {"value", valid ? json(value) : json(nullptr)}};
}

json AudioJson(const AudioDesc& a) {
    json j{{"present", a.present}};
    j["sample_rate"] = a.present ? json(a.sampleRate) : json(nullptr);
    j["channels"] = a.present ? json(a.channels) : json(nullptr);
    // Zero bits and a negative locked stand for not known and become null, so a reader can tell
    // them from a real false.
    j["bits"] = a.present && a.bits ? json(a.bits) : json(nullptr);
    j["locked"] = a.present && a.locked >= 0 ? json(a.locked == 1) : json(nullptr);
    return j;
}

// Text counterpart of Valued. Presence is tested first, so an absent item reads "absent" even
// though it is not valid either.
std::string ValidText(bool present, bool valid, const std::string& value) {
    if (!present) return "absent";
    if (!valid) return "invalid";
    return value;
}

}  // namespace

// Prints the summary and returns kExitOk, or throws Failure when no frame has a known type.
int RunInfo(const InfoOptions& o) {
    auto src = OpenInput(o.file);
    Frame f;
    FrameDesc first, prev, last;
    AudioFrameReport firstAudio, prevAudio;
    bool haveFirst = false;
    int64_t count = 0, truncated = 0, unknown = 0;
    double duration = 0;
    uint64_t bytes = 0;
    FrameDesc firstTc, lastTc, firstRec;
    bool haveFirstTc = false, haveLastTc = false, haveRec = false;
    bool anyTc = false, anyDate = false, anyTime = false;
    std::vector<Change> changes;
    bool changesCut = false;
    json frameRows = json::array();
    std::string textRows;
    Progress progress("info", src->EstimatedFrames(), o.quiet);

    while (src->Next(&f)) {
        progress.Update(count);
        // The index is taken before the count goes up, so frames are numbered from 0 and unknown
        // or truncated ones use up a number too.
        const int64_t index = count++;
        bytes += f.data.size();
        if (f.truncated) ++truncated;
        const FrameDesc d = DescribeFrame(f.data.data(), static_cast<uint32_t>(f.data.size()));
        if (!d.known) {
            ++unknown;
            // An unknown frame adds to the frame and byte totals but not to the duration, and it
            // gets no row. prev stays as it was, so the next known frame is compared across the
            // gap.
            continue;
        }
        const AudioFrameReport audio = ReportFrameAudio(f.data.data(), static_cast<uint32_t>(f.data.size()));
        // Summed per frame, each with its own rate, so a file that mixes rates still adds up. At
        // 30000/1001 a frame adds 1001/30000, about 0.0334 seconds.
        duration += double(d.rate.den) / double(d.rate.num);
        // These three remember presence anywhere in the file. Together with the valid flags below
        // they decide between "absent" and "invalid" in the summary.
        anyTc = anyTc || d.timecode.present;
        anyDate = anyDate || d.recording.datePresent;
        anyTime = anyTime || d.recording.timePresent;
        if (d.timecode.valid) {
            // The first valid time code is kept, while the last one is overwritten by each later
            // valid frame.
            if (!haveFirstTc) firstTc = d, haveFirstTc = true;
            lastTc = d, haveLastTc = true;
        }
        // One valid half, date or time, is enough to settle on this frame; both halves are then
        // reported from it.
        if (!haveRec && (d.recording.dateValid || d.recording.timeValid)) firstRec = d, haveRec = true;
        if (!haveFirst) {
            first = d, haveFirst = true;
            firstAudio = audio;
        } else {
            // Records a difference under the index of the frame where the new value starts.
            // Equality is tested before the cap, so changesCut is set just when a real change had
            // to be dropped.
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
        // Must follow the note calls, which still need the previous frame's values.
        prevAudio = audio;
        prev = d;
        last = d;
        if (o.frames) {
            if (o.json) {
                frameRows.push_back(json{
                    {"index", index},
                    {"offset", f.offset == UINT64_MAX ? json(nullptr) : json(f.offset)},
                    {"bytes", f.data.size()},
                    {"truncated", f.truncated},
                    {"type", d.typeName},
                    {"aspect", d.aspectPresent ? json(d.AspectText()) : json(nullptr)},
                    {"timecode", Valued(d.timecode.present, d.timecode.valid, d.TimecodeText())},
                    {"recording_date", Valued(d.recording.datePresent, d.recording.dateValid, d.DateText())},
                    {"recording_time", Valued(d.recording.timePresent, d.recording.timeValid, d.TimeText())},
                    {"audio", AudioJson(d.audio)},
                });
            } else {
                char line[512];
                // The mark after the size is "!" for a truncated frame. Size and mark fill 7 + 1
                // characters, matching the 8 wide "bytes" column of the heading printed later.
                std::snprintf(line, sizeof line, "%8lld %12llu %7zu%s  %-20s %-6s %-11s %-10s %-8s %s\n",
                              static_cast<long long>(index), static_cast<unsigned long long>(f.offset),
                              f.data.size(), f.truncated ? "!" : " ", d.typeName.c_str(), d.AspectText().c_str(),
                              ValidText(d.timecode.present, d.timecode.valid, d.TimecodeText()).c_str(),
                              ValidText(d.recording.datePresent, d.recording.dateValid, d.DateText()).c_str(),
                              ValidText(d.recording.timePresent, d.recording.timeValid, d.TimeText()).c_str(),
                              d.audio.Text().c_str());
                textRows += line;
            }
        }
    }
    progress.Done();
    // Also reached for input without a single frame. Everything below reads first, which is filled
    // from here on.
    if (!haveFirst) throw Failure(kExitNotDV, o.file + ": no DV frame of a known type");

    int parNum = 0, parDen = 0;
    const bool par = PixelAspect(first, false, &parNum, &parDen);
    // Without a valid time code the text is empty, and Valued and ValidText then put null,
    // "absent" or "invalid" in its place.
    const std::string tcFirst = haveFirstTc ? firstTc.TimecodeText() : "";
    const std::string tcLast = haveLastTc ? lastTc.TimecodeText() : "";

    if (o.json) {
        json j;
        j["file"] = o.file;
        j["container"] = src->Container();
        j["type"] = first.typeName;
        j["type_code"] = first.typeByte;
        j["coded_width"] = first.codedWidth;
        j["coded_height"] = first.codedHeight;
        j["display_width"] = first.displayWidth;
        j["display_height"] = first.displayHeight;
        j["aspect"] = first.aspectPresent ? json(first.AspectText()) : json(nullptr);
        j["aspect_present"] = first.aspectPresent;
        j["pixel_aspect"] = par ? json(std::to_string(parNum) + ":" + std::to_string(parDen)) : json(nullptr);
        j["frame_rate"] = RateJson(first.rate);
        j["recorded_frame_rate"] = RateJson(first.recordedRate);
        j["scan"] = first.progressive ? "progressive" : "interlaced";
        j["field_order"] = first.fieldOrder;
        j["frame_count"] = count;
        j["frame_bytes"] = first.frameBytes;
        j["bytes"] = bytes;
        j["duration_seconds"] = duration;
        j["duration"] = DurationText(duration);
        j["truncated_frames"] = truncated;
        j["unknown_frames"] = unknown;
        j["audio"] = AudioJson(first.audio);
        // Adds to the object assigned on the line above, so the two lines cannot be swapped.
        j["audio"]["pairs"] = firstAudio.PairsJson();
        j["timecode_first"] = Valued(anyTc, haveFirstTc, tcFirst);
        j["timecode_last"] = Valued(anyTc, haveLastTc, tcLast);
        j["recording_date"] = Valued(anyDate, haveRec && firstRec.recording.dateValid, haveRec ? firstRec.DateText() : "");
        j["recording_time"] = Valued(anyTime, haveRec && firstRec.recording.timeValid, haveRec ? firstRec.TimeText() : "");
        json ch = json::array();
        for (const auto& c : changes) ch.push_back(json{{"frame", c.frame}, {"field", c.field}, {"from", c.from}, {"to", c.to}});
        j["changes"] = ch;
        j["changes_truncated"] = changesCut;
        if (o.frames) j["frames"] = frameRows;
        // The replace handler substitutes invalid UTF-8, which a file name may contain; the
        // default handler would throw instead and lose the report.
        std::printf("%s\n", j.dump(2, ' ', false, json::error_handler_t::replace).c_str());
        return kExitOk;
    }

    auto row = [](const char* k, const std::string& v) { std::printf("%-16s %s\n", k, v.c_str()); };
    row("file:", o.file + " (" + src->Container() + ")");
    row("type:", first.typeName);
    row("coded size:", std::to_string(first.codedWidth) + "x" + std::to_string(first.codedHeight));
    row("display size:", std::to_string(first.displayWidth) + "x" + std::to_string(first.displayHeight));
    row("aspect:", first.aspectPresent ? first.AspectText() + (par ? " (pixel aspect " + std::to_string(parNum) + ":" +
                                                                            std::to_string(parDen) + ")"
                                                                      : "")
                                       : "absent (no VAUX source-control pack)");
    row("frame rate:", first.rate.Text() + " (" + RateJson(first.rate)["fps"].get<std::string>() + " fps)");
    // The text shows this rate just when it differs from the first one; the JSON object carries
    // both regardless.
    if (first.recordedRate != first.rate)
        row("recorded rate:", first.recordedRate.Text() + " (" + RateJson(first.recordedRate)["fps"].get<std::string>() +
                                  " fps)");
    row("scanning:", first.ScanText());
    row("frames:", std::to_string(count) + (truncated ? " (" + std::to_string(truncated) + " truncated)" : "") +
                       (unknown ? " (" + std::to_string(unknown) + " of unknown type)" : ""));
    row("frame size:", std::to_string(first.frameBytes) + " bytes");
    row("duration:", DurationText(duration));
    row("audio:", first.audio.Text());
    // An empty label keeps the pair lines aligned under the value column.
    for (const std::string& line : firstAudio.PairLines()) row("", "  " + line);
    row("first timecode:", ValidText(anyTc, haveFirstTc, tcFirst));
    row("last timecode:", ValidText(anyTc, haveLastTc, tcLast));
    row("recorded date:", ValidText(anyDate, haveRec && firstRec.recording.dateValid, haveRec ? firstRec.DateText() : ""));
    row("recorded time:", ValidText(anyTime, haveRec && firstRec.recording.timeValid, haveRec ? firstRec.TimeText() : ""));
    if (changes.empty()) {
        row("changes:", "none");
    } else {
        // A trailing "+" says the list was cut, so a full list that lost entries reads "1000+".
        row("changes:", std::to_string(changes.size()) + (changesCut ? "+" : ""));
        for (const auto& c : changes)
            std::printf("  frame %lld: %s %s -> %s\n", static_cast<long long>(c.frame), c.field.c_str(), c.from.c_str(),
                        c.to.c_str());
    }
    if (o.frames) {
        std::printf("\n%8s %12s %8s  %-20s %-6s %-11s %-10s %-8s %s\n", "frame", "offset", "bytes", "type", "aspect",
                    "timecode", "rec-date", "rec-time", "audio");
        // Written with fputs because the rows are finished text, in which a percent sign must not
        // act as a format.
        std::fputs(textRows.c_str(), stdout);
    }
    return kExitOk;
}

}  // namespace difkit_cli
