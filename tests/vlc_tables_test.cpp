// SPDX-License-Identifier: BSD-2-Clause
// The two-level code table against the code list: every code of every form decodes to its
// length, increment and value, wherever it sits in the 8-bit prefix window.
#include "decode/vlc_tables.h"

#include <gtest/gtest.h>

#include "decode/bit_reader.h"

#include <cstdint>

namespace {

using difkit::DVVlcCodeTable;
using difkit::DVVlcPrefixTable;

struct Decoded {
    int length, increment, value;
};

// Decodes the code at the top of a 16-bit window the way the segment decoder does.
Decoded Lookup(uint32_t window16) {
    const difkit::DVVlcPrefix& p = DVVlcPrefixTable[window16 >> 8];
    const uint32_t index = p.base + ((window16 >> (16 - p.length)) & p.mask);
    EXPECT_LT(index, uint32_t(difkit::kDVVlcEntryCount));
    const difkit::DVVlcEntry& e = DVVlcCodeTable[index];
    return {p.length, e.increment, e.value};
}

// Checks the code `bits` of `length` bits (sign included) followed by several fillers.
void ExpectCode(uint32_t bits, int length, int increment, int value) {
    for (uint32_t filler : {0u, 0xFFFFu, 0x5555u, 0xAAAAu, 0x1234u}) {
        const uint32_t window = ((bits << (16 - length)) | (filler & ((1u << (16 - length)) - 1))) & 0xFFFF;
        const Decoded d = Lookup(window);
        EXPECT_EQ(d.length, length) << std::hex << "code " << bits << " len " << std::dec << length;
        EXPECT_EQ(d.increment, increment) << std::hex << "code " << bits;
        EXPECT_EQ(d.value, value) << std::hex << "code " << bits;
    }
}

TEST(VlcTables, EveryListedCodeWithBothSigns) {
    int seen = 0;
    for (const difkit::DVVlcCode& c : difkit::DVVlcCodes) {
        if (c.run < 0) {
            ExpectCode(c.bits, c.length, 64, 0);
        } else if (c.amplitude == 0) {
            ExpectCode(c.bits, c.length, c.run + 1, 0);
        } else {
            ExpectCode(uint32_t(c.bits) << 1, c.length + 1, c.run + 1, c.amplitude * 16);
            ExpectCode(uint32_t(c.bits) << 1 | 1, c.length + 1, c.run + 1, -c.amplitude * 16);
        }
        ++seen;
    }
    EXPECT_EQ(seen, 89);
}

TEST(VlcTables, RunEscape) {
    const int kUnassigned[6][2] = {{2, 240}, {2, -240}, {2, 256}, {2, -256}, {2, 272}, {2, -272}};
    for (int r = 0; r < 64; ++r) {
        int inc = r + 1, value = 0;
        if (r < 6) {
            inc = kUnassigned[r][0];
            value = kUnassigned[r][1];
        } else if (r == 62) {
            inc = 1, value = 368;
        } else if (r == 63) {
            inc = 1, value = -368;
        }
        ExpectCode(0x7Eu << 6 | uint32_t(r), 13, inc, value);
    }
}

TEST(VlcTables, AmplitudeEscape) {
    for (int a = 0; a < 256; ++a)
        for (int s = 0; s < 2; ++s) {
            const uint32_t bits = 0x7Fu << 9 | uint32_t(a) << 1 | uint32_t(s);
            if (a >= 23) ExpectCode(bits, 16, 1, (s ? -a : a) * 16);
            else ExpectCode(bits, 16, 16 + 2 * a + s + 1, 0);
        }
}

TEST(VlcTables, TellingCases) {
    const struct {
        uint32_t window16;
        int length, increment, value;
    } kCases[] = {
        {0x6000, 4, 64, 0},      // 0110: end of block
        {0x2000, 3, 1, -16},     // 00 + sign 1
        {0xFF00, 16, 1, 2048},   // 1111111 10000000 0
        {0xFFFF, 16, 1, -4080},  // 1111111 11111111 1
        {0xFC30, 13, 7, 0},      // 1111110 000110: run 6
        {0x0000, 3, 1, 16},      // 00 + sign 0
        {0xF9C0, 11, 1, 0},      // 11111001110: (0, 0)
    };
    for (const auto& c : kCases) {
        const Decoded d = Lookup(c.window16);
        EXPECT_EQ(d.length, c.length) << std::hex << c.window16;
        EXPECT_EQ(d.increment, c.increment) << std::hex << c.window16;
        EXPECT_EQ(d.value, c.value) << std::hex << c.window16;
    }
}

TEST(VlcTables, PrefixShapes) {
    for (int v = 0; v < 256; ++v) {
        const difkit::DVVlcPrefix& p = DVVlcPrefixTable[v];
        ASSERT_GE(p.length, 3);
        ASSERT_LE(p.length, 16);
        if (p.length <= 8) {
            EXPECT_EQ(p.mask, 0) << v;
        } else {
            EXPECT_EQ(p.mask, (1 << (p.length - 8)) - 1) << v;
            EXPECT_TRUE(p.length == 9 || p.length == 10 || p.length == 11 || p.length == 12 || p.length == 13 ||
                        p.length == 16)
                << v;
        }
        EXPECT_LE(p.base + p.mask, difkit::kDVVlcEntryCount - 1) << v;
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(DVVlcPrefixTable) % 16, 0u);
}

// The segment decoders' 12-bit table against the two-level one: every index gives the
// code at its top, and the code after it when that one ends within the index as well
// (both lengths summed), or marks a code longer than the index.
TEST(VlcTables, FastTableHoldsOneOrTwoCodes) {
    constexpr int kBits = difkit::kDVVlcFastBits;
    for (uint32_t i = 0; i < (1u << kBits); ++i) {
        const difkit::DVVlcFast& f = difkit::DVVlcFastCodes.e[i];
        const Decoded first = Lookup(i << (16 - kBits));
        if (first.length > kBits) {
            EXPECT_EQ(f.length, difkit::kDVVlcLongLength) << i;
            EXPECT_EQ(f.total, difkit::kDVVlcLongLength) << i;
            continue;
        }
        ASSERT_EQ(f.length, first.length) << i;
        EXPECT_EQ(f.increment, first.increment) << i;
        EXPECT_EQ(f.value, first.value) << i;
        const int rest = kBits - first.length;
        const Decoded second = Lookup(((i << first.length) & ((1u << kBits) - 1)) << (16 - kBits));
        if (first.increment != 64 && second.length <= rest) {
            EXPECT_EQ(f.total, first.length + second.length) << i;
            EXPECT_EQ(f.increment2, second.increment) << i;
            EXPECT_EQ(f.value2, second.value) << i;
        } else {
            EXPECT_EQ(f.total, first.length) << i;
            EXPECT_EQ(f.increment2, 0) << i;
            EXPECT_EQ(f.value2, first.value) << i;
        }
    }
}

}  // namespace
