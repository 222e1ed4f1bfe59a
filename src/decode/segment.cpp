// SPDX-License-Identifier: BSD-2-Clause
#include "decode/segment.h"

#include <cstring>

#include "base/damage.h"
#include "decode/bit_reader.h"
#include "decode/scan_tables.h"
#include "decode/vlc_tables.h"

namespace difkit {

void DVInitMacroblockWork(DVMacroblockWork* mb, int blockCount) {
    for (int i = 0; i < 8; ++i) {
        mb->blocks[i] = DVBlockWork{};
        mb->blocks[i].coeffs = mb->coeffs[i];
        mb->blocks[i].scan = DVScan88;
    }
    std::memset(mb->coeffs, 0, sizeof mb->coeffs);
    mb->x = mb->y = 0;
    mb->qno = mb->sta = 0;
    mb->data = nullptr;
    mb->blockCount = blockCount == 8 ? 8 : 6;
}

void DVStartMacroblock(DVMacroblockWork* mb, const uint8_t* p, int32_t x, int32_t y) {
    mb->qno = p[0] & 15;
    mb->sta = p[0] >> 4;
    mb->data = p + 1;
    mb->x = x;
    mb->y = y;
}

namespace {

// Clears a 16-byte aligned coefficient block with 16-byte stores (a library memset of
// 128 bytes may take a string instruction whose start-up costs more than the stores).
DV_ALWAYS_INLINE void ClearBlock(int16_t* c) {
#if defined(__GNUC__)
    typedef int16_t Vec8 __attribute__((vector_size(16), aligned(16)));
    Vec8* v = reinterpret_cast<Vec8*>(c);
    const Vec8 zero = {0, 0, 0, 0, 0, 0, 0, 0};
    v[0] = zero, v[1] = zero, v[2] = zero, v[3] = zero;
    v[4] = zero, v[5] = zero, v[6] = zero, v[7] = zero;
#else
    std::memset(c, 0, 64 * sizeof(int16_t));
#endif
}

// A block that ran out of bits waits in a pending list (its position and the unread bits
// of an incomplete code are saved in its DVBlockWork); a block that ended before its area
// did leaves its reader as a spare-bits descriptor. A block enters a list at most once
// and leaves at most one descriptor, so a macroblock's lists need one entry per block and
// the segment's lists one per block of the five macroblocks.
template <int kCapacity>
struct BlockList {
    DVBlockWork* item[kCapacity];
    int head = 0;
    int count = 0;
};

// The descriptors of a segment stay where pass 1 made them: a macroblock's spare list is
// its run of this array, and the segment's spare list is the whole array, less the
// descriptors whose bits pass 2 used up (budget 0). No descriptor is copied (a copy right
// after the decoder's field stores would wait for them to reach the cache).
template <int kCapacity>
struct SpareStore {
    DVBitReader item[kCapacity];
    int count = 0;
};

// Header of a block area and its coefficient block cleared: DC x 8 in coefficient 0.
// Returns the area's first 16 bits.
DV_ALWAYS_INLINE uint32_t StartBlock(DVBlockWork* blk, DVBitReader* r, const uint8_t* area, int acBits, bool hd) {
    const uint32_t h = DVBitReaderStart(r, area, acBits);
    int16_t* c = blk->coeffs;
    ClearBlock(c);
    blk->classNo = int32_t((h >> 4) & 3);
    blk->mode = int32_t((h >> 6) & 1);
    blk->scan = (!hd && blk->mode) ? DVScan248 : DVScan88;
    c[0] = int16_t((int16_t(uint16_t(h)) >> 7) * 8);  // 9-bit two's complement DC
    return h;
}

// The end-of-block code and its length, from the code table.
struct EobCode {
    uint32_t bits;
    int length;
};

constexpr EobCode FindEob() {
    for (uint32_t v = 0; v < 256; ++v) {
        const DVVlcPrefix p = DVVlcPrefixTable[v];
        if (p.length <= 8 && DVVlcCodeTable[p.base].increment == 64) return {v >> (8 - p.length), p.length};
    }
    return {0, 0};
}

inline constexpr EobCode kEob = FindEob();
// The 4 bits after a block header are the last ones the reader's start fetched.
static_assert(kEob.length == 4, "end of block must fill the bits after the header");

// A block whose header is followed directly by the end of block (every block without AC
// coefficients): the block finishes on the bits already held, without a refill or a
// table lookup. The reader then holds no bits and continues at the area's third byte,
// which gives later readers of its spare bits the same bit sequence.
DV_ALWAYS_INLINE bool EndsAfterHeader(uint32_t h, DVBitReader* r) {
    if ((h & 0xF) != kEob.bits) return false;
    r->reg = 0;
    r->n = 0;
    r->budget -= kEob.length;
    return true;
}

// The block ran out of bits: keep its position and the budget's unread bits.
DV_ALWAYS_INLINE void Suspend(DVBlockWork* blk, const DVBitReader* r, int position) {
    blk->position = position;
    blk->partialBits = DVBitReaderRest(r);
    blk->partialCount = r->budget;
}

// Feeds the spare bits of `r` to the pending blocks from the list's head on. Returns with
// the list exhausted (r may keep bits) or with r's bits used up.
template <int kCapacity>
DV_ALWAYS_INLINE void Feed(DVBitReader* r, BlockList<kCapacity>* pending, int limit) {
    while (pending->head < pending->count) {
        DVBlockWork* blk = pending->item[pending->head];
        DVBitReaderJoin(r, blk->partialBits, blk->partialCount);
        int position = blk->position;
        if (!DVDecodeCodes(r, blk->coeffs, blk->scan, &position, limit)) {
            Suspend(blk, r, position);
            r->budget = 0;
            return;
        }
        ++pending->head;
        if (r->budget == 0) return;
    }
}

// A macroblock's data on the decoder's stack: the 78 bytes its record guarantees (76 of
// block areas, 2 more), then zeros, so that the readers' eight-byte refills, which read
// at most fifteen bytes past an area's end, stay inside it.
constexpr int kDataBytes = 78;
constexpr int kPaddedBytes = 96;
static_assert(kPaddedBytes >= 76 + 15, "a refill past the last area's end must fit");

DV_ALWAYS_INLINE void CopyPadded(uint8_t* dst, const uint8_t* src) {
    std::memset(dst + 64, 0, kPaddedBytes - 64);
    std::memcpy(dst, src, 64);
    std::memcpy(dst + kDataBytes - 16, src + kDataBytes - 16, 16);
}

// kLimit >= 0: the zigzag limit as a constant, which `limit` then repeats. The decoder
// compares every position with it; a limit only known at run time takes a register in
// the code loop, where none is spare (it went to the stack), or the stack.
template <bool kHD, bool kThreePass, int kLimit = -1>
void DecodeSegmentT(DVMacroblockWork* mbs, int runLimit) {
    const int limit = kLimit >= 0 ? kLimit : runLimit;
    constexpr int kBlocks = kHD ? 8 : 6;
    const int* const areaBytes = kHD ? DVAreaBytesHD : DVAreaBytesSD;
    const int* const areaBits = kHD ? DVAreaBitsHD : DVAreaBitsSD;
    BlockList<5 * kBlocks> segPending;
    SpareStore<5 * kBlocks> spares;
    int errorMark = 0;
    alignas(32) uint8_t data[5][kPaddedBytes];

    for (int m = 0; m < 5; ++m) {
        DVMacroblockWork* mb = &mbs[m];
        if (mb->sta & 1) continue;
        BlockList<kBlocks> mbPending;
        const int mbSpareStart = spares.count;
        CopyPadded(data[m], mb->data);
        const uint8_t* area = data[m];
        for (int b = 0; b < kBlocks; ++b) {
            DVBlockWork* blk = &mb->blocks[b];
            DVBitReader r;
            const uint32_t h = StartBlock(blk, &r, area, areaBits[b], kHD);
            area += areaBytes[b];
            int position = 0;
            const bool dcOnly = EndsAfterHeader(h, &r);
            blk->dcOnly = dcOnly;
            const bool finished = dcOnly || DVDecodeCodes(&r, blk->coeffs, blk->scan, &position, limit);
            if (!kThreePass) continue;
            if (!finished) {
                Suspend(blk, &r, position);
                mbPending.item[mbPending.count++] = blk;
            } else if (r.budget > 0) {
                spares.item[spares.count++] = r;
            }
        }
        if (!kThreePass) continue;

        for (int s = mbSpareStart; s < spares.count && mbPending.head < mbPending.count; ++s)
            Feed(&spares.item[s], &mbPending, limit);
        errorMark |= mb->sta & 9;
        if (errorMark == 0)
            for (int i = mbPending.head; i < mbPending.count; ++i)
                segPending.item[segPending.count++] = mbPending.item[i];
    }
    if (!kThreePass) return;

    for (int s = 0; s < spares.count && segPending.head < segPending.count; ++s)
        if (spares.item[s].budget > 0) Feed(&spares.item[s], &segPending, limit);
}

int ClampLimit(int limit) { return limit < 0 ? 0 : limit > 63 ? 63 : limit; }

}  // namespace

void DVDecodeSegment(DVMacroblockWork* mb) { DecodeSegmentT<false, true>(mb, 63); }
void DVDecodeSegmentOwnBits(DVMacroblockWork* mb) { DecodeSegmentT<false, false>(mb, 63); }
void DVDecodeSegmentHalf(DVMacroblockWork* mb) { DecodeSegmentT<false, false>(mb, 24); }
void DVDecodeSegmentHD(DVMacroblockWork* mb, int limit) {
    if (limit >= 63) DecodeSegmentT<true, true, 63>(mb, 63);  // every full-size decode
    else DecodeSegmentT<true, true>(mb, ClampLimit(limit));
}
void DVDecodeSegmentHDHalf(DVMacroblockWork* mb) { DecodeSegmentT<true, false>(mb, 24); }

}  // namespace difkit
