// SPDX-License-Identifier: BSD-2-Clause
// Conversion kernels through the record interface: worked colour values in every RGB
// byte layout, the packers' byte orders, exact output lengths, and the record set-up.
// Every kernel test runs on the scalar and on the SIMD tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "convert/converter.h"
#include "base/kernel_isa.h"
#include "base/out_format.h"

namespace {

using namespace difkit;

constexpr int kSD = 0x00;
constexpr int kHD = 0x24;
constexpr int kGuard = 32;

enum Entry { kLine, k16, kLineFull, k16Full };

const uint32_t kRgbFormats[] = {DVOutRGB24, DVOutRGB32, DVOutRGB555, DVOutRGB565, DVOutRGB24C, DVOutRGB32C};

struct Output {
    std::vector<uint8_t> buf;  // guard, n * bpp bytes, guard
    int bpp;
    const uint8_t* px(int i) const { return buf.data() + kGuard + i * bpp; }
};

class ConvertTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        if ((GetParam() & DV_ISA_AVX2) && !(DVKernelIsaAllowed() & DV_ISA_AVX2)) GTEST_SKIP() << "no AVX2";
        DVConvertDspInit(&dsp_, GetParam());
    }

    // Runs one entry on n pixels into a buffer pre-filled with `fill`; checks the guards.
    Output run(uint32_t format, int dvType, Entry e, const std::vector<uint8_t>& y, const std::vector<uint8_t>& cb,
               const std::vector<uint8_t>& cr, int n, uint8_t fill = 0xA5, int pixelCount = -1) {
        DVConverter c;
        std::memset(&c, 0, sizeof c);
        DVConverterSetup(&c, format, dvType, dsp_);
        Output o;
        o.bpp = static_cast<int>(c.bytesPerPixel);
        o.buf.assign(static_cast<size_t>(n * o.bpp + 2 * kGuard), fill);
        c.dst = o.buf.data() + kGuard;
        c.srcY = y.data();
        c.srcCb = cb.data();
        c.srcCr = cr.data();
        c.pixelCount = pixelCount >= 0 ? pixelCount : n;
        DVConvertKernel k = e == kLine       ? c.convertLine
                            : e == k16       ? c.convert16
                            : e == kLineFull ? c.convertLineFull
                                             : c.convert16Full;
        EXPECT_NE(k, nullptr);
        if (!k) return o;
        const DVConverter before = c;
        k(&c);
        EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0) << "kernel changed the record";
        for (int g = 0; g < kGuard; ++g) {
            EXPECT_EQ(o.buf[static_cast<size_t>(g)], fill) << "guard before output";
            EXPECT_EQ(o.buf[o.buf.size() - 1 - static_cast<size_t>(g)], fill) << "guard after output";
        }
        return o;
    }

    DVConvertDsp dsp_;
};

// Bytes of one pixel (R, G, B) in the format's layout.
std::vector<uint8_t> layout(uint32_t format, int r, int g, int b) {
    switch (format) {
        case DVOutRGB24:
        case DVOutRGB24C: return {uint8_t(b), uint8_t(g), uint8_t(r)};
        case DVOutRGB32:
        case DVOutRGB32C: return {uint8_t(b), uint8_t(g), uint8_t(r), 255};
        case DVOutRGB555: {
            unsigned w = (b >> 3) | ((g >> 3) << 5) | ((r >> 3) << 10);
            return {uint8_t(w), uint8_t(w >> 8)};
        }
        default: {
            unsigned w = (b >> 3) | ((g >> 2) << 5) | ((r >> 3) << 11);
            return {uint8_t(w), uint8_t(w >> 8)};
        }
    }
}

bool levelPreserving(uint32_t f) { return f == DVOutRGB24C || f == DVOutRGB32C; }

struct Worked {
    int y, cb, cr;
    int rgb[4][3];  // full 601, full 709, level-preserving 601, level-preserving 709
};

