// SPDX-License-Identifier: BSD-2-Clause
// The QC record of one frame: its parts, the reader's record and the frame's verdict.
#include "qc/qc_frame.h"

#include "qc/frame_parts.h"
#include "stream/stream_frame.h"

namespace difkit {
namespace {

double FrameRate(int typeByte) {
    const bool sixty = (typeByte & 1) != 0;
    if (typeByte == 0x14 || typeByte == 0x15) return sixty ? 60000.0 / 1001 : 50.0;
    return sixty ? 30000.0 / 1001 : 25.0;
}

void TakeStreamRecord(const DVStreamFrame& f, DVQcFrame* out) {
    out->blocksMissing = f.missing;
    out->blocksRepeated = f.repeated;
    out->blocksWrongId = f.wrongId;
    out->lostBefore = f.lostBefore;
    out->junkBefore = f.junkBefore;
}

DVQcVerdict Judge(const DVQcFrame& f) {
    if (f.truncated || f.blocksMissing || f.lostBefore || !f.known) return DV_QC_INCOMPLETE;
    if (f.leftOut || f.BitErrors() || f.AudioErrors()) return DV_QC_DAMAGED;
    if (f.deckConcealed) return DV_QC_DECK_CONCEALED;
    return DV_QC_CLEAN;
}

}  // namespace

int32_t DVQcFrame::AudioErrors() const {
    int32_t sum = 0;
    for (int c = 0; c < audioChannels; ++c) sum += audio[c].errorSamples;
    return sum;
}

void DVQcFrame::ChannelErrors(int c, uint32_t* even, uint32_t* odd) const {
    *even = *odd = 0;
    const int perChannel = channels ? sequences / channels : 0;
    for (int s = c * perChannel; s < (c + 1) * perChannel && s < DV_MAX_DIF_SEQUENCES; ++s)
        (s % 2 ? *odd : *even) += uint32_t(sequenceLeftOut[s]) + sequenceConcealed[s];
}

bool DVQcFrame::Notable() const {
    return verdict != DV_QC_CLEAN || timecodeRepeat || timecodeNonconsecutive || recordingTimeNonconsecutive ||
           seqnRepeat || seqnNonconsecutive || recStart || recEnd || missingPacks || timecodeDisagree || dateDisagree ||
           timeDisagree || blocksRepeated || blocksWrongId || junkBefore;
}

const char* DVQcPackName(int index) {
    static const char* const names[DV_QC_PACKS] = {"subcode_timecode",    "subcode_date_time", "vaux_source",
                                                   "vaux_source_control", "aaux_source",       "aaux_source_control"};
    return index >= 0 && index < DV_QC_PACKS ? names[index] : nullptr;
}

void DVQcAnalyseFrame(const uint8_t* frame, uint32_t frameSize, const DVStreamFrame* stream, const DVQcOptions& options,
                      DVQcScratch* scratch, DVQcFrame* out, const DVDamageMap* map) {
    const uint64_t n = out->n, offset = out->offset;
    *out = DVQcFrame();
    out->n = n, out->offset = offset;
    scratch->audio.pairSlots = scratch->audio.pairCount = 0;
    scratch->audio.flags = 0;
    if (!frame || frameSize == 0) {
        out->truncated = true;
        out->verdict = DV_QC_INCOMPLETE;
        return;
    }
    out->type = DVDetectType(frame, frameSize, 0);
    out->frameRate = FrameRate(DVTypeByte(out->type));
    DVQcReadPacks(frame, frameSize, out);
    if (!map) {
        DVDamageMapClear(&scratch->map);
        DVScanDamageMap(frame, frameSize, out->type, &scratch->map);
        map = &scratch->map;
    }
    DVQcReadVideo(frame, frameSize, stream, options.bitstreamCheck, *map, scratch, out);
    DVQcReadAudio(frame, frameSize, scratch, out);
    if (stream) TakeStreamRecord(*stream, out);
    out->truncated = out->known && map->missing > 0;
    out->verdict = Judge(*out);
}

}  // namespace difkit
