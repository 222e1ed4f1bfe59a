// SPDX-License-Identifier: BSD-2-Clause
// 4:1:1 line assembly and one-pass packing: every SIMD level (SSE2, and AVX2 where allowed)
// against scalar on random and extreme band rows, at random byte offsets of input and
// output, with guard bytes around every line.
#include <cstring>
#include <string>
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

struct Level {
    const char* name;
    uint32_t isa;
};
const Level kLevels[] = {{"sse2", difkit::DV_ISA_SSE2}, {"avx2", difkit::DV_ISA_SSE2 | difkit::DV_ISA_AVX2}};

// The kernels of the table: line assembly (chromaBytes per chroma line) or one-pass packing.
struct Kernel {
    const char* name;
    Fn DVAssemble411Dsp::*line;
    PackFn DVAssemble411Dsp::*pack;
    int chromaBytes;
};
const Kernel kKernels[] = {{"assemble411_422", &DVAssemble411Dsp::to422, nullptr, 368},
                           {"assemble411_444", &DVAssemble411Dsp::to444, nullptr, 720},
                           {"assemble411_uyvy", nullptr, &DVAssemble411Dsp::packUyvy, 0},
                           {"assemble411_yuy2", nullptr, &DVAssemble411Dsp::packYuy2, 0}};

// True when two tables hold the same version of the kernel.
bool same(const DVAssemble411Dsp& a, const DVAssemble411Dsp& b, const Kernel& k) {
    return k.line ? a.*k.line == b.*k.line : a.*k.pack == b.*k.pack;
}

void checkAssemble411(checkasm::Context& ctx) {
    DVAssemble411Dsp c;
    difkit::DVAssemble411DspInit(&c, 0);
    constexpr int kLevelCount = sizeof kLevels / sizeof kLevels[0];
    DVAssemble411Dsp levels[kLevelCount];
    for (int l = 0; l < kLevelCount; ++l) difkit::DVAssemble411DspInit(&levels[l], kLevels[l].isa);
    if (ctx.list) {
        DVAssemble411Dsp best;
        difkit::DVAssemble411DspInit(&best, difkit::DVKernelIsaAllowed());
        for (const Kernel& k : kKernels) {
            const char* choice = "c";
            for (int l = kLevelCount - 1; l >= 0; --l)  // the lowest level holding it
                if (!same(best, c, k) && same(best, levels[l], k)) choice = kLevels[l].name;
            ctx.listKernel(k.name, choice);
        }
        return;
    }
    for (int l = 0; l < kLevelCount; ++l) {
        // SSE2 is part of every x86-64 processor: checked whatever DIFKIT_KERNELS says.
        if (l > 0 && !difkit::DVIsaHas(difkit::DVKernelIsaAllowed(), kLevels[l].isa)) continue;
        const DVAssemble411Dsp& s = levels[l];
        if (ctx.bench) {
            std::vector<uint8_t> row(kRowSpan, 90), y(736), cb(736), cr(736), line(1440);
            for (const Kernel& k : kKernels) {
                const std::string label = std::string(k.name) + " " + kLevels[l].name;
                if (k.line) {
                    const Fn fc = c.*k.line, fs = s.*k.line;
                    ctx.reportBench(label.c_str(),
                                    checkasm::timeNs([&] { fc(row.data(), y.data(), cb.data(), cr.data()); }, 2000),
                                    checkasm::timeNs([&] { fs(row.data(), y.data(), cb.data(), cr.data()); }, 2000));
                } else {
                    const PackFn fc = c.*k.pack, fs = s.*k.pack;
                    ctx.reportBench(label.c_str(), checkasm::timeNs([&] { fc(row.data(), line.data()); }, 2000),
                                    checkasm::timeNs([&] { fs(row.data(), line.data()); }, 2000));
                }
            }
            continue;
        }
        for (const Kernel& k : kKernels) {
            // Each version once: skipped where the level keeps the scalar or a lower level's.
            bool seen = same(s, c, k);
            for (int m = 0; m < l; ++m) seen = seen || same(s, levels[m], k);
            if (seen) continue;
            const std::string label = std::string(k.name) + " " + kLevels[l].name;
            if (k.line) checkOne(ctx, label.c_str(), c.*k.line, s.*k.line, k.chromaBytes);
            else checkPack(ctx, label.c_str(), c.*k.pack, s.*k.pack);
        }
    }
}

static checkasm::Registrar reg("assemble411", checkAssemble411);

}  // namespace
