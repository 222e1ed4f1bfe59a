// SPDX-License-Identifier: BSD-2-Clause
#include "decode/dequant_tables.h"

#include <cmath>

#include "decode/block.h"
#include "decode/scan_tables.h"

namespace difkit {

alignas(16) const uint8_t DVClassQnoSD[4][16] = {
    {7, 7, 6, 6, 3, 3, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0},
    {9, 8, 8, 7, 7, 6, 6, 3, 3, 2, 2, 1, 0, 0, 0, 0},
    {10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 3, 3, 2, 2, 1, 0},
    {12, 11, 11, 10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 5, 4, 4},
};

// Both modes reach the same quantiser step per area: 2-4-8 tables carry half the factor
// of the 8-8 ones where the shift is one higher.
alignas(16) const DVStep DVStepPatternSD[13][2] = {
    {{0, -1}, {0, -1}}, {{1, -1}, {1, 0}}, {{2, 0}, {2, 0}}, {{3, 0}, {3, 1}}, {{0, 0}, {0, 0}},
    {{1, 0}, {1, 1}},   {{2, 1}, {2, 1}},  {{3, 1}, {3, 2}}, {{2, 2}, {2, 2}}, {{3, 2}, {3, 3}},
    {{2, 3}, {2, 3}},   {{3, 3}, {3, 4}},  {{2, 4}, {2, 4}},
};

alignas(16) const uint8_t DVClassQnoHD[4][16] = {
    {0, 0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 16, 22},
    {0, 1, 3, 5, 7, 8, 9, 10, 0, 17, 18, 19, 20, 21, 23, 29},
    {0, 3, 7, 9, 0, 0, 0, 0, 0, 24, 25, 26, 27, 28, 30, 0},
    {0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Steps 10 and up (index 8 on) are common to the three tables.
#define DV_HD_STEPS_FROM_8                                                                                           \
    {10, 0}, {12, 0}, {14, 0}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {14, 1}, {8, 2}, {9, 2}, {10, 2}, {11, 2}, \
        {12, 2}, {13, 2}, {14, 2}, {8, 3}, {9, 3}, {10, 3}, {11, 3}, {12, 3}, {13, 3}, {                             \
        14, 3                                                                                                        \
    }

alignas(16) const DVStep DVStepHDLuma[31] = {
    {4, -2}, {8, -2}, {12, -2}, {8, -1}, {10, -1}, {12, -1}, {14, -1}, {8, 0}, DV_HD_STEPS_FROM_8,
};
alignas(16) const DVStep DVStepHDChroma[31] = {
    {8, -3}, {8, -2}, {12, -2}, {8, -1}, {10, -1}, {12, -1}, {14, -1}, {8, 0}, DV_HD_STEPS_FROM_8,
};
alignas(16) const DVStep DVStepHDHalf[31] = {
    {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, DV_HD_STEPS_FROM_8,
};

#undef DV_HD_STEPS_FROM_8

alignas(16) const uint16_t DVWeightHD720Chroma[8][8] = {
    {128, 24, 26, 36, 36, 38, 84, 88},      {24, 26, 36, 36, 38, 76, 86, 182},
    {26, 36, 38, 38, 80, 82, 182, 192},     {36, 36, 38, 80, 82, 168, 186, 394},
    {36, 38, 80, 82, 168, 192, 382, 406},   {38, 76, 82, 168, 172, 354, 394, 418},
    {84, 86, 182, 186, 382, 394, 438, 464}, {88, 182, 192, 394, 406, 418, 464, 492},
};
alignas(16) const uint16_t DVWeightHD720Luma[8][8] = {
    {128, 16, 17, 18, 18, 19, 42, 44},   {16, 17, 18, 18, 19, 38, 43, 68},     {17, 18, 19, 19, 40, 41, 68, 96},
    {18, 18, 19, 40, 41, 63, 92, 98},    {18, 19, 40, 41, 63, 86, 96, 202},    {19, 38, 41, 63, 86, 88, 196, 208},
    {42, 43, 68, 92, 96, 196, 218, 232}, {44, 68, 96, 98, 202, 208, 232, 246},
};
alignas(16) const uint16_t DVWeightHD1080Chroma[8][8] = {
    {128, 16, 17, 25, 26, 26, 42, 44},    {16, 17, 25, 25, 26, 38, 43, 91},      {17, 25, 26, 27, 40, 41, 91, 96},
    {25, 25, 27, 40, 41, 84, 93, 197},    {26, 26, 40, 41, 84, 86, 191, 203},    {26, 38, 41, 84, 86, 177, 197, 209},
    {42, 43, 91, 93, 191, 197, 219, 232}, {44, 91, 96, 197, 203, 209, 232, 246},
};
alignas(16) const uint16_t DVWeightHD1080Luma[8][8] = {
    {128, 16, 17, 18, 18, 19, 42, 44},  {16, 17, 18, 18, 19, 38, 43, 45},     {17, 18, 19, 19, 40, 41, 45, 48},
    {18, 18, 19, 40, 41, 42, 46, 49},   {18, 19, 40, 41, 42, 43, 48, 101},    {19, 38, 41, 42, 43, 44, 98, 104},
    {42, 43, 45, 46, 48, 98, 109, 116}, {44, 45, 48, 49, 101, 104, 116, 123},
};

namespace {

// Written only by DVBuildDequantTables(); everyone else sees the const references.
alignas(16) int16_t g_dequantSD[2][4][64];
DVDequantHDSet g_dequantHD720;
DVDequantHDSet g_dequantHD1080;

constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrt2 = 1.41421356237309504880;
// 1 / cos(pi/8): the odd half of the 8-point transform comes out scaled by cos(pi/8).
constexpr double kOddGain = 1.0823922002939015;

// All factors are positive; the bias 0.499 keeps exact halves from rounding up.
int16_t roundFactor(double x) { return static_cast<int16_t>(static_cast<int>(x + 0.499)); }

struct Factors {
    double a[8];  // inverse-DCT scale, with the odd-index gain folded in (a(k) z(k))
    double s[8];  // a(k) z(k) / w(k): SD horizontal and 8-8 vertical factor
    double t[4];  // SD 2-4-8 vertical factor of field frequency q
};

Factors computeFactors() {
    double cs[8];
    for (int k = 0; k < 8; ++k) cs[k] = std::cos(k * kPi / 16.0);
    // Inverse weighting of the coded SD coefficients.
    const double w[8] = {1.0,
                         cs[4] / (4.0 * cs[7] * cs[2]),
                         cs[4] / (2.0 * cs[6]),
                         1.0 / (2.0 * cs[5]),
                         7.0 / 8.0,
                         cs[4] / cs[3],
                         cs[4] / cs[2],
                         cs[4] / cs[1]};
    Factors f{};
    for (int k = 0; k < 8; ++k) {
        const double scale = k == 0 ? 1.0 : kSqrt2 * cs[k];
        f.a[k] = scale * ((k & 1) ? kOddGain : 1.0);
        f.s[k] = f.a[k] / w[k];
    }
    const double g = (kSqrt2 + 1.0) * kOddGain / 2.0;
    f.t[0] = 1.0;
    f.t[1] = g / w[2];
    f.t[2] = 1.0 / w[4];
    f.t[3] = g / w[6];
    return f;
}

// Area factor of table T per area, in eighths: [mode][T][area].
constexpr int kAreaEighths[2][4][4] = {
    {{4, 4, 4, 4}, {4, 4, 4, 8}, {2, 2, 4, 4}, {2, 4, 4, 8}},
    {{4, 4, 4, 4}, {2, 2, 2, 4}, {2, 2, 4, 4}, {1, 2, 2, 4}},
};

void buildSD(const Factors& f) {
    for (int mode = 0; mode < 2; ++mode) {
        const uint8_t* scan = mode ? DVScan248 : DVScan88;
        int area[64];
        for (int p = 0; p < 64; ++p) area[scan[p]] = DVScanArea(p);
        for (int t = 0; t < 4; ++t) {
            int16_t* table = g_dequantSD[mode][t];
            for (int i = 0; i < 64; ++i) {
                const int h = i >> 3, v = i & 7;
                const double vert = mode ? f.t[v >> 1] : f.s[v];
                const double base = 16384.0 * f.s[h] * vert;
                table[i] = roundFactor(base * kAreaEighths[mode][t][area[i]] / 8.0);
            }
            table[0] = 16384;
        }
    }
}

void buildHD(DVDequantHDSet* set, const uint16_t (&chroma)[8][8], const uint16_t (&luma)[8][8], const Factors& f) {
    for (int kind = 0; kind < 2; ++kind) {
        const uint16_t(&m)[8][8] = kind ? luma : chroma;
        const double unit = 16384.0 / (kind ? 16.0 : 32.0);
        for (int q = 1; q <= 14; ++q) {
            int16_t* table = kind ? set->luma[q - 1] : set->chroma[q - 1];
            for (int i = 0; i < 64; ++i) {
                const int h = i >> 3, v = i & 7;
                const double base = unit * (m[v][h] / 64.0) * f.a[h] * f.a[v];
                table[i] = roundFactor(i == 0 ? 2.0 * base : q * base);
            }
        }
    }
}

}  // namespace

const int16_t (&DVDequantSD)[2][4][64] = g_dequantSD;
const DVDequantHDSet& DVDequantHD720 = g_dequantHD720;
const DVDequantHDSet& DVDequantHD1080 = g_dequantHD1080;

const DVDequantHDSet* DVDequantHD720Set() { return &g_dequantHD720; }
const DVDequantHDSet* DVDequantHD1080Set() { return &g_dequantHD1080; }

void DVBuildDequantTables() {
    const Factors f = computeFactors();
    buildSD(f);
    buildHD(&g_dequantHD720, DVWeightHD720Chroma, DVWeightHD720Luma, f);
    buildHD(&g_dequantHD1080, DVWeightHD1080Chroma, DVWeightHD1080Luma, f);
}

// Class, QNO and mode come from bit fields of the stream; they are masked to those
// fields so no value can index outside the tables.
void DVSelectDequantSD(int classNo, int qno, int mode, const int16_t** table, int* shift) {
    DVDequantStepSD(classNo, qno, mode, table, shift);
}

void DVSelectDequantHD(const DVDequantHDSet* set, int classNo, int qno, int c, bool half, int16_t* coeffs,
                       const int16_t** table, int* shift) {
    if (c < 4) coeffs[0] = static_cast<int16_t>(coeffs[0] >> 1);
    DVDequantStepHD(set, classNo, qno, c, half, table, shift);
}

}  // namespace difkit
