// SPDX-License-Identifier: BSD-2-Clause
// Horizontal polyphase resamplers of high-definition lines: 3 samples to 4 (960 -> 1280,
// 1440 -> 1920, 720 -> 960 and the chroma halves) and 2 samples to 3 (1280 -> 1920,
// 960 -> 1440, ...).
//
// A resampler reads the line in place and first mirrors 16 samples into the 16 bytes
// before it and the 16 bytes after its n samples (x[-1-k] = x[k], x[n+k] = x[n-1-k]);
// those margins must be writable. Output sample P*m + phase is
// clamp((sum of weight[t] * x[G*m + t] + 1023) >> 11) with G inputs and P outputs per
// group; every phase's weights sum to 2048.
#pragma once

#include <cstdint>

namespace difkit {

// line: the n input samples (n a multiple of 12 for 3:4, of 8 for 2:3; n >= 24), with
// 16 writable bytes on each side. out: 4n/3 or 3n/2 samples.
using DVResampleFn = void (*)(uint8_t* line, int n, uint8_t* out);

struct DVResampleDsp {
    DVResampleFn resample3to4;
    DVResampleFn resample2to3;
};

void DVResampleDspInit(DVResampleDsp* dsp, uint32_t isa);
const DVResampleDsp& DVGetResampleDsp();

// The filters, tap t of phase p at taps[p][t - firstTap[p]].
struct DVResampleFilter {
    int groupIn;      // G
    int groupOut;     // P
    int firstTap[4];  // per phase
    int tapCount[4];
    int16_t taps[4][21];
};

// Phase 0 lies on input 3m, phase 2 halfway between 3m+1 and 3m+2; 1 and 3 mirror.
inline constexpr DVResampleFilter DVFilter3to4 = {
    3,
    4,
    {-7, -7, -6, -5},
    {15, 16, 16, 16},
    {{4, -13, 32, -61, 99, -137, 165, 1870, 165, -137, 99, -61, 32, -13, 4},
     {-1, 3, -12, 35, -81, 161, -304, 705, 1710, -209, 40, 10, -20, 16, -8, 3},
     {1, -1, -2, 17, -58, 148, -357, 1276, 1276, -357, 148, -58, 17, -2, -1, 1},
     {3, -8, 16, -20, 10, 40, -209, 1710, 705, -304, 161, -81, 35, -12, 3, -1}},
};

// Phase 0 lies on input 2m, phases 1 and 2 at about 2m + 2/3 and 2m + 4/3.
inline constexpr DVResampleFilter DVFilter2to3 = {
    2,
    3,
    {-10, -9, -9, 0},
    {21, 21, 21, 0},
    {{-3, 6, -13, 24, -38, 56, -76, 95, -112, 123, 1924, 123, -112, 95, -76, 56, -38, 24, -13, 6, -3},
     {-1, 3, -9, 21, -42, 74, -124, 205, -358, 893, 1623, -332, 137, -58, 19, -1, -6, 7, -5, 3, -1},
     {-1, 3, -5, 7, -6, -1, 19, -58, 137, -332, 1623, 893, -358, 205, -124, 74, -42, 21, -9, 3, -1},
     {}},
};

// Mirror edge extension shared by all versions.
void DVResampleExtendEdges(uint8_t* line, int n);

// The lowest first tap of any phase, and the offset of the last tap pair (t, t + 1) of
// any phase (a phase with an odd tap count ends on a pair with a zero weight).
constexpr int DVResampleMinTap(const DVResampleFilter& f) {
    int t = 0;
    for (int p = 0; p < f.groupOut; ++p) t = f.firstTap[p] < t ? f.firstTap[p] : t;
    return t;
}
constexpr int DVResampleMaxPairTap(const DVResampleFilter& f) {
    int t = 0;
    for (int p = 0; p < f.groupOut; ++p) {
        const int last = f.firstTap[p] + 2 * ((f.tapCount[p] + 1) / 2) - 2;
        t = last > t ? last : t;
    }
    return t;
}

// Output groups [m, groups) of the edge-extended line, sample by sample: the scalar
// resampler, and the groups after the last whole step of the vector ones.
inline void DVResampleGroups(const DVResampleFilter& f, const uint8_t* line, int m, int groups, uint8_t* out) {
    for (; m < groups; ++m) {
        const uint8_t* x = line + f.groupIn * m;
        for (int p = 0; p < f.groupOut; ++p) {
            int32_t s = 0;
            for (int t = 0; t < f.tapCount[p]; ++t) s += f.taps[p][t] * x[f.firstTap[p] + t];
            const int32_t v = (s + 1023) >> 11;
            out[f.groupOut * m + p] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
}

}  // namespace difkit
