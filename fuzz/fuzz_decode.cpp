// SPDX-License-Identifier: BSD-2-Clause
// Decode target: any bytes as a frame, decode parameters from the input's tail.
#include "driver/conceal.h"
#include "fuzz_params.h"

namespace {

// A handle that conceals from frame to frame (kept samples change type and size with the
// inputs) and fills a damage map.
DVDecHandle* ConcealingHandle() {
    static difkit::DVDamageMap map;
    DVDecHandle* h = DVNewDec();
    difkit::DVDecSetConcealment(h, difkit::DVConcealMode::Previous);
    difkit::DVDecSetDamageMap(h, &map);
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace difkit_fuzz;
    if (size < kParamBytes) return 0;
    DecodeParams p = ParseParams(data + size - kParamBytes);
    const size_t frameSize = size - kParamBytes;
    std::vector<uint8_t> frame(data, data + frameSize);  // exact size: overreads are caught
    Destination d = MakeDestination(p);
    if (p.useHandle) {
        static DVDecHandle* plain = DVNewDec();
        static DVDecHandle* concealing = ConcealingHandle();
        DVDecHandle* handle = p.conceal ? concealing : plain;
        DVDecompressBuffer(handle, frame.data(), static_cast<uint32_t>(frameSize), d.first, d.pitch, p.width, p.height,
                           p.flags, p.fourcc, 0, nullptr);
    } else {
        DecompressBuffer_DV(frame.data(), static_cast<uint32_t>(frameSize), d.first, d.pitch, p.width, p.height,
                            p.flags, p.fourcc, 0, nullptr);
    }
    return 0;
}
