// SPDX-License-Identifier: BSD-2-Clause
#include "sink/assemble411.h"

#include <cstring>
#include <initializer_list>

#include "base/kernel_isa.h"
#include "sink/sink.h"

namespace difkit {

namespace {

constexpr int kChunk = DV_BAND_CHUNK_BYTES;
constexpr int kChunks = DV_BAND_CHUNKS;
constexpr int kCbAt = DV_BAND_CB_AT;
constexpr int kCrAt = DV_BAND_CR_AT;

inline uint8_t clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Arithmetic right shifts: floor division by powers of two, also for negative values.
static_assert((-17 >> 4) == -2, "right shift must round toward minus infinity");

void copyLuma(const uint8_t* row, uint8_t* lineY) {
    for (int c = 0; c < kChunks; ++c) std::memcpy(lineY + 32 * c, row + kChunk * c, 32);
}

void halfWidth(const uint8_t* row, int at, uint8_t* line) {
    for (int c = 0; c < kChunks; ++c) {
        const uint8_t* s = row + kChunk * c + at;
        // First sample of the following chunk; the edge chunk's last mean reaches no pixel.
        const int next = c + 1 < kChunks ? s[kChunk] : 0;
        for (int i = 0; i < 8; ++i) {
            const int a = s[i];
            const int b = i < 7 ? s[i + 1] : next;
            line[16 * c + 2 * i] = static_cast<uint8_t>(a);
            line[16 * c + 2 * i + 1] = static_cast<uint8_t>((a + b + 1) >> 1);
        }
    }
}

void fullWidth(const uint8_t* row, int at, uint8_t* line) {
    uint8_t s[kChunks * 8];
    for (int c = 0; c < kChunks; ++c) std::memcpy(s + 8 * c, row + kChunk * c + at, 8);
    interp411_444_c(s, line);
}

// Pixel pair i of the line: luma 2i and 2i + 1, chroma sample i of the half-width lines.
template <bool Uyvy>
void pack411_c(const uint8_t* row, uint8_t* dst) {
    uint8_t lineY[736];
    uint8_t lineCb[368];
    uint8_t lineCr[368];
    copyLuma(row, lineY);
    halfWidth(row, kCbAt, lineCb);
    halfWidth(row, kCrAt, lineCr);
    for (int i = 0; i < 360; ++i) {
        uint8_t* p = dst + 4 * i;
        const uint8_t* y = lineY + 2 * i;
        if (Uyvy) {
            p[0] = lineCb[i], p[1] = y[0], p[2] = lineCr[i], p[3] = y[1];
        } else {
            p[0] = y[0], p[1] = lineCb[i], p[2] = y[1], p[3] = lineCr[i];
        }
    }
}

}  // namespace

void interp411_444_c(const uint8_t* s, uint8_t* out) {
    // For sample j with neighbours p and n: t is s sharpened against its neighbours, u and
    // v the midpoints, a and b lie a quarter of the way towards p and towards n. Pixels
    // 4j..4j+3 take t_j, a_j, v_j and b_(j+1).
    struct Values {
        int t, a, v, b;
    };
    auto at = [s](int j) {
        const int sj = s[j];
        const int p = j ? s[j - 1] : sj;
        const int n = s[j + 1];
        const int t = sj + (((2 * sj - p - n) * 17) >> 6);
        const int u = (p + sj) >> 1;
        const int v = (sj + n) >> 1;
        return Values{t, 2 * sj - t - (((u - t) * 7) >> 4), v, 2 * sj - t - (((v - t) * 7) >> 4)};
    };
    Values cur = at(0);
    for (int j = 0; j < 180; ++j) {
        const Values next = at(j + 1);
        out[4 * j] = clamp255(cur.t);
        out[4 * j + 1] = clamp255(cur.a);
        out[4 * j + 2] = clamp255(cur.v);
        out[4 * j + 3] = clamp255(next.b);
        cur = next;
    }
}

void assemble411_422_c(const uint8_t* row, uint8_t* lineY, uint8_t* lineCb, uint8_t* lineCr) {
    copyLuma(row, lineY);
    halfWidth(row, kCbAt, lineCb);
    halfWidth(row, kCrAt, lineCr);
}

void assemble411_444_c(const uint8_t* row, uint8_t* lineY, uint8_t* lineCb, uint8_t* lineCr) {
    copyLuma(row, lineY);
    fullWidth(row, kCbAt, lineCb);
    fullWidth(row, kCrAt, lineCr);
}

#if DIFKIT_HAVE_X86
void DVAssemble411DspInit_sse2(DVAssemble411Dsp* dsp);
void DVAssemble411DspInit_avx2(DVAssemble411Dsp* dsp);
#endif

void DVAssemble411DspInit(DVAssemble411Dsp* dsp, uint32_t isa) {
    dsp->to422 = assemble411_422_c;
    dsp->to444 = assemble411_444_c;
    dsp->packUyvy = pack411_c<true>;
    dsp->packYuy2 = pack411_c<false>;
#if DIFKIT_HAVE_X86
    if (isa & DV_ISA_SSE2) DVAssemble411DspInit_sse2(dsp);
    if (DVIsaHas(isa, DV_ISA_SSE2 | DV_ISA_AVX2)) DVAssemble411DspInit_avx2(dsp);
#else
    (void)isa;
#endif
}

const DVAssemble411Dsp& DVGetAssemble411Dsp() { return DVKernelTable<DVAssemble411Dsp, DVAssemble411DspInit>(); }

namespace {

struct PackedLine {
    DVConvertKernel kernel;
    DVAssemble411PackFn pack;
};

struct PackedLines {
    PackedLine line[6];
};

// The fastest table first: its line kernels may be those of a lower level too (the AVX2
// table keeps the SSE2 packers), and the first match picks the fastest one-pass packer.
PackedLines buildPackedLines() {
    PackedLines t{};
    int i = 0;
    for (uint32_t isa : {DVKernelIsaAllowed(), uint32_t(DV_ISA_SSE2), 0u}) {
        DVConvertDsp convert;
        DVConvertDspInit(&convert, isa);
        DVAssemble411Dsp assemble;
        DVAssemble411DspInit(&assemble, isa);
        t.line[i++] = {convert.set[DV_KSET_UYVY].convertLine, assemble.packUyvy};
        t.line[i++] = {convert.set[DV_KSET_YUY2].convertLine, assemble.packYuy2};
    }
    return t;
}

}  // namespace

// Built once, so the choice per line range is a few pointer compares.
DVAssemble411PackFn DVAssemble411PackFor(const DVConverter* c) {
    static const PackedLines lines = buildPackedLines();
    for (const PackedLine& l : lines.line)
        if (c->convertLine == l.kernel) return l.pack;
    return nullptr;
}

}  // namespace difkit
