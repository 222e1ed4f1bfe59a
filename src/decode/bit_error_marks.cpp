// SPDX-License-Identifier: BSD-2-Clause
// Bitstream errors marked in STA.
#include "decode/bit_error_marks.h"

#include "base/geometry.h"

namespace difkit {

uint32_t DVMarkBitErrors(uint8_t* frame, uint32_t frameSize, DVTypeCode type, const DVBitCheckReport& report) {
    if (!frame || !report.known) return 0;
    const uint32_t* offsets = (type & DVTYPE_FULL_SEQUENCES) ? DVDifOffsets150 : DVDifOffsets149;
    const uint32_t limit = uint32_t(DV_MAX_MACROBLOCKS);
    uint32_t marked = 0;
    for (uint32_t e = 0; e < report.errors && e < limit; ++e) {
        const uint32_t m = report.mb[e].index;
        if (m >= limit || offsets[m] >= frameSize) continue;
        frame[offsets[m]] |= 0x10;  // STA bit 0: the high nibble's low bit
        ++marked;
    }
    return marked;
}

}  // namespace difkit
