// SPDX-License-Identifier: BSD-2-Clause
// 12-bit non-linear audio codes to 16-bit linear values.
//
// The 12-bit code is piecewise linear in eight segments per sign: codes 0..511 are the
// linear values themselves; each following run of 256 codes doubles the step
// (512..767 step 2, 768..1023 step 4, ... 1792..2047 step 64). Negative codes mirror the
// positive ones under one's complement: code ~c stands for value ~value(c).
#include "audio/audio_decode.h"

namespace difkit {

int16_t DVAudioExpand12(int code) {
    if (code < 0) return static_cast<int16_t>(~DVAudioExpand12(~code));
    if (code < 512) return static_cast<int16_t>(code);
    const int shift = (code >> 8) - 1;  // 1..6
    return static_cast<int16_t>((code - (shift << 8)) << shift);
}

}  // namespace difkit
