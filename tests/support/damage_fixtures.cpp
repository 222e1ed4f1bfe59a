// SPDX-License-Identifier: BSD-2-Clause
// Damaged frames made from the clean clips.
#include "support/damage_fixtures.h"

#include "base/geometry.h"

namespace difkit_test {

void SetSta(std::vector<uint8_t>* frame, int m, int sta) {
    uint8_t& b = (*frame)[difkit::DVDifOffsets150[m]];
    b = static_cast<uint8_t>((b & 0x0F) | (sta << 4));
}

void DamageSequences(std::vector<uint8_t>* frame, int sequences, int first, int step) {
    for (int i = first; i < sequences; i += step)
        for (int v = 0; v < 135; ++v) SetSta(frame, 135 * i + v, 0xF);
}

void DamageSegments(std::vector<uint8_t>* frame, int sequences, int first, int stride) {
    for (int s = first; s < 27 * sequences; s += stride)
        for (int j = 0; j < 5; ++j) SetSta(frame, 5 * s + j, 0xF);
}

}  // namespace difkit_test
