// SPDX-License-Identifier: BSD-2-Clause
// Access to decoded blocks (64 bytes each, 8 rows of 8 samples) and the one gather that
// the placement code feeds the 16-pixel kernels with.
#pragma once

#include <cstdint>
#include <cstring>

namespace difkit {

// Row r of decoded block `block` of a macroblock.
inline const uint8_t* DVBlockRow(const uint8_t* blocks, int block, int r) { return blocks + block * 64 + r * 8; }

// 16-byte aligned `out` = 8 bytes at a, then 8 bytes at b, written with one 16-byte store:
// the kernel loads the row as one vector right away, and a vector assembled from two
// 8-byte stores cannot be forwarded to that load (it waits until the stores reach the
// cache, on every row).
inline void DVGather8x2(uint8_t* out, const uint8_t* a, const uint8_t* b) {
#if defined(__GNUC__)
    typedef uint64_t Word128 __attribute__((vector_size(16), aligned(16), may_alias));
    uint64_t lo, hi;
    std::memcpy(&lo, a, 8);
    std::memcpy(&hi, b, 8);
    *reinterpret_cast<Word128*>(out) = Word128{lo, hi};
#else
    std::memcpy(out, a, 8);
    std::memcpy(out + 8, b, 8);
#endif
}

}  // namespace difkit
