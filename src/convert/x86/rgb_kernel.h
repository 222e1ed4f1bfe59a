// SPDX-License-Identifier: BSD-2-Clause
// The YUV to RGB row loop and kernel tables shared by the SSE2 and AVX2 files. Each file
// supplies its instruction set as a class Isa with
//   Isa::FullRange, Isa::LevelPreserving  converters built from DVConverter::coeffs, whose
//                                         convert<Shift>(y, cb, cr) turns 16 pixels into Isa::Rgb;
//   Isa::store<P>(dst, rgb)               writing those 16 pixels in output layout P.
// Both files step 16 pixels at a time; pixels after the last whole step go through the
// scalar row converter. Everything here has internal linkage: each including file keeps
// its own copy, built for that file's instruction set.
#pragma once

#include <emmintrin.h>

#include <type_traits>

#include "convert/kernels.h"
#include "convert/x86/simd_io.h"

namespace difkit {

namespace {

using Coeffs = const int16_t (*)[8];

enum class Pack { Bgr24, Bgr32, Rgb555, Rgb565 };

template <Pack P>
constexpr int kBytes = P == Pack::Bgr24   ? 3
                       : P == Pack::Bgr32 ? 4
                                          : 2;

template <class Isa>
struct RgbKernels {
    template <class Conv, Pack P>
    static constexpr DVKernelSet kSet =
        P == Pack::Bgr24    ? (std::is_same_v<Conv, typename Isa::FullRange> ? DV_KSET_RGB24 : DV_KSET_RGB24C)
        : P == Pack::Bgr32  ? (std::is_same_v<Conv, typename Isa::FullRange> ? DV_KSET_RGB32 : DV_KSET_RGB32C)
        : P == Pack::Rgb555 ? DV_KSET_RGB555
                            : DV_KSET_RGB565;

    // A line of c->pixelCount pixels, or (Line false) one step of 16.
    template <class Conv, Pack P, int Shift, bool Line>
    static void run(const DVConverter* c) {
        const Conv conv(c->coeffs);
        uint8_t* d = c->dst;
        const uint8_t *y = c->srcY, *cb = c->srcCb, *cr = c->srcCr;
        if constexpr (!Line) {
            Isa::template store<P>(d, conv.template convert<Shift>(y, cb, cr));
        } else {
            const int n = c->pixelCount;
            int i = 0;
            for (; i + 16 <= n; i += 16)
                Isa::template store<P>(d + kBytes<P> * i,
                                       conv.template convert<Shift>(y + i, cb + (i >> Shift), cr + (i >> Shift)));
            if (i < n)
                DVRgbRow_c(kSet<Conv, P>, c->coeffs, d + kBytes<P> * i, y + i, cb + (i >> Shift), cr + (i >> Shift),
                           n - i, Shift);
        }
    }

    template <class Conv, Pack P>
    static constexpr DVConvertKernels kernels() {
        return {run<Conv, P, 1, true>, run<Conv, P, 1, false>, run<Conv, P, 0, true>, run<Conv, P, 0, false>};
    }

    static void init(DVConvertDsp* dsp) {
        using Full = typename Isa::FullRange;
        using Level = typename Isa::LevelPreserving;
        dsp->set[DV_KSET_RGB24] = kernels<Full, Pack::Bgr24>();
        dsp->set[DV_KSET_RGB32] = kernels<Full, Pack::Bgr32>();
        dsp->set[DV_KSET_RGB555] = kernels<Full, Pack::Rgb555>();
        dsp->set[DV_KSET_RGB565] = kernels<Full, Pack::Rgb565>();
        dsp->set[DV_KSET_RGB24C] = kernels<Level, Pack::Bgr24>();
        dsp->set[DV_KSET_RGB32C] = kernels<Level, Pack::Bgr32>();
    }
};

}  // namespace

}  // namespace difkit
