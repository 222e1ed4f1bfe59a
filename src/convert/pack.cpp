// SPDX-License-Identifier: BSD-2-Clause
// Packed-YUV kernels: samples are copied unchanged, chroma of the half-width entries is
// repeated for both pixels of a pair. A pixel pair of UYVY is Cb Y0 Cr Y1, of YUY2
// Y0 Cb Y1 Cr; a VUYA pixel is Cr Cb Y 255.
#include "convert/kernels.h"

namespace difkit {

namespace {

// Byte 2i+1 is the pixel's luma; byte 2i alternates Cb (even pixel) and Cr (odd pixel),
// so an odd last pixel reads only the Cb of its pair.
void uyvyRow(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int n) {
    for (int i = 0; i < n; ++i) {
        d[2 * i] = (i & 1) ? cr[i >> 1] : cb[i >> 1];
        d[2 * i + 1] = y[i];
    }
}

void yuy2Row(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int n) {
    for (int i = 0; i < n; ++i) {
        d[2 * i] = y[i];
        d[2 * i + 1] = (i & 1) ? cr[i >> 1] : cb[i >> 1];
    }
}

template <int Shift>
void vuyaRow(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int n) {
    for (int i = 0; i < n; ++i) {
        d[4 * i] = cr[i >> Shift];
        d[4 * i + 1] = cb[i >> Shift];
        d[4 * i + 2] = y[i];
        d[4 * i + 3] = 255;
    }
}

void uyvy_line_c(const DVConverter* c) { uyvyRow(c->dst, c->srcY, c->srcCb, c->srcCr, c->pixelCount); }
void uyvy_16_c(const DVConverter* c) { uyvyRow(c->dst, c->srcY, c->srcCb, c->srcCr, 16); }
void yuy2_line_c(const DVConverter* c) { yuy2Row(c->dst, c->srcY, c->srcCb, c->srcCr, c->pixelCount); }
void yuy2_16_c(const DVConverter* c) { yuy2Row(c->dst, c->srcY, c->srcCb, c->srcCr, 16); }
void vuya_line_c(const DVConverter* c) { vuyaRow<1>(c->dst, c->srcY, c->srcCb, c->srcCr, c->pixelCount); }
void vuya_16_c(const DVConverter* c) { vuyaRow<1>(c->dst, c->srcY, c->srcCb, c->srcCr, 16); }
void vuya_line_full_c(const DVConverter* c) { vuyaRow<0>(c->dst, c->srcY, c->srcCb, c->srcCr, c->pixelCount); }
void vuya_16_full_c(const DVConverter* c) { vuyaRow<0>(c->dst, c->srcY, c->srcCb, c->srcCr, 16); }

}  // namespace

void DVPackRow_c(DVKernelSet set, uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int n,
                 int chromaShift) {
    switch (set) {
        case DV_KSET_UYVY: uyvyRow(dst, y, cb, cr, n); break;
        case DV_KSET_YUY2: yuy2Row(dst, y, cb, cr, n); break;
        case DV_KSET_VUYA:
            if (chromaShift) vuyaRow<1>(dst, y, cb, cr, n);
            else vuyaRow<0>(dst, y, cb, cr, n);
            break;
        default: break;
    }
}

void DVPackDspInit_c(DVConvertDsp* dsp) {
    dsp->set[DV_KSET_UYVY] = {uyvy_line_c, uyvy_16_c, nullptr, nullptr};
    dsp->set[DV_KSET_YUY2] = {yuy2_line_c, yuy2_16_c, nullptr, nullptr};
    dsp->set[DV_KSET_VUYA] = {vuya_line_c, vuya_16_c, vuya_line_full_c, vuya_16_full_c};
}

}  // namespace difkit
