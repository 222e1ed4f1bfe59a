// Bit reader of the segment decoders: a 64-bit register holding the next `n` unread bits
// at its top (oldest bit in bit 63), a read position after the last fetched byte, and a
// budget of bits that codes may still consume. Keeping the bits at the top puts only a
// shift, the prefix lookup and a shift on the path from one code to the next; the wide
// register is refilled without a test once every three codes (see DVDecodeCodes).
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
// The register is refilled without a test before every three codes: the eight bytes at
// the read position go in under the n valid bits and the position moves on by the whole
// bytes that fitted, which leaves 56..63 valid bits, enough for three codes of at most 16
// bits. The bits under the valid ones are then the stream's next bits rather than zeros;
// a later refill writes the same bits over them. Reads eight bytes at the position, which
// is at most eight bytes past the end of the bits the budget covers.
DV_ALWAYS_INLINE bool DVDecodeCodes(DVBitReader* r, int16_t* coeffs, const uint8_t* scan,
                                    int* position, int limit) {
    uint64_t reg = r->reg;
    int n = r->n;
    int budget = r->budget;
    const uint8_t* pos = r->pos;
    intptr_t p = *position;
    bool finished;
    // One code: looked up, checked against the budget, consumed, stored. Written out three
    // times below, as the compiler keeps a counter for a loop of three.
#define DV_DECODE_ONE_CODE()                                                                      \
    do {                                                                                          \
        const DVVlcFast f = DVVlcFastCodes.e[reg >> (64 - kDVVlcFastBits)];                       \
        int length = f.length, increment = f.increment, value = f.value;                          \
        if (DV_UNLIKELY(length == 0)) {                                                           \
            const DVVlcPrefix e = DVVlcPrefixTable[reg >> 56];                                    \
            const DVVlcEntry c = DVVlcCodeTable[e.base + ((reg >> (64 - e.length)) & e.mask)];    \
            length = e.length;                                                                    \
            increment = c.increment;                                                              \
            value = c.value;                                                                      \
        }                                                                                         \
        if (budget < length) {                                                                    \
            finished = false;                                                                     \
            goto done;                                                                            \
        }                                                                                         \
        reg <<= length;                                                                           \
        n -= length;                                                                              \
        budget -= length;                                                                         \
        p += increment;                                                                           \
        if (p > limit) {                                                                          \
            finished = true;                                                                      \
            goto done;                                                                            \
        }                                                                                         \
        coeffs[scan[p]] = int16_t(value);                                                         \
    } while (0)
    for (;;) {
        reg |= DVLoad64(pos) >> n;
        pos += unsigned(63 - n) >> 3;
        n |= 56;
        DV_DECODE_ONE_CODE();
        DV_DECODE_ONE_CODE();
        DV_DECODE_ONE_CODE();
    }
#undef DV_DECODE_ONE_CODE
done:
    r->reg = reg;
    r->n = n;
    r->budget = budget;
    r->pos = pos;
    *position = int(p);
    return finished;
}

}  // namespace difkit
