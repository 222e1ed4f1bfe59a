// SPDX-License-Identifier: BSD-2-Clause
// Bitstream check of the video segments: the segment decoders' three passes over the
// variable-length codes, with positions and bit counts only.
#include "decode/segment_check.h"

#include <cstring>

#include "decode/bit_reader.h"
#include "decode/vlc_tables.h"

namespace difkit {
namespace {

// A macroblock's STA/QNO byte and 76 data bytes, then zeros: reading eight bytes at any
// bit position up to the end of the data stays inside.
constexpr uint32_t kReadBytes = DV_MACROBLOCK_BYTES + 8;
constexpr int kPaddedBytes = 96;
static_assert(kPaddedBytes >= int(kReadBytes), "a look-up at the data's end must fit");

constexpr int kLastPosition = 63;
constexpr int kEndOfBlock = 64;            // the end-of-block code's increment
constexpr uint32_t kEndOfBlockBits = 0x6;  // 0110
static_assert(DVVlcPrefixTable[kEndOfBlockBits << 4].length == 4 &&
                  DVVlcCodeTable[DVVlcPrefixTable[kEndOfBlockBits << 4].base].increment == kEndOfBlock,
              "0110 must be the end of block");

// A block's state between passes: the position reached and the bits of a code that did
// not fit (right-aligned, fewer than 16).
struct BlockState {
    int32_t position;
    uint32_t partialBits;
    int32_t partialCount;
    int32_t mb;
    int32_t block;
};

// Bits [pos, end) of one macroblock's data, counted from its first data byte.
struct BitSource {
    const uint8_t* data;
    int32_t pos;
    int32_t end;
    int32_t mb;  // the macroblock and block whose area holds the bits
    int32_t block;
};

// The 16 bits from bit `bit` of the data on, big-endian (reads four bytes).
inline uint32_t Peek16(const uint8_t* d, int32_t bit) {
    uint32_t v;
    std::memcpy(&v, d + (bit >> 3), sizeof v);
#if defined(__GNUC__)
    v = __builtin_bswap32(v);
#else
    v = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
#endif
    return (v << (bit & 7)) >> 16;
}

// The escapes whose argument the code table leaves unassigned; w starts with the code.
inline bool UnassignedCode(uint32_t w) {
    const uint32_t top7 = w >> 9;
    if (top7 == 0x7E) {
        const uint32_t run = (w >> 3) & 63;
        return run < 6 || run > 61;
    }
    return top7 == 0x7F && ((w >> 1) & 255) < 23;
}

enum Step { kNext, kEnded, kOutOfBits };

// One code of `length` bits and position increment `increment` against the block: it
// does not fit in the `avail` bits left, or it ends the block, or the block goes on.
// *used grows by the bits taken. After a coefficient at position 63 a code other than the
// end of block is not taken: the block ends before it.
inline Step TakeCode(int length, int increment, int avail, int* used, int* position, uint8_t* errors) {
    if (length > avail - *used) return kOutOfBits;
    if (*position == kLastPosition && increment != kEndOfBlock) return kEnded;
    *used += length;
    if (increment == kEndOfBlock) return kEnded;
    *position += increment;
    if (*position > kLastPosition) {
        *errors |= DV_BITERR_PAST_BLOCK;
        return kEnded;
    }
    return kNext;
}

inline bool EndBlock(BlockState* blk, BitSource* src, int position, int used) {
    blk->position = position;
    blk->partialCount = 0;
    src->pos += used;
    return true;
}

// The first code of a block that waits with partial bits: those bits, then src's.
Step TakeJoinedCode(BlockState* blk, BitSource* src, uint8_t* errors) {
    const int count = blk->partialCount;
    const int avail = count + (src->end - src->pos);
    const uint32_t w = ((blk->partialBits << (16 - count)) | (Peek16(src->data, src->pos) >> count)) & 0xFFFF;
    const DVVlcPrefix pre = DVVlcPrefixTable[w >> 8];
    const DVVlcEntry e = DVVlcCodeTable[pre.base + ((w >> (16 - pre.length)) & pre.mask)];
    int used = 0;
    const Step step = TakeCode(pre.length, e.increment, avail, &used, &blk->position, errors);
    if (step == kOutOfBits) {
        blk->partialBits = w >> (16 - avail);
        blk->partialCount = avail;
        src->pos = src->end;
        return kOutOfBits;
    }
    if (used && w >= 0xFC00 && UnassignedCode(w)) *errors |= DV_BITERR_BAD_CODE;
    blk->partialCount = 0;
    if (used) src->pos += used - count;  // a partial code is always shorter than its code
    return step;
}

// Decodes the block's codes from its partial bits, then from src, until it ends (true)
// or the next code does not fit (false: the bits left become its partial bits and src is
// used up). Errors found are OR-ed into *errors; a run past the block ends the block, as
// in the decoder. Short codes come up to two at a time from the decoder's 12-bit table;
// the 64-bit window is refilled before every three look-ups (at least 57 bits, and a
// look-up takes at most 16). The tests of position 63 (end of block, a run past the
// block, the optional end of block) share one rare branch.
bool RunBlock(BlockState* blk, BitSource* src, uint8_t* errors) {
    if (blk->partialCount) {
        const Step step = TakeJoinedCode(blk, src, errors);
        if (step != kNext) return step == kEnded;
    }
    int position = blk->position;
    const int avail = src->end - src->pos;
    int used = 0;
    uint64_t reg;
    int length, increment;
    bool bad;
    // One code: out of bits, or the rare branch, or taken.
#define DV_CHECK_TAKE()                                                    \
    do {                                                                   \
        if (length > avail - used) goto outOfBits;                         \
        if (DV_UNLIKELY(position + increment >= kLastPosition)) goto edge; \
        used += length;                                                    \
        position += increment;                                             \
        reg <<= length;                                                    \
    } while (0)
#define DV_CHECK_LOOKUP()                                                                                       \
    do {                                                                                                        \
        const DVVlcFast f = DVVlcFastCodes.e[reg >> (64 - kDVVlcFastBits)];                                     \
        length = f.length;                                                                                      \
        increment = f.increment;                                                                                \
        if (DV_UNLIKELY(length == kDVVlcLongLength)) {                                                          \
            const uint32_t w = uint32_t(reg >> 48);                                                             \
            const DVVlcPrefix pre = DVVlcPrefixTable[w >> 8];                                                   \
            length = pre.length;                                                                                \
            increment = DVVlcCodeTable[pre.base + ((w >> (16 - length)) & pre.mask)].increment;                 \
            bad = UnassignedCode(w);                                                                            \
            if (length > avail - used) goto outOfBits;                                                          \
            if (bad && !(position == kLastPosition && increment != kEndOfBlock)) *errors |= DV_BITERR_BAD_CODE; \
            DV_CHECK_TAKE();                                                                                    \
            break;                                                                                              \
        }                                                                                                       \
        DV_CHECK_TAKE();                                                                                        \
        length = f.total - f.length;                                                                            \
        increment = f.increment2;                                                                               \
        if (length) DV_CHECK_TAKE();                                                                            \
    } while (0)
    for (;;) {
    refill : {
        const int at = src->pos + used;
        reg = DVLoad64(src->data + (at >> 3)) << (at & 7);
    }
        DV_CHECK_LOOKUP();
        DV_CHECK_LOOKUP();
        DV_CHECK_LOOKUP();
        continue;
    edge:
        // position + increment >= 63: the end of block, a run past the block, a code
        // after a coefficient at 63 (not taken), or a coefficient at 63.
        if (position == kLastPosition && increment != kEndOfBlock) return EndBlock(blk, src, position, used);
        used += length;
        if (increment == kEndOfBlock) return EndBlock(blk, src, position, used);
        position += increment;
        if (position > kLastPosition) {
            *errors |= DV_BITERR_PAST_BLOCK;
            return EndBlock(blk, src, position, used);
        }
        goto refill;
    }
#undef DV_CHECK_LOOKUP
#undef DV_CHECK_TAKE
outOfBits:
    blk->position = position;
    const int left = avail - used;
    blk->partialBits = left ? Peek16(src->data, src->pos + used) >> (16 - left) : 0;
    blk->partialCount = left;
    src->pos = src->end;
    return false;
}

// True when bits [pos, end) read as filler: some zeros, then ones (either run may be
// empty), which is what encoders leave in bits no block needs.
bool IsFiller(const BitSource& src) {
    bool seenOne = false;
    for (int pos = src.pos; pos < src.end; pos += 56) {
        const int n = src.end - pos < 56 ? src.end - pos : 56;
        const uint64_t valid = ~(~uint64_t(0) >> n);
        const uint64_t w = (DVLoad64(src.data + (pos >> 3)) << (pos & 7)) & valid;
        if (seenOne) {
            if (w != valid) return false;
            continue;
        }
        if (w == 0) continue;
        // Every bit after the first one must be one: w is then a run of ones down to the
        // last valid bit, so w plus that bit is a power of two.
        const uint64_t last = valid & (~valid + 1);
        const uint64_t sum = w + last;
        if (sum != 0 && (sum & (sum - 1)) != 0) return false;
        seenOne = true;
    }
    return true;
}

// Errors of one segment's five macroblocks.
struct SegmentErrors {
    uint8_t kinds[5];
    uint8_t pass[5];
    uint8_t block[5];
    bool any;

