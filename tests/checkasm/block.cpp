// SPDX-License-Identifier: BSD-2-Clause
// Block decoders: SSE2 against scalar for every shift each decoder accepts, both DCT
// modes, every dequantisation table and synthetic extreme tables, on realistic, sparse,
// extreme and single-maximum coefficient blocks; the pair decoders (SSE2, AVX2) against
// two scalar single decodes. Compares the 64 output bytes and the coefficient block the
// decoder adjusted in place, with guards around both.
#include <cstring>
#include <string>
#include <vector>

#include "checkasm.h"
#include "base/kernel_isa.h"
#include "decode/block.h"
#include "decode/dequant_tables.h"
#include "decode/tables_init.h"

namespace {

using difkit::DVBlockDecodeFn;
using difkit::DVBlockDecodePairFn;
using difkit::DVBlockDsp;

constexpr int kGuard = 32;
constexpr uint8_t kSentinel = 0xA5;
constexpr int16_t kCoeffSentinel = 0x5A5A;

struct Kernel {
    const char* name;
    DVBlockDecodeFn DVBlockDsp::*fn;
    bool hd;
    int minShift;
};

const Kernel kKernels[] = {
    {"decodeSD", &DVBlockDsp::decodeSD, false, -1},
    {"decodeSDHalf", &DVBlockDsp::decodeSDHalf, false, -1},
    {"decodeHD", &DVBlockDsp::decodeHD, true, -3},
    {"decodeHDHalf", &DVBlockDsp::decodeHDHalf, true, -1},
};

// Output and coefficients with guard areas on both sides, 16-byte aligned inside.
struct alignas(16) Buffers {
    uint8_t out[kGuard + 64 + kGuard];
    int16_t coeffs[kGuard + 64 + kGuard];

