// SPDX-License-Identifier: BSD-2-Clause
#include "sink/resample.h"

#include "base/kernel_isa.h"

namespace difkit {

void DVResampleExtendEdges(uint8_t* line, int n) {
    for (int k = 0; k < 16; ++k) {
        line[-1 - k] = line[k];
        line[n + k] = line[n - 1 - k];
    }
}

namespace {

void resample_c(const DVResampleFilter& f, uint8_t* line, int n, uint8_t* out) {
    DVResampleExtendEdges(line, n);
    DVResampleGroups(f, line, 0, n / f.groupIn, out);
}

void resample_3to4_c(uint8_t* line, int n, uint8_t* out) { resample_c(DVFilter3to4, line, n, out); }
void resample_2to3_c(uint8_t* line, int n, uint8_t* out) { resample_c(DVFilter2to3, line, n, out); }

}  // namespace

#if DIFKIT_HAVE_X86
void DVResampleDspInit_sse2(DVResampleDsp* dsp);
void DVResampleDspInit_avx2(DVResampleDsp* dsp);
void DVResampleDspInit_avx512(DVResampleDsp* dsp);
#endif

void DVResampleDspInit(DVResampleDsp* dsp, uint32_t isa) {
    dsp->resample3to4 = resample_3to4_c;
    dsp->resample2to3 = resample_2to3_c;
#if DIFKIT_HAVE_X86
    if (isa & DV_ISA_SSE2) DVResampleDspInit_sse2(dsp);
    if (DVIsaHas(isa, DV_ISA_SSE2 | DV_ISA_AVX2)) DVResampleDspInit_avx2(dsp);
    if (DVIsaHas(isa, DV_ISA_SSE2 | DV_ISA_AVX2 | DV_ISA_AVX512)) DVResampleDspInit_avx512(dsp);
#else
    (void)isa;
#endif
}

const DVResampleDsp& DVGetResampleDsp() { return DVKernelTable<DVResampleDsp, DVResampleDspInit>(); }

}  // namespace difkit
