// Whole-macroblock packers: SSE2 against scalar on random and extreme macroblocks, at
// every destination byte offset, with positive and negative pitch, padded lines and guard
// bytes around the whole destination. A packer that writes outside its 32 bytes per line
// changes a guard or padding byte.
#include <cstring>
#include <vector>

#include "checkasm.h"
#include "core/kernel_isa.h"
#include "sink/place_yuv.h"

namespace {

using difkit::DVPlaceYuvDsp;
using difkit::DVPlaceYuvFn;

constexpr uint8_t kSentinel = 0xA5;

struct Kernel {
    const char* name;
    DVPlaceYuvFn DVPlaceYuvDsp::*fn;
    int lines;
};

const Kernel kKernels[] = {
    {"put420Uyvy", &DVPlaceYuvDsp::put420Uyvy, 16},
    {"put420Yuy2", &DVPlaceYuvDsp::put420Yuy2, 16},
    {"put422Uyvy", &DVPlaceYuvDsp::put422Uyvy, 8},
    {"put422Yuy2", &DVPlaceYuvDsp::put422Yuy2, 8},
};

// Destination of `lines` lines of `stride` bytes (>= 32 + offset) with guards; the
// packer's top-left pixel is at `offset` in the first (positive pitch) or last line.
std::vector<uint8_t> run(DVPlaceYuvFn fn, const uint8_t* blocks, int lines, int stride, int offset, bool negative) {
    constexpr int kGuard = 64;
    std::vector<uint8_t> d(static_cast<size_t>(2 * kGuard + lines * stride), kSentinel);
    uint8_t* area = d.data() + kGuard;
    if (negative)
        fn(area + (lines - 1) * stride + offset, -stride, blocks);
    else
        fn(area + offset, stride, blocks);
    return d;
}

void checkKernel(checkasm::Context& ctx, const Kernel& k, DVPlaceYuvFn ref, DVPlaceYuvFn simd) {
    alignas(16) uint8_t blocks[6 * 64];
    for (int pattern = 0; pattern < 6; ++pattern) {
        for (int i = 0; i < 6 * 64; ++i) {
            switch (pattern) {
            case 0: blocks[i] = 0; break;
            case 1: blocks[i] = 255; break;
            case 2: blocks[i] = static_cast<uint8_t>(i); break;       // every byte its own value
            case 3: blocks[i] = static_cast<uint8_t>(255 - i); break;
            default: blocks[i] = static_cast<uint8_t>(ctx.rng.next()); break;
            }
        }
        for (int offset = 0; offset < 16; ++offset) {
            for (bool negative : {false, true}) {
                const int stride = 32 + offset + 8;
                const std::vector<uint8_t> a = run(ref, blocks, k.lines, stride, offset, negative);
                const std::vector<uint8_t> b = run(simd, blocks, k.lines, stride, offset, negative);
                if (a != b) {
                    size_t i = 0;
                    while (a[i] == b[i]) ++i;
                    ctx.fail("%s pattern %d offset %d pitch %s: byte %zu differs (%d vs %d)", k.name, pattern, offset,
                             negative ? "negative" : "positive", i, a[i], b[i]);
                    return;
                }
            }
        }
    }
}

void bench(checkasm::Context& ctx, const Kernel& k, DVPlaceYuvFn ref, DVPlaceYuvFn simd) {
    alignas(16) uint8_t blocks[6 * 64];
    for (uint8_t& v : blocks) v = static_cast<uint8_t>(ctx.rng.next());
    std::vector<uint8_t> dst(16 * 1440);
    auto time = [&](DVPlaceYuvFn fn) { return checkasm::timeNs([&] { fn(dst.data(), 1440, blocks); }, 20000); };
    const double scalarNs = time(ref);
    const double simdNs = time(simd);
    ctx.reportBench(k.name, scalarNs, simdNs);
}

void checkPlaceYuv(checkasm::Context& ctx) {
    DVPlaceYuvDsp c, s;
    difkit::DVPlaceYuvDspInit(&c, 0);
    difkit::DVPlaceYuvDspInit(&s, difkit::DV_ISA_SSE2);
    const DVPlaceYuvDsp& chosen = difkit::DVGetPlaceYuvDsp();
    for (const Kernel& k : kKernels) {
        DVPlaceYuvFn ref = c.*k.fn, simd = s.*k.fn;
        if (ctx.list) {
            ctx.listKernel(k.name, chosen.*k.fn != ref ? "sse2" : "c");
        } else if (simd == ref) {
            continue;
        } else if (ctx.bench) {
            bench(ctx, k, ref, simd);
        } else {
            checkKernel(ctx, k, ref, simd);
        }
    }
}

checkasm::Registrar reg("place_yuv", checkPlaceYuv);

}  // namespace
