// SPDX-License-Identifier: BSD-2-Clause
// The choice of every DIF block of a merged frame from the takes' copies of it.
//
// Video and audio: the least faulty copy (DVMergeFault); among equally good copies the
// one of the take with fewer faulty blocks in the frame, then the earlier take. Header,
// subcode and VAUX: the value most received copies hold when three or more copies were
// received and one value leads; else as for video. Clean copies that hold different bytes
// are counted as conflicts (the chosen copy follows the same order).
#pragma once

#include <cstdint>
#include <vector>

#include "merge/merge_copy.h"

namespace difkit {

constexpr int DV_MERGE_MAX_TAKES = 32;

struct DVMergeConflict {
    uint32_t block;  // frame order
    int chosen;      // index into the copies
    int other;       // a copy with different clean bytes
};

struct DVMergeFrameResult {
    uint32_t blocks = 0;
    uint32_t supplied[DV_MERGE_MAX_TAKES] = {};  // blocks taken from each copy
    uint32_t faultsLeft = 0;                     // blocks of the merged frame whose copy has a fault
    uint32_t repaired = 0;                       // blocks faulty in the first copy, clean in the merged frame
    uint32_t conflicts = 0;                      // blocks whose clean copies disagree
    std::vector<DVMergeConflict> conflictList;   // the first few
    std::vector<uint8_t> fault;                  // DVMergeFault of the chosen copy per block
};

// Writes the merged frame into `out` (copies[0].bytes bytes). Every copy must have the
// same size and block layout as copies[0]; 1 <= n <= DV_MERGE_MAX_TAKES.
void DVMergeChooseBlocks(const DVMergeCopy* const* copies, int n, uint8_t* out, DVMergeFrameResult* result);

// Video blocks clean in both copies (of the same layout), and how many of them differ.
void DVMergeCompareVideo(const DVMergeCopy& a, const DVMergeCopy& b, uint32_t* compared, uint32_t* differ);

// True when the clean video blocks the copies share show another picture: at least 16
// compared and more than one in ten different.
bool DVMergeDifferentPicture(uint32_t compared, uint32_t differ);

}  // namespace difkit
