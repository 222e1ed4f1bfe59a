// SPDX-License-Identifier: BSD-2-Clause
// Resamplers: SSE2, AVX2 and AVX-512 against scalar on random, extreme and edge-heavy
// lines of every supported length, with guard bytes around the input margins and the output.
#include <cstring>
#include <string>
#include <vector>

#include "checkasm.h"
#include "base/kernel_isa.h"
#include "sink/resample.h"

namespace {

using difkit::DVResampleDsp;
using difkit::DVResampleFn;

constexpr int kGuard = 32;  // guard bytes beyond the 16-byte margins and the output
constexpr uint8_t kSentinel = 0xA5;

enum Pattern { kRandom, kZero, kFull, kEdges, kAlternate, kPatternCount };

void fillLine(checkasm::Rng& rng, Pattern pat, uint8_t* x, int n) {
    for (int i = 0; i < n; ++i) {
        switch (pat) {
            case kRandom: x[i] = static_cast<uint8_t>(rng.next()); break;
            case kZero: x[i] = 0; break;
            case kFull: x[i] = 255; break;
            case kEdges: x[i] = (i / 7) % 2 ? 255 : 0; break;
            default: x[i] = (i % 2) ? 255 : 0; break;
        }
    }
}

// Runs fn on a copy of src (n samples) laid out with margins and guards; returns the
// whole input buffer and the output buffer with their guards.
void run(DVResampleFn fn, const std::vector<uint8_t>& src, int n, int outN, std::vector<uint8_t>& in,
         std::vector<uint8_t>& out) {
    in.assign(static_cast<size_t>(n) + 2 * (16 + kGuard), kSentinel);
    std::memcpy(in.data() + 16 + kGuard, src.data(), static_cast<size_t>(n));
    out.assign(static_cast<size_t>(outN) + 2 * kGuard, kSentinel);
    fn(in.data() + 16 + kGuard, n, out.data() + kGuard);
}

void checkOne(checkasm::Context& ctx, const char* name, DVResampleFn ref, DVResampleFn simd, int n, int outN) {
    for (int pat = 0; pat < kPatternCount; ++pat) {
        for (int rep = 0; rep < (pat == kRandom ? 8 : 1); ++rep) {
            std::vector<uint8_t> src(static_cast<size_t>(n));
            fillLine(ctx.rng, static_cast<Pattern>(pat), src.data(), n);
            std::vector<uint8_t> inA, outA, inB, outB;
            run(ref, src, n, outN, inA, outA);
            run(simd, src, n, outN, inB, outB);
            if (outA != outB) {
                size_t i = 0;
                while (outA[i] == outB[i]) ++i;
                ctx.fail("%s n=%d pattern %d: output byte %d differs (%d vs %d)", name, n, pat,
                         static_cast<int>(i) - kGuard, outA[i], outB[i]);
                return;
            }
            if (inA != inB) ctx.fail("%s n=%d: edge extension differs", name, n);
            for (int g = 0; g < kGuard; ++g) {
                if (outB[static_cast<size_t>(g)] != kSentinel ||
                    outB[outB.size() - 1 - static_cast<size_t>(g)] != kSentinel ||
                    inB[static_cast<size_t>(g)] != kSentinel ||
                    inB[inB.size() - 1 - static_cast<size_t>(g)] != kSentinel) {
                    ctx.fail("%s n=%d: guard byte overwritten", name, n);
                    return;
                }
            }
        }
    }
}

void checkResample(checkasm::Context& ctx) {
    DVResampleDsp c;
    difkit::DVResampleDspInit(&c, 0);
    // Every SIMD level this processor runs: SSE2, and AVX2 and AVX-512 where allowed.
    struct Level {
        const char* name;
        uint32_t isa;
    };
    const uint32_t avx2 = difkit::DV_ISA_SSE2 | difkit::DV_ISA_AVX2;
    const Level levels[] = {{"sse2", difkit::DV_ISA_SSE2}, {"avx2", avx2}, {"avx512", avx2 | difkit::DV_ISA_AVX512}};
    if (ctx.list) {
        DVResampleDsp best;
        difkit::DVResampleDspInit(&best, difkit::DVKernelIsaAllowed());
        DVResampleDsp sse2, avx2Dsp;
        difkit::DVResampleDspInit(&sse2, difkit::DV_ISA_SSE2);
        difkit::DVResampleDspInit(&avx2Dsp, avx2);
        auto choice = [&](DVResampleFn b, DVResampleFn s3, DVResampleFn s2, DVResampleFn s0) {
            return b == s0 ? "c" : b == s2 ? "sse2" : b == s3 ? "avx2" : "avx512";
        };
        ctx.listKernel("resample3to4",
                       choice(best.resample3to4, avx2Dsp.resample3to4, sse2.resample3to4, c.resample3to4));
        ctx.listKernel("resample2to3",
                       choice(best.resample2to3, avx2Dsp.resample2to3, sse2.resample2to3, c.resample2to3));
        return;
    }
    for (const Level& level : levels) {
        if ((difkit::DVKernelIsaAllowed() & level.isa) != level.isa) continue;
        DVResampleDsp s;
        difkit::DVResampleDspInit(&s, level.isa);
        if (ctx.bench) {
            std::vector<uint8_t> line(1440 + 64), out(1920);
            for (auto& v : line) v = static_cast<uint8_t>(ctx.rng.next());
            uint8_t* x = line.data() + 32;
            const std::string a = std::string("resample3to4 n=1440 ") + level.name;
            const std::string b = std::string("resample2to3 n=1280 ") + level.name;
            ctx.reportBench(a.c_str(), checkasm::timeNs([&] { c.resample3to4(x, 1440, out.data()); }, 2000),
                            checkasm::timeNs([&] { s.resample3to4(x, 1440, out.data()); }, 2000));
            ctx.reportBench(b.c_str(), checkasm::timeNs([&] { c.resample2to3(x, 1280, out.data()); }, 2000),
                            checkasm::timeNs([&] { s.resample2to3(x, 1280, out.data()); }, 2000));
            continue;
        }
        const std::string n34 = std::string("resample3to4 ") + level.name;
        const std::string n23 = std::string("resample2to3 ") + level.name;
        // Every length the sinks pass, and others of the right multiple (vector tail cases).
        for (int n = 24; n <= 1440; n += 12) checkOne(ctx, n34.c_str(), c.resample3to4, s.resample3to4, n, n / 3 * 4);
        for (int n = 24; n <= 1280; n += 8) checkOne(ctx, n23.c_str(), c.resample2to3, s.resample2to3, n, n / 2 * 3);
    }
}

checkasm::Registrar reg("resample", checkResample);

}  // namespace
