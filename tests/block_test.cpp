// SPDX-License-Identifier: BSD-2-Clause
// Block decoders against hand-computed blocks. Every case runs on the scalar kernels and
// on the kernels the processor selects, which must agree exactly.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "base/kernel_isa.h"
#include "decode/block.h"
#include "decode/dequant_tables.h"
#include "decode/tables_init.h"

namespace {

using namespace difkit;

// Fill value for the output before each decode. The expected blocks written out below hold no 238,
// so a byte that a decoder fails to write shows up as a mismatch, and a half-size decoder that
// writes outside its 4 x 4 samples is caught.
constexpr uint8_t kSentinel = 0xEE;

using Coeffs = std::array<int16_t, 64>;
using Block = std::array<uint8_t, 64>;

// Decodes one block through the given kernel. The coefficients go in and come back out through c,
// because the decoders change them in place. A caller that wants to decode the same input twice
// must rebuild or copy c first, unless the changed coefficients are what it means to test.
Block run(DVBlockDecodeFn fn, Coeffs& c, const int16_t* table, int shift, int mode) {
    // Neither Block nor Coeffs promises 16-byte alignment, so the kernel works on aligned local
    // copies and the results are copied out afterwards.
    alignas(16) uint8_t out[64];
    alignas(16) int16_t coeffs[64];
    std::memset(out, kSentinel, sizeof out);
    std::memcpy(coeffs, c.data(), sizeof coeffs);
    fn(out, coeffs, table, shift, mode);
    std::memcpy(c.data(), coeffs, sizeof coeffs);
    Block b;
    std::memcpy(b.data(), out, 64);
    return b;
}

// Builds a block from (index, value) pairs, with zero everywhere else. The index is 8h + v, so
// index 1 is the first vertical frequency and index 8 the first horizontal one. It must lie in 0
// to 63, as it is not checked, and a value outside 16 bits is cut down by the cast. The tests
// write the DC as 8 times its amplitude and the AC values as 16 times theirs.
Coeffs coeffsOf(std::initializer_list<std::pair<int, int>> nz) {
    Coeffs c{};
    for (auto [i, v] : nz) c[static_cast<size_t>(i)] = static_cast<int16_t>(v);
    return c;
}

// Half-size blocks carry samples in bytes 8Y + X, X, Y < 4; the rest stays untouched.
void expectHalf(const Block& b, const std::array<uint8_t, 16>& want, const char* what) {
    // Byte 8 is x 0, y 1 and is compared with want[4], while byte 4 is x 4 and must still hold the
    // fill value.
    for (int i = 0; i < 64; ++i) {
        const int x = i & 7, y = i >> 3;
        if (x < 4 && y < 4) EXPECT_EQ(b[i], want[4 * y + x]) << what << " sample " << x << "," << y;
        else EXPECT_EQ(b[i], kSentinel) << what << " byte " << i << " written";
    }
}

// The parameter chooses the kernels: false for the scalar ones, true for those the processor
// selects. Both runs compare with the same expected numbers, which is how exact agreement between
// the two is established.
class BlockTest : public ::testing::TestWithParam<bool> {
protected:
    // The tables are initialised before the kernels are chosen and before a test body reads a
    // dequantisation table. An instruction set of 0 asks for the scalar kernels.
    void SetUp() override {
        DVInitTables();
        DVBlockDspInit(&dsp, GetParam() ? DVKernelIsa() : 0);
    }
    DVBlockDsp dsp{};
};

TEST_P(BlockTest, DcOnlyIsFlatForEveryShiftAndTable) {
    // The level is 128 + dc / 2 with halves rounded up, then clamped to 0..255. So 1 gives 128.5
    // and 129, -1 gives 127.5 and 128, -129 gives 63.5 and 64, and 255 gives 256, clamped to 255.
    struct {
        int dc, level;
    } cases[] = {{0, 128}, {255, 255}, {-256, 0}, {1, 129}, {-1, 128}, {100, 178}, {-100, 78}, {-129, 64}, {-130, 63}};
    for (auto cs : cases) {
        for (int mode = 0; mode < 2; ++mode) {
            for (int e = 0; e < 13; ++e) {
                // Each pattern entry pairs a table with a shift. A block with only a DC must come
                // out at the same level for all of them, since the decoder rescales the DC to
                // match the shift.
                const DVStep st = DVStepPatternSD[e][mode];
                Coeffs c = coeffsOf({{0, 8 * cs.dc}});
                Block b = run(dsp.decodeSD, c, DVDequantSD[mode][st.table], st.shift, mode);
                for (int i = 0; i < 64; ++i) ASSERT_EQ(b[i], cs.level) << "SD dc " << cs.dc << " e " << e;
                // The full-size decode has already adjusted the DC in c, so the half-size decode
                // needs a fresh block.
                c = coeffsOf({{0, 8 * cs.dc}});
                b = run(dsp.decodeSDHalf, c, DVDequantSD[mode][st.table], st.shift, mode);
                std::array<uint8_t, 16> flat;
                flat.fill(static_cast<uint8_t>(cs.level));
                if (mode) {
                    // The half-size field stage rounds H(0 + 1, -27146) to -1: lines 1 and 2
                    // get the DC term plus and minus one before the final shift.
                    const int dcTerm = 16 * cs.dc + 4112;
                    auto level = [](int y) { return static_cast<uint8_t>(y < 0 ? 0 : y > 8191 ? 255 : y >> 5); };
                    for (int x = 0; x < 4; ++x) {
                        flat[4 + x] = level(dcTerm + 1);
                        flat[8 + x] = level(dcTerm - 1);
                    }
                }
                expectHalf(b, flat, "SD half");
            }
        }
        for (const DVDequantHDSet* set : {DVDequantHD720Set(), DVDequantHD1080Set()}) {
            for (int qno = 0; qno < 16; ++qno) {
                for (int classNo = 0; classNo < 4; ++classNo) {
                    for (int c = 0; c < 8; c += 4) {
                        for (bool half : {false, true}) {
                            Coeffs k = coeffsOf({{0, 8 * cs.dc}});
                            const int16_t* table;
                            int shift;
                            // The selector receives the coefficients of the block that is decoded
                            // next, so a change it makes to them reaches the decoder together with
                            // the table and shift it returns. It must therefore run once per fresh
                            // block, before the decode.
                            DVSelectDequantHD(set, classNo, qno, c, half, k.data(), &table, &shift);
                            Block b = run(half ? dsp.decodeHDHalf : dsp.decodeHD, k, table, shift, 0);
                            for (int i = 0; i < 64; ++i) {
                                // A half-size block has samples only in the first four bytes of
                                // the first four rows. The other bytes are skipped here, not
                                // checked for being untouched.
                                if (half && ((i & 7) >= 4 || i >= 32)) continue;
                                ASSERT_EQ(b[i], cs.level) << "HD dc " << cs.dc << " class " << classNo << " qno " << qno
                                                          << " c " << c << " half " << half;
                            }
                        }
                    }
                }
            }
        }
    }
}

// SD 8-8, T = 0, shift 0, amplitude 40 at (h 0, v 1): every line constant, the lines
// falling from top to bottom. At (h 1, v 0) the same values run across the columns.
// The segment loop fills blocks without AC codes with DVFlatSampleSD instead of
// decoding them: it must give what decodeSD gives, for every 9-bit DC, the extremes of
// the stored range, every shift (clamped ones too), both modes and every table.
TEST_P(BlockTest, FlatSampleMatchesTheDecoder) {
    // These are stored DC values, not amplitudes. Values such as 1 and 7 are not multiples of 8
    // and so exercise the rounding, and the extremes exercise wrapping and clamping. With the 512
    // values added below, each combination of mode, table and shift sees 521 blocks.
    std::vector<int> dcs = {-32768, 32767, -32767, 1, -1, 7, -7, 4095, -4096};
    for (int d = -256; d < 256; ++d) dcs.push_back(8 * d);
    for (int mode = 0; mode < 2; ++mode)
        for (int t = 0; t < 4; ++t)
            for (int shift = -2; shift <= 5; ++shift)
                for (int dc : dcs) {
                    const int16_t* table = DVDequantSD[mode][t];
                    Coeffs c = coeffsOf({{0, dc}});
                    const Block b = run(dsp.decodeSD, c, table, shift, mode);
                    // The flat sample function is not told the mode, which reaches it only through
                    // the choice of table. It is given the original dc, since c[0] has by now been
                    // adjusted by the decode.
                    const uint8_t want = DVFlatSampleSD(static_cast<int16_t>(dc), table, shift);
                    for (int i = 0; i < 64; ++i)
                        ASSERT_EQ(b[i], want)
                            << "dc " << dc << " shift " << shift << " mode " << mode << " table " << t;
                }
}

// Fixes the coefficient order against the sample order: index 1 changes the value from row to row
// (i >> 3), index 8 from column to column (i & 7). Swapping the two axes in a kernel would fail
// here. The expected values mirror around 128, as in 156 + 100 = 256.
TEST_P(BlockTest, SingleAcCoefficientVariesAlongOneAxis) {
    const uint8_t want[8] = {156, 152, 144, 134, 122, 112, 104, 100};
    Coeffs c = coeffsOf({{1, 16 * 40}});
    Block b = run(dsp.decodeSD, c, DVDequantSD[0][0], 0, 0);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(b[i], want[i >> 3]) << "index 1, byte " << i;
    c = coeffsOf({{8, 16 * 40}});
    b = run(dsp.decodeSD, c, DVDequantSD[0][0], 0, 0);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(b[i], want[i & 7]) << "index 8, byte " << i;
}

// One full-size decode with its expected samples in row order. For SD the table is picked by mode
// and table number; for HD only the table number counts.
struct FullCase {
    const char* name;
    Coeffs coeffs;
    int mode, table, shift;
    bool hd;  // table indexes the 1080-line luminance set (V = table)
    Block want;
};

// Whole blocks computed by hand from the fixed-point sequence.
const FullCase kFullCases[] = {
    {"saturating: DC 100, amplitude 255 at index 1",
     coeffsOf({{0, 800}, {1, 4080}}),
     0,
     0,
     0,
     false,
     {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
      255, 255, 214, 214, 214, 214, 214, 214, 214, 214, 142, 142, 142, 142, 142, 142, 142, 142, 76,  76,  76,  76,
      76,  76,  76,  76,  25,  25,  25,  25,  25,  25,  25,  25,  0,   0,   0,   0,   0,   0,   0,   0}},
    {"2-4-8 field difference: even lines sum + difference, odd lines sum - difference",
     coeffsOf({{1, 640}}),
     1,
     0,
     0,
     false,
     {148, 148, 148, 148, 148, 148, 148, 148, 108, 108, 108, 108, 108, 108, 108, 108, 148, 148, 148, 148, 148, 148,
      148, 148, 108, 108, 108, 108, 108, 108, 108, 108, 148, 148, 148, 148, 148, 148, 148, 148, 108, 108, 108, 108,
      108, 108, 108, 108, 148, 148, 148, 148, 148, 148, 148, 148, 108, 108, 108, 108, 108, 108, 108, 108}},
    {"2-4-8 field sum frequency 1: line pairs equal",
     coeffsOf({{2, 640}}),
     1,
     0,
     0,
     false,
     {156, 156, 156, 156, 156, 156, 156, 156, 156, 156, 156, 156, 156, 156, 156, 156, 140, 140, 140, 140, 140, 140,
      140, 140, 140, 140, 140, 140, 140, 140, 140, 140, 116, 116, 116, 116, 116, 116, 116, 116, 116, 116, 116, 116,
      116, 116, 116, 116, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}},
    {"8-8 mixed, T 2, shift 1",
     coeffsOf({{0, 8 * 37},
               {1, 16 * 20},
               {8, -16 * 12},
               {9, 16 * 5},
               {18, -16 * 7},
               {3, 16 * 3},
               {40, 16 * 9},
               {63, -16 * 2}}),
     0,
     2,
     1,
     false,
     {156, 150, 164, 177, 163, 167, 169, 155, 156, 143, 162, 162, 160, 157, 170, 154, 152, 145, 144, 161, 138, 158,
      162, 158, 153, 133, 149, 138, 144, 142, 169, 157, 145, 137, 132, 150, 126, 152, 159, 159, 138, 122, 140, 136,
      140, 139, 162, 150, 123, 118, 127, 146, 130, 145, 150, 141, 114, 108, 128, 140, 135, 138, 147, 133}},
    {"2-4-8 mixed, T 3, shift 2",
     coeffsOf({{0, -8 * 60},
               {1, 16 * 25},
               {2, -16 * 14},
               {3, 16 * 9},
               {8, 16 * 11},
               {9, -16 * 6},
               {17, 16 * 4},
               {26, -16 * 8},
               {55, 16 * 3}}),
     1,
     3,
     2,
     false,
     {104, 109, 131, 109, 88,  92,  96, 127, 58,  88,  89,  90, 66,  40, 60,  63,  105, 133, 98, 115, 106, 80,
      124, 110, 86,  71,  113, 84,  71, 85,  47,  74,  134, 98, 122, 96, 103, 132, 95,  115, 97, 116, 77,  103,
      107, 78,  99,  61,  135, 123, 89, 102, 121, 120, 124, 98, 126, 99, 101, 97,  112, 122, 85, 72}},
    {"HD 1080 luma V 10, shift -1 (DC already halved)",
     coeffsOf(
         {{0, (8 * -45) / 2}, {1, 16 * 30}, {8, 16 * 18}, {10, -16 * 9}, {17, 16 * 6}, {24, -16 * 5}, {36, 16 * 2}}),
     0,
     10,
     -1,
     true,
     {142, 136, 132, 131, 124, 118, 127, 142, 137, 144, 139, 123, 113, 117, 123, 124, 137, 144, 138, 119, 106, 105,
      107, 105, 138, 132, 127, 121, 104, 86,  84,  93,  125, 120, 118, 113, 97,  77,  73,  79,  99,  111, 112, 99,
      85,  79,  74,  67,  80,  94,  101, 92,  82,  78,  74,  67,  75,  78,  87,  94,  87,  72,  69,  75}},
    // 8000 x 16384 >> 13 = 16000 and 28000 x 9362 >> 13 = 31999: x0 + x4 wraps to -17537
    // and x0 - x4 is -15999, so every sample is 0 (saturating sums would give 255 in four
    // columns).
    {"intermediate sums wrap", coeffsOf({{0, 8000}, {32, 28000}}), 0, 0, 0, false, Block{}},
    // 32767 x 16384 >> 13 wraps to -2 in the dequantisation: flat 128, not 255.
    {"dequantised DC wraps", coeffsOf({{0, 32767}}), 0, 0, 0, false,
     [] {
         Block b;
         b.fill(128);
         return b;
     }()},
};

TEST_P(BlockTest, FullSizeBlocks) {
    for (const FullCase& fc : kFullCases) {
        // The decoder changes its input, so it gets a copy and the shared case stays intact for
        // the run on the other kernels.
        Coeffs c = fc.coeffs;
        // V counts from 1 while the array counts from 0, so V 10 reads luma[9].
        const int16_t* table = fc.hd ? DVDequantHD1080.luma[fc.table - 1] : DVDequantSD[fc.mode][fc.table];
        Block b = run(fc.hd ? dsp.decodeHD : dsp.decodeSD, c, table, fc.shift, fc.mode);
        EXPECT_EQ(b, fc.want) << fc.name;
    }
}

TEST_P(BlockTest, HalfSizeBlocks) {
    // The 2 x 2 averages of the full-size block of the single-coefficient case above.
    Coeffs c = coeffsOf({{1, 16 * 40}});
    // Each sample averages two neighbouring lines of the full-size result: (156 + 152) / 2 = 154,
    // (144 + 134) / 2 = 139, (122 + 112) / 2 = 117 and (104 + 100) / 2 = 102.
    expectHalf(run(dsp.decodeSDHalf, c, DVDequantSD[0][0], 0, 0),
               {154, 154, 154, 154, 139, 139, 139, 139, 117, 117, 117, 117, 102, 102, 102, 102}, "SD 8-8");
    c = coeffsOf({{2, 16 * 40}});
    // In the full-size 2-4-8 case with this same coefficient the lines come in equal pairs, so
    // averaging a pair leaves 156, 140, 116 and 100 unchanged.
    expectHalf(run(dsp.decodeSDHalf, c, DVDequantSD[1][0], 0, 1),
               {156, 156, 156, 156, 140, 140, 140, 140, 116, 116, 116, 116, 100, 100, 100, 100}, "SD 2-4-8");
    c = coeffsOf({{0, 8 * 20}, {1, 16 * 12}, {8, -16 * 10}, {9, 16 * 4}, {2, 16 * 5}});
    expectHalf(run(dsp.decodeHDHalf, c, DVDequantHD720.chroma[2], 0, 0),
               {142, 143, 144, 145, 136, 137, 140, 141, 130, 133, 137, 139, 129, 133, 137, 141}, "HD 720 chroma V 3");
}

// Half size reads only h, v <= 3, and in 2-4-8 mode only the field sums v = 0 and 2.
TEST_P(BlockTest, HalfSizeIgnoresHigherFrequencies) {
    // A fixed seed makes each run use the same blocks, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition.
    uint32_t seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The remainder is 0 to 4080, giving values from -2040 to 2040.
        return static_cast<int>((seed >> 16) % 4081) - 2040;
    };
    struct {
        DVBlockDecodeFn fn;
        const int16_t* table;
        int mode;
    } kernels[] = {{dsp.decodeSDHalf, DVDequantSD[0][1], 0},
                   {dsp.decodeSDHalf, DVDequantSD[1][3], 1},
                   {dsp.decodeHDHalf, DVDequantHD1080.luma[6], 0}};
    for (auto k : kernels) {
        for (int rep = 0; rep < 20; ++rep) {
            Coeffs all{}, low{};
            for (int i = 0; i < 64; ++i) {
                all[static_cast<size_t>(i)] = static_cast<int16_t>(rnd());
                const int h = i >> 3, v = i & 7;
                // Keeps 16 coefficients in 8-8 mode and 8 in 2-4-8 mode. Index 10 (h 1, v 2) is
                // kept in both, index 9 (h 1, v 1) only in 8-8 mode. Those left out stay zero in
                // low but are random in all, so a kernel that reads one of them gives a different
                // block.
                const bool used = h < 4 && (k.mode ? (v == 0 || v == 2) : v < 4);
                if (used) low[static_cast<size_t>(i)] = all[static_cast<size_t>(i)];
            }
            EXPECT_EQ(run(k.fn, all, k.table, 1, k.mode), run(k.fn, low, k.table, 1, k.mode))
                << "mode " << k.mode << " rep " << rep;
        }
    }
}

