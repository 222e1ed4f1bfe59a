// SPDX-License-Identifier: BSD-2-Clause
// Whole-macroblock packers: SSE2 against scalar on random and extreme macroblocks, at
// every destination byte offset, with positive and negative pitch, padded lines and guard
// bytes around the whole destination. A packer that writes outside its 32 bytes per line
// changes a guard or padding byte.
#include <cstring>
#include <vector>

#include "checkasm.h"
#include "base/kernel_isa.h"
#include "sink/place_yuv.h"

namespace {

using difkit::DVPlaceYuvDsp;

// Both entry kinds as one signature: put8 takes blocks 0, 2 (luma), 5 (Cb), 4 (Cr).
using DVPlaceYuvFn = void (*)(const DVPlaceYuvDsp& dsp, bool yuy2, uint8_t* dst, ptrdiff_t pitch,
                              const uint8_t* blocks);

void call420(const DVPlaceYuvDsp& d, bool yuy2, uint8_t* dst, ptrdiff_t pitch, const uint8_t* blocks) {
    (yuy2 ? d.put420Yuy2 : d.put420Uyvy)(dst, pitch, blocks);
}

void call8(const DVPlaceYuvDsp& d, bool yuy2, uint8_t* dst, ptrdiff_t pitch, const uint8_t* blocks) {
    (yuy2 ? d.put8Yuy2 : d.put8Uyvy)(dst, pitch, blocks, blocks + 128, blocks + 320, blocks + 256);
}

constexpr uint8_t kSentinel = 0xA5;

struct Kernel {
    const char* name;
    DVPlaceYuvFn call;
    bool yuy2;
    int lines;
};

const Kernel kKernels[] = {
    {"put420Uyvy", call420, false, 16},
    {"put420Yuy2", call420, true, 16},
    {"put8Uyvy", call8, false, 8},
    {"put8Yuy2", call8, true, 8},
};

// Destination of `lines` lines of `stride` bytes (>= 32 + offset) with guards; the
// packer's top-left pixel is at `offset` in the first (positive pitch) or last line.
std::vector<uint8_t> run(const Kernel& k, const DVPlaceYuvDsp& dsp, const uint8_t* blocks, int lines, int stride,
                         int offset, bool negative) {
    constexpr int kGuard = 64;
    std::vector<uint8_t> d(static_cast<size_t>(2 * kGuard + lines * stride), kSentinel);
    uint8_t* area = d.data() + kGuard;
    if (negative) k.call(dsp, k.yuy2, area + (lines - 1) * stride + offset, -stride, blocks);
    else k.call(dsp, k.yuy2, area + offset, stride, blocks);
    return d;
}

void checkKernel(checkasm::Context& ctx, const Kernel& k, const DVPlaceYuvDsp& ref, const DVPlaceYuvDsp& simd) {
    alignas(16) uint8_t blocks[6 * 64];
    for (int pattern = 0; pattern < 6; ++pattern) {
        for (int i = 0; i < 6 * 64; ++i) {
            switch (pattern) {
                case 0: blocks[i] = 0; break;
                case 1: blocks[i] = 255; break;
                case 2: blocks[i] = static_cast<uint8_t>(i); break;  // every byte its own value
                case 3: blocks[i] = static_cast<uint8_t>(255 - i); break;
                default: blocks[i] = static_cast<uint8_t>(ctx.rng.next()); break;
            }
        }
        for (int offset = 0; offset < 16; ++offset) {
            for (bool negative : {false, true}) {
                const int stride = 32 + offset + 8;
                const std::vector<uint8_t> a = run(k, ref, blocks, k.lines, stride, offset, negative);
                const std::vector<uint8_t> b = run(k, simd, blocks, k.lines, stride, offset, negative);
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

void bench(checkasm::Context& ctx, const Kernel& k, const DVPlaceYuvDsp& ref, const DVPlaceYuvDsp& simd) {
    alignas(16) uint8_t blocks[6 * 64];
    for (uint8_t& v : blocks) v = static_cast<uint8_t>(ctx.rng.next());
    std::vector<uint8_t> dst(16 * 1440);
    auto time = [&](const DVPlaceYuvDsp& d) {
        return checkasm::timeNs([&] { k.call(d, k.yuy2, dst.data(), 1440, blocks); }, 20000);
    };
    const double scalarNs = time(ref);
    const double simdNs = time(simd);
    ctx.reportBench(k.name, scalarNs, simdNs);
}

// Whether two tables hold the same function for the kernel.
bool same(const Kernel& k, const DVPlaceYuvDsp& a, const DVPlaceYuvDsp& b) {
    if (k.lines == 16) return k.yuy2 ? a.put420Yuy2 == b.put420Yuy2 : a.put420Uyvy == b.put420Uyvy;
    return k.yuy2 ? a.put8Yuy2 == b.put8Yuy2 : a.put8Uyvy == b.put8Uyvy;
}

// The line unpacker on every even length up to 80 pixels and a 1920-pixel line, with
// guard bytes after each output.
void checkUnpack(checkasm::Context& ctx, const DVPlaceYuvDsp& ref, const DVPlaceYuvDsp& simd) {
    constexpr int kGuard = 16;
    std::vector<int> lengths;
    for (int n = 2; n <= 80; n += 2) lengths.push_back(n);
    lengths.push_back(1920);
    for (int n : lengths) {
        std::vector<uint8_t> src(static_cast<size_t>(2 * n));
        for (uint8_t& v : src) v = static_cast<uint8_t>(ctx.rng.next());
        std::vector<uint8_t> out[2];
        const DVPlaceYuvDsp* dsp[2] = {&ref, &simd};
        for (int k = 0; k < 2; ++k) {
            out[k].assign(static_cast<size_t>(2 * n + 3 * kGuard), kSentinel);
            uint8_t* y = out[k].data();
            uint8_t* cb = y + n + kGuard;
            uint8_t* cr = cb + n / 2 + kGuard;
            dsp[k]->unpackUyvy(src.data(), n, y, cb, cr);
        }
        if (out[0] != out[1]) {
            ctx.fail("unpackUyvy %d pixels: output differs", n);
            return;
        }
    }
}

void checkPlaceYuv(checkasm::Context& ctx) {
    DVPlaceYuvDsp c, s;
    difkit::DVPlaceYuvDspInit(&c, 0);
    difkit::DVPlaceYuvDspInit(&s, difkit::DV_ISA_SSE2);
    const DVPlaceYuvDsp& chosen = difkit::DVGetPlaceYuvDsp();
    for (const Kernel& k : kKernels) {
        if (ctx.list) {
            ctx.listKernel(k.name, same(k, chosen, c) ? "c" : "sse2");
        } else if (same(k, s, c)) {
            continue;
        } else if (ctx.bench) {
            bench(ctx, k, c, s);
        } else {
            checkKernel(ctx, k, c, s);
        }
    }
    if (ctx.list) {
        ctx.listKernel("unpackUyvy", chosen.unpackUyvy == c.unpackUyvy ? "c" : "sse2");
    } else if (s.unpackUyvy != c.unpackUyvy) {
        if (ctx.bench) {
            std::vector<uint8_t> src(3840), y(1920), cb(960), cr(960);
            auto time = [&](const DVPlaceYuvDsp& d) {
                return checkasm::timeNs([&] { d.unpackUyvy(src.data(), 1920, y.data(), cb.data(), cr.data()); }, 20000);
            };
            const double scalarNs = time(c);
            ctx.reportBench("unpackUyvy", scalarNs, time(s));
        } else {
            checkUnpack(ctx, c, s);
        }
    }
}

checkasm::Registrar reg("place_yuv", checkPlaceYuv);

}  // namespace
