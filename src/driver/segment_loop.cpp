// SPDX-License-Identifier: BSD-2-Clause
// The per-thread segment loop: locate, decode, transform, rearrange for field order,
// hand to the sink.
#include "driver/segment_loop.h"

#include <difkit/difkit.h>

#include <cstring>

#include "base/frame_trace.h"
#include "driver/conceal.h"
#include "base/damage.h"
#include "decode/block.h"
#include "decode/dequant_tables.h"
#include "decode/segment.h"
#include "sink/sink.h"

namespace difkit {
namespace {

// A macroblock's DIF block: the STA/QNO byte and 76 data bytes. The segment decoders
// may read 79 bytes from the STA byte (two past the block); these are never used.
constexpr uint32_t kBlockBytes = DV_MACROBLOCK_BYTES;
constexpr uint32_t kReadBytes = 79;

// Output block of HD block k when a field-coded macroblock has its fields exchanged.
constexpr int kHDExchange[8] = {2, 3, 0, 1, 5, 4, 7, 6};

void swapLinePairs(uint8_t* block) {
    for (int r = 0; r < 8; r += 2) {
        uint64_t a, b;
        std::memcpy(&a, block + 8 * r, 8);
        std::memcpy(&b, block + 8 * (r + 1), 8);
        std::memcpy(block + 8 * r, &b, 8);
        std::memcpy(block + 8 * (r + 1), &a, 8);
    }
}

// Interleaves the lines of blocks a and b (one field each): a0 b0 a1 b1 ... written back
// over a then b. kLines is 8 at full size, 4 at half size; a constant, so that the
// copies unroll.
template <int kLines>
void mergeFields(uint8_t* a, uint8_t* b) {
    static_assert(kLines % 2 == 0, "merged line pairs must not straddle the blocks");
    // Both fields whole in a copy first (wide moves), then 8-byte lines out of it.
    uint8_t t[2][8 * kLines];
    std::memcpy(t[0], a, sizeof t[0]);
    std::memcpy(t[1], b, sizeof t[1]);
#if defined(__GNUC__)
#pragma GCC unroll 8
#endif
    for (int r = 0; r < kLines; ++r) {
        // Merged lines 2r and 2r + 1, next to each other in a or in b.
        uint8_t* d = 2 * r < kLines ? a + 16 * r : b + 16 * r - 8 * kLines;
        std::memcpy(d, t[0] + 8 * r, 8);
        std::memcpy(d + 8, t[1] + 8 * r, 8);
    }
}

template <int kLines>
void mergeMacroblockFields(uint8_t* out) {
    mergeFields<kLines>(out + 0 * 64, out + 2 * 64);
    mergeFields<kLines>(out + 1 * 64, out + 3 * 64);
    mergeFields<kLines>(out + 4 * 64, out + 5 * 64);
    mergeFields<kLines>(out + 6 * 64, out + 7 * 64);
}

// The segments of a slot in order: chunks claimed from the frame's queue until none is
// left (see DVWorkQueue).
class SegmentCursor {
public:
    explicit SegmentCursor(const DVThreadSlot* slot) : queue_(slot->queue), home_(slot->threadIndex) {}

    // The next segment, or -1 when the slot's share is done.
    int32_t Next() {
        if (next_ < end_) return next_++;
        const int32_t count = queue_->rangeCount;
        if (home_ >= count) return -1;
        DVSegmentRange* home = &queue_->ranges[home_];
        if (ClaimFront(home)) return next_++;
        // The home range is empty and only this thread adds to it: what it takes from
        // another range goes there, so that others can take from it in turn.
        for (int32_t i = 1; i < count; ++i) {
            if (!ClaimBack(&queue_->ranges[(home_ + i) % count])) continue;
            home->span.store(DVPackSegmentRange(next_, end_), std::memory_order_relaxed);
            next_ = end_ = 0;
            if (ClaimFront(home)) return next_++;
        }
        return -1;
    }

    // True for the last segment of the range `s` came from.
    bool LastOfRange(int32_t s) const { return s == end_ - 1; }

private:
    static int32_t Begin(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
    static int32_t End(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v >> 32)); }

    // Takes up to segmentChunk segments from the front of the range.
    bool ClaimFront(DVSegmentRange* r) {
        uint64_t v = r->span.load(std::memory_order_relaxed);
        int32_t begin, end;
        do {
            begin = Begin(v);
            end = End(v);
            if (begin >= end) return false;
            if (end - begin > queue_->segmentChunk) end = begin + queue_->segmentChunk;
        } while (!r->span.compare_exchange_weak(v, DVPackSegmentRange(end, End(v)), std::memory_order_relaxed));
        next_ = begin;
        end_ = end;
        return true;
    }