// The coefficient block is adjusted in place: the DC to the shift, and at shift 4 every
// coefficient doubled (wrapping) with the DC taken from its value before the doubling.
TEST_P(BlockTest, ShiftAdjustsStoredCoefficients) {
    // The DC moves by the shift, up for negative shifts and down for positive ones, and a downward
    // move rounds towards minus infinity: -81 at shift 3 gives -11, not -10. Shift 4 moves the DC
    // by only three bits, 80 to 10, and doubles the AC values instead: 20000 becomes 40000, which
    // wraps to -25536.
    struct {
        int shift, dc, ac;
        int dcAfter, acAfter;
        bool hd;
    } cases[] = {
        {-1, 80, 100, 160, 100, false}, {0, 80, 100, 80, 100, false}, {1, 80, 100, 40, 100, false},
        {3, -81, 100, -11, 100, false}, {4, 80, 100, 10, 200, false}, {4, -8, 20000, -1, -25536, false},
        {-3, 40, -7, 320, -7, true},    {2, 40, -7, 10, -7, true},
    };
    for (auto cs : cases) {
        // Equal AC values at index 9 and at the last index show that the doubling covers the block
        // to its end, and that at other shifts both stay as they were.
        Coeffs c = coeffsOf({{0, cs.dc}, {9, cs.ac}, {63, cs.ac}});
        const int16_t* table = cs.hd ? DVDequantHD720.chroma[7] : DVDequantSD[0][2];
        Block first = run(cs.hd ? dsp.decodeHD : dsp.decodeSD, c, table, cs.shift, 0);
        EXPECT_EQ(c[0], cs.dcAfter) << "shift " << cs.shift;
        EXPECT_EQ(c[9], cs.acAfter) << "shift " << cs.shift;
        EXPECT_EQ(c[63], cs.acAfter) << "shift " << cs.shift;
        EXPECT_EQ(c[1], 0);
        if (cs.shift == 4 && cs.ac == 100) {
            // This decode starts from DC 10 and AC 200 left by the first one. A coefficient block
            // is thus good for one decode only and must be refilled before the next.
            Block second = run(dsp.decodeSD, c, table, cs.shift, 0);
            EXPECT_NE(first, second) << "a second decode sees the doubled coefficients";
        }
    }
    // The half-size decoders adjust the same way.
    Coeffs c = coeffsOf({{0, 80}, {63, 100}});
    run(dsp.decodeSDHalf, c, DVDequantSD[1][2], 4, 1);
    EXPECT_EQ(c[0], 10);
    // Index 63 is h 7, v 7, which the half-size transform does not read, yet it is doubled too:
    // the adjustment runs over all 64 coefficients.
    EXPECT_EQ(c[63], 200);
}

