// Scalar whole-macroblock packers: the reference of the SIMD versions.
#include "sink/place_yuv.h"

#include "core/kernel_isa.h"

namespace difkit {

namespace {

// One line of 16 pixels: luma a[0..7] then b[0..7], chroma cb[i], cr[i] for pixels 2i
// and 2i + 1.
template <bool Uyvy>
void packLine(uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* cb, const uint8_t* cr) {
    for (int i = 0; i < 8; ++i) {
        const uint8_t* y = i < 4 ? a + 2 * i : b + 2 * (i - 4);
        uint8_t* p = d + 4 * i;
        if (Uyvy) {
            p[0] = cb[i], p[1] = y[0], p[2] = cr[i], p[3] = y[1];
        } else {
            p[0] = y[0], p[1] = cb[i], p[2] = y[1], p[3] = cr[i];
        }
    }
}

inline const uint8_t* row(const uint8_t* blocks, int block, int r) { return blocks + 64 * block + 8 * r; }

template <bool Uyvy>
void put420_c(uint8_t* dst, ptrdiff_t pitch, const uint8_t* blocks) {
    for (int L = 0; L < 16; ++L) {
        const int b = L < 8 ? 0 : 2;
        const int k = 2 * (L >> 2) + (L & 1);
        packLine<Uyvy>(dst + L * pitch, row(blocks, b, L & 7), row(blocks, b + 1, L & 7), row(blocks, 5, k),
                       row(blocks, 4, k));
    }
}

template <bool Uyvy>
void put422_c(uint8_t* dst, ptrdiff_t pitch, const uint8_t* blocks) {
    for (int r = 0; r < 8; ++r)
        packLine<Uyvy>(dst + r * pitch, row(blocks, 0, r), row(blocks, 2, r), row(blocks, 5, r), row(blocks, 4, r));
}

}  // namespace

void DVPlaceYuvDspInitSSE2(DVPlaceYuvDsp* dsp);

void DVPlaceYuvDspInit(DVPlaceYuvDsp* dsp, uint32_t isa) {
    dsp->put420Uyvy = put420_c<true>;
    dsp->put420Yuy2 = put420_c<false>;
    dsp->put422Uyvy = put422_c<true>;
    dsp->put422Yuy2 = put422_c<false>;
    if (isa & DV_ISA_SSE2) DVPlaceYuvDspInitSSE2(dsp);
}

const DVPlaceYuvDsp& DVGetPlaceYuvDsp() {
    static const DVPlaceYuvDsp scalar = [] {
        DVPlaceYuvDsp d;
        DVPlaceYuvDspInit(&d, 0);
        return d;
    }();
    static const DVPlaceYuvDsp best = [] {
        DVPlaceYuvDsp d;
        DVPlaceYuvDspInit(&d, DV_ISA_SSE2);
        return d;
    }();
    return (DVKernelIsa() & DV_ISA_SSE2) ? best : scalar;
}

}  // namespace difkit