const Worked kWorked[] = {
    {16, 128, 128, {{0, 0, 0}, {0, 0, 0}, {16, 16, 16}, {16, 16, 16}}},
    {235, 128, 128, {{255, 255, 255}, {255, 255, 255}, {235, 235, 235}, {235, 235, 235}}},
    {126, 128, 128, {{128, 128, 128}, {128, 128, 128}, {126, 126, 126}, {126, 126, 126}}},
    {81, 90, 240, {{254, 0, 0}, {255, 24, 0}, {235, 16, 15}, {253, 37, 12}}},
    {145, 54, 34, {{0, 255, 1}, {0, 216, 0}, {16, 236, 17}, {0, 202, 11}}},
    {41, 240, 110, {{0, 0, 255}, {0, 15, 255}, {16, 16, 235}, {13, 29, 244}}},
    {63, 102, 240, {{234, 0, 2}, {255, 1, 0}, {217, 0, 18}, {235, 16, 16}}},
};
constexpr int kWorkedCount = sizeof kWorked / sizeof kWorked[0];

// Worked rows spread over a row of n pixels: full-width pixel i takes row i % 7;
// half-width pair k takes row k % 7 for both pixels.
TEST_P(ConvertTest, WorkedValuesInEveryRgbLayout) {
    for (uint32_t f : kRgbFormats) {
        for (int dvType : {kSD, kHD}) {
            const int fam = (levelPreserving(f) ? 2 : 0) + (dvType == kHD ? 1 : 0);
            for (Entry e : {kLine, k16, kLineFull, k16Full}) {
                const bool full = e == kLineFull || e == k16Full;
                for (int n : {16, 48, 720, 37}) {
                    if ((e == k16 || e == k16Full) && n != 16) continue;
                    std::vector<uint8_t> y(n), cb(n), cr(n);
                    std::vector<int> row(n);
                    for (int i = 0; i < n; ++i) {
                        row[i] = (full ? i : i / 2) % kWorkedCount;
                        y[i] = static_cast<uint8_t>(kWorked[row[i]].y);
                        const int c = full ? i : i / 2;
                        cb[c] = static_cast<uint8_t>(kWorked[row[i]].cb);
                        cr[c] = static_cast<uint8_t>(kWorked[row[i]].cr);
                    }
                    Output o = run(f, dvType, e, y, cb, cr, n);
                    for (int i = 0; i < n; ++i) {
                        const int* rgb = kWorked[row[i]].rgb[fam];
                        std::vector<uint8_t> want = layout(f, rgb[0], rgb[1], rgb[2]);
                        ASSERT_EQ(std::vector<uint8_t>(o.px(i), o.px(i) + o.bpp), want)
                            << "format " << std::hex << f << std::dec << " type " << dvType << " entry " << e << " n "
                            << n << " pixel " << i;
                    }
                }
            }
        }
    }
}

TEST_P(ConvertTest, PackedWhiteAndBlack) {
    const std::vector<uint8_t> y = {235, 16}, c = {128, 128};
    Output o555 = run(DVOutRGB555, kSD, kLine, y, c, c, 2);
    Output o565 = run(DVOutRGB565, kSD, kLine, y, c, c, 2);
    EXPECT_EQ(o555.px(0)[0] | o555.px(0)[1] << 8, 0x7FFF);
    EXPECT_EQ(o555.px(1)[0] | o555.px(1)[1] << 8, 0x0000);
    EXPECT_EQ(o565.px(0)[0] | o565.px(0)[1] << 8, 0xFFFF);
    EXPECT_EQ(o565.px(1)[0] | o565.px(1)[1] << 8, 0x0000);
}

TEST_P(ConvertTest, NeutralChromaRanges) {
    std::vector<uint8_t> y(256), c(256, 128);
    for (int i = 0; i < 256; ++i) y[i] = static_cast<uint8_t>(i);
    for (int dvType : {kSD, kHD}) {
        for (uint32_t f : {DVOutRGB24C, DVOutRGB32C}) {
            Output o = run(f, dvType, kLineFull, y, c, c, 256);
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(std::vector<uint8_t>(o.px(i), o.px(i) + 3), std::vector<uint8_t>(3, uint8_t(i)))
                    << "level-preserving Y " << i;
        }
        Output o = run(DVOutRGB32, dvType, kLine, y, c, c, 256);
        for (int i = 0; i < 256; ++i) {
            const uint8_t* p = o.px(i);
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "grey Y " << i;
            if (i <= 16) {
                EXPECT_EQ(p[0], 0) << "Y " << i;
            }
            if (i >= 235) {
                EXPECT_EQ(p[0], 255) << "Y " << i;
            }
            if (i > 0) {
                EXPECT_GE(p[0], o.px(i - 1)[0]) << "monotonic at Y " << i;
            }
        }
    }
}

