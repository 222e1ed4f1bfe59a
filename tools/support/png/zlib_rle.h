// SPDX-License-Identifier: BSD-2-Clause
// A fast zlib stream coder for filtered picture rows: Huffman-coded bytes and runs of the
// byte before (matches at distance 1), with a code made for every 64 KiB of input. On
// filtered video rows, where longer matches are rare, about as small as zlib's level 1
// and several times faster than any LZ77 search.
#pragma once

#include <cstddef>
#include <cstdint>

namespace difkit_support {

// Bytes ZlibRle may write for `n` bytes of input.
size_t ZlibRleBound(size_t n);

// Compresses `in` (`n` bytes) into a zlib stream at `out`, which holds ZlibRleBound(n)
// bytes; returns the stream's size.
size_t ZlibRle(const uint8_t* in, size_t n, uint8_t* out);

}  // namespace difkit_support
