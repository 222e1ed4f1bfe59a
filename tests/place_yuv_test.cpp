// SPDX-License-Identifier: BSD-2-Clause
// Whole-macroblock packers against their definition: for every packed 4:2:2 format and
// both kernel tables, the packer's picture equals the 16 (4:2:0) or 8 (4:2:2) calls of
// the format's 16-pixel conversion kernel on the rows the direct placement gathers; and
// a converter is given the packers of its own kernel's table, or none.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "convert/converter.h"
#include "base/kernel_isa.h"
#include "base/out_format.h"
#include "sink/place_yuv.h"

namespace {

using namespace difkit;

constexpr int kPitch = 40;  // 32 bytes per line and 8 that must stay untouched

struct Case {
    uint32_t format;
    bool is420;
};

std::vector<uint8_t> throughConverter(const Case& k, const DVConvertDsp& dsp, const uint8_t* blocks) {
    DVConverter c;
    std::memset(&c, 0, sizeof c);
    DVConverterSetup(&c, k.format, 0x00, dsp);
    std::vector<uint8_t> out(16 * kPitch, 0xEE);
    alignas(16) uint8_t luma[16];
    const int lines = k.is420 ? 16 : 8;
    for (int L = 0; L < lines; ++L) {
        const uint8_t *a, *b;
        int chroma;
        if (k.is420) {
            a = blocks + (L < 8 ? 0 : 128) + 8 * (L & 7);
            b = a + 64;
            chroma = 2 * (L / 4) + L % 2;
        } else {
            a = blocks + 8 * L;
            b = blocks + 128 + 8 * L;
            chroma = L;
        }
        std::memcpy(luma, a, 8);
        std::memcpy(luma + 8, b, 8);
        c.srcY = luma;
        c.srcCb = blocks + 5 * 64 + 8 * chroma;
        c.srcCr = blocks + 4 * 64 + 8 * chroma;
        c.dst = out.data() + L * kPitch;
        c.convert16(&c);
    }
    return out;
}

TEST(PlaceYuv, PackersGiveTheConverterKernelsPicture) {
    const Case cases[] = {{DVOutUYVY, true}, {DVOutYUY2, true}, {DVOutUYVY, false}, {DVOutYUY2, false}};
    std::mt19937 rng(7);
    alignas(16) uint8_t blocks[6 * 64];
    for (uint32_t isa : {0u, uint32_t(DV_ISA_SSE2)}) {
        DVConvertDsp convert;
        DVConvertDspInit(&convert, isa);
        DVPlaceYuvDsp place;
        DVPlaceYuvDspInit(&place, isa);
        for (const Case& k : cases) {
            const bool uyvy = k.format == DVOutUYVY;
            // 4:2:2 as the direct placement calls put8: luma blocks 0 and 2, Cb 5, Cr 4.
            auto fn = [&](uint8_t* dst, ptrdiff_t pitch, const uint8_t* b) {
                if (k.is420) (uyvy ? place.put420Uyvy : place.put420Yuy2)(dst, pitch, b);
                else (uyvy ? place.put8Uyvy : place.put8Yuy2)(dst, pitch, b, b + 128, b + 320, b + 256);
            };
            for (int rep = 0; rep < 4; ++rep) {
                for (uint8_t& v : blocks) v = static_cast<uint8_t>(rng());
                const std::vector<uint8_t> want = throughConverter(k, convert, blocks);
                std::vector<uint8_t> got(16 * kPitch, 0xEE);
                fn(got.data(), kPitch, blocks);
                EXPECT_EQ(want, got) << "isa " << isa << " format " << k.format << " 4:2:0 " << k.is420;
                // Negative pitch: the same lines, stored bottom first.
                const int lines = k.is420 ? 16 : 8;
                std::vector<uint8_t> flipped(16 * kPitch, 0xEE);
                fn(flipped.data() + (lines - 1) * kPitch, -kPitch, blocks);
                for (int L = 0; L < lines; ++L)
                    EXPECT_EQ(0,
                              std::memcmp(flipped.data() + (lines - 1 - L) * kPitch, want.data() + L * kPitch, kPitch))
                        << "line " << L;
            }
        }
    }
}

TEST(PlaceYuv, PackersChosenByTheConvertersKernel) {
    for (uint32_t isa : {0u, uint32_t(DV_ISA_SSE2)}) {
        DVConvertDsp convert;
        DVConvertDspInit(&convert, isa);
        DVPlaceYuvDsp place;
        DVPlaceYuvDspInit(&place, isa);
        for (uint32_t format : {DVOutUYVY, DVOutYUY2, DVOutAYUV, DVOutRGB32}) {
            DVConverter c;
            std::memset(&c, 0, sizeof c);
            DVConverterSetup(&c, format, 0x00, convert);
            const DVPackedPlace* p = DVPackedPlaceFor(&c);
            if (format == DVOutUYVY) {
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(p->put420, place.put420Uyvy);
                EXPECT_EQ(p->put8, place.put8Uyvy);
            } else if (format == DVOutYUY2) {
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(p->put420, place.put420Yuy2);
                EXPECT_EQ(p->put8, place.put8Yuy2);
            } else {
                EXPECT_EQ(p, nullptr) << "format " << format;
            }
        }
    }
}

}  // namespace
