// SPDX-License-Identifier: BSD-2-Clause
// Choosing every block of a merged frame.
#include "merge/merge_blocks.h"

#include <cstring>

#include "stream/dif_block_id.h"

namespace difkit {
namespace {

constexpr uint32_t kBlockBytes = 80;
constexpr size_t kConflictsKept = 8;

bool SameBlock(const DVMergeCopy& a, const DVMergeCopy& b, uint32_t block) {
    return std::memcmp(a.data + block * kBlockBytes, b.data + block * kBlockBytes, kBlockBytes) == 0;
}

// The copy the order prefers: least fault, then fewer faulty blocks in the frame, then the
// earlier take.
int Preferred(const DVMergeCopy* const* c, int n, uint32_t block) {
    int best = 0;
    for (int i = 1; i < n; ++i) {
        const uint8_t fi = c[i]->fault[block], fb = c[best]->fault[block];
        if (fi < fb || (fi == fb && c[i]->errors < c[best]->errors)) best = i;
    }
    return best;
}

// Header, subcode, VAUX: the value held by most received copies, when three or more were
// received and one value leads; -1 otherwise.
int Majority(const DVMergeCopy* const* c, int n, uint32_t block) {
    int received = 0, best = -1, bestVotes = 0;
    bool tie = false;
    for (int i = 0; i < n; ++i) {
        if (c[i]->fault[block] >= DV_MERGE_WRONG_ID) continue;
        ++received;
        int votes = 0;
        for (int j = 0; j < n; ++j)
            if (c[j]->fault[block] < DV_MERGE_WRONG_ID && SameBlock(*c[i], *c[j], block)) ++votes;
        if (votes > bestVotes) {
            best = i, bestVotes = votes, tie = false;
        } else if (votes == bestVotes && best >= 0 && !SameBlock(*c[i], *c[best], block)) {
            tie = true;
        }
    }
    return received >= 3 && !tie ? best : -1;
}

}  // namespace

void DVMergeChooseBlocks(const DVMergeCopy* const* c, int n, uint8_t* out, DVMergeFrameResult* r) {
    const uint32_t blocks = static_cast<uint32_t>(c[0]->fault.size());
    std::memcpy(out, c[0]->data, c[0]->bytes);
    *r = DVMergeFrameResult();
    r->blocks = blocks;
    r->fault.assign(blocks, DV_MERGE_CLEAN);
    for (uint32_t b = 0; b < blocks; ++b) {
        const int section = DVMergeSectionOf(*c[0], b);
        int pick = -1;
        if (section < DV_SECTION_AUDIO) pick = Majority(c, n, b);
        if (pick < 0) pick = Preferred(c, n, b);
        const uint8_t f = c[pick]->fault[b];
        if (f == DV_MERGE_CLEAN && section >= DV_SECTION_AUDIO) {
            for (int i = 0; i < n; ++i) {
                if (i == pick || c[i]->fault[b] != DV_MERGE_CLEAN || SameBlock(*c[pick], *c[i], b)) continue;
                if (r->conflictList.size() < kConflictsKept) r->conflictList.push_back({b, pick, i});
                ++r->conflicts;
                break;
            }
        }
        if (pick != 0) std::memcpy(out + b * kBlockBytes, c[pick]->data + b * kBlockBytes, kBlockBytes);
        ++r->supplied[pick];
        r->fault[b] = f;
        r->faultsLeft += f != DV_MERGE_CLEAN;
        r->repaired += c[0]->fault[b] != DV_MERGE_CLEAN && f == DV_MERGE_CLEAN;
    }
}

void DVMergeCompareVideo(const DVMergeCopy& a, const DVMergeCopy& b, uint32_t* compared, uint32_t* differ) {
    *compared = *differ = 0;
    const uint32_t blocks = static_cast<uint32_t>(a.fault.size());
    if (b.fault.size() != blocks || a.bytes != b.bytes) return;
    for (uint32_t k = 0; k < blocks; ++k) {
        if (a.fault[k] != DV_MERGE_CLEAN || b.fault[k] != DV_MERGE_CLEAN) continue;
        if (DVMergeSectionOf(a, k) != DV_SECTION_VIDEO) continue;
        ++*compared;
        *differ += !SameBlock(a, b, k);
    }
}

bool DVMergeDifferentPicture(uint32_t compared, uint32_t differ) { return compared >= 16 && differ * 10 > compared; }

}  // namespace difkit
