// SPDX-License-Identifier: BSD-2-Clause
// SSE2 resamplers: eight groups per step.
#include "sink/x86/resample_kernel.h"

namespace difkit {

namespace {

void resample_3to4_sse2(uint8_t* line, int n, uint8_t* out) { Kernel<DVFilter3to4>::run(line, n, out); }
void resample_2to3_sse2(uint8_t* line, int n, uint8_t* out) { Kernel<DVFilter2to3>::run(line, n, out); }

}  // namespace

void DVResampleDspInit_sse2(DVResampleDsp* dsp) {
    dsp->resample3to4 = resample_3to4_sse2;
    dsp->resample2to3 = resample_2to3_sse2;
}

}  // namespace difkit
