// SPDX-License-Identifier: BSD-2-Clause
// Dequantisation tables and the table/shift selection of SD and HD blocks.
#include <gtest/gtest.h>

#include <cmath>

#include "decode/block.h"
#include "decode/dequant_tables.h"
#include "decode/scan_tables.h"
#include "decode/tables_init.h"

namespace {

using namespace difkit;

class DequantTest : public ::testing::Test {
protected:
    void SetUp() override { DVInitTables(); }
};

void expectPrefix(const int16_t* table, std::initializer_list<int> want, const char* what) {
    int i = 0;
    for (int w : want) {
        EXPECT_EQ(table[i], w) << what << " index " << i;
        ++i;
    }
}

TEST_F(DequantTest, TellingEntries) {
    expectPrefix(DVDequantSD[0][0], {16384, 12540, 11585, 11585, 9362, 8192, 5793, 3393}, "SD 8-8 T0");
    EXPECT_EQ(DVDequantSD[0][0][8 * 1 + 1], 19195);
    expectPrefix(DVDequantSD[1][0], {16384, 8192, 11585, 11585, 9362, 9362, 13985, 13985}, "SD 2-4-8 T0");
    expectPrefix(DVDequantHD720.chroma[0], {2048, 288, 272, 367, 288, 259, 364, 210}, "720 chroma V1");
    expectPrefix(DVDequantHD720.luma[0], {4096, 384, 355, 367, 288, 259, 364, 210}, "720 luma V1");
    expectPrefix(DVDequantHD1080.chroma[0], {2048, 192, 178, 255, 208, 177, 182, 105}, "1080 chroma V1");
    // The 720-line chrominance matrix is not symmetric: weight [v=4][h=5] is 192, [v=5][h=4]
    // is 172. A transposed reading swaps these two factors.
    EXPECT_EQ(DVDequantHD720.chroma[0][8 * 5 + 4], 1306);
    EXPECT_EQ(DVDequantHD720.chroma[0][8 * 4 + 5], 1170);
}

TEST_F(DequantTest, DcFactorsAndRange) {
    for (int mode = 0; mode < 2; ++mode) {
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(DVDequantSD[mode][t][0], 16384) << "mode " << mode << " T " << t;
            for (int i = 1; i < 64; ++i) EXPECT_GT(DVDequantSD[mode][t][i], 0) << mode << t << i;
        }
    }
    for (const DVDequantHDSet* set : {&DVDequantHD720, &DVDequantHD1080}) {
        for (int q = 0; q < 14; ++q) {
            EXPECT_EQ(set->luma[q][0], 4096) << "V " << q + 1;
            EXPECT_EQ(set->chroma[q][0], 2048) << "V " << q + 1;
            for (int i = 1; i < 64; ++i) {
                EXPECT_GT(set->luma[q][i], 0);
                EXPECT_GT(set->chroma[q][i], 0);
            }
            // AC factors grow linearly with V (within rounding).
            EXPECT_NEAR(set->luma[q][9], (q + 1) * set->luma[0][9], q + 1);
        }
    }
    for (const void* p :
         {static_cast<const void*>(DVDequantSD[0][0]), static_cast<const void*>(DVDequantSD[1][3]),
          static_cast<const void*>(DVDequantHD720.luma[5]), static_cast<const void*>(DVDequantHD1080.chroma[13])})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
}

// Quantiser step of every area relative to pattern 0, from the tables and shifts: the
// two DCT modes reach the same steps.
TEST_F(DequantTest, StepPatternsGiveTheSameAreaStepsInBothModes) {
    static const int kAreaSteps[13][4] = {
        {1, 1, 1, 1}, {1, 1, 1, 2}, {1, 1, 2, 2},  {1, 2, 2, 4},   {2, 2, 2, 2},    {2, 2, 2, 4},     {2, 2, 4, 4},
        {2, 4, 4, 8}, {4, 4, 8, 8}, {4, 8, 8, 16}, {8, 8, 16, 16}, {8, 16, 16, 32}, {16, 16, 32, 32},
    };
    for (int mode = 0; mode < 2; ++mode) {
        const uint8_t* scan = mode ? DVScan248 : DVScan88;
        const DVStep base = DVStepPatternSD[0][mode];
        for (int e = 0; e < 13; ++e) {
            const DVStep st = DVStepPatternSD[e][mode];
            for (int p = 1; p < 64; ++p) {
                const int i = scan[p];
                const double step = DVDequantSD[mode][st.table][i] * std::ldexp(1.0, st.shift) /
                                    (DVDequantSD[mode][base.table][i] * std::ldexp(1.0, base.shift));
                EXPECT_NEAR(step, kAreaSteps[e][DVScanArea(p)], 0.01 * kAreaSteps[e][DVScanArea(p)])
                    << "mode " << mode << " e " << e << " position " << p;
            }
        }
    }
}

