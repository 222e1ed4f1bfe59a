// SPDX-License-Identifier: BSD-2-Clause
// Majority vote over the copies of a subcode or VAUX pack.
#include "qc/pack_vote.h"

#include "info/frame_meta.h"

namespace difkit {
namespace {

constexpr uint32_t kBlock = 80;
constexpr int kCandidates = 8;  // distinct values tracked; rarer ones count as disagreeing

// Calls f(pack) for every 5-byte pack slot of the areas that lies whole inside the frame.
template <typename F>
void ForEachPack(const uint8_t* frame, uint32_t frameSize, uint32_t areas, F&& f) {
    const DVSequenceLayout l = DVSequenceLayoutOf(frame, frameSize);
    const uint32_t n = frameSize / l.sequenceBytes + 1;
    for (uint32_t s = 0; s < n && s < 48; ++s) {
        const uint64_t seq = uint64_t(s) * l.sequenceBytes;
        if (areas & DV_AREA_SUBCODE) {
            for (uint32_t b = 1; b <= 2; ++b)
                for (uint32_t k = 0; k < 6; ++k) {
                    const uint64_t at = seq + kBlock * (b - l.blockShift) + 3 + 8 * k + 3;
                    if (at + 5 <= frameSize) f(frame + at);
                }
        }
        if (areas & DV_AREA_VAUX) {
            for (uint32_t b = 3; b <= 5; ++b)
                for (uint32_t p = 0; p < 15; ++p) {
                    const uint64_t at = seq + kBlock * (b - l.blockShift) + 3 + 5 * p;
                    if (at + 5 <= frameSize) f(frame + at);
                }
        }
    }
}

uint32_t PackValue(const uint8_t* pack, uint32_t mask) {
    return ((uint32_t(pack[1]) << 24) | (uint32_t(pack[2]) << 16) | (uint32_t(pack[3]) << 8) | pack[4]) & mask;
}

}  // namespace

DVPackVote DVVotePack(const uint8_t* frame, uint32_t frameSize, uint8_t id, uint32_t areas,
                      bool (*valid)(const uint8_t* pack), uint32_t mask) {
    DVPackVote vote;
    if (!frame) return vote;
    uint32_t value[kCandidates];
    uint32_t count[kCandidates];
    const uint8_t* first[kCandidates];
    int distinct = 0;
    ForEachPack(frame, frameSize, areas, [&](const uint8_t* pack) {
        if (pack[0] != id) return;
        ++vote.copies;
        if (valid && !valid(pack)) return;
        const uint32_t v = PackValue(pack, mask);
        for (int i = 0; i < distinct; ++i)
            if (value[i] == v) return void(++count[i]);
        if (distinct == kCandidates) return;
        value[distinct] = v, count[distinct] = 1, first[distinct] = pack;
        ++distinct;
    });
    uint32_t best = 0;
    for (int i = 0; i < distinct; ++i)
        if (count[i] > best) best = count[i], vote.winner = first[i];
    vote.disagree = vote.copies - best;
    return vote;
}

bool DVHasPack(const uint8_t* frame, uint32_t frameSize, uint8_t id, uint32_t areas) {
    bool found = false;
    if (frame) ForEachPack(frame, frameSize, areas, [&](const uint8_t* pack) { found = found || pack[0] == id; });
    return found;
}

}  // namespace difkit