    // Takes half of what is left of the range (rounded up) from its back.
    bool ClaimBack(DVSegmentRange* r) {
        uint64_t v = r->span.load(std::memory_order_relaxed);
        int32_t begin, end;
        do {
            begin = Begin(v);
            end = End(v);
            if (begin >= end) return false;
            begin = end - (end - begin + 1) / 2;
        } while (!r->span.compare_exchange_weak(v, DVPackSegmentRange(Begin(v), begin), std::memory_order_relaxed));
        next_ = begin;
        end_ = end;
        return true;
    }

    DVWorkQueue* queue_;
    int32_t home_;
    int32_t next_ = 0;
    int32_t end_ = 0;
};

// What every segment of one slot shares.
struct LoopSetup {
    bool hd;
    bool half;
    bool swap;  // DVDEC_SWAP_FIELDS at full size
    int blockCount;
    const DVBlockDsp& dsp;
    const DVThreadSlot* slot;
};

// Counts and reports the five macroblocks of a segment whose blocks lie past the frame.
void segmentLeftOut(const LoopSetup& u, DVThreadSlot* slot, int32_t s, const DVPlacement* place) {
    slot->damaged += 5;
    if (!slot->track) return;
    for (int j = 0; j < 5; ++j)
        DVTrackLeftOut(slot->track, slot->sink, u.slot->threadIndex, 5 * s + j, 0, DV_MB_MISSING, place[j].x,
                       place[j].y);
}

// Entropy decoding of the five macroblocks of a segment.
inline void decodeSegmentCodes(const LoopSetup& u, DVMacroblockWork* mb) {
    if (u.hd) {
        if (u.half) DVDecodeSegmentHDHalf(mb);
        else DVDecodeSegmentHD(mb, 63);
    } else if (u.half) {
        DVDecodeSegmentHalf(mb);
    } else if (u.slot->flags & DVDEC_FAST) {
        DVDecodeSegmentOwnBits(mb);
    } else {
        DVDecodeSegment(mb);
    }
    if (!u.hd) return;
    // Luma tables carry twice the chroma scale: every luma block's DC is halved. Output
    // block c < 4 exactly when coded block k < 4 (the field exchange keeps luma among luma).
    for (int j = 0; j < 5; ++j) {
        if (DVStaDamaged(mb[j].sta)) continue;
        for (int k = 0; k < 4; ++k) {
            int16_t* c = mb[j].blocks[k].coeffs;
            c[0] = static_cast<int16_t>(c[0] >> 1);
        }
    }
}

// Dequantises and transforms the blocks of one undamaged macroblock into `out` (eight
// blocks of 64 bytes), in the line order the sink expects.
inline void reconstructMacroblock(const LoopSetup& u, DVMacroblockWork& m, uint8_t* out) {
    const bool hd = u.hd;
    const bool half = u.half;
    const bool fieldCoded = m.blocks[0].mode == 1;
    // Output block, dequantisation table and shift of coded block k.
    auto step = [&](int k, const int16_t** table, int* shift) {
        const DVBlockWork& b = m.blocks[k];
        if (hd) {
            const int c = (!half && fieldCoded && u.swap) ? kHDExchange[k] : k;
            DVDequantStepHD(u.slot->hdDequant, b.classNo, m.qno, c, half, table, shift);
            return out + 64 * c;
        }
        DVDequantStepSD(b.classNo, m.qno, b.mode, table, shift);
        return out + 64 * k;
    };
    if (half) {
        const DVBlockDecodeFn single = hd ? u.dsp.decodeHDHalf : u.dsp.decodeSDHalf;
        for (int k = 0; k < u.blockCount; ++k) {
            const int16_t* table;
            int shift;
            uint8_t* dest = step(k, &table, &shift);
            single(dest, m.blocks[k].coeffs, table, shift, hd ? 0 : m.blocks[k].mode);
        }
    } else if (!hd) {
        // SD full size, pairs 0-1, 2-3, 4-5: a block without AC codes (four in ten on the
        // bench clips) is flat and needs neither a transform nor a line swap. The other
        // block of a pair with one such block waits for the next such block, and the two
        // go to the pair decoder together; one left waiting at the end goes to the single
        // decoder.
        int waiting = -1;
        const int16_t* waitingTable = nullptr;
        int waitingShift = 0;
        auto decodePair = [&](int ka, int kb, const int16_t* tableA, const int16_t* tableB, int shiftA, int shiftB) {
            DVBlockWork& a = m.blocks[ka];
            DVBlockWork& b = m.blocks[kb];
            uint8_t* destA = out + 64 * ka;
            uint8_t* destB = out + 64 * kb;
            u.dsp.decodeSDPair(destA, destB, a.coeffs, b.coeffs, tableA, tableB, shiftA, shiftB, a.mode, b.mode);
            if (u.swap) {
                swapLinePairs(destA);
                swapLinePairs(destB);
            }
        };
        for (int k = 0; k < 6; k += 2) {
            DVBlockWork& a = m.blocks[k];
            DVBlockWork& b = m.blocks[k + 1];
            const int16_t *tableA, *tableB;
            int shiftA, shiftB;
            uint8_t* destA = step(k, &tableA, &shiftA);
            uint8_t* destB = step(k + 1, &tableB, &shiftB);
            if (!(a.dcOnly | b.dcOnly)) {
                decodePair(k, k + 1, tableA, tableB, shiftA, shiftB);
                continue;
            }
            if (a.dcOnly) std::memset(destA, DVFlatSampleSD(a.coeffs[0], tableA, shiftA), 64);
            if (b.dcOnly) std::memset(destB, DVFlatSampleSD(b.coeffs[0], tableB, shiftB), 64);
            if (a.dcOnly & b.dcOnly) continue;
            // One of the two has AC codes.
            const int kc = a.dcOnly ? k + 1 : k;
            const int16_t* table = a.dcOnly ? tableB : tableA;
            const int shift = a.dcOnly ? shiftB : shiftA;
            if (waiting < 0) {
                waiting = kc;
                waitingTable = table;
                waitingShift = shift;
                continue;
            }
            decodePair(waiting, kc, waitingTable, table, waitingShift, shift);
            waiting = -1;
        }
        if (waiting >= 0) {
            uint8_t* dest = out + 64 * waiting;
            u.dsp.decodeSD(dest, m.blocks[waiting].coeffs, waitingTable, waitingShift, m.blocks[waiting].mode);
            if (u.swap) swapLinePairs(dest);
        }
    } else {
        // Full size: two blocks per call.
        const DVBlockDecodePairFn pair = hd ? u.dsp.decodeHDPair : u.dsp.decodeSDPair;
        const bool swapLines = u.swap && !(hd && fieldCoded);
        for (int k = 0; k < u.blockCount; k += 2) {
            DVBlockWork& a = m.blocks[k];
            DVBlockWork& b = m.blocks[k + 1];
            const int16_t *tableA, *tableB;
            int shiftA, shiftB;
            uint8_t* destA = step(k, &tableA, &shiftA);
            uint8_t* destB = step(k + 1, &tableB, &shiftB);
            pair(destA, destB, a.coeffs, b.coeffs, tableA, tableB, shiftA, shiftB, hd ? 0 : a.mode, hd ? 0 : b.mode);
            if (swapLines) {
                swapLinePairs(destA);
                swapLinePairs(destB);
            }
        }
    }
    if (hd && fieldCoded) {
        if (half) mergeMacroblockFields<4>(out);
        else mergeMacroblockFields<8>(out);
    }
}

}  // namespace