TEST_F(DequantTest, HdStepTablesGiveTheQuantiserStep) {
    static const int kSteps[31] = {1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20,  22, 24,
                                   28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};
    for (const DVStep* table : {DVStepHDLuma, DVStepHDChroma, DVStepHDHalf}) {
        for (int i = 0; i < 31; ++i) {
            EXPECT_GE(table[i].table, 1);
            EXPECT_LE(table[i].table, 14);
            EXPECT_EQ(std::ldexp(table[i].table, table[i].shift), kSteps[i]) << "index " << i;
        }
    }
    EXPECT_EQ(DVStepHDLuma[0].shift, -2);
    EXPECT_EQ(DVStepHDChroma[0].shift, -3);
    EXPECT_EQ(DVStepHDHalf[0].shift, 0);
}

TEST_F(DequantTest, SelectSD) {
    struct Case {
        int classNo, qno, mode, table, shift;
    } cases[] = {
        {3, 0, 0, 2, 4},                     // e 12
        {3, 0, 1, 2, 4},   {1, 0, 1, 3, 3},  // e 9
        {0, 15, 0, 0, -1},                   // e 0
        {2, 6, 1, 3, 2},                     // e 7
        {0, 4, 1, 3, 1},                     // e 3
        {7, 16, 3, 2, 4},                    // masked to the stream's fields: class 3, QNO 0, mode 1
    };
    for (const Case& c : cases) {
        const int16_t* table = nullptr;
        int shift = 99;
        DVSelectDequantSD(c.classNo, c.qno, c.mode, &table, &shift);
        EXPECT_EQ(table, DVDequantSD[c.mode & 1][c.table]) << c.classNo << "/" << c.qno << "/" << c.mode;
        EXPECT_EQ(shift, c.shift) << c.classNo << "/" << c.qno << "/" << c.mode;
    }
}

TEST_F(DequantTest, SelectHD) {
    struct Case {
        int classNo, qno, c;
        bool half;
        bool luma;
        int v, shift;
    } cases[] = {
        {0, 0, 0, false, true, 4, -3},                                    // step 1: luma (4, -2), one less
        {0, 0, 4, false, false, 8, -3},                                   // chroma (8, -3)
        {0, 0, 3, true, true, 1, -1},                                     // half (1, 0)
        {0, 0, 7, true, false, 1, 0},    {2, 14, 1, false, true, 14, 2},  // step 112
        {2, 14, 5, false, false, 14, 3}, {1, 3, 6, true, false, 6, 0},    // index 5
        {1, 3, 2, false, true, 12, -2},
    };
    for (const DVDequantHDSet* set : {DVDequantHD720Set(), DVDequantHD1080Set()}) {
        for (const Case& c : cases) {
            int16_t coeffs[64] = {};
            coeffs[0] = -7;
            coeffs[1] = 99;
            const int16_t* table = nullptr;
            int shift = 99;
            DVSelectDequantHD(set, c.classNo, c.qno, c.c, c.half, coeffs, &table, &shift);
            EXPECT_EQ(table, c.luma ? set->luma[c.v - 1] : set->chroma[c.v - 1]) << c.classNo << "/" << c.qno;
            EXPECT_EQ(shift, c.shift) << c.classNo << "/" << c.qno << " c " << c.c;
            EXPECT_EQ(coeffs[0], c.luma ? -4 : -7);  // arithmetic halving of the luma DC only
            EXPECT_EQ(coeffs[1], 99);
        }
    }
    EXPECT_EQ(DVDequantHD720Set(), &DVDequantHD720);
    EXPECT_EQ(DVDequantHD1080Set(), &DVDequantHD1080);
}

}  // namespace
