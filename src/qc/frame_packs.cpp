// SPDX-License-Identifier: BSD-2-Clause
// Pack fields of the QC record.
#include "qc/frame_parts.h"

#include "base/audio_source_pack.h"
#include "base/packs.h"
#include "info/frame_meta.h"
#include "qc/pack_vote.h"

namespace difkit {
namespace {

// The value bits of pack bytes 1..4 (flag bits beside the digits left out).
constexpr uint32_t kTimecodeMask = 0x7F7F7F3F;  // colour-frame and binary-group flags
constexpr uint32_t kDateMask = 0x003F1FFF;      // time zone byte, day-of-week bits
constexpr uint32_t kTimeMask = 0x007F7F3F;      // time zone byte (or frames), flag bits

bool ValidTimecode(const uint8_t* p) {
    DVTimecode tc;
    return DVDecodeTimecodePack(p, &tc);
}
bool ValidDate(const uint8_t* p) {
    DVRecordingDate r;
    return DVDecodeDatePack(p, &r);
}
bool ValidTime(const uint8_t* p) {
    DVRecordingDate r;
    return DVDecodeTimePack(p, &r);
}

void VoteTimecode(const uint8_t* frame, uint32_t frameSize, DVQcFrame* out) {
    const DVPackVote v = DVVotePack(frame, frameSize, DV_PACK_TIMECODE, DV_AREA_SUBCODE, ValidTimecode, kTimecodeMask);
    out->timecode = DVTimecode();
    if (v.winner) DVDecodeTimecodePack(v.winner, &out->timecode);
    out->timecode.present = v.copies > 0;
    out->timecodeCopies = v.copies;
    out->timecodeDisagree = v.disagree;
}

void VoteRecording(const uint8_t* frame, uint32_t frameSize, DVQcFrame* out) {
    const uint32_t areas = DV_AREA_SUBCODE | DV_AREA_VAUX;
    const DVPackVote d = DVVotePack(frame, frameSize, DV_PACK_RECORDING_DATE, areas, ValidDate, kDateMask);
    const DVPackVote t = DVVotePack(frame, frameSize, DV_PACK_RECORDING_TIME, areas, ValidTime, kTimeMask);
    out->recording = DVRecordingDate();
    out->recording.datePresent = d.copies > 0;
    out->recording.timePresent = t.copies > 0;
    if (d.winner) DVDecodeDatePack(d.winner, &out->recording);
    if (t.winner) DVDecodeTimePack(t.winner, &out->recording);
    out->dateCopies = d.copies, out->dateDisagree = d.disagree;
    out->timeCopies = t.copies, out->timeDisagree = t.disagree;
}

// REC ST (bit 7 of the second data byte) of the VAUX and AAUX source-control packs, REC
// END (bit 6) of the AAUX one: both mark when 0.
void ReadMarkers(const uint8_t* frame, uint32_t frameSize, DVQcFrame* out) {
    const uint8_t* video = DVFindVauxPack(frame, frameSize, DV_PACK_VIDEO_CONTROL);
    const uint8_t* audio = DVFindAauxPack(frame, frameSize, DV_PACK_AUDIO_CONTROL);
    out->recStart = (video && !(video[2] & 0x80)) || (audio && !(audio[2] & 0x80));
    out->recEnd = audio && !(audio[2] & 0x40);
}

// The sequence number of the first block of each DIF sequence, by majority; 0xF (unused)
// and 12-14 give -1.
int VoteSeqn(const uint8_t* frame, uint32_t frameSize) {
    const DVSequenceLayout l = DVSequenceLayoutOf(frame, frameSize);
    int count[16] = {};
    for (uint64_t at = 0, s = 0; at < frameSize && s < 48; at += l.sequenceBytes, ++s) ++count[frame[at] & 0x0F];
    int best = 0;
    for (int v = 1; v < 16; ++v)
        if (count[v] > count[best]) best = v;
    return count[best] && best < 12 ? best : -1;
}

int ReadAspect(const uint8_t* frame, uint32_t frameSize, DVQcFrame* out) {
    if (DVTypeIsHD(DVTypeByte(out->type))) return 2;
    const uint8_t* sc = DVFindVauxPack(frame, frameSize, DV_PACK_VIDEO_CONTROL);
    if (!sc) return 0;
    bool is314 = (out->type & DVTYPE_FULL_SEQUENCES) != 0 && frameSize >= 8;
    for (int i = 4; i < 8 && is314; ++i) is314 = (frame[i] & 7) == 1;
    return DVWideForInfo(DVControlDisp(sc), DVControlBcsys(sc), is314) ? 2 : 1;
}

uint8_t MissingPacks(const uint8_t* frame, uint32_t frameSize) {
    uint8_t m = 0;
    if (!DVHasPack(frame, frameSize, DV_PACK_TIMECODE, DV_AREA_SUBCODE)) m |= DV_QC_PACK_SUBCODE_TIMECODE;
    const bool subcodeDate = DVHasPack(frame, frameSize, DV_PACK_RECORDING_DATE, DV_AREA_SUBCODE);
    if (!subcodeDate && !DVHasPack(frame, frameSize, DV_PACK_RECORDING_TIME, DV_AREA_SUBCODE))
        m |= DV_QC_PACK_SUBCODE_DATE_TIME;
    if (!DVFindVauxPack(frame, frameSize, DV_PACK_VIDEO_SOURCE)) m |= DV_QC_PACK_VAUX_SOURCE;
    if (!DVFindVauxPack(frame, frameSize, DV_PACK_VIDEO_CONTROL)) m |= DV_QC_PACK_VAUX_CONTROL;
    if (!DVFindAauxPack(frame, frameSize, DV_PACK_AUDIO_SOURCE)) m |= DV_QC_PACK_AAUX_SOURCE;
    if (!DVFindAauxPack(frame, frameSize, DV_PACK_AUDIO_CONTROL)) m |= DV_QC_PACK_AAUX_CONTROL;
    return m;
}

}  // namespace

void DVQcReadPacks(const uint8_t* frame, uint32_t frameSize, DVQcFrame* out) {
    VoteTimecode(frame, frameSize, out);
    VoteRecording(frame, frameSize, out);
    ReadMarkers(frame, frameSize, out);
    out->seqn = VoteSeqn(frame, frameSize);
    out->aspect = ReadAspect(frame, frameSize, out);
    out->missingPacks = MissingPacks(frame, frameSize);
    out->captions = DVHasPack(frame, frameSize, DV_PACK_CAPTIONS, DV_AREA_VAUX);
}

}  // namespace difkit
