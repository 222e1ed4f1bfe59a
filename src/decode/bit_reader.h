// Bit reader of the segment decoders: a 32-bit register holding the next `n` unread bits
// at its top (oldest bit in bit 31, the bits below the valid ones zero), refilled two
// bytes at a time when fewer than 16 bits remain, and a budget of bits that codes may
// still consume. Keeping the bits at the top puts only a shift, the prefix lookup and a
// shift on the path from one code to the next.
//
// Reading bound: a reader starts at a block area with the area's first two bytes, and
// refills only while n < 16. Bits fetched = bits consumed + n, consumed never exceeds the
// area (the budget) and area sizes and fetches are whole 16-bit units, so a reader
// fetches at most two bytes beyond the end of its area, in any pass.
#pragma once

#include <cstdint>

#include "decode/vlc_tables.h"

#if defined(__GNUC__)
#define DV_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define DV_ALWAYS_INLINE inline
#endif

namespace difkit {

struct DVBitReader {
    uint32_t reg;        // next n unread bits from bit 31 down; lower bits 0
    int32_t n;           // valid bits in reg (0..32)
    int32_t budget;      // bits the codes may still consume
    const uint8_t* pos;  // next byte to fetch
};

// Starts a reader on a block area and takes the 12-bit block header. Returns the area's
// first two bytes (big-endian); `acBits` is the area's AC budget.
DV_ALWAYS_INLINE uint32_t DVBitReaderStart(DVBitReader* r, const uint8_t* area, int acBits) {
    const uint32_t h = uint32_t(area[0]) << 8 | area[1];
    r->reg = h << 28;
    r->n = 4;
    r->budget = acBits;
    r->pos = area + 2;
    return h;
}

// The `budget` (0..15) bits still unread, right-aligned; only valid while budget <= n.
DV_ALWAYS_INLINE uint32_t DVBitReaderRest(const DVBitReader* r) {
    return r->budget == 0 ? 0 : r->reg >> (32 - r->budget);
}

// Puts `count` (0..15) bits in front of the reader's unread bits and adds them to the
// budget. When they do not fit the register, the newest 16 bits go back to the stream.
// Giving back whole 16-bit units keeps the read position an even number of bytes into
// the area, which is what bounds the fetches to two bytes past the area (an odd position
// would let a later refill reach a third byte). The reader holds only area bits here (a
// block's partial bits are always consumed by its next code), and n > 32 - count >= 17,
// so 16 of them can go back.
DV_ALWAYS_INLINE void DVBitReaderJoin(DVBitReader* r, uint32_t bits, int count) {
    if (count == 0) return;
    if (count + r->n > 32) {
        r->pos -= 2;
        r->n -= 16;
        r->reg &= ~(0xFFFFFFFFu >> r->n);
    }
    r->reg = bits << (32 - count) | r->reg >> count;
    r->n += count;
    r->budget += count;
}

// Decodes codes into `coeffs` along `scan` from position *position until the block ends
// (an increment passes `limit`, end of block included: returns true) or the next code
// needs more bits than the budget (returns false, nothing consumed). Writes only
// coeffs[scan[p]] for p <= limit <= 63.
DV_ALWAYS_INLINE bool DVDecodeCodes(DVBitReader* r, int16_t* coeffs, const uint8_t* scan,
                                    int* position, int limit) {
    uint32_t reg = r->reg;
    int n = r->n;
    int budget = r->budget;
    const uint8_t* pos = r->pos;
    int p = *position;
    bool finished;
    for (;;) {
        if (n < 16) {
            reg |= (uint32_t(pos[0]) << 8 | pos[1]) << (16 - n);
            pos += 2;
            n += 16;
        }
        const DVVlcPrefix e = DVVlcPrefixTable[reg >> 24];
        if (budget < e.length) {
            finished = false;
            break;
        }
        const DVVlcEntry c = DVVlcCodeTable[e.base + ((reg >> (32 - e.length)) & e.mask)];
        reg <<= e.length;
        n -= e.length;
        budget -= e.length;
        p += c.increment;
        if (p > limit) {
            finished = true;
            break;
        }
        coeffs[scan[p]] = c.value;
    }
    r->reg = reg;
    r->n = n;
    r->budget = budget;
    r->pos = pos;
    *position = p;
    return finished;
}

}  // namespace difkit
