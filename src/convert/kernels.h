// SPDX-License-Identifier: BSD-2-Clause
// Internal interface of the kernel files: the init functions that fill a DVConvertDsp
// family by family, and the scalar row converters.
//
// The scalar kernels are thin wrappers around the row converters; the SIMD kernels call
// them for the pixels after their last whole 16-pixel step.
//
// Pixel i takes luma y[i] and chroma cb[i >> chromaShift], cr[i >> chromaShift]
// (chromaShift 1: half-width chroma, 0: full width), and n * bytesPerPixel bytes are
// written at dst. n <= 0 writes nothing.
#pragma once

#include <cstdint>

#include "convert/converter.h"

namespace difkit {

// UYVY, YUY2 and VUYA. UYVY and YUY2 support chromaShift 1 only.
void DVPackRow_c(DVKernelSet set, uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int n,
                 int chromaShift);

// The RGB sets, with the constants of a record built by DVConverterSetup.
void DVRgbRow_c(DVKernelSet set, const int16_t (*coeffs)[8], uint8_t* dst, const uint8_t* y, const uint8_t* cb,
                const uint8_t* cr, int n, int chromaShift);

// Fill the packed-YUV sets (UYVY, YUY2, VUYA) or the RGB sets of `dsp`.
void DVPackDspInit_c(DVConvertDsp* dsp);
void DVRgbDspInit_c(DVConvertDsp* dsp);
#if DIFKIT_HAVE_X86
void DVPackDspInit_sse2(DVConvertDsp* dsp);
void DVRgbDspInit_sse2(DVConvertDsp* dsp);
void DVRgbDspInit_avx2(DVConvertDsp* dsp);
#endif

}  // namespace difkit
