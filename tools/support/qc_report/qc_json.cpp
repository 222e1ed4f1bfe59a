// SPDX-License-Identifier: BSD-2-Clause
// JSON of the QC report.
#include "support/qc_report/qc_json.h"

#include <cstdio>

#include "support/qc_report/json_text.h"

namespace difkit_support {
namespace {

using nlohmann::json;
using namespace difkit;

json TextOrNull(const std::string& s) { return s.empty() ? json(nullptr) : json(s); }
json NameOrNull(const char* s) { return s ? json(s) : json(nullptr); }

std::string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

json TotalsJson(const DVQcTotals& t) {
    return json{{"frames", t.frames},
                {"clean_frames", t.cleanFrames},
                {"deck_concealed_frames", t.deckConcealedFrames},
                {"damaged_frames", t.damagedFrames},
                {"incomplete_frames", t.incompleteFrames},
                {"full_conceal_frames", t.fullConcealFrames},
                {"bitstream_error_frames", t.bitErrorFrames},
                {"audio_error_frames", t.audioErrorFrames},
                {"macroblocks", t.macroblocks},
                {"left_out_macroblocks", t.leftOut},
                {"deck_concealed_macroblocks", t.deckConcealed},
                {"bitstream_errors", t.bitErrors},
                {"audio_samples", t.audioSamples},
                {"audio_error_samples", t.audioErrorSamples},
                {"missing_blocks", t.missingBlocks},
                {"repeated_blocks", t.repeatedBlocks},
                {"wrong_id_blocks", t.wrongIdBlocks},
                {"junk_bytes", t.junkBytes},
                {"lost_frames", t.lostFrames},
                {"timecode_breaks", t.timecodeBreaks},
                {"timecode_resets", t.timecodeResets},
                {"recording_time_breaks", t.recordingTimeBreaks}};
}

json PercentagesJson(const DVQcTotals& t) {
    return json{{"clean_frames", DVQcPercent(t.cleanFrames, t.frames)},
                {"deck_concealed_frames", DVQcPercent(t.deckConcealedFrames, t.frames)},
                {"damaged_frames", DVQcPercent(t.damagedFrames, t.frames)},
                {"incomplete_frames", DVQcPercent(t.incompleteFrames, t.frames)},
                {"left_out_macroblocks", DVQcPercent(t.leftOut, t.macroblocks)},
                {"deck_concealed_macroblocks", DVQcPercent(t.deckConcealed, t.macroblocks)},
                {"bitstream_errors", DVQcPercent(t.bitErrors, t.macroblocks)},
                {"audio_error_samples", DVQcPercent(t.audioErrorSamples, t.audioSamples)}};
}

json RunJson(const DVQcRun& r) {
    return json{{"first", r.first},
                {"last", r.last},
                {"frames", r.last - r.first + 1},
                {"type", r.typeByte >= 0 && DVTypeName(r.typeByte) ? json(DVTypeName(r.typeByte)) : json("unknown")},
                {"aspect", NameOrNull(QcAspectText(r.aspect))},
                {"audio_rate", r.audioRate},
                {"audio_channels", r.audioChannels},
                {"audio_bits", r.audioBits},
                {"captions", r.captions}};
}

json RecordingJson(size_t index, const DVQcRecording& r) {
    return json{{"index", index},
                {"first", r.first},
                {"last", r.last},
                {"frames", r.last - r.first + 1},
                {"start_marker", r.startMarker},
                {"end_marker", r.endMarker},
                {"first_timecode", TextOrNull(QcTimecodeText(r.firstTimecode))},
                {"last_timecode", TextOrNull(QcTimecodeText(r.lastTimecode))},
                {"first_recording_date", TextOrNull(QcDateText(r.firstRecording))},
                {"first_recording_time", TextOrNull(QcTimeText(r.firstRecording))},
                {"last_recording_date", TextOrNull(QcDateText(r.lastRecording))},
                {"last_recording_time", TextOrNull(QcTimeText(r.lastRecording))},
                {"totals", TotalsJson(r.totals)},
                {"percentages", PercentagesJson(r.totals)},
                {"verdict", DVQcVerdictName(DVQcJudge(r.totals))},
                {"cause", NameOrNull(DVQcCauseName(DVQcCauseOf(r.totals)))}};
}

std::string DateTimeText(const DVRecordingDate& r) {
    const std::string d = QcDateText(r), t = QcTimeText(r);
    return d.empty() ? t : t.empty() ? d : d + " " + t;
}

json BreakJson(const DVQcBreak& b) {
    static const char* const kinds[] = {"timecode", "timecode-reset", "recording-time", "lost-frames"};
    json j{{"frame", b.frame}, {"kind", kinds[b.kind]}};
    if (b.kind == DV_QC_BREAK_LOST_FRAMES) {
        j["lost"] = b.lost;
    } else if (b.kind == DV_QC_BREAK_RECORDING_TIME) {
        j["from"] = TextOrNull(DateTimeText(b.fromRecording));
        j["to"] = TextOrNull(DateTimeText(b.toRecording));
    } else {
        j["from"] = TextOrNull(QcTimecodeText(b.fromTimecode));
        j["to"] = TextOrNull(QcTimecodeText(b.toTimecode));
    }
    return j;
}

}  // namespace

std::string QcTimecodeText(const DVTimecode& tc) {
    if (!tc.valid) return "";
    return Two(tc.hours) + ":" + Two(tc.minutes) + ":" + Two(tc.seconds) + (tc.dropFrame ? ";" : ":") + Two(tc.frames);
}

std::string QcDateText(const DVRecordingDate& r) {
    if (!r.dateValid) return "";
    return std::to_string(r.year) + "-" + Two(r.month) + "-" + Two(r.day);
}

std::string QcTimeText(const DVRecordingDate& r) {
    if (!r.timeValid) return "";
    return Two(r.hours) + ":" + Two(r.minutes) + ":" + Two(r.seconds);
}

const char* QcAspectText(int aspect) { return aspect == 1 ? "4:3" : aspect == 2 ? "16:9" : nullptr; }

namespace {

void Sequences(JsonText& j, const uint16_t* v, int n) {
    j.BeginArray();
    for (int s = 0; s < n; ++s) j.Uint(v[s]);
    j.EndArray();
}

void VideoJson(JsonText& j, const DVQcFrame& f) {
    j.Begin().Key("macroblocks").Uint(f.macroblocks);
    j.Key("sta").Begin().Key("not_concealed").Uint(f.sta[DV_STA_NOT_CONCEALED]);
    j.Key("previous_frame").Uint(f.sta[DV_STA_PREVIOUS]).Key("next_frame").Uint(f.sta[DV_STA_NEXT]);
    j.Key("unspecified").Uint(f.sta[DV_STA_UNSPECIFIED]).End();
    j.Key("left_out").Uint(f.leftOut).Key("sequences").BeginArray();
    for (int s = 0; s < f.sequences; ++s)
        j.Begin().Key("left_out").Uint(f.sequenceLeftOut[s]).Key("deck_concealed").Uint(f.sequenceConcealed[s]).End();
    j.EndArray().Key("channels").BeginArray();
    for (int c = 0; c < f.channels; ++c) {
        uint32_t even, odd;
        f.ChannelErrors(c, &even, &odd);
        j.Begin().Key("errors").Uint(even + odd).Key("even").Uint(even).Key("odd").Uint(odd).End();
    }
    j.EndArray().Key("full_conceal").Bool(f.videoFullConceal).End();
}

void BitErrorsJson(JsonText& j, const DVQcFrame& f) {
    if (!f.bitChecked) return void(j.Null());
    j.Begin().Key("count").Uint(f.BitErrors()).Key("macroblocks").Uint(f.bitMacroblocks);
    j.Key("wrong_id").Uint(f.bitWrongId).Key("sequences");
    Sequences(j, f.sequenceBitErrors, f.sequences);
    j.End();
}

void AudioJson(JsonText& j, const DVQcFrame& f) {
    j.Begin().Key("channels").BeginArray();
    for (int c = 0; c < f.audioChannels; ++c) {
        const DVQcAudioChannel& a = f.audio[c];
        j.Begin().Key("samples").Int(a.samples).Key("error_samples").Int(a.errorSamples);
        j.Key("even").Int(a.even).Key("odd").Int(a.odd).Key("sequences");
        Sequences(j, a.perSequence, f.sequences);
        j.End();
    }
    j.EndArray().Key("full_conceal").Bool(f.audioFullConceal).Key("pairs").BeginArray();
    for (int p = 0; p < f.audioPairs; ++p) {
        const DVQcAudioPair& a = f.pair[p];
        j.Begin().Key("pair").Int(a.pair).Key("rate").Int(a.rate).Key("bits").Int(a.bits);
        j.Key("locked").Bool(a.locked).Key("emphasis").Bool(a.emphasis).End();
    }
    j.EndArray().End();
}

void PacksJson(JsonText& j, const DVQcFrame& f) {
    j.Key("timecode")
        .Begin()
        .Key("value")
        .Text(QcTimecodeText(f.timecode))
        .Key("drop_frame")
        .Bool(f.timecode.dropFrame);
    j.Key("repeat").Bool(f.timecodeRepeat).Key("nonconsecutive").Bool(f.timecodeNonconsecutive);
    j.Key("copies").Uint(f.timecodeCopies).Key("copies_disagree").Uint(f.timecodeDisagree).End();
    j.Key("recording_date").Begin().Key("value").Text(QcDateText(f.recording));
    j.Key("copies").Uint(f.dateCopies).Key("copies_disagree").Uint(f.dateDisagree).End();
    j.Key("recording_time").Begin().Key("value").Text(QcTimeText(f.recording));
    j.Key("nonconsecutive").Bool(f.recordingTimeNonconsecutive);
    j.Key("copies").Uint(f.timeCopies).Key("copies_disagree").Uint(f.timeDisagree).End();
    j.Key("rec_start").Bool(f.recStart).Key("rec_end").Bool(f.recEnd);
    j.Key("seqn").Begin().Key("value");
    if (f.seqn >= 0) j.Int(f.seqn);
    else j.Null();
    j.Key("repeat").Bool(f.seqnRepeat).Key("nonconsecutive").Bool(f.seqnNonconsecutive).End();
    j.Key("missing_packs").BeginArray();
    for (int i = 0; i < DV_QC_PACKS; ++i)
        if (f.missingPacks & (1u << i)) j.String(DVQcPackName(i));
    j.EndArray();
}

}  // namespace

void AppendQcFrameJson(std::string* out, const DVQcFrame& f) {
    JsonText j(out);
    j.Begin().Key("n").Uint(f.n).Key("offset");
    if (f.offset == UINT64_MAX) j.Null();
    else j.Uint(f.offset);
    j.Key("pts").Double(f.frameRate > 0 ? double(f.n) / f.frameRate : 0.0);
    j.Key("type").String(f.known ? DVTypeName(DVTypeByte(f.type)) : nullptr);
    j.Key("aspect").String(QcAspectText(f.aspect)).Key("verdict").String(DVQcVerdictName(f.verdict));
    PacksJson(j, f);
    VideoJson(j.Key("video"), f);
    BitErrorsJson(j.Key("bitstream_errors"), f);
    AudioJson(j.Key("audio"), f);
    j.Key("blocks").Begin().Key("missing").Uint(f.blocksMissing).Key("repeated").Uint(f.blocksRepeated);
    j.Key("wrong_id").Uint(f.blocksWrongId).Key("junk_before").Uint(f.junkBefore);
    j.Key("lost_before").Uint(f.lostBefore).End();
    j.Key("captions").Bool(f.captions).End();
}

json QcSummaryJson(const DVQcSummary& s) {
    json runs = json::array(), recordings = json::array(), breaks = json::array();
    for (const DVQcRun& r : s.runs()) runs.push_back(RunJson(r));
    for (size_t i = 0; i < s.recordings().size(); ++i) recordings.push_back(RecordingJson(i, s.recordings()[i]));
    for (const DVQcBreak& b : s.breaks()) breaks.push_back(BreakJson(b));
    return json{{"verdict", DVQcVerdictName(s.verdict())},
                {"cause", NameOrNull(DVQcCauseName(s.cause()))},
                {"totals", TotalsJson(s.totals())},
                {"percentages", PercentagesJson(s.totals())},
                {"runs", runs},
                {"recordings", recordings},
                {"breaks", breaks}};
}

json QcReportHeadJson(const std::string& generator, const std::string& file, bool bitstreamCheck, bool notableOnly) {
    return json{{"schema_version", kQcSchemaVersion},
                {"generator", generator},
                {"file", file},
                {"bitstream_check", bitstreamCheck},
                {"notable_only", notableOnly}};
}

json QcReportTailJson(const DVQcSummary& s, bool complete, int64_t frames, const std::string& container) {
    json tail = QcSummaryJson(s);
    tail["complete"] = complete;
    tail["container"] = container;
    tail["frame_count"] = frames;
    return tail;
}

}  // namespace difkit_support