TEST_P(ConvertTest, StandardAndHighDefinitionDiffer) {
    const std::vector<uint8_t> y(16, 81), cb(16, 90), cr(16, 240);
    for (uint32_t f : kRgbFormats) {
        Output sd = run(f, kSD, k16, y, cb, cr, 16), hd = run(f, kHD, k16, y, cb, cr, 16);
        EXPECT_NE(std::vector<uint8_t>(sd.px(0), sd.px(0) + sd.bpp), std::vector<uint8_t>(hd.px(0), hd.px(0) + hd.bpp))
            << std::hex << f;
    }
}

TEST_P(ConvertTest, PackersByteOrder) {
    std::vector<uint8_t> y(16), cb(16), cr(16);
    for (int i = 0; i < 16; ++i) {
        y[i] = static_cast<uint8_t>(i);
        cb[i] = static_cast<uint8_t>(100 + i);
        cr[i] = static_cast<uint8_t>(200 + i);
    }
    for (uint32_t f : {DVOutUYVY, DVOutUyVy, DVOutYUY2, DVOutYuYv}) {
        Output o = run(f, kSD, k16, y, cb, cr, 16);
        const bool uyvy = f == DVOutUYVY || f == DVOutUyVy;
        for (int k = 0; k < 8; ++k) {
            const std::vector<uint8_t> want =
                uyvy ? std::vector<uint8_t>{uint8_t(100 + k), uint8_t(2 * k), uint8_t(200 + k), uint8_t(2 * k + 1)}
                     : std::vector<uint8_t>{uint8_t(2 * k), uint8_t(100 + k), uint8_t(2 * k + 1), uint8_t(200 + k)};
            ASSERT_EQ(std::vector<uint8_t>(o.px(2 * k), o.px(2 * k) + 4), want) << std::hex << f << " pair " << k;
        }
    }
    Output half = run(DVOutAYUV, kSD, k16, y, cb, cr, 16);
    Output full = run(DVOutAYUV, kSD, k16Full, y, cb, cr, 16);
    EXPECT_EQ(std::vector<uint8_t>(half.px(5), half.px(5) + 4), (std::vector<uint8_t>{202, 102, 5, 255}));
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(std::vector<uint8_t>(half.px(i), half.px(i) + 4),
                  (std::vector<uint8_t>{uint8_t(200 + i / 2), uint8_t(100 + i / 2), uint8_t(i), 255}));
        ASSERT_EQ(std::vector<uint8_t>(full.px(i), full.px(i) + 4),
                  (std::vector<uint8_t>{uint8_t(200 + i), uint8_t(100 + i), uint8_t(i), 255}));
    }
}

TEST_P(ConvertTest, PackersPassExtremesThrough) {
    std::vector<uint8_t> y(32), cb(32), cr(32);
    for (int i = 0; i < 32; ++i) {
        y[i] = (i & 1) ? 255 : 0;
        cb[i] = (i & 2) ? 0 : 255;
        cr[i] = (i & 2) ? 255 : 0;
    }
    Output u = run(DVOutUYVY, kSD, kLine, y, cb, cr, 32);
    Output v = run(DVOutYUY2, kSD, kLine, y, cb, cr, 32);
    Output a = run(DVOutAYUV, kSD, kLineFull, y, cb, cr, 32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(u.px(i)[1], y[i]);
        EXPECT_EQ(u.px(i)[0], (i & 1) ? cr[i / 2] : cb[i / 2]);
        EXPECT_EQ(v.px(i)[0], y[i]);
        EXPECT_EQ(v.px(i)[1], (i & 1) ? cr[i / 2] : cb[i / 2]);
        EXPECT_EQ(std::vector<uint8_t>(a.px(i), a.px(i) + 4), (std::vector<uint8_t>{cr[i], cb[i], y[i], 255}));
    }
}

