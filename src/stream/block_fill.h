// SPDX-License-Identifier: BSD-2-Clause
// Filling in the blocks of a frame that the transfer lost (see DVStreamFrame for what
// each section type gets and why).
#pragma once

#include <cstdint>

#include "stream/frame_layout.h"

namespace difkit {

// A frame's bytes with their layout and slot states (DVBlockState by DVSlotOf).
struct DVFrameView {
    uint8_t* data = nullptr;
    DVFrameLayout layout;
    uint8_t* state = nullptr;
};

// Fills the missing header, subcode and VAUX blocks of every sequence of `frame`'s
// layout from the frame itself, else from `previous` (data may be null), else with
// their IDs and 0xFF bytes. Marks them DV_BLOCK_FILLED.
void DVFillControlBlocks(const DVFrameView& frame, const DVFrameView& previous);

// Fills the missing audio and video blocks of `frame`'s layout; marks them DV_BLOCK_FILLED.
void DVFillEssenceBlocks(const DVFrameView& frame);

}  // namespace difkit
