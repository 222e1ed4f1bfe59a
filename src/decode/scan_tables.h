// SPDX-License-Identifier: BSD-2-Clause
// Zigzag scan orders: position p of a block's code sequence -> coefficient index 8h + v
// (h horizontal, v vertical frequency). DVScan248 is the order of 2-4-8 blocks, whose
// vertical index is v = 2q + d (q field-transform frequency, d = 0 sum / 1 difference).
#pragma once

#include <cstdint>

namespace difkit {

extern const uint8_t DVScan88[64];
extern const uint8_t DVScan248[64];

// Quantiser area of scan position p: 0 for 0..5, 1 for 6..20, 2 for 21..42, 3 for 43..63.
inline int DVScanArea(int p) { return p < 6 ? 0 : p < 21 ? 1 : p < 43 ? 2 : 3; }

}  // namespace difkit
