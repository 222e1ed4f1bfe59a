// SPDX-License-Identifier: BSD-2-Clause
// Bitstream check target: any bytes as a frame in an exact-size copy, checked as its
// detected type and as a type taken from the input's last byte; the report must stay
// consistent with itself.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/dv_type.h"
#include "decode/segment_check.h"

namespace {

// Type bytes with a geometry, and two without.
constexpr difkit::DVTypeCode kTypes[] = {0x00, 0x02, 0x03, 0x04, 0x05, 0x14, 0x15, 0x24, 0x25, 0x01, 0x07};

void CheckAs(const std::vector<uint8_t>& frame, difkit::DVTypeCode type, difkit::DVBitCheckReport* r) {
    difkit::DVCheckFrameBits(frame.data(), static_cast<uint32_t>(frame.size()), type, r);
    uint32_t perSequence = 0;
    for (int i = 0; i < difkit::DV_MAX_DIF_SEQUENCES; ++i) perSequence += r->perSequence[i];
    if (r->errors > r->checked || perSequence != r->errors) std::abort();
    for (uint32_t i = 0; i < r->errors; ++i) {
        const difkit::DVBitErrorMacroblock& e = r->mb[i];
        if (e.index != e.sequence * 135 + e.segment * 5 + e.macroblock || e.sequence >= r->sequences || e.kinds == 0 ||
            e.pass < 1 || e.pass > 3 || (i > 0 && e.index <= r->mb[i - 1].index))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static difkit::DVBitCheckReport* report = new difkit::DVBitCheckReport;
    const std::vector<uint8_t> frame(data, data + size - 1);  // exact size: overreads are caught
    const uint8_t pick = data[size - 1];
    const int32_t height = (pick & 0x80) ? 720 : 0;
    CheckAs(frame, difkit::DVDetectType(frame.data(), static_cast<uint32_t>(frame.size()), height), report);
    const difkit::DVTypeCode type = kTypes[(pick & 0x7F) % (sizeof kTypes / sizeof kTypes[0])];
    CheckAs(frame, type | ((pick & 0x40) ? difkit::DVTYPE_FULL_SEQUENCES : 0), report);
    return 0;
}
