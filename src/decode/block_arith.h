// SPDX-License-Identifier: BSD-2-Clause
// 16-bit lane arithmetic shared by the scalar and vector block decoders: the scalar
// helpers reproduce paddw, psubw and pmulhw exactly.
#pragma once

#include <cstdint>

namespace difkit {
namespace blockarith {

// Transform constants: Q15 fractions 0.70711, 0.92388 and 0.65328 / 2 (used on inputs
// scaled by 4), and the Q16 fraction 0.41421 of the 2-4-8 stage.
constexpr int16_t kC23170 = 23170;
constexpr int16_t kC30274 = 30274;
constexpr int16_t kC21407 = 21407;
constexpr int16_t kC27146 = 27146;
constexpr int16_t kCMinus27146 = -27146;
// Added to the DC term of pass 2: level shift 128 x 32 plus the rounding of the final >> 5.
constexpr int16_t kBias = 4112;

// Low 16 bits of x as a signed value (two's complement wrap).
inline int16_t wrap(int x) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned>(x))); }
inline int16_t add(int16_t a, int16_t b) { return wrap(a + b); }
inline int16_t sub(int16_t a, int16_t b) { return wrap(a - b); }
// High half of the signed 32-bit product.
inline int16_t mulhi(int16_t a, int16_t b) { return static_cast<int16_t>((a * b) >> 16); }

// The decoders accept shifts minShift..4 (all the step tables produce); anything else is
// brought into that range so no shift count can leave the defined range.
inline int clampShift(int shift, int minShift) { return shift < minShift ? minShift : shift > 4 ? 4 : shift; }

}  // namespace blockarith
}  // namespace difkit
