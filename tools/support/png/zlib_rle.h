// SPDX-License-Identifier: BSD-2-Clause
// A fast zlib stream coder for filtered picture rows: Huffman-coded bytes and runs of the
// byte before (matches at distance 1), with a code made for every 64 KiB of input. On
// filtered video rows, where longer matches are rare, about as small as zlib's level 1
// and several times faster than any LZ77 search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace difkit_support {

// Bytes ZlibRle or ZlibRleWriter may write for `n` bytes of input.
size_t ZlibRleBound(size_t n);

// Compresses `in` (`n` bytes) into a zlib stream at `out`, which holds ZlibRleBound(n)
// bytes; returns the stream's size.
size_t ZlibRle(const uint8_t* in, size_t n, uint8_t* out);

// The same stream written piece by piece, so that the input can be made piece by piece
// while it is still in the cache. Each piece is coded on its own (runs do not reach back
// into the piece before); every piece but the last should be 8 KiB or more, for the bound.
class ZlibRleWriter {
public:
    explicit ZlibRleWriter(uint8_t* out);  // room for ZlibRleBound(all the pieces' bytes)
    void Add(const uint8_t* in, size_t n, bool last);
    size_t Finish();  // after the last piece: the stream's size

private:
    uint8_t *start_, *out_;
    uint64_t bits_ = 0;
    int count_ = 0;
    uint32_t adler_ = 1;
    std::vector<uint16_t> tokens_;
};

}  // namespace difkit_support
