// SPDX-License-Identifier: BSD-2-Clause
// 4:1:1 line assembly and one-pass packing: SSE2 against scalar on random and extreme band rows, at every
// byte offset of input and output, with guard bytes around every line.
#include <cstring>
#include <vector>

#include "checkasm.h"
#include "base/kernel_isa.h"
#include "sink/assemble411.h"

namespace {

using difkit::DVAssemble411Dsp;
using Fn = void (*)(const uint8_t*, uint8_t*, uint8_t*, uint8_t*);
using PackFn = difkit::DVAssemble411PackFn;

constexpr int kGuard = 32;
constexpr uint8_t kSentinel = 0xA5;
constexpr int kRowSpan = 384 * 23;  // the 23 chunks of a band row

enum Pattern { kRandom, kZero, kFull, kAlternate, kSpikes, kPatternCount };

void fillRow(checkasm::Rng& rng, Pattern pat, uint8_t* row) {
    for (int i = 0; i < kRowSpan; ++i) {
        switch (pat) {
            case kRandom: row[i] = static_cast<uint8_t>(rng.next()); break;
            case kZero: row[i] = 0; break;
            case kFull: row[i] = 255; break;
            case kAlternate: row[i] = (i % 2) ? 255 : 0; break;
            default: row[i] = (rng.next() % 5 == 0) ? 255 : 0; break;
        }
    }
}

struct Output {
    std::vector<uint8_t> y, cb, cr;
};

void run(Fn fn, const std::vector<uint8_t>& in, int inOff, int outOff, int chromaBytes, Output& o) {
    std::vector<uint8_t> src(in.size() + 16);
    std::memcpy(src.data() + inOff, in.data(), in.size());
    const size_t yBytes = 736 + 2 * kGuard + 16, cBytes = static_cast<size_t>(chromaBytes) + 2 * kGuard + 16;
    o.y.assign(yBytes, kSentinel);
    o.cb.assign(cBytes, kSentinel);
    o.cr.assign(cBytes, kSentinel);
    fn(src.data() + inOff, o.y.data() + kGuard + outOff, o.cb.data() + kGuard + outOff, o.cr.data() + kGuard + outOff);
    if (std::memcmp(src.data() + inOff, in.data(), in.size()) != 0) o.y.clear();  // input changed
}

bool guardsIntact(const std::vector<uint8_t>& v, int outOff, int bytes) {
    for (size_t i = 0; i < v.size(); ++i) {
        const bool inside =
            i >= static_cast<size_t>(kGuard + outOff) && i < static_cast<size_t>(kGuard + outOff + bytes);
        if (!inside && v[i] != kSentinel) return false;
    }
    return true;
}

void checkOne(checkasm::Context& ctx, const char* name, Fn ref, Fn simd, int chromaBytes) {
    std::vector<uint8_t> in(kRowSpan);
    for (int pat = 0; pat < kPatternCount; ++pat) {
        for (int rep = 0; rep < (pat == kRandom || pat == kSpikes ? 16 : 1); ++rep) {
            fillRow(ctx.rng, static_cast<Pattern>(pat), in.data());
            const int inOff = ctx.rng.range(0, 15), outOff = ctx.rng.range(0, 15);
            Output a, b;
            run(ref, in, inOff, outOff, chromaBytes, a);
            run(simd, in, inOff, outOff, chromaBytes, b);
            if (b.y.empty()) {
                ctx.fail("%s: input modified", name);
                return;
            }
            const std::vector<uint8_t>* pa[3] = {&a.y, &a.cb, &a.cr};
            const std::vector<uint8_t>* pb[3] = {&b.y, &b.cb, &b.cr};
            const char* plane[3] = {"Y", "Cb", "Cr"};
            for (int k = 0; k < 3; ++k) {
                if (*pa[k] != *pb[k]) {
                    size_t i = 0;
                    while ((*pa[k])[i] == (*pb[k])[i]) ++i;
                    ctx.fail("%s pattern %d: %s byte %d differs (%d vs %d)", name, pat, plane[k],
                             static_cast<int>(i) - kGuard - outOff, (*pa[k])[i], (*pb[k])[i]);
                    return;
                }
                if (!guardsIntact(*pb[k], outOff, k ? chromaBytes : 736)) {
                    ctx.fail("%s: guard byte of %s overwritten", name, plane[k]);
                    return;
                }
            }
        }
    }
}

// The one-pass packers: 1440 bytes of one line, guard bytes on both sides.
void checkPack(checkasm::Context& ctx, const char* name, PackFn ref, PackFn simd) {
    constexpr int kLineBytes = 1440;
    std::vector<uint8_t> in(kRowSpan);
    for (int pat = 0; pat < kPatternCount; ++pat) {
        for (int rep = 0; rep < (pat == kRandom || pat == kSpikes ? 16 : 1); ++rep) {
            fillRow(ctx.rng, static_cast<Pattern>(pat), in.data());
            const int inOff = ctx.rng.range(0, 15), outOff = ctx.rng.range(0, 15);
            std::vector<uint8_t> src(in.size() + 16);
            std::memcpy(src.data() + inOff, in.data(), in.size());
            std::vector<uint8_t> a(kLineBytes + 2 * kGuard + 16, kSentinel), b = a;
            ref(src.data() + inOff, a.data() + kGuard + outOff);
            simd(src.data() + inOff, b.data() + kGuard + outOff);
            if (std::memcmp(src.data() + inOff, in.data(), in.size()) != 0) {
                ctx.fail("%s: input modified", name);
                return;
            }
            if (a != b) {
                size_t i = 0;
                while (a[i] == b[i]) ++i;
                ctx.fail("%s pattern %d: byte %d differs (%d vs %d)", name, pat, static_cast<int>(i) - kGuard - outOff,
                         a[i], b[i]);
                return;
            }
            if (!guardsIntact(b, outOff, kLineBytes)) {
                ctx.fail("%s: guard byte overwritten", name);
                return;
            }
        }
    }
}

void checkAssemble411(checkasm::Context& ctx) {
    DVAssemble411Dsp c, s;
    difkit::DVAssemble411DspInit(&c, 0);
    difkit::DVAssemble411DspInit(&s, difkit::DV_ISA_SSE2);
    if (ctx.list) {
        ctx.listKernel("assemble411_422", s.to422 != c.to422 ? "sse2" : "c");
        ctx.listKernel("assemble411_444", s.to444 != c.to444 ? "sse2" : "c");
        ctx.listKernel("assemble411_uyvy", s.packUyvy != c.packUyvy ? "sse2" : "c");
        ctx.listKernel("assemble411_yuy2", s.packYuy2 != c.packYuy2 ? "sse2" : "c");
        return;
    }
    if (ctx.bench) {
        std::vector<uint8_t> row(kRowSpan, 90), y(736), cb(736), cr(736);
        const Fn fns[2][2] = {{c.to422, s.to422}, {c.to444, s.to444}};
        const char* names[2] = {"assemble411_422", "assemble411_444"};
        for (int k = 0; k < 2; ++k) {
            const double ns0 = checkasm::timeNs([&] { fns[k][0](row.data(), y.data(), cb.data(), cr.data()); }, 2000);
            const double ns1 = checkasm::timeNs([&] { fns[k][1](row.data(), y.data(), cb.data(), cr.data()); }, 2000);
            ctx.reportBench(names[k], ns0, ns1);
        }
        std::vector<uint8_t> line(1440);
        const PackFn packs[2][2] = {{c.packUyvy, s.packUyvy}, {c.packYuy2, s.packYuy2}};
        const char* packNames[2] = {"assemble411_uyvy", "assemble411_yuy2"};
        for (int k = 0; k < 2; ++k) {
            const double ns0 = checkasm::timeNs([&] { packs[k][0](row.data(), line.data()); }, 2000);
            const double ns1 = checkasm::timeNs([&] { packs[k][1](row.data(), line.data()); }, 2000);
            ctx.reportBench(packNames[k], ns0, ns1);
        }
        return;
    }
    if (s.to422 != c.to422) checkOne(ctx, "assemble411_422", c.to422, s.to422, 368);
    if (s.to444 != c.to444) checkOne(ctx, "assemble411_444", c.to444, s.to444, 720);
    if (s.packUyvy != c.packUyvy) checkPack(ctx, "assemble411_uyvy", c.packUyvy, s.packUyvy);
    if (s.packYuy2 != c.packYuy2) checkPack(ctx, "assemble411_yuy2", c.packYuy2, s.packYuy2);
}

static checkasm::Registrar reg("assemble411", checkAssemble411);

}  // namespace
