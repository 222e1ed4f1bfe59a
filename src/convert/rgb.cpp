// SPDX-License-Identifier: BSD-2-Clause
// YUV to RGB kernels, scalar. They read their constants from the record's coeffs
// (rows 0..5, see DVConverterSetup) and are the reference of the SIMD versions: every
// step below has an exact vector equivalent (32-bit sums, arithmetic shift by 14,
// saturation to 0..255).
//
// Full range:       L = gain * Y + lumaOffset
//                   R = clamp((L + kRu * u + kRv * v) >> 14)
//                   G = clamp((L + kGu * u + kGv * v) >> 14)
//                   B = clamp((L + kBu * 2u + kBv * 2v) >> 14)   (row 5 holds half of kB)
// Level-preserving: R = clamp(Y + ((kR * v + 8192) >> 14))
//                   G = clamp(Y + ((kGu * u + kGv * v + greenRound) >> 14))
//                   B = clamp(Y + ((kB * u + 8192) >> 14))
// with u = Cb - 128, v = Cr - 128 (the chroma offset of row 0). >> is an arithmetic
// shift of a signed 32-bit value.
#include <cstring>

#include "convert/kernels.h"

namespace difkit {

namespace {

inline uint8_t clamp8(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

using Coeffs = const int16_t (*)[8];

struct FullRange {
    int32_t off, gain, lumaOffset, gu, gv, ru, rv, bu, bv;
    explicit FullRange(Coeffs k)
        : off(k[0][0]), gain(k[1][0]), gu(k[3][0]), gv(k[3][1]), ru(k[4][0]), rv(k[4][1]), bu(k[5][0]), bv(k[5][1]) {
        std::memcpy(&lumaOffset, k[2], sizeof lumaOffset);
    }
    void operator()(int y, int cb, int cr, uint8_t* rgb) const {
        const int32_t u = cb - off, v = cr - off;
        const int32_t l = gain * y + lumaOffset;
        rgb[0] = clamp8((l + ru * u + rv * v) >> 14);
        rgb[1] = clamp8((l + gu * u + gv * v) >> 14);
        rgb[2] = clamp8((l + bu * (2 * u) + bv * (2 * v)) >> 14);
    }
};

struct LevelPreserving {
    int32_t off, greenRound, gu, gv, bu, rv;
    explicit LevelPreserving(Coeffs k)
        : off(k[0][0]), greenRound(k[1][0]), gu(k[2][0]), gv(k[3][0]), bu(k[4][0]), rv(k[5][0]) {}
    void operator()(int y, int cb, int cr, uint8_t* rgb) const {
        const int32_t u = cb - off, v = cr - off;
        rgb[0] = clamp8(y + ((rv * v + 8192) >> 14));
        rgb[1] = clamp8(y + ((gu * u + gv * v + greenRound) >> 14));
        rgb[2] = clamp8(y + ((bu * u + 8192) >> 14));
    }
};

enum class Pack { Bgr24, Bgr32, Rgb555, Rgb565 };

template <Pack P>
inline void store(uint8_t* d, const uint8_t* rgb) {
    const unsigned r = rgb[0], g = rgb[1], b = rgb[2];
    if constexpr (P == Pack::Bgr24 || P == Pack::Bgr32) {
        d[0] = static_cast<uint8_t>(b);
        d[1] = static_cast<uint8_t>(g);
        d[2] = static_cast<uint8_t>(r);
        if constexpr (P == Pack::Bgr32) d[3] = 255;
    } else {
        const unsigned w = P == Pack::Rgb555 ? (b >> 3) | ((g >> 3) << 5) | ((r >> 3) << 10)
                                             : (b >> 3) | ((g >> 2) << 5) | ((r >> 3) << 11);
        d[0] = static_cast<uint8_t>(w);
        d[1] = static_cast<uint8_t>(w >> 8);
    }
}

template <Pack P>
constexpr int kBytes = P == Pack::Bgr24   ? 3
                       : P == Pack::Bgr32 ? 4
                                          : 2;

template <class Conv, Pack P, int Shift>
void rgbRow(Coeffs k, uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int n) {
    const Conv conv(k);
    for (int i = 0; i < n; ++i) {
        uint8_t rgb[3];
        conv(y[i], cb[i >> Shift], cr[i >> Shift], rgb);
        store<P>(d + kBytes<P> * i, rgb);
    }
}

// One kernel entry: Shift 1 half-width / 0 full-width chroma, Line: pixelCount pixels
// (else 16).
template <class Conv, Pack P, int Shift, bool Line>
void rgb_c(const DVConverter* c) {
    rgbRow<Conv, P, Shift>(c->coeffs, c->dst, c->srcY, c->srcCb, c->srcCr, Line ? c->pixelCount : 16);
}

template <class Conv, Pack P>
constexpr DVConvertKernels kernels() {
    return {rgb_c<Conv, P, 1, true>, rgb_c<Conv, P, 1, false>, rgb_c<Conv, P, 0, true>, rgb_c<Conv, P, 0, false>};
}

template <class Conv, Pack P>
void row(Coeffs k, uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int n, int shift) {
    if (shift) rgbRow<Conv, P, 1>(k, d, y, cb, cr, n);
    else rgbRow<Conv, P, 0>(k, d, y, cb, cr, n);
}

}  // namespace

void DVRgbRow_c(DVKernelSet set, Coeffs k, uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int n,
                int chromaShift) {
    switch (set) {
        case DV_KSET_RGB24: row<FullRange, Pack::Bgr24>(k, d, y, cb, cr, n, chromaShift); break;
        case DV_KSET_RGB32: row<FullRange, Pack::Bgr32>(k, d, y, cb, cr, n, chromaShift); break;
        case DV_KSET_RGB555: row<FullRange, Pack::Rgb555>(k, d, y, cb, cr, n, chromaShift); break;
        case DV_KSET_RGB565: row<FullRange, Pack::Rgb565>(k, d, y, cb, cr, n, chromaShift); break;
        case DV_KSET_RGB24C: row<LevelPreserving, Pack::Bgr24>(k, d, y, cb, cr, n, chromaShift); break;
        case DV_KSET_RGB32C: row<LevelPreserving, Pack::Bgr32>(k, d, y, cb, cr, n, chromaShift); break;
        default: break;
    }
}

void DVRgbDspInit_c(DVConvertDsp* dsp) {
    dsp->set[DV_KSET_RGB24] = kernels<FullRange, Pack::Bgr24>();
    dsp->set[DV_KSET_RGB32] = kernels<FullRange, Pack::Bgr32>();
    dsp->set[DV_KSET_RGB555] = kernels<FullRange, Pack::Rgb555>();
    dsp->set[DV_KSET_RGB565] = kernels<FullRange, Pack::Rgb565>();
    dsp->set[DV_KSET_RGB24C] = kernels<LevelPreserving, Pack::Bgr24>();
    dsp->set[DV_KSET_RGB32C] = kernels<LevelPreserving, Pack::Bgr32>();
}

}  // namespace difkit
