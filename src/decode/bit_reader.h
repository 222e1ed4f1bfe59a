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
#define DV_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define DV_ALWAYS_INLINE inline
#define DV_UNLIKELY(x) (x)
#endif

namespace difkit {

// Single-lookup table of the codes of at most kDVVlcFastBits bits (sign included),
// indexed by the next kDVVlcFastBits bits: length, increment and value in one load.
// Length 0 marks the first bits of a longer code, which goes through the two-level table.
// Twelve bits (a 16 KB table) take most of the large amplitudes of dense blocks in one
// lookup while the table stays small beside the coefficient blocks in the first-level cache.
// Derived from the two-level table, so both give the same code for every bit sequence.
inline constexpr int kDVVlcFastBits = 12;

struct DVVlcFast {
    uint8_t length;     // 0: longer code
    uint8_t increment;  // run + 1, or 64 for the end of block
    int16_t value;
};

struct alignas(64) DVVlcFastTable {
    DVVlcFast e[1 << kDVVlcFastBits];
};

constexpr DVVlcFastTable DVBuildVlcFastTable() {
    DVVlcFastTable t{};
    for (uint32_t i = 0; i < (1u << kDVVlcFastBits); ++i) {
        const DVVlcPrefix p = DVVlcPrefixTable[i >> (kDVVlcFastBits - 8)];
        if (p.length > kDVVlcFastBits) continue;
        const DVVlcEntry c = DVVlcCodeTable[p.base + ((i >> (kDVVlcFastBits - p.length)) & p.mask)];
        t.e[i] = DVVlcFast{p.length, uint8_t(c.increment), c.value};
    }
    return t;
}

inline constexpr DVVlcFastTable DVVlcFastCodes = DVBuildVlcFastTable();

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
        const DVVlcFast f = DVVlcFastCodes.e[reg >> (32 - kDVVlcFastBits)];
        int length = f.length, increment = f.increment, value = f.value;
        if (DV_UNLIKELY(length == 0)) {
            const DVVlcPrefix e = DVVlcPrefixTable[reg >> 24];
            const DVVlcEntry c = DVVlcCodeTable[e.base + ((reg >> (32 - e.length)) & e.mask)];
            length = e.length;
            increment = c.increment;
            value = c.value;
        }
        if (budget < length) {
            finished = false;
            break;
        }
        reg <<= length;
        n -= length;
        budget -= length;
        p += increment;
        if (p > limit) {
            finished = true;
            break;
        }
        coeffs[scan[p]] = int16_t(value);
    }
    r->reg = reg;
    r->n = n;
    r->budget = budget;
    r->pos = pos;
    *position = p;
    return finished;
}

}  // namespace difkit
