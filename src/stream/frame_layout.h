// SPDX-License-Identifier: BSD-2-Clause
// How the blocks of one frame lie in its bytes: channels after each other, each channel's
// DIF sequences after each other, 150 blocks per sequence (149 without header blocks).
#pragma once

#include <cstdint>

#include "stream/dif_block_id.h"

namespace difkit {

struct DVFrameLayout {
    int channels = 1;    // 1, 2 or 4
    int sequences = 12;  // per channel: 10 or 12
    int blocks = 150;    // per sequence: 150 or 149

    // Byte offset of the block at `p` (p.position >= 1 when blocks is 149).
    uint32_t Offset(const DVBlockPlace& p) const {
        const int first = DV_SEQUENCE_BLOCKS - blocks;  // 1 without header blocks
        return static_cast<uint32_t>(((p.channel * sequences + p.sequence) * blocks + p.position - first)) *
               DV_BLOCK_BYTES;
    }
    uint32_t Bytes() const { return static_cast<uint32_t>(channels * sequences * blocks) * DV_BLOCK_BYTES; }
    int FirstPosition() const { return DV_SEQUENCE_BLOCKS - blocks; }
    bool Contains(const DVBlockPlace& p) const {
        return p.channel < channels && p.sequence < sequences && p.position >= FirstPosition();
    }
    bool operator==(const DVFrameLayout& o) const {
        return channels == o.channels && sequences == o.sequences && blocks == o.blocks;
    }
    bool operator!=(const DVFrameLayout& o) const { return !(*this == o); }
};

// The place after `p` in transmission order; after the last block of the frame it is the
// first block of the next frame.
inline DVBlockPlace DVNextPlace(const DVBlockPlace& p, const DVFrameLayout& layout) {
    if (p.position + 1 < DV_SEQUENCE_BLOCKS) return {p.channel, p.sequence, p.position + 1};
    const int first = layout.FirstPosition();
    if (p.sequence + 1 < layout.sequences) return {p.channel, p.sequence + 1, first};
    if (p.channel + 1 < layout.channels) return {p.channel + 1, 0, first};
    return {0, 0, first};
}

}  // namespace difkit
