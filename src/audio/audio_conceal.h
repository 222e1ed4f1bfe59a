// SPDX-License-Identifier: BSD-2-Clause
// Concealment of error samples in one channel of interleaved PCM.
#pragma once

#include <cstdint>

#include "audio/audio_decode.h"

namespace difkit {

// Replaces the samples pcm[i * stride] whose bad[i * stride] is set, i < count: with
// Interpolate, linearly between the nearest good samples before and after (a run that
// touches either end of the channel has no such pair and becomes silence); with Silence,
// by zero.
void DVConcealChannel(int16_t* pcm, const uint8_t* bad, int count, int stride, DVAudioConceal mode);

}  // namespace difkit
