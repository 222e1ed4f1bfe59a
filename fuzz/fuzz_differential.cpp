// SPDX-License-Identifier: BSD-2-Clause
// Differential target: the scalar and the SSE2 kernels must give the same picture.
#include <cstdlib>

#include "base/kernel_isa.h"
#include "fuzz_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace difkit_fuzz;
    if (size < kParamBytes) return 0;
    DecodeParams p = ParseParams(data + size - kParamBytes);
    p.flags |= DVDEC_SINGLE_THREAD;
    const size_t frameSize = size - kParamBytes;
    std::vector<uint8_t> frame(data, data + frameSize);
    Destination a = MakeDestination(p);
    Destination b = MakeDestination(p);
    difkit::DVForceScalarKernels(true);
    int32_t ra = DecompressBuffer_DV(frame.data(), static_cast<uint32_t>(frameSize), a.first, a.pitch, p.width,
                                     p.height, p.flags, p.fourcc, 0, nullptr);
    difkit::DVForceScalarKernels(false);
    int32_t rb = DecompressBuffer_DV(frame.data(), static_cast<uint32_t>(frameSize), b.first, b.pitch, p.width,
                                     p.height, p.flags, p.fourcc, 0, nullptr);
    if (ra != rb || a.bytes != b.bytes) std::abort();
    return 0;
}
