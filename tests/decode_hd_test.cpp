// SPDX-License-Identifier: BSD-2-Clause
// High-definition frames through the resampling paths, whole frames from the committed
// clips.
//
// The planes path must give exactly the coded-width picture stretched by the scalar
// resampler: full size (direct path at the coded width as the source) and half size (the
// unresampled half-width picture as the source). Against ffmpeg as an independent
// reference, its picture stretched the same way (full size) or its reduced-resolution
// decode (half size) must come close. A damaged macroblock shows black on the planes
// path. Finally every FourCC at every kind of width decodes cleanly and identically on 1,
// 3 and 8 threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "base/geometry.h"
#include "sink/resample.h"
#include "support/decode_support.h"
#include "support/fixtures.h"

namespace {

using namespace difkit_test;
using namespace difkit;

struct Clip {
    const char* file;
    uint32_t frameBytes;
    int codedWidth, lines;
    bool twoToThree;  // 1080-line 60 Hz: 2:3 to the display width; the others 3:4
};

const Clip kClips[] = {
    {"hd720_50.dv", 288000, 960, 720, false},
    {"hd720_60.dv", 240000, 960, 720, false},
    {"hd1080_50.dv", 576000, 1440, 1080, false},
    {"hd1080_60.dv", 480000, 1280, 1080, true},
};

// A 4:2:2 picture as three planes.
struct Planes {
    int w = 0, h = 0;
    std::vector<uint8_t> y, cb, cr;
};

Planes fromUyvy(const std::vector<uint8_t>& pic, int w, int h) {
    Planes p;
    p.w = w;
    p.h = h;
    for (size_t i = 0; i < pic.size(); i += 4) {
        p.cb.push_back(pic[i]);
        p.y.push_back(pic[i + 1]);
        p.cr.push_back(pic[i + 2]);
        p.y.push_back(pic[i + 3]);
    }
    return p;
}

Planes fromPlanar422(const std::string& raw, int w, int h) {
    Planes p;
    p.w = w;
    p.h = h;
    const auto* b = reinterpret_cast<const uint8_t*>(raw.data());
    const size_t ny = static_cast<size_t>(w) * h, nc = ny / 2;
    p.y.assign(b, b + ny);
    p.cb.assign(b + ny, b + ny + nc);
    p.cr.assign(b + ny + nc, b + ny + 2 * nc);
    return p;
}

// Every line stretched by the scalar resampler, then cut to `width` pixels.
Planes stretch(const Planes& in, bool twoToThree, int width) {
    DVResampleDsp scalar;
    DVResampleDspInit(&scalar, 0);
    const DVResampleFn fn = twoToThree ? scalar.resample2to3 : scalar.resample3to4;
    auto line = [&](const uint8_t* src, int n, int keep, std::vector<uint8_t>& out) {
        std::vector<uint8_t> buf(n + 32), res(2 * n);
        std::memcpy(buf.data() + 16, src, n);
        fn(buf.data() + 16, n, res.data());
        out.insert(out.end(), res.begin(), res.begin() + keep);
    };
    Planes p;
    p.w = width;
    p.h = in.h;
    for (int L = 0; L < in.h; ++L) {
        line(&in.y[static_cast<size_t>(L) * in.w], in.w, width, p.y);
        line(&in.cb[static_cast<size_t>(L) * in.w / 2], in.w / 2, (width + 1) / 2, p.cb);
        line(&in.cr[static_cast<size_t>(L) * in.w / 2], in.w / 2, (width + 1) / 2, p.cr);
    }
    return p;
}

DecodeResult decode(const std::vector<uint8_t>& frame, int w, int h, const char* fourcc, int threads = 0) {
    DVSetThreadCountOverride(threads);
    DecodeRequest r;
    r.frame = frame.data();
    r.frameSize = static_cast<uint32_t>(frame.size());
    r.width = w;
    r.height = h;
    r.fourcc = fourcc;
    DecodeResult out = Decode(r);
    DVSetThreadCountOverride(0);
    return out;
}

Planes decodePlanes(const std::vector<uint8_t>& frame, int w, int h) {
    const DecodeResult r = decode(frame, w, h, "UYVY");
    EXPECT_EQ(r.status, 1) << w << "x" << h;
    EXPECT_TRUE(r.guardsIntact);
    return fromUyvy(r.picture, w, h);
}

void expectSame(const Planes& got, const Planes& want, const char* what) {
    EXPECT_EQ(FirstDifference(got.y, want.y), -1) << what << ": luma";
    EXPECT_EQ(FirstDifference(got.cb, want.cb), -1) << what << ": Cb";
    EXPECT_EQ(FirstDifference(got.cr, want.cr), -1) << what << ": Cr";
}

class HDDecode : public ::testing::TestWithParam<Clip> {};

TEST_P(HDDecode, FullSizeIsTheCodedPictureResampled) {
    const Clip& c = GetParam();
    const std::vector<uint8_t> frame = FixtureFrame(c.file, c.frameBytes);
    ASSERT_FALSE(frame.empty());
    const Planes coded = decodePlanes(frame, c.codedWidth, c.lines);
    const int display = c.codedWidth * (c.twoToThree ? 3 : 4) / (c.twoToThree ? 2 : 3);
    expectSame(decodePlanes(frame, display, c.lines), stretch(coded, c.twoToThree, display), "display width");
    // Narrower than the resampled line, and not a multiple of 16.
    expectSame(decodePlanes(frame, display - 200, c.lines), stretch(coded, c.twoToThree, display - 200),
               "narrower width");
    if (c.lines == 720) expectSame(decodePlanes(frame, 1440, 720), stretch(coded, true, 1440), "1440 wide");
}

TEST_P(HDDecode, HalfSizeIsTheHalfPictureResampled) {
    const Clip& c = GetParam();
    const std::vector<uint8_t> frame = FixtureFrame(c.file, c.frameBytes);
    ASSERT_FALSE(frame.empty());
    const int hw = c.codedWidth / 2, hh = c.lines / 2;
    const Planes half = decodePlanes(frame, hw, hh);
    const int display = c.lines == 720 ? 640 : 960;
    expectSame(decodePlanes(frame, display, hh), stretch(half, c.twoToThree, display), "half display width");
}

TEST_P(HDDecode, CloseToReferenceDecoder) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: no reference decode";
    const Clip& c = GetParam();
    const std::vector<uint8_t> frame = FixtureFrame(c.file, c.frameBytes);
    ASSERT_FALSE(frame.empty());
    const int display = c.codedWidth * (c.twoToThree ? 3 : 4) / (c.twoToThree ? 2 : 3);
    for (int lowres : {0, 1}) {
        std::string raw;
        const std::string cmd = std::string("ffmpeg -v error") + (lowres ? " -lowres 1" : "") + " -i '" +
                                FixturePath(c.file) + "' -frames:v 1 -f rawvideo -pix_fmt yuv422p -";
        ASSERT_EQ(RunCommand(cmd, &raw), 0) << cmd;
        const int w = c.codedWidth >> lowres, h = c.lines >> lowres;
        ASSERT_EQ(raw.size(), static_cast<size_t>(w) * h * 2);
        Planes ref = fromPlanar422(raw, w, h);
        Planes ours;
        if (lowres) {
            ours = decodePlanes(frame, w, h);  // half size, no resampling
        } else {
            ref = stretch(ref, c.twoToThree, display);
            ours = decodePlanes(frame, display, h);
        }
        std::vector<uint8_t> refC = ref.cb, ourC = ours.cb;
        refC.insert(refC.end(), ref.cr.begin(), ref.cr.end());
        ourC.insert(ourC.end(), ours.cr.begin(), ours.cr.end());
        const double psnrY = Psnr(ours.y, ref.y), psnrC = Psnr(ourC, refC);
        std::printf("[ reference ] %-13s %s %4dx%-4d luma %.2f dB, chroma %.2f dB\n", c.file, lowres ? "half" : "full",
                    ours.w, ours.h, psnrY, psnrC);
        // Full size differs only by the rounding of the inverse transforms; at half size
        // both decoders reduce the transform in their own way.
        EXPECT_GE(psnrY, lowres ? 30.0 : 40.0);
        EXPECT_GE(psnrC, lowres ? 30.0 : 38.0);
    }
}

