// SPDX-License-Identifier: BSD-2-Clause
// Damaged frames made from the clean clips: STA set on chosen macroblocks.
#pragma once

#include <cstdint>
#include <vector>

namespace difkit_test {

// Sets the STA field of macroblock m (DIF order: 135 i + 5 k + j) of `frame` to `sta`.
// The frame's DIF sequences must carry their header block (as the committed clips do).
void SetSta(std::vector<uint8_t>* frame, int m, int sta);

// Marks damaged (STA 0xF) every macroblock of DIF sequences first, first + step, ...
void DamageSequences(std::vector<uint8_t>* frame, int sequences, int first, int step);

// Marks damaged whole video segments (five macroblocks each) spread over the frame:
// every `stride`-th segment from `first`. Whole segments, because a segment's
// macroblocks share their spare bits: a damaged one changes how the others decode.
void DamageSegments(std::vector<uint8_t>* frame, int sequences, int first, int stride);

}  // namespace difkit_test