// Shifts beyond a decoder's range act as the nearest accepted one.
TEST_P(BlockTest, ShiftOutsideTheRangeIsClamped) {
    struct {
        DVBlockDecodeFn fn;
        // The lowest accepted shift depends on the decoder: -3 for full-size HD and -1 for the
        // other three. The upper limit of 4 is shared.
        int lowest;
    } kernels[] = {{dsp.decodeSD, -1}, {dsp.decodeSDHalf, -1}, {dsp.decodeHD, -3}, {dsp.decodeHDHalf, -1}};
    const Coeffs base = coeffsOf({{0, 8 * 30}, {1, 16 * 9}, {9, -16 * 4}, {17, 16 * 2}});
    for (auto k : kernels) {
        // Tries a shift far outside and one just outside at each end. For full-size HD, -40 and -4
        // must both act as -3; for the others, -40 and -2 act as -1.
        for (auto [given, clamped] : {std::pair<int, int>{-40, k.lowest}, {k.lowest - 1, k.lowest}, {5, 4}, {31, 4}}) {
            Coeffs a = base, b = base;
            // The SD table serves the HD decoders as well, since the two results are only compared
            // with each other. The stored coefficients must match too, so the clamp has to come
            // before the in-place adjustment.
            EXPECT_EQ(run(k.fn, a, DVDequantSD[0][1], given, 0), run(k.fn, b, DVDequantSD[0][1], clamped, 0))
                << "shift " << given;
            EXPECT_EQ(a, b) << "shift " << given;
        }
    }
}

// The suffix tells in the test name which kernels failed. Where the processor offers nothing
// beyond scalar, both runs use the same kernels.
INSTANTIATE_TEST_SUITE_P(Kernels, BlockTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Best" : "Scalar"; });

// Compares function pointers only and decodes nothing, so it needs no table setup. The checks are
// EXPECT and not ASSERT, so a mismatch still reaches the call that turns the switch off again.
TEST(BlockDspTest, GetterFollowsTheScalarSwitch) {
    DVBlockDsp scalar;
    DVBlockDspInit(&scalar, 0);
    DVForceScalarKernels(true);
    EXPECT_EQ(DVGetBlockDsp().decodeSD, scalar.decodeSD);
    EXPECT_EQ(DVGetBlockDsp().decodeHDHalf, scalar.decodeHDHalf);
    // The switch is cleared before the processor's instruction set is asked for, and stays off for
    // the tests that follow.
    DVForceScalarKernels(false);
    DVBlockDsp best;
    DVBlockDspInit(&best, DVKernelIsa());
    EXPECT_EQ(DVGetBlockDsp().decodeSD, best.decodeSD);
}

}  // namespace