// Every byte of the n pixels is written (two different pre-fills give the same bytes)
// and none beyond (the guards, checked by run()).
TEST_P(ConvertTest, LineWritesExactlyItsPixels) {
    const uint32_t formats[] = {DVOutUYVY,   DVOutYUY2,   DVOutAYUV,   DVOutRGB24, DVOutRGB32,
                                DVOutRGB555, DVOutRGB565, DVOutRGB24C, DVOutRGB32C};
    std::vector<uint8_t> y(720), cb(720), cr(720);
    for (int i = 0; i < 720; ++i) {
        y[i] = static_cast<uint8_t>(i * 7);
        cb[i] = static_cast<uint8_t>(i * 13 + 5);
        cr[i] = static_cast<uint8_t>(255 - i * 3);
    }
    for (uint32_t f : formats) {
        const int bpp = DVOutBytesPerPixel(f);
        for (Entry e : {kLine, kLineFull}) {
            if (e == kLineFull && (f == DVOutUYVY || f == DVOutYUY2)) continue;
            for (int n : {720, 0, 1, 15, 17, 33}) {
                Output a = run(f, kSD, e, y, cb, cr, n, 0x00), b = run(f, kSD, e, y, cb, cr, n, 0xFF);
                ASSERT_EQ(a.buf.size(), static_cast<size_t>(n * bpp + 2 * kGuard));
                EXPECT_TRUE(std::equal(a.buf.begin() + kGuard, a.buf.end() - kGuard, b.buf.begin() + kGuard))
                    << std::hex << f << std::dec << " n " << n << " leaves bytes unwritten";
            }
        }
        // The 16-pixel entries ignore pixelCount; a negative line count writes nothing.
        for (int count : {3, 720}) {
            Output a = run(f, kSD, k16, y, cb, cr, 16, 0x00, count), b = run(f, kSD, k16, y, cb, cr, 16, 0xFF, count);
            EXPECT_TRUE(std::equal(a.buf.begin() + kGuard, a.buf.end() - kGuard, b.buf.begin() + kGuard))
                << std::hex << f << " convert16 with pixelCount " << count;
        }
        run(f, kSD, kLine, y, cb, cr, 0, 0xA5, -5);
    }
}

TEST_P(ConvertTest, SetupFillsRecord) {
    struct Case {
        uint32_t format;
        DVKernelSet set;
        uint32_t bpp;
    };
    const Case cases[] = {
        {DVOutUYVY, DV_KSET_UYVY, 2},     {DVOutUyVy, DV_KSET_UYVY, 2},     {DVOutYUY2, DV_KSET_YUY2, 2},
        {DVOutYuYv, DV_KSET_YUY2, 2},     {DVOutAYUV, DV_KSET_VUYA, 4},     {DVOutRGB24, DV_KSET_RGB24, 3},
        {DVOutRGB32, DV_KSET_RGB32, 4},   {DVOutRGB555, DV_KSET_RGB555, 2}, {DVOutRGB565, DV_KSET_RGB565, 2},
        {DVOutRGB24C, DV_KSET_RGB24C, 3}, {DVOutRGB32C, DV_KSET_RGB32C, 4}};
    for (const Case& t : cases) {
        EXPECT_EQ(DVKernelSetOf(t.format), t.set);
        DVConverter c;
        std::memset(&c, 0, sizeof c);
        DVConverterSetup(&c, t.format, kSD, dsp_);
        EXPECT_EQ(c.bytesPerPixel, t.bpp) << std::hex << t.format;
        EXPECT_EQ(c.pixelCount, 16);
        EXPECT_EQ(c.convertLine, dsp_.set[t.set].convertLine);
        EXPECT_EQ(c.convert16, dsp_.set[t.set].convert16);
        EXPECT_NE(c.convertLine, nullptr);
        EXPECT_NE(c.convert16, nullptr);
        const bool yuv422 = t.set == DV_KSET_UYVY || t.set == DV_KSET_YUY2;
        EXPECT_EQ(c.convertLineFull == nullptr, yuv422);
        EXPECT_EQ(c.convert16Full == nullptr, yuv422);
        EXPECT_EQ(c.convertLineFull, dsp_.set[t.set].convertLineFull);
        EXPECT_EQ(c.convert16Full, dsp_.set[t.set].convert16Full);
        if (t.set < DV_KSET_RGB24) {
            for (int r = 0; r < 16; ++r)
                for (int l = 0; l < 8; ++l) EXPECT_EQ(c.coeffs[r][l], 0);
        }
    }
    EXPECT_EQ(DVKernelSetOf(DVOutNone), DV_KSET_COUNT);
    EXPECT_EQ(DVKernelSetOf(0x12345), DV_KSET_COUNT);
    DVConverter c;
    std::memset(&c, 0, sizeof c);
    DVConverterSetup(&c, DVOutNone, kSD, dsp_);
    EXPECT_EQ(c.convertLine, nullptr);
    EXPECT_EQ(c.bytesPerPixel, 0u);
}

