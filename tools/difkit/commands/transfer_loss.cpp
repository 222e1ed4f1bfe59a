// SPDX-License-Identifier: BSD-2-Clause
#include "commands/transfer_loss.h"

#include "base/geometry.h"
#include "stream/stream_frame.h"

namespace difkit_cli {

TransferLoss SeparateTransferLoss(const difkit_support::FrameBlocks& blocks, bool fullSequences,
                                  difkit::DVDamageMap* map) {
    TransferLoss loss;
    if (blocks.missing == 0 || map->macroblocks <= 0) return loss;
    const uint32_t* offsets = fullSequences ? difkit::DVDifOffsets150 : difkit::DVDifOffsets149;
    for (int m = 0; m < map->macroblocks; ++m) {
        difkit::DVMacroblockDamage& e = map->mb[m];
        if (e.fate == difkit::DV_MB_ABSENT) continue;
        const size_t block = offsets[m] / difkit::DV_BLOCK_BYTES;
        if (block >= blocks.blockState.size() || blocks.blockState[block] != difkit::DV_BLOCK_FILLED) continue;
        const int seq = m / 135;
        ++loss.macroblocks;
        ++loss.perSequence[static_cast<size_t>(seq)];
        if (e.fate != difkit::DV_MB_DAMAGED) continue;
        --map->damaged;
        --map->perSequence[seq];
        if (difkit::DVClassifySta(e.sta) == difkit::DV_STA_NOT_CONCEALED)
            --map->staClasses[difkit::DV_STA_NOT_CONCEALED];
    }
    return loss;
}

}  // namespace difkit_cli
