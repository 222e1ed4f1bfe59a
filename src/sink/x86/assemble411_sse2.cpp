// SSE2 line assembly of the 4:1:1 band buffer (scalar twins in sink/assemble411.cpp).
// No SSE2 version yet: the scalar kernels stay in the table.
#include "sink/assemble411.h"

namespace difkit {

void DVAssemble411DspInitSSE2(DVAssemble411Dsp* dsp) { (void)dsp; }

}  // namespace difkit
