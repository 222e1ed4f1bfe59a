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
    uint8_t total;       // both codes' lengths (the first's alone when there is no second)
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
            t.e[i] = DVVlcFast{uint8_t(kDVVlcLongLength), uint8_t(kDVVlcLongLength), 0, 0, 0, 0};
            continue;
        }
        const DVVlcEntry c = DVVlcCodeTable[p.base + ((i >> (kBits - p.length)) & p.mask)];
        DVVlcFast f{p.length, p.length, uint8_t(c.increment), 0, c.value, c.value};
        const int rest = kBits - p.length;  // bits after the first code
        if (c.increment != 64 && rest >= 3) {
            // The second code's first 8 bits, zero-filled past the index.
            const uint32_t tail = i & ((1u << rest) - 1);
            const uint32_t head8 = rest >= 8 ? tail >> (rest - 8) : tail << (8 - rest);
            const DVVlcPrefix q = DVVlcPrefixTable[head8];
            if (q.length <= rest) {
                const uint32_t code = tail >> (rest - q.length);
                const DVVlcEntry d = DVVlcCodeTable[q.base + (code & q.mask)];
                f.total = uint8_t(p.length + q.length);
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
// bytes that fitted, which leaves 56..63 valid bits, enough for three lookups of at most
// 16 bits (a longer code alone, or up to two codes within the table's 12 bits). The bits
// under the valid ones are then the stream's next bits rather than zeros; a later refill
// writes the same bits over them. Reads eight bytes at the position, which is at most
// eight bytes past the end of the bits the budget covers.
DV_ALWAYS_INLINE bool DVDecodeCodes(DVBitReader* r, int16_t* coeffs, const uint8_t* scan, int* position, int limit) {
    uint64_t reg = r->reg;
    int n = r->n;
    int budget = r->budget;
    const uint8_t* pos = r->pos;
    intptr_t p = *position;
    bool finished;
    // One lookup takes both of its codes at once: one budget test, one shift and two
    // position steps against `limit`, tested together. Without a second code the second
    // step does not move and stores the first value again. The rare cases leave the
    // common path: a budget short of both codes (a longer code's total exceeds every
    // budget), and a step past `limit` (the end of block, or a run past the block),
    // which then takes the codes one by one as the block ends. Written out three times
    // below, as the compiler keeps a counter for a loop of three.
#define DV_DECODE_ONE_LOOKUP()                                                                     \
    do {                                                                                           \
        const DVVlcFast* f = &DVVlcFastCodes.e[reg >> (64 - kDVVlcFastBits)];                      \
        const int total = f->total;                                                                \
        budget -= total;                                                                           \
        if (DV_UNLIKELY(budget < 0)) {                                                             \
            budget += total;                                                                       \
            int length = f->length, increment = f->increment, value = f->value;                    \
            if (length == kDVVlcLongLength) {                                                      \
                const DVVlcPrefix e = DVVlcPrefixTable[reg >> 56];                                 \
                const DVVlcEntry c = DVVlcCodeTable[e.base + ((reg >> (64 - e.length)) & e.mask)]; \
                length = e.length;                                                                 \
                increment = c.increment;                                                           \
                value = c.value;                                                                   \
            }                                                                                      \
            /* The first code alone, when it fits; a second one does not. */                       \
            finished = false;                                                                      \
            if (budget < length) goto done;                                                        \
            reg <<= length;                                                                        \
            n -= length;                                                                           \
            budget -= length;                                                                      \
            p += increment;                                                                        \
            if (p > limit) {                                                                       \
                finished = true;                                                                   \
                goto done;                                                                         \
            }                                                                                      \
            coeffs[scan[p]] = int16_t(value);                                                      \
            if (f->length != kDVVlcLongLength) goto done;                                          \
            break;                                                                                 \
        }                                                                                          \
        const intptr_t p1 = p + f->increment;                                                      \
        const intptr_t p2 = p1 + f->increment2;                                                    \
        if (DV_UNLIKELY(p2 > limit)) {                                                             \
            finished = true;                                                                       \
            const int length = p1 > limit ? int(f->length) : total;                                \
            if (p1 <= limit) coeffs[scan[p1]] = f->value;                                          \
            reg <<= length;                                                                        \
            n -= length;                                                                           \
            budget += total - length;                                                              \
            p = p1 > limit ? p1 : p2;                                                              \
            goto done;                                                                             \
        }                                                                                          \
        reg <<= total;                                                                             \
        n -= total;                                                                                \
        coeffs[scan[p1]] = f->value;                                                               \
        coeffs[scan[p2]] = f->value2;                                                              \
        p = p2;                                                                                    \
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
