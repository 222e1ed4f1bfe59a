// SPDX-License-Identifier: BSD-2-Clause
// The macroblocks of a frame that the transfer lost, told apart from the deck's damage:
// the stream reader fills a lost video block with STA 0xF, so a damage map counts it as
// damaged although the deck reported nothing there.
#pragma once

#include <array>
#include <cstdint>

#include "base/damage_map.h"
#include "support/input/frame_source.h"

namespace difkit_cli {

struct TransferLoss {
    uint32_t macroblocks = 0;  // picture macroblocks whose video block was filled in
    std::array<uint32_t, difkit::DV_MAX_DIF_SEQUENCES> perSequence{};
};

// Takes the macroblocks whose video block the reader filled in out of `map`'s damage
// counts (damaged, per sequence, STA "not concealed") and returns them. `fullSequences`:
// the frame's DIF sequences have header blocks (150 blocks each, else 149).
TransferLoss SeparateTransferLoss(const difkit_support::FrameBlocks& blocks, bool fullSequences,
                                  difkit::DVDamageMap* map);

}  // namespace difkit_cli