TEST(HDDecodeDamage, ADamagedMacroblockShowsBlack) {
    // 1080 lines at 50 Hz: 720x540 is the half-size picture without resampling, 1920x1080
    // is resampled; a macroblock marked damaged never reaches the planes.
    const Clip& c = kClips[2];
    std::vector<uint8_t> frame = FixtureFrame(c.file, c.frameBytes);
    ASSERT_FALSE(frame.empty());
    const int m = 7;
    frame[DVDifOffsets150[m]] |= 0x10;  // error status of the macroblock's first DIF block
    const DVPlacement p = DVPlacementTable(0x24)[m];
    ASSERT_GE(p.x, 16);
    ASSERT_LT(p.y, 1072);
    for (int half : {1, 0}) {
        SCOPED_TRACE(half);
        const int w = half ? 720 : 1920, h = half ? 540 : 1080;
        std::vector<uint8_t> first;
        for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
            DVSetThreadCountOverride(8);
            DecodeRequest r;
            r.frame = frame.data();
            r.frameSize = static_cast<uint32_t>(frame.size());
            r.width = w;
            r.height = h;
            r.fill = fill;
            const DecodeResult got = Decode(r);
            DVSetThreadCountOverride(0);
            ASSERT_EQ(got.status, 2);
            EXPECT_TRUE(got.guardsIntact);
            // Nothing of what the destination or the memory held before shows through.
            if (first.empty()) first = got.picture;
            else EXPECT_EQ(FirstDifference(got.picture, first), -1);
            if (!half) continue;
            // Unresampled, the area is exactly black: Y 16, Cb = Cr = 128.
            for (int y = p.y / 2; y < p.y / 2 + 8; ++y)
                for (int x = p.x / 2; x < p.x / 2 + 8; x += 2) {
                    const uint8_t* px = &got.picture[(static_cast<size_t>(y) * w + x) * 2];
                    ASSERT_TRUE(px[0] == 128 && px[1] == 16 && px[2] == 128 && px[3] == 16) << x << "," << y;
                }
        }
    }
}

