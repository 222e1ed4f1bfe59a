// JSON of the QC report.
#include "output/qc_json.h"

#include <cstdio>

namespace difkit_cli {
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

json Counter(int value, bool repeat, bool nonconsecutive) {
    return json{{"value", value >= 0 ? json(value) : json(nullptr)}, {"repeat", repeat}, {"nonconsecutive", nonconsecutive}};
}

json VideoJson(const DVQcFrame& f) {
    json seq = json::array(), channels = json::array();
    for (int s = 0; s < f.sequences; ++s)
        seq.push_back(json{{"left_out", f.sequenceLeftOut[s]}, {"deck_concealed", f.sequenceConcealed[s]}});
    const int perChannel = f.channels ? f.sequences / f.channels : 0;
    for (int c = 0; c < f.channels; ++c) {
        uint32_t even = 0, odd = 0;
        for (int s = c * perChannel; s < (c + 1) * perChannel; ++s)
            (s % 2 ? odd : even) += uint32_t(f.sequenceLeftOut[s]) + f.sequenceConcealed[s];
        channels.push_back(json{{"errors", even + odd}, {"even", even}, {"odd", odd}});
    }
    return json{{"macroblocks", f.macroblocks},
                {"sta", json{{"not_concealed", f.sta[DV_STA_NOT_CONCEALED]},
                             {"previous_frame", f.sta[DV_STA_PREVIOUS]},
                             {"next_frame", f.sta[DV_STA_NEXT]},
                             {"unspecified", f.sta[DV_STA_UNSPECIFIED]}}},
                {"left_out", f.leftOut},
                {"sequences", seq},
                {"channels", channels},
                {"full_conceal", f.videoFullConceal}};
}

json BitErrorsJson(const DVQcFrame& f) {
    if (!f.bitChecked) return nullptr;
    json seq = json::array();
    for (int s = 0; s < f.sequences; ++s) seq.push_back(f.sequenceBitErrors[s]);
    return json{{"count", f.BitErrors()}, {"macroblocks", f.bitMacroblocks}, {"wrong_id", f.bitWrongId}, {"sequences", seq}};
}

json AudioJson(const DVQcFrame& f) {
    json channels = json::array(), pairs = json::array();
    for (int c = 0; c < f.audioChannels; ++c) {
        const DVQcAudioChannel& a = f.audio[c];
        json seq = json::array();
        for (int s = 0; s < f.sequences; ++s) seq.push_back(a.perSequence[s]);
        channels.push_back(json{{"samples", a.samples}, {"error_samples", a.errorSamples}, {"even", a.even},
                                {"odd", a.odd}, {"sequences", seq}});
    }
    for (int p = 0; p < f.audioPairs; ++p) {
        const DVQcAudioPair& a = f.pair[p];
        pairs.push_back(json{{"pair", a.pair}, {"rate", a.rate}, {"bits", a.bits}, {"locked", a.locked},
                             {"emphasis", a.emphasis}});
    }
    return json{{"channels", channels}, {"full_conceal", f.audioFullConceal}, {"pairs", pairs}};
}

json TotalsJson(const DVQcTotals& t) {
    return json{{"frames", t.frames}, {"clean_frames", t.cleanFrames},
                {"deck_concealed_frames", t.deckConcealedFrames}, {"damaged_frames", t.damagedFrames},
                {"incomplete_frames", t.incompleteFrames}, {"full_conceal_frames", t.fullConcealFrames},
                {"bitstream_error_frames", t.bitErrorFrames}, {"audio_error_frames", t.audioErrorFrames},
                {"macroblocks", t.macroblocks}, {"left_out_macroblocks", t.leftOut},
                {"deck_concealed_macroblocks", t.deckConcealed}, {"bitstream_errors", t.bitErrors},
                {"audio_samples", t.audioSamples}, {"audio_error_samples", t.audioErrorSamples},
                {"missing_blocks", t.missingBlocks}, {"repeated_blocks", t.repeatedBlocks},
                {"wrong_id_blocks", t.wrongIdBlocks}, {"junk_bytes", t.junkBytes}, {"lost_frames", t.lostFrames},
                {"timecode_breaks", t.timecodeBreaks}, {"timecode_resets", t.timecodeResets},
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
    return json{{"first", r.first}, {"last", r.last}, {"frames", r.last - r.first + 1},
                {"type", r.typeByte >= 0 && DVQcTypeName(r.typeByte) ? json(DVQcTypeName(r.typeByte)) : json("unknown")},
                {"aspect", NameOrNull(QcAspectText(r.aspect))}, {"audio_rate", r.audioRate},
                {"audio_channels", r.audioChannels}, {"audio_bits", r.audioBits}, {"captions", r.captions}};
}

json RecordingJson(size_t index, const DVQcRecording& r) {
    return json{{"index", index}, {"first", r.first}, {"last", r.last}, {"frames", r.last - r.first + 1},
                {"start_marker", r.startMarker}, {"end_marker", r.endMarker},
                {"first_timecode", TextOrNull(QcTimecodeText(r.firstTimecode))},
                {"last_timecode", TextOrNull(QcTimecodeText(r.lastTimecode))},
                {"first_recording_date", TextOrNull(QcDateText(r.firstRecording))},
                {"first_recording_time", TextOrNull(QcTimeText(r.firstRecording))},
                {"last_recording_date", TextOrNull(QcDateText(r.lastRecording))},
                {"last_recording_time", TextOrNull(QcTimeText(r.lastRecording))},
                {"totals", TotalsJson(r.totals)}, {"percentages", PercentagesJson(r.totals)},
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

json QcFrameJson(const DVQcFrame& f) {
    json missing = json::array();
    for (int i = 0; i < DV_QC_PACKS; ++i)
        if (f.missingPacks & (1u << i)) missing.push_back(DVQcPackName(i));
    return json{
        {"n", f.n},
        {"offset", f.offset == UINT64_MAX ? json(nullptr) : json(f.offset)},
        {"pts", f.frameRate > 0 ? double(f.n) / f.frameRate : 0.0},
        {"type", f.known ? NameOrNull(DVQcTypeName(DVTypeByte(f.type))) : json(nullptr)},
        {"aspect", NameOrNull(QcAspectText(f.aspect))},
        {"verdict", DVQcVerdictName(f.verdict)},
        {"timecode", json{{"value", TextOrNull(QcTimecodeText(f.timecode))}, {"drop_frame", f.timecode.dropFrame},
                          {"repeat", f.timecodeRepeat}, {"nonconsecutive", f.timecodeNonconsecutive},
                          {"copies", f.timecodeCopies}, {"copies_disagree", f.timecodeDisagree}}},
        {"recording_date", json{{"value", TextOrNull(QcDateText(f.recording))}, {"copies", f.dateCopies},
                                {"copies_disagree", f.dateDisagree}}},
        {"recording_time", json{{"value", TextOrNull(QcTimeText(f.recording))},
                                {"nonconsecutive", f.recordingTimeNonconsecutive}, {"copies", f.timeCopies},
                                {"copies_disagree", f.timeDisagree}}},
        {"rec_start", f.recStart},
        {"rec_end", f.recEnd},
        {"seqn", Counter(f.seqn, f.seqnRepeat, f.seqnNonconsecutive)},
        {"missing_packs", missing},
        {"video", VideoJson(f)},
        {"bitstream_errors", BitErrorsJson(f)},
        {"audio", AudioJson(f)},
        {"blocks", json{{"missing", f.blocksMissing}, {"repeated", f.blocksRepeated}, {"wrong_id", f.blocksWrongId},
                        {"junk_before", f.junkBefore}, {"lost_before", f.lostBefore}}},
        {"captions", f.captions}};
}

json QcSummaryJson(const DVQcSummary& s) {
    json runs = json::array(), recordings = json::array(), breaks = json::array();
    for (const DVQcRun& r : s.runs()) runs.push_back(RunJson(r));
    for (size_t i = 0; i < s.recordings().size(); ++i) recordings.push_back(RecordingJson(i, s.recordings()[i]));
    for (const DVQcBreak& b : s.breaks()) breaks.push_back(BreakJson(b));
    return json{{"verdict", DVQcVerdictName(s.verdict())}, {"cause", NameOrNull(DVQcCauseName(s.cause()))},
                {"totals", TotalsJson(s.totals())}, {"percentages", PercentagesJson(s.totals())},
                {"runs", runs}, {"recordings", recordings}, {"breaks", breaks}};
}

}  // namespace difkit_cli
