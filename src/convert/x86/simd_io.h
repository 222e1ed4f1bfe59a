// SPDX-License-Identifier: BSD-2-Clause
// What every x86 file of the conversion kernels starts from: forced inlining of the step
// functions (inlined into the row loop, their vectors stay in registers) and unaligned
// 8- and 16-byte loads and stores. Internal linkage: each including file keeps its own
// copy, built for that file's instruction set.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#if defined(_MSC_VER)
#define DV_INLINE __forceinline
#else
#define DV_INLINE inline __attribute__((always_inline))
#endif

namespace difkit {

namespace {

DV_INLINE __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
DV_INLINE __m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
DV_INLINE void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

}  // namespace difkit