void DVDecodeSegments(DVThreadSlot* slot) {
    const bool hd = slot->hdDequant != nullptr;
    const bool half = slot->halfSize != 0;
    const LoopSetup u{hd, half, (slot->flags & DVDEC_SWAP_FIELDS) != 0 && !half, hd ? 8 : 6, DVGetBlockDsp(), slot};
    const uint8_t* const frame = slot->frame;
    const uint32_t frameSize = slot->frameSize;
    DVOutputSink* const sink = slot->sink;
    const DVDecodeTrack* const track = slot->track;

    DVMacroblockWork mb[5];
    for (auto& m : mb) DVInitMacroblockWork(&m, u.blockCount);
    alignas(16) uint8_t out[8 * 64];
    alignas(16) uint8_t copies[5][80];

    SegmentCursor cursor(slot);
    DV_TRACE(slot->threadIndex, DecodeStart);
    for (int32_t s = cursor.Next(); s >= 0; s = cursor.Next()) {
        const DVPlacement* place = slot->mbTable + 5 * s;
        if (place[0].x == -1) continue;  // segment not part of the picture

        const uint32_t* offsets = slot->difOffsets + 5 * s;
        if (!DVSegmentInside(offsets, frameSize)) {
            segmentLeftOut(u, slot, s, place);
            continue;
        }
        for (int j = 0; j < 5; ++j) {
            const uint8_t* p = frame + offsets[j];
            const bool lastOfRange = cursor.LastOfRange(s) && j == 4;
            if (lastOfRange || frameSize - offsets[j] < kReadBytes) {
                std::memcpy(copies[j], p, kBlockBytes);
                std::memset(copies[j] + kBlockBytes, 0, sizeof copies[j] - kBlockBytes);
                p = copies[j];
            }
            DVStartMacroblock(&mb[j], p, place[j].x, place[j].y);
        }
        decodeSegmentCodes(u, mb);

        for (int j = 0; j < 5; ++j) {
            DVMacroblockWork& m = mb[j];
            if (DVStaDamaged(m.sta)) {
                ++slot->damaged;
                if (track) DVTrackLeftOut(track, sink, slot->threadIndex, 5 * s + j, m.sta, DV_MB_DAMAGED, m.x, m.y);
                continue;
            }
            reconstructMacroblock(u, m, out);
            if (track) DVTrackDecoded(track, 5 * s + j, m.sta, m.x, m.y, out);
            sink->PutMacroblock(sink, slot->threadIndex, m.x, m.y, out);
        }
    }
    DV_TRACE(slot->threadIndex, DecodeEnd);
}

}  // namespace difkit
