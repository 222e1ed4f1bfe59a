// SPDX-License-Identifier: BSD-2-Clause
// The 12-bit four-channel 525/60 clip tests/data/sd525_411_12bit.dv: known 12-bit codes
// packed into the audio blocks of a 525/60 clip by the DV audio rules, written here
// independently of the library's decoder.
#pragma once

#include <cstdint>
#include <vector>

namespace difkit_test {

constexpr int kAudio12Frames = 2;

// Samples per channel in frame `frame` (unlocked 32 kHz: 1068, then 1066).
int Audio12Samples(int frame);

// The 12-bit code (-2047..2047; -2048 is the error code and never used) of sample n of
// channel `channel` (0..3: pair 0 left, right, pair 1 left, right) in frame `frame`.
// Each channel is a ramp through every code, at its own speed and phase.
int Audio12Code(int channel, int frame, int n);

// Replaces the audio blocks of every 120000-byte frame of `clip` (a 525/60 clip with
// header blocks) with 32 kHz 12-bit four-channel audio: source and source-control packs
// and the codes above. Returns the new clip (empty when `clip` is not 525/60 frames).
std::vector<uint8_t> BuildAudio12Clip(const std::vector<uint8_t>& clip);

}  // namespace difkit_test
