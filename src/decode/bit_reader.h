// SPDX-License-Identifier: BSD-2-Clause
// Bit reader of the segment decoders: a 64-bit register holding the next `n` unread bits
// at its top (oldest bit in bit 63), a read position after the last fetched byte, and a
// budget of bits that codes may still consume. Keeping the bits at the top puts only a
// shift, the prefix lookup and a shift on the path from one code to the next; the wide
// register is refilled without a test once every three table lookups (see DVDecodeCodes).
//
// Reading bound: bits fetched = bits consumed + n with n <= 63, and the area bits
// consumed never exceed the area (the budget), so the read position stays within seven
// bytes past the area's end and a refill reads at most fifteen bytes past it, in any
// pass. The segment decoders run their readers on a padded copy of the segment's data.
#pragma once

#include <cstdint>
#include <cstring>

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
// indexed by the next kDVVlcFastBits bits. An entry gives the code that starts there and,
// when the bits after it also hold a whole code, that second code too: most codes of dense
// blocks are short, so one lookup often takes two of them, which halves the chain of
// dependent loads from one code to the next. Length kDVVlcLongLength marks the first bits
// of a longer code, which goes through the two-level table.
// Twelve bits (a 32 KB table) take most of the large amplitudes of dense blocks in one
// lookup while the table still fits the first-level cache beside the coefficient blocks.
// Derived from the two-level table, so both give the same codes for every bit sequence.
inline constexpr int kDVVlcFastBits = 12;

// Length of the entries of longer codes: more than any budget, so that the decoder's
// budget test also catches them.
inline constexpr int kDVVlcLongLength = 255;
// A budget is at most an area's bits and 15 bits joined in front of them.
static_assert(kDVVlcLongLength > DVAreaBitsSD[0] + 15 && kDVVlcLongLength > DVAreaBitsHD[0] + 15,
              "a longer code's length must exceed every budget");

struct DVVlcFast {
    uint8_t length;      // first code; kDVVlcLongLength: longer code
    uint8_t length2;     // second code; 0: none
    uint8_t increment;   // run + 1, or 64 for the end of block
    uint8_t increment2;  // 0 when there is no second code
    int16_t value;
    int16_t value2;  // the first value again when there is no second code
};

struct alignas(64) DVVlcFastTable {
    DVVlcFast e[1 << kDVVlcFastBits];
};

constexpr DVVlcFastTable DVBuildVlcFastTable() {
    constexpr int kBits = kDVVlcFastBits;
    DVVlcFastTable t{};
    for (uint32_t i = 0; i < (1u << kBits); ++i) {
        const DVVlcPrefix p = DVVlcPrefixTable[i >> (kBits - 8)];
        if (p.length > kBits) {
            t.e[i] = DVVlcFast{uint8_t(kDVVlcLongLength), 0, 0, 0, 0, 0};
            continue;
        }
        const DVVlcEntry c = DVVlcCodeTable[p.base + ((i >> (kBits - p.length)) & p.mask)];
        DVVlcFast f{p.length, 0, uint8_t(c.increment), 0, c.value, c.value};
        const int rest = kBits - p.length;  // bits after the first code
        if (c.increment != 64 && rest >= 3) {
            // The second code's first 8 bits, zero-filled past the index.
            const uint32_t tail = i & ((1u << rest) - 1);
            const uint32_t head8 = rest >= 8 ? tail >> (rest - 8) : tail << (8 - rest);
            const DVVlcPrefix q = DVVlcPrefixTable[head8];
            if (q.length <= rest) {
                const uint32_t code = tail >> (rest - q.length);
                const DVVlcEntry d = DVVlcCodeTable[q.base + (code & q.mask)];
                f.length2 = q.length;
                f.increment2 = uint8_t(d.increment);
                f.value2 = d.value;
            }
        }
        t.e[i] = f;
    }
    return t;
}

inline constexpr DVVlcFastTable DVVlcFastCodes = DVBuildVlcFastTable();

struct DVBitReader {
    uint64_t reg;        // next n unread bits from bit 63 down; below them the stream's next bits or 0
    int32_t n;           // valid bits in reg (0..63)
    int32_t budget;      // bits the codes may still consume
    const uint8_t* pos;  // next byte to fetch
};

// Starts a reader on a block area and takes the 12-bit block header. Returns the area's
// first two bytes (big-endian); `acBits` is the area's AC budget.
DV_ALWAYS_INLINE uint32_t DVBitReaderStart(DVBitReader* r, const uint8_t* area, int acBits) {
    const uint32_t h = uint32_t(area[0]) << 8 | area[1];
    r->reg = uint64_t(h) << 60;
    r->n = 4;
    r->budget = acBits;
    r->pos = area + 2;
    return h;
}

// The `budget` (0..15) bits still unread, right-aligned; only valid while budget <= n.
DV_ALWAYS_INLINE uint32_t DVBitReaderRest(const DVBitReader* r) {
    return r->budget == 0 ? 0 : uint32_t(r->reg >> (64 - r->budget));
}

