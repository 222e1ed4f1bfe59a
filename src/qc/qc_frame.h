// SPDX-License-Identifier: BSD-2-Clause
// The archival QC record of one frame: what its packs say (time code, recording date and
// time, recording markers, sequence number, captions, absent packs), the deck's damage
// flags per DIF sequence and channel, the bitstream check, the audio error samples, and
// what the transfer lost. DVQcAnalyseFrame fills the parts a frame says on its own (any
// thread); DVQcSummary::Add sets the parts that compare a frame with the previous one.
#pragma once

#include <cstdint>

#include "base/damage.h"
#include "base/damage_map.h"
#include "base/dv_type.h"
#include "decode/segment_check.h"
#include "info/frame_meta.h"
#include "audio/audio_decode.h"

namespace difkit {

struct DVStreamFrame;

enum DVQcVerdict : uint8_t {
    DV_QC_CLEAN = 0,
    DV_QC_DECK_CONCEALED = 1,  // the deck replaced macroblocks and said so; nothing else
    DV_QC_DAMAGED = 2,         // macroblocks left out, bitstream errors or audio error samples
    DV_QC_INCOMPLETE = 3,      // blocks or frames lost in the transfer
};

// Packs whose absence the record names (DVQcFrame::missingPacks bits).
enum DVQcPack : uint8_t {
    DV_QC_PACK_SUBCODE_TIMECODE = 1,
    DV_QC_PACK_SUBCODE_DATE_TIME = 2,
    DV_QC_PACK_VAUX_SOURCE = 4,
    DV_QC_PACK_VAUX_CONTROL = 8,
    DV_QC_PACK_AAUX_SOURCE = 16,
    DV_QC_PACK_AAUX_CONTROL = 32,
};
constexpr int DV_QC_PACKS = 6;

constexpr int DV_QC_MAX_AUDIO_CHANNELS = 2 * DV_AUDIO_MAX_PAIRS;

struct DVQcAudioChannel {
    int32_t samples = 0;
    int32_t errorSamples = 0;
    int32_t even = 0, odd = 0;                        // error samples on even / odd DIF sequences
    uint16_t perSequence[DV_MAX_DIF_SEQUENCES] = {};  // error samples per DIF sequence of the frame
};

struct DVQcAudioPair {
    int32_t pair = 0;  // channels 2 pair + 1 and 2 pair + 2
    int32_t rate = 0, bits = 0;
    bool locked = false, emphasis = false;
};

struct DVQcFrame {
    // Set by the caller: position in the file.
    uint64_t n = 0;
    uint64_t offset = UINT64_MAX;  // UINT64_MAX when not known

    bool known = false;  // a DV type with a geometry; the video fields are zero otherwise
    DVTypeCode type = 0;
    int aspect = 0;  // 0 unknown, 1 4:3, 2 16:9
    double frameRate = 0;

    DVTimecode timecode;  // the voted subcode copy
    uint32_t timecodeCopies = 0, timecodeDisagree = 0;
    bool timecodeRepeat = false, timecodeNonconsecutive = false;  // set by DVQcSummary
    bool timecodeReset = false;  // nonconsecutive, back to the first second (00:00:00:ff)

    DVRecordingDate recording;  // voted over VAUX and subcode copies
    uint32_t dateCopies = 0, dateDisagree = 0, timeCopies = 0, timeDisagree = 0;
    bool recordingTimeNonconsecutive = false;  // set by DVQcSummary

    bool recStart = false, recEnd = false;
    int seqn = -1;                                        // 0..11; -1 unused (0xF) or unreadable
    bool seqnRepeat = false, seqnNonconsecutive = false;  // set by DVQcSummary
    uint8_t missingPacks = 0;                             // DVQcPack bits
    bool captions = false;

    // Video: picture macroblocks, their STA classes, those left out (STA not concealed or
    // past the end of a short frame), per DIF sequence in frame order.
    int32_t sequences = 0, channels = 0;
    uint32_t macroblocks = 0, leftOut = 0, deckConcealed = 0;
    uint32_t sta[DV_STA_CLASSES] = {};
    uint16_t sequenceMacroblocks[DV_MAX_DIF_SEQUENCES] = {};
    uint16_t sequenceLeftOut[DV_MAX_DIF_SEQUENCES] = {};
    uint16_t sequenceConcealed[DV_MAX_DIF_SEQUENCES] = {};
    bool videoFullConceal = false;

    bool bitChecked = false;
    uint32_t bitMacroblocks = 0;  // macroblocks with bitstream errors (no STA error)
    uint32_t bitWrongId = 0;      // video blocks received with a corrupted ID
    uint16_t sequenceBitErrors[DV_MAX_DIF_SEQUENCES] = {};

    int32_t audioChannels = 0;
    DVQcAudioChannel audio[DV_QC_MAX_AUDIO_CHANNELS];
    int32_t audioPairs = 0;
    DVQcAudioPair pair[DV_AUDIO_MAX_PAIRS];
    bool audioFullConceal = false;

    // From the stream reader (zero without one).
    uint32_t blocksMissing = 0, blocksRepeated = 0, blocksWrongId = 0, lostBefore = 0;
    uint64_t junkBefore = 0;
    bool truncated = false;  // the frame's bytes stop before its type's size

    DVQcVerdict verdict = DV_QC_CLEAN;

    uint32_t BitErrors() const { return bitMacroblocks + bitWrongId; }
    // Macroblocks with an STA error (left out or deck-concealed) in DIF channel c, on its
    // even and odd sequences.
    void ChannelErrors(int c, uint32_t* even, uint32_t* odd) const;
    int32_t AudioErrors() const;
    // Something to say: not clean, a break or repeat, an absent pack, a marker.
    bool Notable() const;
};

// Per-thread working memory of DVQcAnalyseFrame (about 200 KB: keep one per worker).
struct DVQcScratch {
    DVDamageMap map;
    DVBitCheckReport bits;
    DVAudioFrame audio;
};

struct DVQcOptions {
    bool bitstreamCheck = true;
};

// Fills every field DVQcAnalyseFrame owns (all but n, offset and the ones DVQcSummary
// sets). `stream` is the reader's record of the frame, or null; `map` the frame's
// DVScanDamageMap when the caller has made it (else it is made in scratch). The frame's
// decoded audio is left in scratch->audio. Reads nothing outside frame[0, frameSize).
void DVQcAnalyseFrame(const uint8_t* frame, uint32_t frameSize, const DVStreamFrame* stream, const DVQcOptions& options,
                      DVQcScratch* scratch, DVQcFrame* out, const DVDamageMap* map = nullptr);

// "subcode_timecode", "subcode_date_time", "vaux_source", "vaux_source_control",
// "aaux_source", "aaux_source_control": the name of DVQcPack bit 1 << index.
const char* DVQcPackName(int index);

}  // namespace difkit
