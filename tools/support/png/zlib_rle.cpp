// SPDX-License-Identifier: BSD-2-Clause
// The zlib stream of literals and distance-1 runs. Each 64 KiB of input is one deflate
// block: its bytes become tokens (a literal, or a run of 3 to 258 copies of the byte
// before), the tokens' counts give a Huffman code no longer than 15 bits, and the block is
// written with that code, or stored when that is smaller.
#include "support/png/zlib_rle.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace difkit_support {
namespace {

constexpr size_t kBlock = 1 << 16;
constexpr int kLitLen = 286;  // literals, end of block, length codes 257-285
constexpr int kEndOfBlock = 256;
constexpr int kMinRun = 3, kMaxRun = 258;
constexpr size_t kStoredMax = 65535;

// Length code of each run length (3 to 258), with its extra bits.
struct LengthCodes {
    uint16_t symbol[kMaxRun + 1] = {};
    uint8_t extraBits[kMaxRun + 1] = {};
    uint16_t extra[kMaxRun + 1] = {};
    LengthCodes() {
        static const uint16_t kBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const uint8_t kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (int c = 0; c < 29; ++c) {
            const int last = c == 28 ? kMaxRun : std::min(kMaxRun, kBase[c] + (1 << kExtra[c]) - 1);
            for (int len = kBase[c]; len <= last; ++len) {
                if (len == kMaxRun && c != 28) continue;  // 258 has a code of its own
                symbol[len] = static_cast<uint16_t>(257 + c);
                extraBits[len] = kExtra[c];
                extra[len] = static_cast<uint16_t>(len - kBase[c]);
            }
        }
    }
};
const LengthCodes kLengths;

// Code lengths of a Huffman code for `freq` (n symbols, at least two of them), none longer
// than `limit`: when the plain code is too deep the counts are halved (none to 0) and the
// code made again, which flattens it until it fits.
void HuffmanLengths(const uint32_t* freq, int n, int limit, uint8_t* len) {
    uint32_t f[kLitLen];
    std::copy(freq, freq + n, f);
    std::fill(len, len + n, 0);
    int sym[kLitLen], m = 0;
    for (int s = 0; s < n; ++s)
        if (f[s]) sym[m++] = s;
    if (m == 0) return;
    if (m == 1) {  // a single code would be incomplete: pair it with another symbol
        len[sym[0]] = 1;
        len[sym[0] == 0 ? 1 : 0] = 1;
        return;
    }
    uint64_t w[2 * kLitLen];
    int parent[2 * kLitLen], depth[2 * kLitLen];
    // Sorted once: halving keeps the order (it never makes a smaller count larger).
    std::sort(sym, sym + m, [&f](int a, int b) { return f[a] != f[b] ? f[a] < f[b] : a < b; });
    for (;;) {
        for (int i = 0; i < m; ++i) w[i] = f[sym[i]];
        // Two queues, the sorted leaves and the made nodes (made in increasing weight).
        int leaf = 0, node = m, made = m;
        auto take = [&]() { return leaf < m && (node >= made || w[leaf] <= w[node]) ? leaf++ : node++; };
        for (int k = 0; k < m - 1; ++k) {
            const int a = take(), b = take();
            w[made] = w[a] + w[b];
            parent[a] = parent[b] = made++;
        }
        depth[made - 1] = 0;
        int deepest = 0;
        for (int i = made - 2; i >= 0; --i) {
            depth[i] = depth[parent[i]] + 1;
            if (i < m) deepest = std::max(deepest, depth[i]);
        }
        if (deepest <= limit) {
            for (int i = 0; i < m; ++i) len[sym[i]] = static_cast<uint8_t>(depth[i]);
            return;
        }
        for (int i = 0; i < m; ++i) f[sym[i]] = (f[sym[i]] >> 1) | 1;
    }
}

// Canonical codes of the lengths, bit-reversed: deflate sends a code's first bit first.
void CanonicalCodes(const uint8_t* len, int n, uint16_t* code) {
    int count[16] = {}, next[16] = {};
    for (int s = 0; s < n; ++s) ++count[len[s]];
    count[0] = 0;
    for (int b = 1, c = 0; b < 16; ++b) next[b] = c = (c + count[b - 1]) << 1;
    for (int s = 0; s < n; ++s) {
        if (!len[s]) continue;
        unsigned c = static_cast<unsigned>(next[len[s]]++), r = 0;
        for (int b = 0; b < len[s]; ++b, c >>= 1) r = (r << 1) | (c & 1);
        code[s] = static_cast<uint16_t>(r);
    }
}

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Bits out, first bit lowest. After each field the whole bytes are stored, 8 bytes at a
// time (so up to 7 bytes past the end are written over, in the room ZlibRleBound leaves).
struct BitWriter {
    uint8_t* out;
    uint64_t bits = 0;
    int count = 0;  // held bits, 0-7 between calls
    static void Store(uint8_t* p, uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(p, &v, 8);
#else
        for (int k = 0; k < 8; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
#endif
    }
    void Put(uint32_t v, int n) {
        bits |= static_cast<uint64_t>(v) << count;
        count += n;
        Store(out, bits);
        out += count >> 3;
        bits >>= count & ~7;
        count &= 7;
    }
    // The fields of `tokens`, `n` of them, each up to 21 bits; kept in registers, and
    // stored two at a time (7 held bits and two fields fit in 64).
    void PutAll(const uint16_t* tokens, size_t n, const uint32_t* field, const uint8_t* fieldBits) {
        uint64_t b = bits;
        int c = count;
        uint8_t* o = out;
        size_t k = 0;
        for (; k + 2 <= n; k += 2) {
            b |= static_cast<uint64_t>(field[tokens[k]]) << c;
            c += fieldBits[tokens[k]];
            b |= static_cast<uint64_t>(field[tokens[k + 1]]) << c;
            c += fieldBits[tokens[k + 1]];
            Store(o, b);  // every time: a test of the count would be mispredicted
            o += c >> 3;
            b >>= c & ~7;
            c &= 7;
        }
        bits = b;
        count = c;
        out = o;
        if (k < n) Put(field[tokens[k]], fieldBits[tokens[k]]);
    }
    // Pads to a whole byte.
    void Align() {
        if (count) Put(0, 8 - count);
    }
};

// The code-length symbols of the block header: lengths 0-15, 16 = the last length 3-6
// times more, 17 = 3-10 zeros, 18 = 11-138 zeros; `extra` holds each one's repeat bits.
int CodeLengthSymbols(const uint8_t* lens, int n, uint8_t* sym, uint8_t* extra) {
    int k = 0;
    for (int i = 0; i < n;) {
        const uint8_t v = lens[i];
        int run = 1;
        while (i + run < n && lens[i + run] == v) ++run;
        if (v == 0 && run >= 3) {
            run = std::min(run, 138);
            sym[k] = run >= 11 ? 18 : 17;
            extra[k++] = static_cast<uint8_t>(run >= 11 ? run - 11 : run - 3);
            i += run;
            continue;
        }
        sym[k] = v;
        extra[k++] = 0;
        ++i;
        for (int rest = run - 1; v != 0 && rest >= 3;) {
            const int r = std::min(rest, 6);
            sym[k] = 16;
            extra[k++] = static_cast<uint8_t>(r - 3);
            i += r;
            rest -= r;
        }
    }
    return k;
}

void PutStored(BitWriter* w, const uint8_t* in, size_t n, bool last) {
    do {
        const size_t piece = std::min(n, kStoredMax);
        n -= piece;
        w->Put(last && n == 0, 1);
        w->Put(0, 2);
        w->Align();  // the stored bytes start on a byte
        const unsigned len = static_cast<unsigned>(piece), nlen = ~len & 0xffff;
        w->out[0] = static_cast<uint8_t>(len);
        w->out[1] = static_cast<uint8_t>(len >> 8);
        w->out[2] = static_cast<uint8_t>(nlen);
        w->out[3] = static_cast<uint8_t>(nlen >> 8);
        if (piece) std::memcpy(w->out + 4, in, piece);
        w->out += 4 + piece;
        in += piece;
    } while (n > 0);
}

// One block of input [b, e) of `in`; runs may repeat the byte before b.
void PutBlock(BitWriter* w, const uint8_t* in, size_t b, size_t e, bool last, uint16_t* tokens) {
    uint32_t freq[kLitLen] = {};
    size_t t = 0, runs = 0, runExtraBits = 0;
    for (size_t i = b; i < e;) {
        // A run needs the byte before and two more equal to it: one test of 4 bytes, rarely
        // true on filtered video, so the branch is well predicted.
        const uint8_t c = in[i];
        if (i > 0 && i + 2 < e && Load32(in + i - 1) == c * 0x01010101u) {
            const size_t lim = std::min(e, i + kMaxRun);
            size_t j = i + 3;
            while (j < lim && in[j] == c) ++j;
            const size_t run = j - i;
            tokens[t++] = static_cast<uint16_t>(kEndOfBlock + run);
            ++freq[kLengths.symbol[run]];
            ++runs;
            runExtraBits += kLengths.extraBits[run];
            i = j;
            continue;
        }
        tokens[t++] = c;
        ++freq[c];
        ++i;
    }
    freq[kEndOfBlock] = 1;

    uint8_t litLen[kLitLen];
    uint16_t litCode[kLitLen] = {};
    HuffmanLengths(freq, kLitLen, 15, litLen);
    CanonicalCodes(litLen, kLitLen, litCode);
    int nlit = kLitLen;
    while (litLen[nlit - 1] == 0) --nlit;
    // Distance 1 is the only one used; two 1-bit codes make the distance code complete.
    uint8_t lens[kLitLen + 2];
    std::copy(litLen, litLen + nlit, lens);
    lens[nlit] = lens[nlit + 1] = 1;
    uint8_t clSym[kLitLen + 2], clExtra[kLitLen + 2];
    const int ncl = CodeLengthSymbols(lens, nlit + 2, clSym, clExtra);
    uint32_t clFreq[19] = {};
    for (int j = 0; j < ncl; ++j) ++clFreq[clSym[j]];
    uint8_t clLen[19];
    uint16_t clCode[19] = {};
    HuffmanLengths(clFreq, 19, 7, clLen);
    CanonicalCodes(clLen, 19, clCode);
    static const uint8_t kClOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    static const uint8_t kClExtraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
    int nclen = 19;
    while (nclen > 4 && clLen[kClOrder[nclen - 1]] == 0) --nclen;

    // Coded size against stored size, in bits.
    uint64_t coded = 3 + 14 + 3 * static_cast<uint64_t>(nclen) + runExtraBits + runs;  // + 1-bit distances
    for (int s = 0; s < 19; ++s) coded += static_cast<uint64_t>(clFreq[s]) * (clLen[s] + kClExtraBits[s]);
    for (int s = 0; s < nlit; ++s) coded += static_cast<uint64_t>(freq[s]) * litLen[s];
    const uint64_t pieces = (e - b + kStoredMax - 1) / kStoredMax;
    if (coded >= 8 * static_cast<uint64_t>(e - b) + 42 * std::max<uint64_t>(pieces, 1)) {
        PutStored(w, in + b, e - b, last);
        return;
    }

    w->Put(last, 1);
    w->Put(2, 2);  // dynamic Huffman codes
    w->Put(static_cast<uint32_t>(nlit - 257), 5);
    w->Put(2 - 1, 5);
    w->Put(static_cast<uint32_t>(nclen - 4), 4);
    for (int j = 0; j < nclen; ++j) w->Put(clLen[kClOrder[j]], 3);
    for (int j = 0; j < ncl; ++j) {
        w->Put(clCode[clSym[j]], clLen[clSym[j]]);
        if (kClExtraBits[clSym[j]]) w->Put(clExtra[j], kClExtraBits[clSym[j]]);
    }
    // Each token as one field: its code, and for a run the length's extra bits and the
    // distance's 1-bit code (0).
    constexpr int kTokens = kEndOfBlock + kMaxRun + 1;
    uint32_t field[kTokens];
    uint8_t fieldBits[kTokens];
    for (int c = 0; c < kEndOfBlock; ++c) field[c] = litCode[c], fieldBits[c] = litLen[c];
    for (int run = kMinRun; run <= kMaxRun; ++run) {
        const int s = kLengths.symbol[run], x = kLengths.extraBits[run];
        field[kEndOfBlock + run] = litCode[s] | (static_cast<uint32_t>(kLengths.extra[run]) << litLen[s]);
        fieldBits[kEndOfBlock + run] = static_cast<uint8_t>(litLen[s] + x + 1);
    }
    w->PutAll(tokens, t, field, fieldBits);
    w->Put(litCode[kEndOfBlock], litLen[kEndOfBlock]);
}

}  // namespace

size_t ZlibRleBound(size_t n) { return n + n / 1024 + 64; }

ZlibRleWriter::ZlibRleWriter(uint8_t* out) : start_(out), out_(out + 2), tokens_(kBlock) {
    out[0] = 0x78;  // deflate, 32 KiB window
    out[1] = 0x01;  // fastest; the pair is a multiple of 31
}

void ZlibRleWriter::Add(const uint8_t* in, size_t n, bool last) {
    BitWriter w{out_, bits_, count_};
    size_t b = 0;
    do {
        const size_t e = std::min(n, b + kBlock);
        PutBlock(&w, in, b, e, last && e == n, tokens_.data());
        b = e;
    } while (b < n);
    out_ = w.out;
    bits_ = w.bits;
    count_ = w.count;
    adler_ = libdeflate_adler32(adler_, in, n);
}

size_t ZlibRleWriter::Finish() {
    BitWriter w{out_, bits_, count_};
    w.Align();
    for (int k = 0; k < 4; ++k) *w.out++ = static_cast<uint8_t>(adler_ >> (24 - 8 * k));
    return static_cast<size_t>(w.out - start_);
}

size_t ZlibRle(const uint8_t* in, size_t n, uint8_t* out) {
    ZlibRleWriter z(out);
    z.Add(in, n, true);
    return z.Finish();
}

}  // namespace difkit_support
