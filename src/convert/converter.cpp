// SPDX-License-Identifier: BSD-2-Clause
// Kernel tables, the format to kernel-set mapping and the record set-up with the RGB
// constants.
#include <cstring>

#include "convert/kernels.h"
#include "base/dv_type.h"
#include "base/kernel_isa.h"
#include "base/out_format.h"

namespace difkit {

void DVConvertDspInit(DVConvertDsp* dsp, uint32_t isa) {
    *dsp = DVConvertDsp{};
    DVPackDspInit_c(dsp);
    DVRgbDspInit_c(dsp);
#if DIFKIT_HAVE_X86
    if (isa & DV_ISA_SSE2) {
        DVPackDspInit_sse2(dsp);
        DVRgbDspInit_sse2(dsp);
    }
    if (DVIsaHas(isa, DV_ISA_SSE2 | DV_ISA_AVX2)) DVRgbDspInit_avx2(dsp);
#else
    (void)isa;
#endif
}

const DVConvertDsp& DVGetConvertDsp() { return DVKernelTable<DVConvertDsp, DVConvertDspInit>(); }

DVKernelSet DVKernelSetOf(uint32_t format) {
    switch (format) {
        case DVOutUYVY:
        case DVOutUyVy: return DV_KSET_UYVY;
        case DVOutYUY2:
        case DVOutYuYv: return DV_KSET_YUY2;
        case DVOutAYUV: return DV_KSET_VUYA;
        case DVOutRGB24: return DV_KSET_RGB24;
        case DVOutRGB32: return DV_KSET_RGB32;
        case DVOutRGB555: return DV_KSET_RGB555;
        case DVOutRGB565: return DV_KSET_RGB565;
        case DVOutRGB24C: return DV_KSET_RGB24C;
        case DVOutRGB32C: return DV_KSET_RGB32C;
        default: return DV_KSET_COUNT;
    }
}

namespace {

constexpr uint32_t kBytesPerPixel[DV_KSET_COUNT] = {2, 2, 4, 3, 4, 2, 2, 3, 4};

// Constants with 14 fraction bits (1.0 = 16384).
struct Matrix {
    int16_t kR;   // Cr -> R
    int16_t kGU;  // Cb -> G
    int16_t kGV;  // Cr -> G
    int32_t kB;   // Cb -> B
};

// Full range: luma is expanded from 16..235 to 0..255 (gain 19077 = 1.16437).
constexpr Matrix kFull601 = {26153, -6448, -13326, 33032};
constexpr Matrix kFull709 = {29369, -3493, -8734, 34610};
// Level-preserving: luma is added unscaled.
constexpr Matrix kLevel601 = {22461, -5537, -11445, 28368};
constexpr Matrix kLevel709 = {25223, -3000, -7501, 29725};

constexpr int16_t kChromaOffset = 128;
constexpr int16_t kLumaGain = 19077;
constexpr int32_t kLumaOffset = -16 * 19077 + 8220;  // -297012
constexpr int16_t kGreenRound = 8188;

void fillLanes(int16_t* row, int16_t a, int16_t b) {
    for (int i = 0; i < 8; i += 2) {
        row[i] = a;
        row[i + 1] = b;
    }
}

// Rows: 0 chroma offset; 1 luma gain; 2 luma offset as four 32-bit values; 3..5 pairs
// (u, v) for G, R and B, the B pair holding half of kB (the kernels double u and v).
void fillFullRange(int16_t (*k)[8], const Matrix& m) {
    fillLanes(k[0], kChromaOffset, kChromaOffset);
    fillLanes(k[1], kLumaGain, kLumaGain);
    const int32_t off[4] = {kLumaOffset, kLumaOffset, kLumaOffset, kLumaOffset};
    std::memcpy(k[2], off, sizeof off);
    fillLanes(k[3], m.kGU, m.kGV);
    fillLanes(k[4], 0, m.kR);
    fillLanes(k[5], static_cast<int16_t>(m.kB / 2), 0);
}

// Rows: 0 chroma offset; 1 green rounding constant; 2 Cb->G; 3 Cr->G; 4 Cb->B; 5 Cr->R.
void fillLevelPreserving(int16_t (*k)[8], const Matrix& m) {
    fillLanes(k[0], kChromaOffset, kChromaOffset);
    fillLanes(k[1], kGreenRound, kGreenRound);
    fillLanes(k[2], m.kGU, m.kGU);
    fillLanes(k[3], m.kGV, m.kGV);
    fillLanes(k[4], static_cast<int16_t>(m.kB), static_cast<int16_t>(m.kB));
    fillLanes(k[5], m.kR, m.kR);
}

}  // namespace

void DVConverterSetup(DVConverter* c, uint32_t format, int dvType, const DVConvertDsp& dsp) {
    const DVKernelSet set = DVKernelSetOf(format);
    if (set == DV_KSET_COUNT) return;
    const DVConvertKernels& k = dsp.set[set];
    c->convertLine = k.convertLine;
    c->convert16 = k.convert16;
    c->convertLineFull = k.convertLineFull;
    c->convert16Full = k.convert16Full;
    c->pixelCount = 16;
    c->bytesPerPixel = kBytesPerPixel[set];
    const bool hd = DVTypeIsHD(dvType & 0xFF);
    switch (set) {
        case DV_KSET_RGB24:
        case DV_KSET_RGB32:
        case DV_KSET_RGB555:
        case DV_KSET_RGB565: fillFullRange(c->coeffs, hd ? kFull709 : kFull601); break;
        case DV_KSET_RGB24C:
        case DV_KSET_RGB32C: fillLevelPreserving(c->coeffs, hd ? kLevel709 : kLevel601); break;
        default: break;
    }
}

}  // namespace difkit
