// SPDX-License-Identifier: BSD-2-Clause
// CSV rows of the QC report.
#include "output/qc_csv.h"

#include <cstdio>
#include <functional>
#include <vector>

#include "support/qc_report/qc_json.h"

namespace difkit_cli {
namespace {

using difkit::DVQcFrame;
using difkit_support::QcAspectText;
using difkit_support::QcDateText;
using difkit_support::QcTimecodeText;
using difkit_support::QcTimeText;

std::string B(bool v) { return v ? "1" : "0"; }
std::string N(uint64_t v) { return std::to_string(v); }

// Sequences (frame order) where count(s) is not 0, as "0 2 4".
std::string SequenceList(const DVQcFrame& f, const std::function<uint32_t(int)>& count) {
    std::string s;
    for (int i = 0; i < f.sequences; ++i)
        if (count(i)) s += (s.empty() ? "" : " ") + std::to_string(i);
    return s;
}

struct Column {
    const char* name;
    std::function<std::string(const DVQcFrame&)> value;
};

const std::vector<Column>& Columns() {
    static const std::vector<Column> columns = {
        {"n", [](const DVQcFrame& f) { return N(f.n); }},
        {"offset", [](const DVQcFrame& f) { return f.offset == UINT64_MAX ? std::string() : N(f.offset); }},
        {"pts",
         [](const DVQcFrame& f) {
             char b[32];
             std::snprintf(b, sizeof b, "%.6f", f.frameRate > 0 ? double(f.n) / f.frameRate : 0.0);
             return std::string(b);
         }},
        {"type",
         [](const DVQcFrame& f) {
             const char* t = f.known ? difkit::DVTypeName(difkit::DVTypeByte(f.type)) : nullptr;
             return std::string(t ? t : "");
         }},
        {"aspect",
         [](const DVQcFrame& f) { return std::string(QcAspectText(f.aspect) ? QcAspectText(f.aspect) : ""); }},
        {"verdict", [](const DVQcFrame& f) { return std::string(difkit::DVQcVerdictName(f.verdict)); }},
        {"timecode", [](const DVQcFrame& f) { return QcTimecodeText(f.timecode); }},
        {"timecode_repeat", [](const DVQcFrame& f) { return B(f.timecodeRepeat); }},
        {"timecode_nonconsecutive", [](const DVQcFrame& f) { return B(f.timecodeNonconsecutive); }},
        {"timecode_copies_disagree", [](const DVQcFrame& f) { return N(f.timecodeDisagree); }},
        {"recording_date", [](const DVQcFrame& f) { return QcDateText(f.recording); }},
        {"recording_time", [](const DVQcFrame& f) { return QcTimeText(f.recording); }},
        {"recording_time_nonconsecutive", [](const DVQcFrame& f) { return B(f.recordingTimeNonconsecutive); }},
        {"rec_start", [](const DVQcFrame& f) { return B(f.recStart); }},
        {"rec_end", [](const DVQcFrame& f) { return B(f.recEnd); }},
        {"seqn", [](const DVQcFrame& f) { return f.seqn >= 0 ? N(uint64_t(f.seqn)) : std::string(); }},
        {"seqn_repeat", [](const DVQcFrame& f) { return B(f.seqnRepeat); }},
        {"seqn_nonconsecutive", [](const DVQcFrame& f) { return B(f.seqnNonconsecutive); }},
        {"missing_packs",
         [](const DVQcFrame& f) {
             std::string s;
             for (int i = 0; i < difkit::DV_QC_PACKS; ++i)
                 if (f.missingPacks & (1u << i)) s += (s.empty() ? "" : " ") + std::string(difkit::DVQcPackName(i));
             return s;
         }},
        {"macroblocks", [](const DVQcFrame& f) { return N(f.macroblocks); }},
        {"left_out", [](const DVQcFrame& f) { return N(f.leftOut); }},
        {"sta_not_concealed", [](const DVQcFrame& f) { return N(f.sta[difkit::DV_STA_NOT_CONCEALED]); }},
        {"sta_previous_frame", [](const DVQcFrame& f) { return N(f.sta[difkit::DV_STA_PREVIOUS]); }},
        {"sta_next_frame", [](const DVQcFrame& f) { return N(f.sta[difkit::DV_STA_NEXT]); }},
        {"sta_unspecified", [](const DVQcFrame& f) { return N(f.sta[difkit::DV_STA_UNSPECIFIED]); }},
        {"video_error_sequences",
         [](const DVQcFrame& f) {
             return SequenceList(f, [&](int s) { return uint32_t(f.sequenceLeftOut[s]) + f.sequenceConcealed[s]; });
         }},
        {"video_full_conceal", [](const DVQcFrame& f) { return B(f.videoFullConceal); }},
        {"bitstream_errors", [](const DVQcFrame& f) { return f.bitChecked ? N(f.BitErrors()) : std::string(); }},
        {"bitstream_error_sequences",
         [](const DVQcFrame& f) { return SequenceList(f, [&](int s) { return uint32_t(f.sequenceBitErrors[s]); }); }},
        {"audio_channels", [](const DVQcFrame& f) { return N(uint64_t(f.audioChannels)); }},
        {"audio_error_samples",
         [](const DVQcFrame& f) {
             std::string s;  // per channel, "0 12"
             for (int c = 0; c < f.audioChannels; ++c) s += (c ? " " : "") + std::to_string(f.audio[c].errorSamples);
             return s;
         }},
        {"audio_error_even",
         [](const DVQcFrame& f) {
             int n = 0;
             for (int c = 0; c < f.audioChannels; ++c) n += f.audio[c].even;
             return N(uint64_t(n));
         }},
        {"audio_error_odd",
         [](const DVQcFrame& f) {
             int n = 0;
             for (int c = 0; c < f.audioChannels; ++c) n += f.audio[c].odd;
             return N(uint64_t(n));
         }},
        {"audio_full_conceal", [](const DVQcFrame& f) { return B(f.audioFullConceal); }},
        {"audio_rate", [](const DVQcFrame& f) { return f.audioPairs ? N(uint64_t(f.pair[0].rate)) : std::string(); }},
        {"audio_bits", [](const DVQcFrame& f) { return f.audioPairs ? N(uint64_t(f.pair[0].bits)) : std::string(); }},
        {"audio_locked", [](const DVQcFrame& f) { return f.audioPairs ? B(f.pair[0].locked) : std::string(); }},
        {"audio_emphasis", [](const DVQcFrame& f) { return f.audioPairs ? B(f.pair[0].emphasis) : std::string(); }},
        {"blocks_missing", [](const DVQcFrame& f) { return N(f.blocksMissing); }},
        {"blocks_repeated", [](const DVQcFrame& f) { return N(f.blocksRepeated); }},
        {"blocks_wrong_id", [](const DVQcFrame& f) { return N(f.blocksWrongId); }},
        {"junk_before", [](const DVQcFrame& f) { return N(f.junkBefore); }},
        {"lost_before", [](const DVQcFrame& f) { return N(f.lostBefore); }},
        {"captions", [](const DVQcFrame& f) { return B(f.captions); }},
    };
    return columns;
}

}  // namespace

std::string QcCsvHeader() {
    std::string s;
    for (const Column& c : Columns()) s += (s.empty() ? "" : ",") + std::string(c.name);
    return s + "\n";
}

std::string QcCsvRow(const DVQcFrame& f) {
    std::string s;
    bool first = true;
    for (const Column& c : Columns()) {
        if (!first) s += ",";
        s += c.value(f);
        first = false;
    }
    return s + "\n";
}

}  // namespace difkit_cli