    void prepare(const int16_t* c) {
        std::memset(out, kSentinel, sizeof out);
        for (int16_t& v : coeffs) v = kCoeffSentinel;
        std::memcpy(coeffs + kGuard, c, 64 * sizeof(int16_t));
    }
    bool guardsIntact() const {
        for (int i = 0; i < kGuard; ++i) {
            if (out[i] != kSentinel || out[kGuard + 64 + i] != kSentinel) return false;
            if (coeffs[i] != kCoeffSentinel || coeffs[kGuard + 64 + i] != kCoeffSentinel) return false;
        }
        return true;
    }
};

void compare(checkasm::Context& ctx, const Kernel& k, DVBlockDecodeFn ref, DVBlockDecodeFn simd, const int16_t* c,
             const int16_t* table, int shift, int mode, const char* input) {
    static Buffers a, b;
    a.prepare(c);
    b.prepare(c);
    ref(a.out + kGuard, a.coeffs + kGuard, table, shift, mode);
    simd(b.out + kGuard, b.coeffs + kGuard, table, shift, mode);
    if (!b.guardsIntact() || !a.guardsIntact()) {
        ctx.fail("%s shift %d mode %d %s: guard overwritten", k.name, shift, mode, input);
        return;
    }
    for (int i = 0; i < 64; ++i) {
        if (a.out[kGuard + i] != b.out[kGuard + i]) {
            ctx.fail("%s shift %d mode %d %s: sample byte %d differs (%d vs %d)", k.name, shift, mode, input, i,
                     a.out[kGuard + i], b.out[kGuard + i]);
            return;
        }
        if (a.coeffs[kGuard + i] != b.coeffs[kGuard + i]) {
            ctx.fail("%s shift %d mode %d %s: stored coefficient %d differs (%d vs %d)", k.name, shift, mode, input, i,
                     a.coeffs[kGuard + i], b.coeffs[kGuard + i]);
            return;
        }
    }
}

// Coefficients as the variable-length decoder stores them: DC x 8 for DC -256..255,
// AC amplitude x 16 for amplitudes up to 255, most of them zero; `density` in 1/16.
void realistic(checkasm::Rng& rng, int16_t* c, int density, int maxAmp) {
    c[0] = static_cast<int16_t>(8 * rng.range(-256, 255));
    for (int i = 1; i < 64; ++i) {
        const bool nz = rng.range(0, 15) < density;
        c[i] = static_cast<int16_t>(nz ? 16 * rng.range(-maxAmp, maxAmp) : 0);
    }
}

std::vector<const int16_t*> tablesFor(const Kernel& k) {
    std::vector<const int16_t*> t;
    if (k.hd) {
        for (const difkit::DVDequantHDSet* set : {&difkit::DVDequantHD720, &difkit::DVDequantHD1080}) {
            for (int v = 0; v < 14; ++v) {
                t.push_back(set->luma[v]);
                t.push_back(set->chroma[v]);
            }
        }
    } else {
        for (int mode = 0; mode < 2; ++mode)
            for (int tt = 0; tt < 4; ++tt) t.push_back(difkit::DVDequantSD[mode][tt]);
    }
    return t;
}

void checkKernel(checkasm::Context& ctx, const Kernel& k, DVBlockDecodeFn ref, DVBlockDecodeFn simd) {
    alignas(16) static int16_t maxTable[64], randomTable[64];
    for (int i = 0; i < 64; ++i) {
        maxTable[i] = 32767;
        randomTable[i] = static_cast<int16_t>(ctx.rng.next());
    }
    std::vector<const int16_t*> tables = tablesFor(k);
    const size_t realTables = tables.size();
    tables.push_back(maxTable);
    tables.push_back(randomTable);

    alignas(16) int16_t c[64];
    for (int shift = k.minShift; shift <= 4; ++shift) {
        for (int mode = 0; mode < 2; ++mode) {
            for (size_t ti = 0; ti < tables.size(); ++ti) {
                const int16_t* table = tables[ti];
                const bool real = ti < realTables;
                // Realistic blocks of several densities, and a few with any 16-bit value.
                for (int rep = 0; rep < (real ? 24 : 8); ++rep) {
                    realistic(ctx.rng, c, 1 + rep % 16, rep % 3 ? 255 : 40);
                    compare(ctx, k, ref, simd, c, table, shift, mode, "realistic");
                }
                for (int rep = 0; rep < 4; ++rep) {
                    for (int16_t& v : c) v = static_cast<int16_t>(ctx.rng.next());
                    compare(ctx, k, ref, simd, c, table, shift, mode, "random 16-bit");
                }
                for (int16_t fill : {int16_t(32767), int16_t(-32768), int16_t(-32767), int16_t(0)}) {
                    for (int16_t& v : c) v = fill;
                    compare(ctx, k, ref, simd, c, table, shift, mode, "all one value");
                }
                std::memset(c, 0, sizeof c);
                for (int dc : {-2048, -8, 8, 2040, 32767, -32768}) {
                    c[0] = static_cast<int16_t>(dc);
                    compare(ctx, k, ref, simd, c, table, shift, mode, "DC only");
                }
                for (int rep = 0; rep < 4; ++rep) {
                    c[0] = static_cast<int16_t>(ctx.rng.next());
                    compare(ctx, k, ref, simd, c, table, shift, mode, "DC only, random");
                }
                for (int pos = 0; pos < 64; ++pos) {
                    for (int16_t peak : {int16_t(32767), int16_t(-32768), int16_t(16 * 255)}) {
                        std::memset(c, 0, sizeof c);
                        c[pos] = peak;
                        compare(ctx, k, ref, simd, c, table, shift, mode, "single maximum");
                    }
                }
            }
        }
    }
}

void bench(checkasm::Context& ctx, const Kernel& k, DVBlockDecodeFn ref, DVBlockDecodeFn simd) {
    constexpr int kBlocks = 64;
    alignas(16) static int16_t blocks[kBlocks][64];
    alignas(16) static uint8_t out[64];
    for (auto& b : blocks) realistic(ctx.rng, b, 4, 64);
    const int16_t* table = k.hd ? difkit::DVDequantHD1080.luma[7] : difkit::DVDequantSD[0][1];
    // Shift 0 leaves the stored coefficients unchanged, so repeated decodes see the same input.
    int i = 0;
    auto run = [&](DVBlockDecodeFn fn) {
        return checkasm::timeNs(
            [&] {
                fn(out, blocks[i], table, 0, 0);
                i = (i + 1) & (kBlocks - 1);
            },
            20000);
    };
    const double scalarNs = run(ref);
    const double simdNs = run(simd);
    ctx.reportBench(k.name, scalarNs, simdNs);
}

// Pair decoders: every pair of shifts (and one each side of the range) and of DCT
// modes, on blocks of every kind, with a different table for each block; both blocks
// must come out as the scalar single decoder makes them.
struct PairKernel {
    const char* name;
    DVBlockDecodePairFn DVBlockDsp::*fn;
    DVBlockDecodeFn DVBlockDsp::*single;
    bool hd;
    int minShift;
};

const PairKernel kPairKernels[] = {
    {"decodeSDPair", &DVBlockDsp::decodeSDPair, &DVBlockDsp::decodeSD, false, -1},
    {"decodeHDPair", &DVBlockDsp::decodeHDPair, &DVBlockDsp::decodeHD, true, -3},
};

// One block of kind 0..5: realistic sparse, realistic dense, random 16-bit, DC only,
// single maximum, all zero.
void makeBlock(checkasm::Rng& rng, int16_t* c, int kind) {
    std::memset(c, 0, 64 * sizeof(int16_t));
    switch (kind) {
        case 0: realistic(rng, c, 2, 255); break;
        case 1: realistic(rng, c, 14, 40); break;
        case 2:
            for (int i = 0; i < 64; ++i) c[i] = static_cast<int16_t>(rng.next());
            break;
        case 3: c[0] = static_cast<int16_t>(rng.next()); break;
        case 4: c[rng.range(0, 63)] = rng.range(0, 1) ? int16_t(32767) : int16_t(-32768); break;
        default: break;
    }
}

void checkPair(checkasm::Context& ctx, const PairKernel& k, DVBlockDecodeFn ref, DVBlockDecodePairFn pair,
               const char* level) {
    alignas(16) static int16_t maxTable[64], randomTable[64];
    for (int i = 0; i < 64; ++i) {
        maxTable[i] = 32767;
        randomTable[i] = static_cast<int16_t>(ctx.rng.next());
    }
    const Kernel single = {k.name, k.single, k.hd, k.minShift};
    std::vector<const int16_t*> tables = tablesFor(single);
    tables.push_back(maxTable);
    tables.push_back(randomTable);
    static Buffers ra, rb, pa, pb;
    alignas(16) int16_t ca[64], cb[64];
    for (int shiftA = k.minShift - 1; shiftA <= 5; ++shiftA) {
        for (int shiftB = k.minShift - 1; shiftB <= 5; ++shiftB) {
            for (int modes = 0; modes < 4; ++modes) {
                for (int rep = 0; rep < 36; ++rep) {
                    const int modeA = modes & 1, modeB = modes >> 1;
                    makeBlock(ctx.rng, ca, rep % 6);
                    makeBlock(ctx.rng, cb, (rep / 6) % 6);
                    const int16_t* ta = tables[static_cast<size_t>(ctx.rng.range(0, int(tables.size()) - 1))];
                    const int16_t* tb = tables[static_cast<size_t>(ctx.rng.range(0, int(tables.size()) - 1))];
                    ra.prepare(ca), rb.prepare(cb), pa.prepare(ca), pb.prepare(cb);
                    ref(ra.out + kGuard, ra.coeffs + kGuard, ta, shiftA, modeA);
                    ref(rb.out + kGuard, rb.coeffs + kGuard, tb, shiftB, modeB);
                    pair(pa.out + kGuard, pb.out + kGuard, pa.coeffs + kGuard, pb.coeffs + kGuard, ta, tb, shiftA,
                         shiftB, modeA, modeB);
                    const bool same = std::memcmp(ra.out, pa.out, sizeof ra.out) == 0 &&
                                      std::memcmp(rb.out, pb.out, sizeof rb.out) == 0 &&
                                      std::memcmp(ra.coeffs, pa.coeffs, sizeof ra.coeffs) == 0 &&
                                      std::memcmp(rb.coeffs, pb.coeffs, sizeof rb.coeffs) == 0;
                    if (!same) {
                        ctx.fail("%s %s shifts %d/%d modes %d/%d kinds %d/%d: output, coefficients or guards differ",
                                 k.name, level, shiftA, shiftB, modeA, modeB, rep % 6, (rep / 6) % 6);
                        return;
                    }
                }
            }
        }
    }
}

void benchPair(checkasm::Context& ctx, const PairKernel& k, DVBlockDecodeFn ref, DVBlockDecodePairFn pair,
               const char* level) {
    constexpr int kBlocks = 64;
    alignas(16) static int16_t blocks[kBlocks][64];
    alignas(16) static uint8_t out[2][64];
    for (auto& b : blocks) realistic(ctx.rng, b, 4, 64);
    const int16_t* table = k.hd ? difkit::DVDequantHD1080.luma[7] : difkit::DVDequantSD[0][1];
    int i = 0;
    const double scalarNs = checkasm::timeNs(
        [&] {
            ref(out[0], blocks[i], table, 0, 0);
            ref(out[1], blocks[i + 1], table, 0, 0);
            i = (i + 2) & (kBlocks - 1);
        },
        10000);
    const double simdNs = checkasm::timeNs(
        [&] {
            pair(out[0], out[1], blocks[i], blocks[i + 1], table, table, 0, 0, 0, 0);
            i = (i + 2) & (kBlocks - 1);
        },
        10000);
    const std::string name = std::string(k.name) + " " + level;
    ctx.reportBench(name.c_str(), scalarNs, simdNs);
}

void checkPairs(checkasm::Context& ctx, const DVBlockDsp& c) {
    struct Level {
        const char* name;
        uint32_t isa;
    };
    const Level levels[] = {{"sse2", difkit::DV_ISA_SSE2}, {"avx2", difkit::DV_ISA_SSE2 | difkit::DV_ISA_AVX2}};
    const DVBlockDsp& chosen = difkit::DVGetBlockDsp();
    DVBlockDsp sse2;
    difkit::DVBlockDspInit(&sse2, difkit::DV_ISA_SSE2);
    for (const PairKernel& k : kPairKernels) {
        if (ctx.list) {
            const DVBlockDecodePairFn f = chosen.*k.fn;
            ctx.listKernel(k.name, f == c.*k.fn ? "c" : f == sse2.*k.fn ? "sse2" : "avx2");
            continue;
        }
        for (const Level& level : levels) {
            if ((difkit::DVKernelIsaAllowed() & level.isa) != level.isa) continue;
            DVBlockDsp s;
            difkit::DVBlockDspInit(&s, level.isa);
            if (ctx.bench) benchPair(ctx, k, c.*k.single, s.*k.fn, level.name);
            else checkPair(ctx, k, c.*k.single, s.*k.fn, level.name);
        }
    }
}

void checkBlock(checkasm::Context& ctx) {
    difkit::DVInitTables();
    DVBlockDsp c, s;
    difkit::DVBlockDspInit(&c, 0);
    difkit::DVBlockDspInit(&s, difkit::DV_ISA_SSE2);
    const DVBlockDsp& chosen = difkit::DVGetBlockDsp();
    for (const Kernel& k : kKernels) {
        DVBlockDecodeFn ref = c.*k.fn, simd = s.*k.fn;
        if (ctx.list) {
            ctx.listKernel(k.name, chosen.*k.fn != ref ? "sse2" : "c");
        } else if (simd == ref) {
            continue;  // nothing to compare on this build
        } else if (ctx.bench) {
            bench(ctx, k, ref, simd);
        } else {
            checkKernel(ctx, k, ref, simd);
        }
    }
    checkPairs(ctx, c);
}

checkasm::Registrar reg("block", checkBlock);

}  // namespace
