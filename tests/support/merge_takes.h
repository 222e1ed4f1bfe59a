// SPDX-License-Identifier: BSD-2-Clause
// Takes of one constructed tape for the merge tests: a clean source whose frames alternate
// the two pictures of tests/data/sd625_420.dv with their own time codes and recording
// times, and takes made from it with the damage a capture suffers.
#pragma once

#include <cstdint>
#include <vector>

#include "support/qc_story.h"

namespace difkit_test {

// n frames: frame i shows picture i % 2 (or (i + 1) % 2 with `otherPictures`), time code
// 00:00:00:00 + i, recording time 10:00:00 + i / 25 s.
std::vector<StoryFrame> MergeSource(int n, bool otherPictures = false);

// Damage of one take, applied to its frames (frame indices are the source's). kScribble
// writes random bytes over 40 macroblocks that the bitstream check sees as damaged.
struct TakeDamage {
    enum Kind { kSta, kScribble, kDropBlocks, kDropFrame, kStartLate, kEndEarly } kind;
    int frame;      // first frame (kStartLate / kEndEarly: frames cut)
    int count = 1;  // frames affected
    int part = 0;   // kSta: DIF sequences 6 part .. 6 part + 5; kScribble: seed; kDropBlocks: the sequence
};

// The take's bytes: the source with its damage.
std::vector<uint8_t> MakeTake(const std::vector<StoryFrame>& source, const std::vector<TakeDamage>& damage);

}  // namespace difkit_test
