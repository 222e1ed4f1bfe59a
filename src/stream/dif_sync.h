// SPDX-License-Identifier: BSD-2-Clause
// When a position of the input is in step with a DIF stream: a run of consecutive
// blocks whose IDs follow each other as the DIF sequence layout predicts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream/byte_window.h"
#include "stream/dif_block_id.h"

namespace difkit {

// Blocks of a run that puts the reader in step. The first ID must be one a DIF stream can
// have (about 1 in 150 random IDs is) and each further one must follow its predecessor
// exactly in 20 bits (section type, reserved bit, sequence, channel, reserved bits, block
// number), so random bytes pass at a position with a chance of about 2^-67.
constexpr int DV_SYNC_BLOCKS = 4;

// True when a block with ID `id` can follow the block at `p`: within a sequence only the
// next position; after a sequence's last block, the first block (header, or subcode 0
// without header blocks) of the next sequence of the channel, of sequence 0 of the next
// channel or of sequence 0 of the first channel (a new frame).
bool DVFollows(const DVBlockPlace& p, const uint8_t* id);

// True when DV_SYNC_BLOCKS blocks starting at byte `at` of the window follow each other
// (needs DV_SYNC_BLOCKS x 80 bytes from `at`). Sets *first to the first block's place.
bool DVSyncRunAt(const DVByteWindow& window, size_t at, DVBlockPlace* first);

// The first position from `from` at which DVSyncRunAt holds, or window.Size() when none
// does among the positions that have DV_SYNC_BLOCKS x 80 bytes in the window; *checked is
// then the first position not yet examined.
size_t DVFindSync(const DVByteWindow& window, size_t from, DVBlockPlace* first, size_t* checked);

}  // namespace difkit
