// SPDX-License-Identifier: BSD-2-Clause
// Two-level decoding table of the AC variable-length code, and the block-area sizes.
//
// DVVlcPrefixTable is indexed by the next 8 bits of the stream. An entry either belongs to
// a complete code of at most 8 bits (mask 0, base = that code's entry), or to the first 8
// bits of codes that all share one length L > 8 (mask 2^(L-8) - 1; the code whose last
// L - 8 bits are t has entry base + t). Lengths include the sign bit. DVVlcCodeTable gives
// the zigzag position increment (run + 1, or 64 for the end of block) and the coefficient
// value (signed amplitude x 16). Every 16-bit sequence starts with exactly one code, so
// every lookup lands on a filled entry; the escape forms that carry no assigned meaning
// share the values of assigned codes (see BuildVlcTables).
//
// The tables are constant data, built by the compiler from the code list.
#pragma once

#include <cstdint>

#include "decode/vlc_codes.h"

namespace difkit {

struct DVVlcPrefix {
    uint8_t length;  // code length in bits, sign included (3..16)
    uint8_t mask;    // trailing-bit mask for codes longer than 8 bits
    uint16_t base;   // entry of DVVlcCodeTable
};

struct DVVlcEntry {
    int16_t increment;  // run + 1, or 64 for the end of block
    int16_t value;      // signed amplitude x 16; 0 for amplitude 0 and end of block
};

inline constexpr int kDVVlcEntryCount = 747;

struct alignas(16) DVVlcTableSet {
    DVVlcPrefix prefix[256];
    DVVlcEntry code[kDVVlcEntryCount];
};

namespace vlc_detail {

struct Builder {
    DVVlcTableSet t{};
    bool filled[kDVVlcEntryCount]{};
    int used = 0;

    // Adds the complete code `bits` of `length` bits (sign included).
    constexpr void Add(uint32_t bits, int length, int increment, int value) {
        if (length <= 8) {
            const int entry = used++;
            t.code[entry] = DVVlcEntry{int16_t(increment), int16_t(value)};
            filled[entry] = true;
            const uint32_t first = bits << (8 - length);
            for (uint32_t v = first; v < first + (1u << (8 - length)); ++v) {
                if (t.prefix[v].length != 0) throw "overlapping codes";
                t.prefix[v] = DVVlcPrefix{uint8_t(length), 0, uint16_t(entry)};
            }
            return;
        }
        const uint32_t v = bits >> (length - 8);
        const uint32_t mask = (1u << (length - 8)) - 1;
        DVVlcPrefix& p = t.prefix[v];
        if (p.length == 0) {
            p = DVVlcPrefix{uint8_t(length), uint8_t(mask), uint16_t(used)};
            used += int(mask) + 1;
            if (used > kDVVlcEntryCount) throw "code table too small";
        }
        if (p.length != length) throw "mixed lengths under one prefix";
        const int entry = p.base + int(bits & mask);
        if (filled[entry]) throw "duplicate code";
        t.code[entry] = DVVlcEntry{int16_t(increment), int16_t(value)};
        filled[entry] = true;
    }
};

constexpr DVVlcTableSet BuildVlcTables() {
    Builder b;
    for (const DVVlcCode& c : DVVlcCodes) {
        if (c.run < 0) {
            b.Add(c.bits, c.length, 64, 0);
        } else if (c.amplitude == 0) {
            b.Add(c.bits, c.length, c.run + 1, 0);
        } else {
            b.Add(uint32_t(c.bits) << 1, c.length + 1, c.run + 1, c.amplitude * 16);
            b.Add(uint32_t(c.bits) << 1 | 1, c.length + 1, c.run + 1, -c.amplitude * 16);
        }
    }
    // Run escape 1111110 rrrrrr: runs 6..61 with amplitude 0. Runs 0..5 decode as
    // (1, +-15), (1, +-16), (1, +-17) and runs 62, 63 as (0, +-23).
    for (int r = 0; r < 64; ++r) {
        int inc = r + 1, value = 0;
        if (r < 6) {
            inc = 2;
            value = (15 + r / 2) * 16 * ((r & 1) ? -1 : 1);
        } else if (r >= 62) {
            inc = 1;
            value = r == 62 ? 23 * 16 : -23 * 16;
        }
        b.Add(0x7Eu << 6 | uint32_t(r), 13, inc, value);
    }
    // Amplitude escape 1111111 aaaaaaaa s: run 0, amplitudes 23..255. Amplitudes 0..22
    // decode as (run 16 + 2a + s, amplitude 0).
    for (int a = 0; a < 256; ++a) {
        for (int s = 0; s < 2; ++s) {
            const uint32_t bits = 0x7Fu << 9 | uint32_t(a) << 1 | uint32_t(s);
            if (a >= 23) b.Add(bits, 16, 1, s ? -a * 16 : a * 16);
            else b.Add(bits, 16, 16 + 2 * a + s + 1, 0);
        }
    }
    for (const DVVlcPrefix& p : b.t.prefix)
        if (p.length == 0) throw "incomplete code";
    for (int i = 0; i < kDVVlcEntryCount; ++i)
        if (!b.filled[i]) throw "unused code table entry";
    return b.t;
}

}  // namespace vlc_detail

inline constexpr DVVlcTableSet DVVlcTables = vlc_detail::BuildVlcTables();
inline constexpr const DVVlcPrefix (&DVVlcPrefixTable)[256] = DVVlcTables.prefix;
inline constexpr const DVVlcEntry (&DVVlcCodeTable)[kDVVlcEntryCount] = DVVlcTables.code;

// Block areas of a DIF block's 76 data bytes, in block order, and the bits each leaves for
// AC codes after the 12-bit block header.
inline constexpr int DVAreaBytesSD[6] = {14, 14, 14, 14, 10, 10};
inline constexpr int DVAreaBitsSD[6] = {100, 100, 100, 100, 68, 68};
inline constexpr int DVAreaBytesHD[8] = {10, 10, 10, 10, 10, 10, 8, 8};
inline constexpr int DVAreaBitsHD[8] = {68, 68, 68, 68, 68, 68, 52, 52};

}  // namespace difkit
