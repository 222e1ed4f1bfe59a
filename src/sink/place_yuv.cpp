// SPDX-License-Identifier: BSD-2-Clause
// Scalar whole-macroblock packers and the line unpacker (the reference of the SIMD
// versions), and the choice of packers for a converter.
#include "sink/place_yuv.h"

#include <initializer_list>

#include "base/kernel_isa.h"
#include "sink/block_rows.h"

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

template <bool Uyvy>
void put420_c(uint8_t* dst, ptrdiff_t pitch, const uint8_t* blocks) {
    for (int L = 0; L < 16; ++L) {
        const int b = L < 8 ? 0 : 2;
        const int k = 2 * (L >> 2) + (L & 1);
        packLine<Uyvy>(dst + L * pitch, DVBlockRow(blocks, b, L & 7), DVBlockRow(blocks, b + 1, L & 7),
                       DVBlockRow(blocks, 5, k), DVBlockRow(blocks, 4, k));
    }
}

template <bool Uyvy>
void put8_c(uint8_t* dst, ptrdiff_t pitch, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr) {
    for (int r = 0; r < 8; ++r) packLine<Uyvy>(dst + r * pitch, y0 + 8 * r, y1 + 8 * r, cb + 8 * r, cr + 8 * r);
}

void unpackUyvy_c(const uint8_t* src, int pixels, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    for (int i = 0; i < pixels / 2; ++i) {
        cb[i] = src[4 * i];
        y[2 * i] = src[4 * i + 1];
        cr[i] = src[4 * i + 2];
        y[2 * i + 1] = src[4 * i + 3];
    }
}

struct PackedPair {
    DVConvertKernel kernel;
    DVPackedPlace place;
};

struct PackedPairs {
    PackedPair pair[4];
};

PackedPairs buildPackedPairs() {
    PackedPairs t{};
    int i = 0;
    for (uint32_t isa : {0u, uint32_t(DV_ISA_SSE2)}) {
        DVConvertDsp convert;
        DVConvertDspInit(&convert, isa);
        DVPlaceYuvDsp place;
        DVPlaceYuvDspInit(&place, isa);
        t.pair[i++] = {convert.set[DV_KSET_UYVY].convert16, {place.put420Uyvy, place.put8Uyvy}};
        t.pair[i++] = {convert.set[DV_KSET_YUY2].convert16, {place.put420Yuy2, place.put8Yuy2}};
    }
    return t;
}

}  // namespace

#if DIFKIT_HAVE_X86
void DVPlaceYuvDspInit_sse2(DVPlaceYuvDsp* dsp);
#endif

void DVPlaceYuvDspInit(DVPlaceYuvDsp* dsp, uint32_t isa) {
    dsp->put420Uyvy = put420_c<true>;
    dsp->put420Yuy2 = put420_c<false>;
    dsp->put8Uyvy = put8_c<true>;
    dsp->put8Yuy2 = put8_c<false>;
    dsp->unpackUyvy = unpackUyvy_c;
#if DIFKIT_HAVE_X86
    if (isa & DV_ISA_SSE2) DVPlaceYuvDspInit_sse2(dsp);
#else
    (void)isa;
#endif
}

const DVPlaceYuvDsp& DVGetPlaceYuvDsp() { return DVKernelTable<DVPlaceYuvDsp, DVPlaceYuvDspInit>(); }

// Pairs built once, so the choice per macroblock is a few pointer compares.
const DVPackedPlace* DVPackedPlaceFor(const DVConverter* c) {
    static const PackedPairs pairs = buildPackedPairs();
    for (const PackedPair& p : pairs.pair)
        if (c->convert16 == p.kernel) return &p.place;
    return nullptr;
}

}  // namespace difkit