TEST(HDDecodeHalf, WidthThatForcesHalfSizeWithAShorterDestination) {
    // 640 pixels force half size for 720-line frames whatever the height: a 300-line
    // destination gets the first 300 lines of the 640x360 picture.
    const Clip& c = kClips[0];
    const std::vector<uint8_t> frame = FixtureFrame(c.file, c.frameBytes);
    ASSERT_FALSE(frame.empty());
    const DecodeResult whole = decode(frame, 640, 360, "UYVY");
    const DecodeResult part = decode(frame, 640, 300, "UYVY");
    ASSERT_EQ(whole.status, 1);
    ASSERT_EQ(part.status, 1);
    EXPECT_TRUE(part.guardsIntact);
    ASSERT_EQ(part.picture.size(), static_cast<size_t>(640) * 2 * 300);
    EXPECT_EQ(FirstDifference(part.picture, std::vector<uint8_t>(whole.picture.begin(),
                                                                 whole.picture.begin() +
                                                                     static_cast<std::ptrdiff_t>(part.picture.size()))),
              -1);
}

const char* const kFourccs[] = {"UYVY", "UyVy", "YUY2", "YUYV", "YuYv", "VUYA", "BGR3",
                                "BGR4", "BGRA", "R555", "R565", "R24C", "R32C"};

TEST_P(HDDecode, EveryFormatAndWidthOnEveryThreadCount) {
    const Clip& c = GetParam();
    const std::vector<uint8_t> frame = FixtureFrame(c.file, c.frameBytes);
    ASSERT_FALSE(frame.empty());
    const int hh = c.lines / 2;
    struct Size {
        int w, h;
    };
    std::vector<Size> sizes = {{c.codedWidth, c.lines},
                               {c.lines == 720 ? 1280 : 1920, c.lines},
                               {c.codedWidth / 2, hh},
                               {c.lines == 720 ? 640 : 960, hh},
                               {360, hh},
                               {1000, c.lines}};
    if (c.lines == 720) sizes.push_back({1440, 720});
    for (const char* fourcc : kFourccs) {
        for (const Size& s : sizes) {
            SCOPED_TRACE(testing::Message() << fourcc << " " << s.w << "x" << s.h);
            const DecodeResult one = decode(frame, s.w, s.h, fourcc, 1);
            ASSERT_EQ(one.status, 1);
            EXPECT_TRUE(one.guardsIntact);
            for (int threads : {3, 8}) {
                const DecodeResult many = decode(frame, s.w, s.h, fourcc, threads);
                EXPECT_EQ(many.status, 1);
                EXPECT_TRUE(many.guardsIntact);
                EXPECT_EQ(FirstDifference(many.picture, one.picture), -1) << threads << " threads";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, HDDecode, ::testing::ValuesIn(kClips), [](const ::testing::TestParamInfo<Clip>& i) {
    std::string n = i.param.file;
    return n.substr(0, n.find('.'));
});

}  // namespace
