// SPDX-License-Identifier: BSD-2-Clause
// Per-frame metadata that the information queries do not report: the time code of the
// subcode area, the recording date and time of the VAUX area, and access to single
// VAUX, AAUX and subcode packs. Every read is checked against frameSize.
#pragma once

#include <cstdint>

namespace difkit {

// Layout of the DIF sequences of a frame: 150 blocks (header block present) unless the
// frame begins with a subcode block ('?', 0x3F), which marks 149-block sequences.
struct DVSequenceLayout {
    uint32_t sequenceBytes = 12000;
    uint32_t blockShift = 0;  // 1 when the header block is missing: every block one earlier
    bool full = true;
};
DVSequenceLayout DVSequenceLayoutOf(const uint8_t* frame, uint32_t frameSize);

// First 5-byte pack with header byte `id` in the VAUX blocks (three per sequence, fifteen
// packs each), searched sequence by sequence; null when there is none.
const uint8_t* DVFindVauxPack(const uint8_t* frame, uint32_t frameSize, uint8_t id);
// First AAUX pack with header byte `id` in the audio blocks (nine per sequence).
const uint8_t* DVFindAauxPack(const uint8_t* frame, uint32_t frameSize, uint8_t id);
// First pack with header byte `id` in the subcode blocks (two per sequence, six sync blocks
// each) that `accept` (when given) approves; null when there is none.
const uint8_t* DVFindSubcodePack(const uint8_t* frame, uint32_t frameSize, uint8_t id,
                                 bool (*accept)(const uint8_t* pack));

struct DVTimecode {
    bool present = false;  // a time code pack (0x13) was found
    bool valid = false;    // its digits form a time code
    bool dropFrame = false;
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
};

struct DVRecordingDate {
    bool datePresent = false, dateValid = false;  // pack 0x62
    int year = 0, month = 0, day = 0;             // four-digit year: 69-99 -> 19xx, else 20xx
    bool timePresent = false, timeValid = false;  // pack 0x63
    int hours = 0, minutes = 0, seconds = 0;
};

// Time code from subcode pack 0x13. The first pack whose digits are valid wins; when
// packs exist but none is valid, present is true and valid false.
DVTimecode DVReadTimecode(const uint8_t* frame, uint32_t frameSize);

// Recording date (VAUX pack 0x62) and time (VAUX pack 0x63).
DVRecordingDate DVReadRecordingDate(const uint8_t* frame, uint32_t frameSize);

// The date of a date pack (0x62) and the time of a time pack (0x63) into `out` (dateValid
// or timeValid set); false, and `out` untouched, when a digit or a field is out of range.
bool DVDecodeDatePack(const uint8_t* pack, DVRecordingDate* out);
bool DVDecodeTimePack(const uint8_t* pack, DVRecordingDate* out);

// Decodes the digits of a time code pack (pack[0] = 0x13); false when a digit or a field
// is out of range (a pack of all-ones bytes is not a time code).
bool DVDecodeTimecodePack(const uint8_t* pack, DVTimecode* out);

}  // namespace difkit
