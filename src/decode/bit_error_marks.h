// SPDX-License-Identifier: BSD-2-Clause
// Macroblocks with bitstream errors handed to concealment: their STA is marked damaged,
// so that a decode of the marked frame leaves them out (and conceals them when asked),
// as it does with the macroblocks the deck flagged.
#pragma once

#include <cstdint>

#include "base/dv_type.h"
#include "decode/segment_check.h"

namespace difkit {

// Sets STA bit 0 of every macroblock `report` lists (DVCheckFrameBits of this frame and
// type) in `frame`; returns how many it marked. Writes nothing outside frame[0, frameSize).
uint32_t DVMarkBitErrors(uint8_t* frame, uint32_t frameSize, DVTypeCode type, const DVBitCheckReport& report);

}  // namespace difkit
