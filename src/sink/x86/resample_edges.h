// SPDX-License-Identifier: BSD-2-Clause
// The mirror edge extension of DVResampleExtendEdges, 16 bytes at a time with pshufb,
// for the resampler files built with AVX2 or AVX-512 (both imply SSSE3).
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace difkit {

namespace {

inline void extendEdges(uint8_t* line, int n) {
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + n - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line - 16), _mm_shuffle_epi8(head, reverse));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + n), _mm_shuffle_epi8(tail, reverse));
}

}  // namespace

}  // namespace difkit
