// AVX2 resamplers: the shared kernels with sixteen groups per step (this file alone is
// built with AVX2 enabled; it is used only when the processor and the system have it).
#include "sink/x86/resample_kernel.h"

namespace difkit {

namespace {

void resample_3to4_avx2(uint8_t* line, int n, uint8_t* out) { Kernel<DVFilter3to4, true>::run(line, n, out); }
void resample_2to3_avx2(uint8_t* line, int n, uint8_t* out) { Kernel<DVFilter2to3, true>::run(line, n, out); }

}  // namespace

void DVResampleDspInitAVX2(DVResampleDsp* dsp) {
    dsp->resample3to4 = resample_3to4_avx2;
    dsp->resample2to3 = resample_2to3_avx2;
}

}  // namespace difkit
