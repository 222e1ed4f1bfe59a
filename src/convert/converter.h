// SPDX-License-Identifier: BSD-2-Clause
// Per-thread conversion record and the kernels that turn rows of 8-bit Y, Cb, Cr
// samples into destination pixels.
//
// Calling convention: the caller sets dst, srcY, srcCb, srcCr (and pixelCount for the
// line entries), then calls an entry with the record. The kernel reads n luma samples
// and (n + 1) / 2 (half-width entries: pixel i uses chroma sample i / 2) or n
// (full-width entries) samples of each chroma component, and writes n * bytesPerPixel
// bytes at dst. Kernels only read the record. n = 16 for the 16-pixel entries,
// n = pixelCount for the line entries (any n >= 0, a negative count writes nothing; the
// sinks pass multiples of 16 except where they say otherwise).
#pragma once

#include <cstdint>

namespace difkit {

struct DVConverter;
using DVConvertKernel = void (*)(const DVConverter* c);

struct alignas(16) DVConverter {
    uint8_t* dst;                     // first output pixel; no alignment required
    const uint8_t* srcY;              // luma, one per pixel
    const uint8_t* srcCb;             // Cb: one per two pixels (half width) or one per pixel (full)
    const uint8_t* srcCr;             // Cr, laid out like srcCb
    DVConvertKernel convertLine;      // half-width chroma, pixelCount pixels
    DVConvertKernel convert16;        // half-width chroma, 16 pixels
    DVConvertKernel convertLineFull;  // full-width chroma, pixelCount pixels (null: UYVY, YUY2)
    DVConvertKernel convert16Full;    // full-width chroma, 16 pixels (null: UYVY, YUY2)
    int32_t pixelCount;
    uint32_t bytesPerPixel;             // 2, 3 or 4
    alignas(16) int16_t coeffs[16][8];  // RGB conversion constants (rows 0..5 used)
    alignas(16) uint8_t staging[160];   // scratch of the placement code
};

// Kernel sets, one per family of output formats.
enum DVKernelSet {
    DV_KSET_UYVY,
    DV_KSET_YUY2,
    DV_KSET_VUYA,
    DV_KSET_RGB24,
    DV_KSET_RGB32,
    DV_KSET_RGB555,
    DV_KSET_RGB565,
    DV_KSET_RGB24C,
    DV_KSET_RGB32C,
    DV_KSET_COUNT
};

struct DVConvertKernels {
    DVConvertKernel convertLine;
    DVConvertKernel convert16;
    DVConvertKernel convertLineFull;  // null for UYVY and YUY2
    DVConvertKernel convert16Full;    // null for UYVY and YUY2
};

struct DVConvertDsp {
    DVConvertKernels set[DV_KSET_COUNT];
};

// Scalar kernels first, then SSE2 over them where `isa` allows (base/kernel_isa.h).
void DVConvertDspInit(DVConvertDsp* dsp, uint32_t isa);
const DVConvertDsp& DVGetConvertDsp();  // chosen once from DVKernelIsa()

// Kernel set of an output format (base/out_format.h); DV_KSET_COUNT when unsupported.
DVKernelSet DVKernelSetOf(uint32_t format);

// Fills a zero-filled record for `format`: kernels from `dsp`, bytesPerPixel, and for
// RGB the BT.709 constants when dvType is a high-definition type, else BT.601.
// pixelCount is set to 16.
void DVConverterSetup(DVConverter* c, uint32_t format, int dvType, const DVConvertDsp& dsp);

}  // namespace difkit
