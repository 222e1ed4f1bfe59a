// SPDX-License-Identifier: BSD-2-Clause
// What the stream reader hands out: one whole frame with its blocks placed by their IDs,
// the record of what the transfer lost in it, and the summary of the whole stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/dv_type.h"
#include "stream/dif_block_id.h"

namespace difkit {

// What became of one block of a frame.
enum DVBlockState : uint8_t {
    DV_BLOCK_ABSENT = 0,    // (internal: not received yet)
    DV_BLOCK_PRESENT = 1,   // received with the ID of its place
    DV_BLOCK_WRONG_ID = 2,  // received where the sequence predicted it, ID corrupted (the
                            // ID is rewritten, the 77 bytes after it are as received)
    DV_BLOCK_FILLED = 3,    // not received: filled in by the reader (see DVStreamFrame)
};

// One DIF sequence of a frame (channel c, sequence s is entry c x sequencesPerChannel + s).
struct DVSequenceBlocks {
    uint16_t missing[DV_SECTION_TYPES];  // filled blocks by section type (header .. video)
    uint16_t repeated;                   // further copies of blocks already held, dropped
    uint16_t wrongId;                    // blocks placed by prediction (DV_BLOCK_WRONG_ID)
};

// Bytes between DIF blocks that are not blocks: skipped.
struct DVJunkSpan {
    uint64_t offset;  // in the input
    uint64_t length;
};

// One frame. Everything it points to belongs to the reader and stays valid until the
// reader's next Feed, Finish or Reset call (`data` is null once the bytes were taken
// with DVStreamReader::TakeFrameBytes).
//
// The frame is always whole: `bytes` follow its type (sequences x 150 or 149 blocks of
// 80 bytes) and every block sits where its ID says. Blocks the transfer lost are filled:
//   video   ID of the place, STA 0xF (damaged, not concealed), QNO 0, data 0xFF: the
//           decoder leaves the macroblock out (and conceals it when asked to);
//   audio   ID of the place, the AAUX pack of the same block of a neighbouring sequence
//           of the same half (or 0xFF), samples all error codes (0x8000, or 0x800 when the
//           half's source pack names 12-bit coding): they decode as error samples;
//   header, subcode, VAUX
//           a copy of the same block of another DIF sequence that carries the same packs
//           (same channel and parity of sequence first, then the other channels, then the
//           previous frame), with the ID of its place; without any, the ID and 0xFF bytes
//           (a header then names the system its sequence count implies).
// `blockState` says exactly which blocks were filled, so that the deck's damage flags
// (STA) in the received video blocks are never confused with transfer loss.
struct DVStreamFrame {
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;
    DVTypeCode type = 0;  // DVDetectType of the assembled frame (height 0)
    uint64_t index = 0;   // 0 for the first frame handed out, then 1, 2, ...
    uint64_t offset = 0;  // input offset of the first byte of the first block read
    uint64_t end = 0;     // input offset one past the last block read

    int channels = 0;             // 1 (25 Mb/s), 2 (50 Mb/s, 720-line) or 4 (1080-line)
    int sequencesPerChannel = 0;  // 10 (525/60 family) or 12 (625/50 family)
    int blocksPerSequence = 0;    // 150, or 149 without header blocks

    uint32_t blocks = 0;         // blocks of a whole frame of its type
    uint32_t present = 0;        // received (DV_BLOCK_PRESENT or DV_BLOCK_WRONG_ID)
    uint32_t missing = 0;        // filled in (DV_BLOCK_FILLED)
    uint32_t repeated = 0;       // further copies dropped (the first clean copy is kept)
    uint32_t wrongId = 0;        // received with a corrupted ID, placed by prediction
    uint32_t stray = 0;          // received with an ID outside this frame's type, dropped (a frame
                                 // has present + stray >= 149: one sequence's worth of blocks)
    bool shortFrame = false;     // its blocks stopped early: the last block is missing
    bool headerFilled = false;   // the first DIF sequence's header block was filled in
    bool subcodeFilled = false;  // ... one of its subcode blocks
    bool vauxFilled = false;     // ... one of its VAUX blocks

    uint64_t junkBefore = 0;           // junk bytes between the previous frame's last block
                                       // (the input start for the first frame) and this one's first
    uint32_t lostBefore = 0;           // frames judged lost between the previous frame and this one
    const DVJunkSpan* junk = nullptr;  // junk spans after the previous frame's last block up
    size_t junkCount = 0;              // to this frame's last block, in input order (at most
                                       // DVStreamReader::kMaxSpans; see there)

    const uint8_t* blockState = nullptr;            // `blocks` DVBlockState values in frame order
    const DVSequenceBlocks* perSequence = nullptr;  // channels x sequencesPerChannel entries
};

enum class DVStreamOutcome : uint8_t {
    kDV,        // at least one frame
    kEmpty,     // no bytes at all
    kTooShort,  // fewer bytes than one DIF sequence (11,920)
    kNoSync,    // no run of blocks anywhere that a DV stream would have
};

struct DVStreamSummary {
    uint64_t bytes = 0;   // input bytes fed
    uint64_t frames = 0;  // frames handed out
    uint64_t junkSpans = 0;
    uint64_t junkBytes = 0;
    uint64_t lostFrames = 0;                            // sum of the frames' lostBefore
    uint64_t fragments = 0;                             // runs of blocks too short to pass on as a frame (fewer
    uint64_t fragmentBlocks = 0;                        // than one DIF sequence's worth), and their blocks
    uint64_t trailingJunk = 0;                          // junk bytes after the last frame's last block
    uint64_t trailingFragments = 0;                     // fragments after the last frame (frames cut too short to
                                                        // pass on; not in lostFrames, which no later frame carries)
    DVStreamOutcome outcome = DVStreamOutcome::kEmpty;  // final once Finish has run
};

}  // namespace difkit
