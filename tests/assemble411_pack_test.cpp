// SPDX-License-Identifier: BSD-2-Clause
// The one-pass 4:1:1 line packer a converter is given: for every kernel level it writes
// what the converter's own line kernel writes from the assembled half-width line; a
// scalar converter (DIFKIT_KERNELS=c, the forced scalar switch) gets the scalar packer
// and a SIMD one that of the fastest allowed table; other formats get none.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/kernel_isa.h"
#include "base/out_format.h"
#include "convert/converter.h"
#include "sink/assemble411.h"
#include "sink/sink.h"

namespace {

using namespace difkit;

TEST(Assemble411Pack, ChosenByTheConvertersKernelAndWritesItsLine) {
    std::vector<uint8_t> row(DV_BAND_BYTES);
    std::mt19937 rng(411);
    for (uint8_t& v : row) v = static_cast<uint8_t>(rng());
    const uint32_t allowed = DVKernelIsaAllowed();
    DVAssemble411Dsp scalar, best;
    DVAssemble411DspInit(&scalar, 0);
    DVAssemble411DspInit(&best, DVIsaHas(allowed, DV_ISA_SSE2) ? allowed : DV_ISA_SSE2);
    for (uint32_t isa : {0u, uint32_t(DV_ISA_SSE2), allowed}) {
        DVConvertDsp convert;
        DVConvertDspInit(&convert, isa);
        for (uint32_t format : {DVOutUYVY, DVOutYUY2, DVOutYuYv, DVOutAYUV, DVOutRGB32}) {
            DVConverter c;
            std::memset(&c, 0, sizeof c);
            DVConverterSetup(&c, format, 0x00, convert);
            const DVAssemble411PackFn pack = DVAssemble411PackFor(&c);
            if (format != DVOutUYVY && format != DVOutYUY2 && format != DVOutYuYv) {
                EXPECT_EQ(pack, nullptr) << "format " << format;
                continue;
            }
            ASSERT_NE(pack, nullptr) << "format " << format << " isa " << isa;
            const bool uyvy = format == DVOutUYVY;
            const DVAssemble411Dsp& want = isa ? best : scalar;
            EXPECT_EQ(pack, uyvy ? want.packUyvy : want.packYuy2) << "format " << format << " isa " << isa;
            alignas(16) uint8_t lineY[736], lineCb[368], lineCr[368];
            assemble411_422_c(row.data(), lineY, lineCb, lineCr);
            std::vector<uint8_t> viaLine(1440, 0xCD), viaPack(1440, 0xCD);
            c.srcY = lineY;
            c.srcCb = lineCb;
            c.srcCr = lineCr;
            c.pixelCount = 720;
            c.dst = viaLine.data();
            c.convertLine(&c);
            pack(row.data(), viaPack.data());
            EXPECT_EQ(viaLine, viaPack) << "format " << format << " isa " << isa;
        }
    }
}

}  // namespace