TEST_P(ConvertTest, SetupCoefficientRows) {
    struct Case {
        uint32_t format;
        int dvType;
        int16_t rows[6][2];  // lanes 0 and 1 of rows 0..5 (row 2: the 32-bit value's halves)
        int32_t lumaOffset;  // full range only
    };
    const Case cases[] = {
        {DVOutRGB32, 0x00, {{128, 128}, {19077, 19077}, {0, 0}, {-6448, -13326}, {0, 26153}, {16516, 0}}, -297012},
        {DVOutRGB565, 0x05, {{128, 128}, {19077, 19077}, {0, 0}, {-6448, -13326}, {0, 26153}, {16516, 0}}, -297012},
        {DVOutRGB24, 0x14, {{128, 128}, {19077, 19077}, {0, 0}, {-3493, -8734}, {0, 29369}, {17305, 0}}, -297012},
        {DVOutRGB555, 0x25, {{128, 128}, {19077, 19077}, {0, 0}, {-3493, -8734}, {0, 29369}, {17305, 0}}, -297012},
        {DVOutRGB32C,
         0x02,
         {{128, 128}, {8188, 8188}, {-5537, -5537}, {-11445, -11445}, {28368, 28368}, {22461, 22461}},
         0},
        {DVOutRGB24C,
         0x15,
         {{128, 128}, {8188, 8188}, {-3000, -3000}, {-7501, -7501}, {29725, 29725}, {25223, 25223}},
         0},
        {DVOutRGB24C,
         0x24,
         {{128, 128}, {8188, 8188}, {-3000, -3000}, {-7501, -7501}, {29725, 29725}, {25223, 25223}},
         0},
        {DVOutRGB32C,
         0x01,
         {{128, 128}, {8188, 8188}, {-5537, -5537}, {-11445, -11445}, {28368, 28368}, {22461, 22461}},
         0},
    };
    for (const Case& t : cases) {
        DVConverter c;
        std::memset(&c, 0, sizeof c);
        DVConverterSetup(&c, t.format, t.dvType, dsp_);
        const bool full = !levelPreserving(t.format);
        for (int r = 0; r < 6; ++r) {
            if (full && r == 2) {
                int32_t v[4];
                std::memcpy(v, c.coeffs[2], sizeof v);
                for (int32_t x : v) EXPECT_EQ(x, t.lumaOffset);
                continue;
            }
            for (int l = 0; l < 8; ++l)
                EXPECT_EQ(c.coeffs[r][l], t.rows[r][l & 1])
                    << std::hex << t.format << " type " << t.dvType << std::dec << " row " << r << " lane " << l;
        }
        for (int r = 6; r < 16; ++r)
            for (int l = 0; l < 8; ++l) EXPECT_EQ(c.coeffs[r][l], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ConvertTest, ::testing::Values(0u, DV_ISA_SSE2, DV_ISA_SSE2 | DV_ISA_AVX2),
                         [](const ::testing::TestParamInfo<uint32_t>& i) {
                             return (i.param & DV_ISA_AVX2) ? "avx2" : i.param ? "sse2" : "c";
                         });

}  // namespace
