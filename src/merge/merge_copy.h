// SPDX-License-Identifier: BSD-2-Clause
// One take's copy of a frame, judged block by block for merging: which of its DIF blocks
// are clean, and the keys (time code, recording date and time) that align it with the
// other takes' copies of the same frame.
#pragma once

#include <cstdint>
#include <vector>

#include "base/dv_type.h"
#include "info/frame_meta.h"

namespace difkit {

struct DVStreamFrame;
struct DVQcScratch;

// What is wrong with one copy of a block; 0 is clean, higher is worse.
enum DVMergeFault : uint8_t {
    DV_MERGE_CLEAN = 0,
    DV_MERGE_DECK_CONCEALED = 1,  // video: STA says the deck replaced the macroblock
    DV_MERGE_BIT_ERROR = 2,       // video: bitstream error in its segment; audio: error samples
    DV_MERGE_WRONG_ID = 3,        // received with a corrupted ID
    DV_MERGE_STA_DAMAGED = 4,     // video: STA bit 0 (damaged, not concealed)
    DV_MERGE_FILLED = 5,          // lost in the transfer, filled in by the reader
};

// Time code and recording date/time of a frame, as voted over its pack copies.
struct DVMergeKey {
    bool timecodeValid = false;
    bool recordingValid = false;
    int32_t timecode = 0;   // hours, minutes, seconds, frames packed as 0xHHMMSSFF
    int64_t recording = 0;  // YYYYMMDDhhmmss
};

// True when both keys say they are the same frame: the time codes agree and, where both
// carry one, the recording dates and times too. Keys without a time code never agree.
bool DVMergeSameKey(const DVMergeKey& a, const DVMergeKey& b);

struct DVMergeCopy {
    const uint8_t* data = nullptr;  // the frame (whole-size, blocks placed by ID)
    uint32_t bytes = 0;
    DVTypeCode type = 0;
    int sequences = 0;           // DIF sequences of the frame, over all channels
    int blocksPerSequence = 0;   // 150, or 149 without header blocks
    std::vector<uint8_t> fault;  // DVMergeFault per block, in frame order
    uint32_t errors = 0;         // blocks with a fault
    DVMergeKey key;
    std::vector<uint16_t> bitErrors;  // macroblocks (135 per DIF sequence) the bitstream check flagged
};

// Judges the frame `data` (`rec` is the stream reader's record of it; its blockState
// gives the transfer's losses). `scratch` is per thread. `out->data` points at `data`.
// `bitErrors`: the bitstream check's result for a frame of the same bytes, when known
// (the check, most of the work, is then skipped); null to run it. Reads nothing outside
// data[0, rec.bytes).
void DVMergeJudge(const uint8_t* data, const DVStreamFrame& rec, DVQcScratch* scratch, DVMergeCopy* out,
                  const std::vector<uint16_t>* bitErrors = nullptr);

// Section type of block `b` (frame order) of a copy: DV_SECTION_HEADER .. DV_SECTION_VIDEO.
int DVMergeSectionOf(const DVMergeCopy& c, uint32_t b);

}  // namespace difkit
