// SPDX-License-Identifier: BSD-2-Clause
// Damaged macroblocks: the one test the decoder applies to every compressed macroblock,
// and a whole-frame count of them without decoding.
#pragma once

#include <cstdint>

#include "base/dv_type.h"

namespace difkit {

// A macroblock is damaged when bit 0 of its STA field (the high nibble of the STA/QNO
// byte, byte 3 of its video DIF block) is set.
inline bool DVStaDamaged(int sta) { return (sta & 1) != 0; }
inline bool DVMacroblockDamaged(uint8_t staQnoByte) { return DVStaDamaged(staQnoByte >> 4); }

// The STA/QNO byte and the 76 data bytes of a macroblock's DIF block.
constexpr uint32_t DV_MACROBLOCK_BYTES = 77;

// A segment is decoded only when the DIF blocks of all five of its macroblocks lie whole
// inside the first `usable` bytes of the frame; otherwise its macroblocks are missing.
inline bool DVSegmentInside(const uint32_t* offsets, uint32_t usable) {
    bool inside = true;
    for (int j = 0; j < 5; ++j)
        if (offsets[j] > usable || usable - offsets[j] < DV_MACROBLOCK_BYTES) inside = false;
    return inside;
}

constexpr int DV_MAX_DIF_SEQUENCES = 48;

struct DVDamageReport {
    bool known = false;                                       // the type has a geometry; nothing else is set otherwise
    uint32_t macroblocks = 0;                                 // macroblocks of the picture (absent segments left out)
    uint32_t damaged = 0;                                     // of those, marked damaged or lying past the frame's end
    uint32_t missing = 0;                                     // of the damaged ones, those past the frame's end
    int sequences = 0;                                        // DIF sequences of the type
    uint32_t perSequence[DV_MAX_DIF_SEQUENCES] = {};          // damaged macroblocks per DIF sequence
    uint32_t sequenceMacroblocks[DV_MAX_DIF_SEQUENCES] = {};  // picture macroblocks per sequence
};

// Counts what the decoder's segment loop would count for this frame: every segment of
// the type's placement table that is part of the picture, five macroblocks each, a
// macroblock being damaged when its STA says so or when its DIF block does not lie whole
// inside frame[0, frameSize). 720-line frames use the table half that frame byte 1
// selects, as the decoder does. Reads nothing outside frame[0, frameSize).
DVDamageReport DVScanDamage(const uint8_t* frame, uint32_t frameSize, DVTypeCode type);

}  // namespace difkit