    void Note(const BlockState* blk, uint8_t e, int passNo) {
        if (!e) return;
        const int m = blk->mb;
        if (!kinds[m]) {
            pass[m] = uint8_t(passNo);
            block[m] = uint8_t(blk->block);
        }
        kinds[m] |= e;
        any = true;
    }
};

// Feeds src's bits to the pending blocks from *head on, as the decoder's passes 2 and 3
// do. Pass 3 stops at the first error (returns false).
bool Feed(BitSource* src, BlockState** pending, int* head, int count, SegmentErrors* errs, int passNo) {
    while (*head < count) {
        BlockState* blk = pending[*head];
        uint8_t e = 0;
        const bool ended = RunBlock(blk, src, &e);
        if (e) {
            if (passNo == 3) {
                errs->Note(blk, e, passNo);
                return false;
            }
            errs->Note(blk, e, passNo);
        }
        if (!ended) return true;
        ++*head;
        if (src->pos == src->end) return true;
    }
    return true;
}

// Checks one segment: mb[m] points at macroblock m's STA/QNO byte, and the eight bytes
// after its 77 may be read.
template <int kBlocks>
void CheckSegment(const uint8_t* const* mb, SegmentErrors* errs) {
    const int* const areaBytes = kBlocks == 8 ? DVAreaBytesHD : DVAreaBytesSD;
    BlockState blocks[5][kBlocks];
    BitSource spares[5 * kBlocks];
    BlockState* segPending[5 * kBlocks];
    int spareCount = 0, segCount = 0, errorMark = 0;
    bool skipped = false;

    for (int m = 0; m < 5; ++m) {
        const int sta = mb[m][0] >> 4;
        if (DVStaDamaged(sta)) {
            skipped = true;
            continue;
        }
        const uint8_t* bits = mb[m] + 1;
        BlockState* mbPending[kBlocks];
        int mbCount = 0, mbHead = 0;
        const int mbSpareStart = spareCount;
        int start = 0;
        for (int b = 0; b < kBlocks; ++b) {
            BlockState* blk = &blocks[m][b];
            *blk = BlockState{0, 0, 0, m, b};
            BitSource src{bits, start + 12, start + 8 * areaBytes[b], m, b};
            start += 8 * areaBytes[b];
            // Blocks without AC coefficients (the header, then the end of block) are the
            // common case of flat pictures.
            bool ended = true;
            if ((Peek16(bits, src.pos - 12) & 0xF) == kEndOfBlockBits) {
                src.pos += 4;
            } else {
                uint8_t e = 0;
                ended = RunBlock(blk, &src, &e);
                errs->Note(blk, e, 1);
            }
            if (!ended) mbPending[mbCount++] = blk;
            else if (src.pos < src.end) spares[spareCount++] = src;
        }
        for (int s = mbSpareStart; s < spareCount && mbHead < mbCount; ++s)
            Feed(&spares[s], mbPending, &mbHead, mbCount, errs, 2);
        errorMark |= sta & 9;
        if (errorMark == 0)
            for (int i = mbHead; i < mbCount; ++i) segPending[segCount++] = mbPending[i];
    }
    // Pass 3 and the unused bits follow one chain through the segment: after an error, or
    // where the deck marked a macroblock (its bits are left out), they cannot be placed.
    if (errs->any || skipped || errorMark) return;
    int head = 0;
    for (int s = 0; s < spareCount && head < segCount; ++s)
        if (spares[s].pos < spares[s].end && !Feed(&spares[s], segPending, &head, segCount, errs, 3)) return;
    for (int s = 0; s < spareCount; ++s) {
        if (spares[s].pos < spares[s].end && !IsFiller(spares[s])) {
            const BlockState owner{0, 0, 0, spares[s].mb, spares[s].block};
            errs->Note(&owner, DV_BITERR_FILL, 3);
            return;
        }
    }
}

void ListErrors(const SegmentErrors& errs, int s, const DVPlacement* place, DVBitCheckReport* r) {
    for (int j = 0; j < 5; ++j) {
        if (!errs.kinds[j]) continue;
        const int m = 5 * s + j;
        DVBitErrorMacroblock& e = r->mb[r->errors++];
        e.index = uint16_t(m);
        e.sequence = uint8_t(s / 27);
        e.segment = uint8_t(s % 27);
        e.macroblock = uint8_t(j);
        e.kinds = errs.kinds[j];
        e.pass = errs.pass[j];
        e.block = errs.block[j];
        e.x = place[j].x;
        e.y = place[j].y;
        ++r->perSequence[s / 27];
    }
}

}  // namespace

void DVCheckFrameBits(const uint8_t* frame, uint32_t frameSize, DVTypeCode type, DVBitCheckReport* r) {
    r->known = false;
    r->sequences = 0;
    r->checked = 0;
    r->errors = 0;
    std::memset(r->perSequence, 0, sizeof r->perSequence);

    const int typeByte = DVTypeByte(type);
    const DVPlacement* table = DVPlacementTable(typeByte);
    const int sequences = DVDifSequences(typeByte);
    if (!frame || !table || sequences <= 0 || sequences > DV_MAX_DIF_SEQUENCES) return;
    const int macroblocks = 135 * sequences;
    if ((typeByte == 0x14 || typeByte == 0x15) && (frameSize < 2 || !(frame[1] & 0x04)))
        table += macroblocks;  // second half of the 720-line table, as the decoder takes it
    r->known = true;
    r->sequences = sequences;
    const bool fullSequences = (type & DVTYPE_FULL_SEQUENCES) != 0;
    const uint32_t* offsets = fullSequences ? DVDifOffsets150 : DVDifOffsets149;
    const uint32_t usable = DVUsableFrameBytes(frameSize, typeByte, fullSequences);
    const bool hd = DVTypeIsHD(typeByte);

    alignas(16) uint8_t data[5][kPaddedBytes] = {};
    for (int s = 0; s < macroblocks / 5; ++s) {
        const DVPlacement* place = table + 5 * s;
        if (place[0].x == -1) continue;  // segment not part of the picture
        const uint32_t* o = offsets + 5 * s;
        if (!DVSegmentInside(o, usable)) continue;  // missing: counted by the damage scan
        // In place where the frame has the eight bytes after the block (the bits past an
        // area never change a result), else from a zero-padded copy.
        const uint8_t* mb[5];
        for (int j = 0; j < 5; ++j) {
            mb[j] = frame + o[j];
            if (frameSize - o[j] < kReadBytes) {
                std::memcpy(data[j], mb[j], DV_MACROBLOCK_BYTES);
                mb[j] = data[j];
            }
            if (!DVMacroblockDamaged(mb[j][0])) ++r->checked;
        }
        SegmentErrors errs{};
        if (hd) CheckSegment<8>(mb, &errs);
        else CheckSegment<6>(mb, &errs);
        if (errs.any) ListErrors(errs, s, place, r);
    }
}

}  // namespace difkit
