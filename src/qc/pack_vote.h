// SPDX-License-Identifier: BSD-2-Clause
// Majority vote over every copy of a pack in a frame. A frame repeats its subcode packs
// (twelve sync blocks per DIF sequence) and its VAUX packs (45 per sequence); a tape
// dropout corrupts some copies, so the value most copies agree on is the frame's.
#pragma once

#include <cstdint>

namespace difkit {

enum DVPackArea : uint8_t {
    DV_AREA_SUBCODE = 1,
    DV_AREA_VAUX = 2,
};

struct DVPackVote {
    const uint8_t* winner = nullptr;  // a copy holding the majority value (null: no valid copy)
    uint32_t copies = 0;              // copies with the pack's header byte in the areas searched
    uint32_t disagree = 0;            // of those, copies that are invalid or differ from the winner
};

// Votes over the copies of pack `id` in the `areas` (DVPackArea bits) of the frame.
// `valid` (when given) rejects copies whose fields are out of range; `mask` selects the
// bits of pack bytes 1..4 that carry the value (flag bits beside it are not compared).
// Reads nothing outside frame[0, frameSize).
DVPackVote DVVotePack(const uint8_t* frame, uint32_t frameSize, uint8_t id, uint32_t areas,
                      bool (*valid)(const uint8_t* pack), uint32_t mask);

// True when the frame holds a pack with header byte `id` in the areas.
bool DVHasPack(const uint8_t* frame, uint32_t frameSize, uint8_t id, uint32_t areas);

}  // namespace difkit
