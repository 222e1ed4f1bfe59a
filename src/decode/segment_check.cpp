// Bitstream check of the video segments: the segment decoders' three passes over the
// variable-length codes, with positions and bit counts only.
#include "decode/segment_check.h"

#include <cstring>

#include "decode/vlc_tables.h"

namespace difkit {
namespace {

// A macroblock's STA/QNO byte and 76 data bytes, then zeros: reading three bytes at any
// bit position up to the end of the data stays inside.
constexpr int kPaddedBytes = 96;
static_assert(kPaddedBytes >= int(DV_MACROBLOCK_BYTES) + 3, "a look-up at the data's end must fit");

constexpr int kLastPosition = 63;
constexpr int kEndOfBlock = 64;  // the end-of-block code's increment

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
    int32_t mb;     // the macroblock and block whose area holds the bits
    int32_t block;
};

// The 16 bits from bit `bit` of the data on, big-endian.
inline uint32_t Peek16(const uint8_t* d, int32_t bit) {
    const uint8_t* p = d + (bit >> 3);
    const uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return (v >> (8 - (bit & 7))) & 0xFFFF;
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

// Decodes the block's codes from its partial bits, then from src, until it ends (true)
// or the next code does not fit (false: the bits left become its partial bits and src is
// used up). Errors found are OR-ed into *errors; a run past the block ends the block, as
// in the decoder. A block that holds a coefficient at position 63 also ends when the next
// code is not the end of block, without taking it.
bool RunBlock(BlockState* blk, BitSource* src, uint8_t* errors) {
    int position = blk->position;
    uint32_t partial = blk->partialBits;
    int count = blk->partialCount;
    for (;;) {
        const int avail = count + (src->end - src->pos);
        uint32_t w = Peek16(src->data, src->pos);
        if (count) w = ((partial << (16 - count)) | (w >> count)) & 0xFFFF;
        const DVVlcPrefix pre = DVVlcPrefixTable[w >> 8];
        const int length = pre.length;
        if (length > avail) {
            blk->position = position;
            blk->partialBits = avail ? w >> (16 - avail) : 0;
            blk->partialCount = avail;
            src->pos = src->end;
            return false;
        }
        const DVVlcEntry e = DVVlcCodeTable[pre.base + ((w >> (16 - length)) & pre.mask)];
        if (position == kLastPosition && e.increment != kEndOfBlock) break;
        if (w >= 0xFC00 && UnassignedCode(w)) *errors |= DV_BITERR_BAD_CODE;
        src->pos += length - count;  // a partial code is always shorter than its code
        count = 0;
        if (e.increment == kEndOfBlock) break;
        position += e.increment;
        if (position > kLastPosition) {
            *errors |= DV_BITERR_PAST_BLOCK;
            break;
        }
    }
    blk->position = position;
    blk->partialCount = 0;
    return true;
}

// True when bits [pos, end) read as filler: some zeros, then ones (either run may be
// empty), which is what encoders leave in bits no block needs.
bool IsFiller(const BitSource& src) {
    bool seenOne = false;
    for (int pos = src.pos; pos < src.end; pos += 16) {
        const int n = src.end - pos < 16 ? src.end - pos : 16;
        const uint32_t valid = (0xFFFFu << (16 - n)) & 0xFFFF;
        const uint32_t w = Peek16(src.data, pos) & valid;
        if (seenOne) {
            if (w != valid) return false;
            continue;
        }
        if (w == 0) continue;
        // Every bit after the first one must be one.
        uint32_t first = 0x8000;
        while (!(w & first)) first >>= 1;
        const uint32_t after = valid & (first - 1);
        if ((w & after) != after) return false;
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

// Checks one segment: data[m] points at macroblock m's STA/QNO byte in a padded copy.
template <int kBlocks>
void CheckSegment(const uint8_t (*data)[kPaddedBytes], SegmentErrors* errs) {
    const int* const areaBytes = kBlocks == 8 ? DVAreaBytesHD : DVAreaBytesSD;
    BlockState blocks[5][kBlocks];
    BitSource spares[5 * kBlocks];
    BlockState* segPending[5 * kBlocks];
    int spareCount = 0, segCount = 0, errorMark = 0;
    bool skipped = false;

    for (int m = 0; m < 5; ++m) {
        const int sta = data[m][0] >> 4;
        if (DVStaDamaged(sta)) {
            skipped = true;
            continue;
        }
        const uint8_t* bits = data[m] + 1;
        BlockState* mbPending[kBlocks];
        int mbCount = 0, mbHead = 0;
        const int mbSpareStart = spareCount;
        int start = 0;
        for (int b = 0; b < kBlocks; ++b) {
            BlockState* blk = &blocks[m][b];
            *blk = BlockState{0, 0, 0, m, b};
            BitSource src{bits, start + 12, start + 8 * areaBytes[b], m, b};
            start += 8 * areaBytes[b];
            uint8_t e = 0;
            const bool ended = RunBlock(blk, &src, &e);
            errs->Note(blk, e, 1);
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
        for (int j = 0; j < 5; ++j) {
            std::memcpy(data[j], frame + o[j], DV_MACROBLOCK_BYTES);
            if (!DVMacroblockDamaged(data[j][0])) ++r->checked;
        }
        SegmentErrors errs{};
        if (hd) CheckSegment<8>(data, &errs);
        else CheckSegment<6>(data, &errs);
        if (errs.any) ListErrors(errs, s, place, r);
    }
}

}  // namespace difkit
