// SPDX-License-Identifier: BSD-2-Clause
// Conversion kernels, scalar against SSE2 and AVX2 (where the processor runs it): every entry of every kernel set on a
// 720-pixel line (line entries) or one 16-pixel step, and whole-frame packs of a 720x576 picture (576 line calls of 720
// pixels from planar 4:2:2 samples). Rates are pixels per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "base/kernel_isa.h"
#include "base/out_format.h"

namespace {

using namespace difkit;

const uint32_t kFormatOfSet[DV_KSET_COUNT] = {DVOutUYVY,   DVOutYUY2,   DVOutAYUV,   DVOutRGB24, DVOutRGB32,
                                              DVOutRGB555, DVOutRGB565, DVOutRGB24C, DVOutRGB32C};
const char* const kSetName[DV_KSET_COUNT] = {"uyvy",   "yuy2",   "vuya",   "rgb24", "rgb32",
                                             "rgb555", "rgb565", "rgb24c", "rgb32c"};
const char* const kEntryName[4] = {"line", "16", "line_full", "16_full"};

DVConvertKernel entry(const DVConvertKernels& k, int e) {
    return e == 0 ? k.convertLine : e == 1 ? k.convert16 : e == 2 ? k.convertLineFull : k.convert16Full;
}

const DVConvertDsp& dsp(uint32_t isa) {
    static const DVConvertDsp c = [] {
        DVConvertDsp d;
        DVConvertDspInit(&d, 0);
        return d;
    }();
    static const DVConvertDsp s = [] {
        DVConvertDsp d;
        DVConvertDspInit(&d, DV_ISA_SSE2);
        return d;
    }();
    static const DVConvertDsp a = [] {
        DVConvertDsp d;
        DVConvertDspInit(&d, DV_ISA_SSE2 | DV_ISA_AVX2);
        return d;
    }();
    return (isa & DV_ISA_AVX2) ? a : isa ? s : c;
}

std::vector<uint8_t> noise(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (auto& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<uint8_t>(seed >> 24);
    }
    return v;
}

void kernelBench(benchmark::State& state, int set, int e, uint32_t isa) {
    constexpr int kN = 720;
    const int n = (e & 1) ? 16 : kN;
    alignas(16) static uint8_t y[kN], cb[kN], cr[kN];
    static std::vector<uint8_t> out(kN * 4 + 64);
    const std::vector<uint8_t> src = noise(3 * kN, 7);
    std::memcpy(y, src.data(), kN);
    std::memcpy(cb, src.data() + kN, kN);
    std::memcpy(cr, src.data() + 2 * kN, kN);
    DVConverter rec;
    std::memset(&rec, 0, sizeof rec);
    DVConverterSetup(&rec, kFormatOfSet[set], 0, dsp(isa));
    const DVConvertKernel k = entry(dsp(isa).set[set], e);
    rec.dst = out.data();
    rec.srcY = y;
    rec.srcCb = cb;
    rec.srcCr = cr;
    rec.pixelCount = n;
    for (auto _ : state) {
        k(&rec);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// A 720x576 frame from planar 4:2:2 samples, one line call per destination line.
void frameBench(benchmark::State& state, int set, uint32_t isa) {
    constexpr int kW = 720, kH = 576;
    const std::vector<uint8_t> y = noise(size_t(kW) * kH, 1), cb = noise(size_t(kW / 2) * kH, 2),
                               cr = noise(size_t(kW / 2) * kH, 3);
    DVConverter rec;
    std::memset(&rec, 0, sizeof rec);
    DVConverterSetup(&rec, kFormatOfSet[set], 0, dsp(isa));
    const int pitch = kW * static_cast<int>(rec.bytesPerPixel);
    std::vector<uint8_t> out(size_t(pitch) * kH);
    rec.pixelCount = kW;
    for (auto _ : state) {
        for (int line = 0; line < kH; ++line) {
            rec.dst = out.data() + size_t(line) * pitch;
            rec.srcY = y.data() + size_t(line) * kW;
            rec.srcCb = cb.data() + size_t(line) * kW / 2;
            rec.srcCr = cr.data() + size_t(line) * kW / 2;
            rec.convertLine(&rec);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

const bool registered = [] {
    for (uint32_t isa : {0u, DV_ISA_SSE2, DV_ISA_SSE2 | DV_ISA_AVX2}) {
        if ((isa & DV_ISA_AVX2) && !(DVKernelIsaAllowed() & DV_ISA_AVX2)) continue;
        const char* isaName = (isa & DV_ISA_AVX2) ? "avx2" : isa ? "sse2" : "c";
        for (int set = 0; set < DV_KSET_COUNT; ++set) {
            for (int e = 0; e < 4; ++e) {
                if (!entry(dsp(isa).set[set], e)) continue;
                const std::string name = std::string("convert/") + kSetName[set] + "_" + kEntryName[e] + "_" + isaName;
                benchmark::RegisterBenchmark(name.c_str(), kernelBench, set, e, isa);
            }
        }
        for (int set : {DV_KSET_UYVY, DV_KSET_YUY2, DV_KSET_RGB32}) {
            const std::string name = std::string("convert/frame720x576_") + kSetName[set] + "_" + isaName;
            benchmark::RegisterBenchmark(name.c_str(), frameBench, set, isa)->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

}  // namespace
