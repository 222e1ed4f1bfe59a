// SPDX-License-Identifier: BSD-2-Clause
// Conversion kernels: every entry of every kernel set, each SIMD level this processor
// runs (SSE2, AVX2) against scalar, on random and
// extreme rows of every width 0..64 and the line lengths the sinks use, into
// destinations at every offset 0..15 with guard bytes on both sides. The sources are
// exact-size allocations starting at varying offsets, so an address sanitizer build
// also sees any read beyond the row.
#include <cstring>
#include <vector>

#include "checkasm.h"
#include "convert/converter.h"
#include "base/kernel_isa.h"
#include "base/out_format.h"

namespace {

using namespace difkit;

constexpr int kGuard = 32;
constexpr uint8_t kSentinel = 0x5A;

const uint32_t kFormatOfSet[DV_KSET_COUNT] = {DVOutUYVY,   DVOutYUY2,   DVOutAYUV,   DVOutRGB24, DVOutRGB32,
                                              DVOutRGB555, DVOutRGB565, DVOutRGB24C, DVOutRGB32C};
const char* const kSetName[DV_KSET_COUNT] = {"uyvy",   "yuy2",   "vuya",   "rgb24", "rgb32",
                                             "rgb555", "rgb565", "rgb24c", "rgb32c"};
const char* const kEntryName[4] = {"line", "16", "line_full", "16_full"};

DVConvertKernel entry(const DVConvertKernels& k, int e) {
    return e == 0 ? k.convertLine : e == 1 ? k.convert16 : e == 2 ? k.convertLineFull : k.convert16Full;
}

enum Pattern { kRandom, kZero, kFull, kEdges, kNeutral, kPatternCount, kSweep = kPatternCount };

// Values at the edges of the video ranges and of the arithmetic.
const uint8_t kEdgeValues[] = {0, 1, 15, 16, 17, 127, 128, 129, 234, 235, 236, 239, 240, 241, 254, 255};

uint8_t sample(checkasm::Rng& rng, Pattern p, bool chroma) {
    switch (p) {
        case kRandom: return static_cast<uint8_t>(rng.next());
        case kZero: return 0;
        case kFull: return 255;
        case kEdges: return kEdgeValues[rng.next() % sizeof kEdgeValues];
        default: return chroma ? 128 : static_cast<uint8_t>(rng.next());
    }
}

// An exact-size source: `len` bytes starting `off` bytes into its allocation.
struct Source {
    std::vector<uint8_t> mem;
    int off;
    Source(int len, int o) : mem(static_cast<size_t>(len + o)), off(o) {}
    uint8_t* data() { return mem.data() + off; }
};

struct Case {
    int set, entry, dvType, n, dstOff;
};

// kSweep: random luma, Cr = sweep & 255, Cb counting up from (sweep >> 8) * chromaLen.
void runOne(checkasm::Context& ctx, const char* isaName, const DVConvertDsp& c, const DVConvertDsp& s, const Case& t,
            Pattern pat, int sweep = 0) {
    const bool full = t.entry >= 2;
    const int n = t.n;
    const int chromaLen = full ? n : (n + 1) / 2;
    const int srcOff = (t.dstOff * 5) % 16;
    Source y(n, srcOff), cb(chromaLen, (srcOff + 3) % 16), cr(chromaLen, (srcOff + 9) % 16);
    for (int i = 0; i < n; ++i) y.data()[i] = sample(ctx.rng, pat == kSweep ? kRandom : pat, false);
    for (int i = 0; i < chromaLen; ++i) {
        cb.data()[i] = pat == kSweep ? static_cast<uint8_t>((sweep >> 8) * chromaLen + i) : sample(ctx.rng, pat, true);
        cr.data()[i] = pat == kSweep ? static_cast<uint8_t>(sweep) : sample(ctx.rng, pat, true);
    }
    DVConverter rec;
    std::memset(&rec, 0, sizeof rec);
    DVConverterSetup(&rec, kFormatOfSet[t.set], t.dvType, c);
    const int bytes = n * static_cast<int>(rec.bytesPerPixel);
    const size_t size = static_cast<size_t>(t.dstOff + bytes + 2 * kGuard);
    std::vector<uint8_t> outC(size, kSentinel), outS(size, kSentinel);
    rec.srcY = y.data();
    rec.srcCb = cb.data();
    rec.srcCr = cr.data();
    // The 16-pixel entries must ignore pixelCount.
    rec.pixelCount = (t.entry & 1) ? ctx.rng.range(-3, 100) : n;
    rec.dst = outC.data() + kGuard + t.dstOff;
    entry(c.set[t.set], t.entry)(&rec);
    rec.dst = outS.data() + kGuard + t.dstOff;
    entry(s.set[t.set], t.entry)(&rec);

    const char* name = kSetName[t.set];
    const char* ent = kEntryName[t.entry];
    if (outC != outS) {
        size_t i = 0;
        while (outC[i] == outS[i]) ++i;
        const long pos = static_cast<long>(i) - kGuard - t.dstOff;
        ctx.fail("%s_%s type %#x n=%d dst+%d pattern %d: byte %ld differs (c %d, %s %d)", name, ent, t.dvType, n,
                 t.dstOff, pat, pos, outC[i], isaName, outS[i]);
        return;
    }
    const size_t end = static_cast<size_t>(kGuard + t.dstOff + bytes);
    for (size_t i = 0; i < size; ++i) {
        const bool inside = i >= static_cast<size_t>(kGuard + t.dstOff) && i < end;
        if (!inside && outS[i] != kSentinel) {
            ctx.fail("%s_%s %s type %#x n=%d dst+%d: byte %ld outside the row written", name, ent, isaName, t.dvType, n,
                     t.dstOff, static_cast<long>(i) - kGuard - t.dstOff);
            return;
        }
    }
}

void bench(checkasm::Context& ctx, const char* isaName, const DVConvertDsp& c, const DVConvertDsp& s) {
    constexpr int kN = 720;
    std::vector<uint8_t> y(kN), cb(kN), cr(kN), out(kN * 4 + 16);
    for (int i = 0; i < kN; ++i) {
        y[i] = static_cast<uint8_t>(ctx.rng.next());
        cb[i] = static_cast<uint8_t>(ctx.rng.next());
        cr[i] = static_cast<uint8_t>(ctx.rng.next());
    }
    for (int set = 0; set < DV_KSET_COUNT; ++set) {
        for (int e = 0; e < 4; ++e) {
            DVConvertKernel kc = entry(c.set[set], e), ks = entry(s.set[set], e);
            if (!kc) continue;
            DVConverter rec;
            std::memset(&rec, 0, sizeof rec);
            DVConverterSetup(&rec, kFormatOfSet[set], 0, c);
            rec.dst = out.data() + 1;
            rec.srcY = y.data();
            rec.srcCb = cb.data();
            rec.srcCr = cr.data();
            rec.pixelCount = kN;
            const int iters = (e & 1) ? 200000 : 4000;
            char label[64];
            std::snprintf(label, sizeof label, "%s_%s%s %s", kSetName[set], kEntryName[e], (e & 1) ? "" : " n=720",
                          isaName);
            ctx.reportBench(label, checkasm::timeNs([&] { kc(&rec); }, iters),
                            checkasm::timeNs([&] { ks(&rec); }, iters));
        }
    }
}

struct Level {
    const char* name;
    uint32_t isa;
};
const Level kLevels[] = {{"sse2", DV_ISA_SSE2}, {"avx2", DV_ISA_SSE2 | DV_ISA_AVX2}};

void checkLevel(checkasm::Context& ctx, const char* isaName, const DVConvertDsp& c, const DVConvertDsp& s) {
    std::vector<int> widths;
    for (int n = 0; n <= 64; ++n) widths.push_back(n);
    for (int n : {720, 960, 1280, 1440, 1920}) widths.push_back(n);
    for (int set = 0; set < DV_KSET_COUNT; ++set) {
        const bool rgb = set >= DV_KSET_RGB24;
        for (int e = 0; e < 4; ++e) {
            if (!entry(c.set[set], e)) {
                if (entry(s.set[set], e))
                    ctx.fail("%s_%s: %s table has an entry the scalar table lacks", kSetName[set], kEntryName[e],
                             isaName);
                continue;
            }
            for (int dvType : {0x00, 0x24}) {
                if (!rgb && dvType) continue;  // the packers read no constants
                // Every (Cb, Cr) pair once, through the line entries.
                if (rgb && !(e & 1)) {
                    const int rowsPerCr = e == 0 ? 2 : 1;
                    for (int cr = 0; cr < 256; ++cr)
                        for (int h = 0; h < rowsPerCr; ++h)
                            runOne(ctx, isaName, c, s, {set, e, dvType, 256, cr & 15}, kSweep, (h << 8) | cr);
                }
                for (int pat = 0; pat < kPatternCount; ++pat) {
                    if (e & 1) {
                        for (int off = 0; off < 16; ++off)
                            for (int rep = 0; rep < (pat == kRandom ? 8 : 1); ++rep)
                                runOne(ctx, isaName, c, s, {set, e, dvType, 16, off}, static_cast<Pattern>(pat));
                    } else {
                        for (int n : widths)
                            for (int off = 0; off < 16; ++off)
                                runOne(ctx, isaName, c, s, {set, e, dvType, n, off}, static_cast<Pattern>(pat));
                    }
                }
            }
        }
    }
}

void checkConvert(checkasm::Context& ctx) {
    DVConvertDsp c;
    DVConvertDspInit(&c, 0);
    if (ctx.list) {
        DVConvertDsp best, sse2;
        DVConvertDspInit(&best, DVKernelIsaAllowed());
        DVConvertDspInit(&sse2, DV_ISA_SSE2);
        for (int set = 0; set < DV_KSET_COUNT; ++set) {
            for (int e = 0; e < 4; ++e) {
                const DVConvertKernel k = entry(best.set[set], e);
                if (!entry(c.set[set], e)) continue;
                char label[48];
                std::snprintf(label, sizeof label, "%s_%s", kSetName[set], kEntryName[e]);
                ctx.listKernel(label, k == entry(c.set[set], e) ? "c" : k == entry(sse2.set[set], e) ? "sse2" : "avx2");
            }
        }
        return;
    }
    for (const Level& level : kLevels) {
        // SSE2 is part of every x86-64 processor: checked whatever DIFKIT_KERNELS says.
        if (level.isa != DV_ISA_SSE2 && (DVKernelIsaAllowed() & level.isa) != level.isa) continue;
        DVConvertDsp s;
        DVConvertDspInit(&s, level.isa);
        if (ctx.bench) bench(ctx, level.name, c, s);
        else checkLevel(ctx, level.name, c, s);
    }
}

checkasm::Registrar reg("convert", checkConvert);

}  // namespace