// Puts `count` (0..15) bits in front of the reader's unread bits and adds them to the
// budget. When they would leave the register no free bit (a refill needs n < 64), the
// newest 16 bits go back to the stream. The reader holds only area bits here (a block's
// partial bits are always consumed by its next code), and n > 63 - count >= 48, so 16
// of them can go back.
DV_ALWAYS_INLINE void DVBitReaderJoin(DVBitReader* r, uint32_t bits, int count) {
    if (count == 0) return;
    if (count + r->n > 63) {
        r->pos -= 2;
        r->n -= 16;
        r->reg &= ~(~uint64_t(0) >> r->n);
    }
    r->reg = uint64_t(bits) << (64 - count) | r->reg >> count;
    r->n += count;
    r->budget += count;
}

// The eight bytes at p, big-endian.
DV_ALWAYS_INLINE uint64_t DVLoad64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if defined(__GNUC__)
    return __builtin_bswap64(v);
#else
    v = (v & 0x00000000FFFFFFFFull) << 32 | (v & 0xFFFFFFFF00000000ull) >> 32;
    v = (v & 0x0000FFFF0000FFFFull) << 16 | (v & 0xFFFF0000FFFF0000ull) >> 16;
    return (v & 0x00FF00FF00FF00FFull) << 8 | (v & 0xFF00FF00FF00FF00ull) >> 8;
#endif
}

// Decodes codes into `coeffs` along `scan` from position *position until the block ends
// (an increment passes `limit`, end of block included: returns true) or the next code
// needs more bits than the budget (returns false, nothing consumed). Writes only
// coeffs[scan[p]] for p <= limit <= 63.
//
// The register is refilled without a test before every three lookups: the eight bytes at
// the read position go in under the n valid bits and the position moves on by the whole
// bytes that fitted, which leaves 56..63 valid bits, enough for three lookups of at most 16
// bits (a longer code alone, or up to two codes within the table's 12 bits). The bits under the valid ones are then the
// stream's next bits rather than zeros; a later refill writes the same bits over them. Reads eight bytes at the
// position, which is at most eight bytes past the end of the bits the budget covers.
DV_ALWAYS_INLINE bool DVDecodeCodes(DVBitReader* r, int16_t* coeffs, const uint8_t* scan, int* position, int limit) {
    uint64_t reg = r->reg;
    int n = r->n;
    int budget = r->budget;
    const uint8_t* pos = r->pos;
    intptr_t p = *position;
    bool finished;
    // One lookup: its first code looked up, checked against the budget, consumed, stored,
    // then its second code the same way. Without a second code the second step consumes
    // nothing, does not move and stores the first value again, so it needs no test of its
    // own. Written out three times below, as the compiler keeps a counter for a loop of
    // three.
#define DV_DECODE_ONE_LOOKUP()                                                                 \
    do {                                                                                       \
        const DVVlcFast f = DVVlcFastCodes.e[reg >> (64 - kDVVlcFastBits)];                    \
        int length = f.length, increment = f.increment, value = f.value;                       \
        int length2 = f.length2, increment2 = f.increment2, value2 = f.value2;                 \
        if (DV_UNLIKELY(budget < length)) {                                                    \
            if (length != kDVVlcLongLength) {                                                  \
                finished = false;                                                              \
                goto done;                                                                     \
            }                                                                                  \
            const DVVlcPrefix e = DVVlcPrefixTable[reg >> 56];                                 \
            const DVVlcEntry c = DVVlcCodeTable[e.base + ((reg >> (64 - e.length)) & e.mask)]; \
            length = e.length;                                                                 \
            increment = c.increment;                                                           \
            value = c.value;                                                                   \
            value2 = c.value;                                                                  \
            if (budget < length) {                                                             \
                finished = false;                                                              \
                goto done;                                                                     \
            }                                                                                  \
        }                                                                                      \
        reg <<= length;                                                                        \
        n -= length;                                                                           \
        budget -= length;                                                                      \
        p += increment;                                                                        \
        if (p > limit) {                                                                       \
            finished = true;                                                                   \
            goto done;                                                                         \
        }                                                                                      \
        coeffs[scan[p]] = int16_t(value);                                                      \
        if (budget < length2) {                                                                \
            finished = false;                                                                  \
            goto done;                                                                         \
        }                                                                                      \
        reg <<= length2;                                                                       \
        n -= length2;                                                                          \
        budget -= length2;                                                                     \
        p += increment2;                                                                       \
        if (p > limit) {                                                                       \
            finished = true;                                                                   \
            goto done;                                                                         \
        }                                                                                      \
        coeffs[scan[p]] = int16_t(value2);                                                     \
    } while (0)
    for (;;) {
        reg |= DVLoad64(pos) >> n;
        pos += unsigned(63 - n) >> 3;
        n |= 56;
        DV_DECODE_ONE_LOOKUP();
        DV_DECODE_ONE_LOOKUP();
        DV_DECODE_ONE_LOOKUP();
    }
#undef DV_DECODE_ONE_LOOKUP
done:
    r->reg = reg;
    r->n = n;
    r->budget = budget;
    r->pos = pos;
    *position = int(p);
    return finished;
}

}  // namespace difkit
