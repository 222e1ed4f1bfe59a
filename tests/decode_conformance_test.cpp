// SPDX-License-Identifier: BSD-2-Clause
// Full-size decodes against ffmpeg as an independent reference decoder.
//
// Both decoders read the same coefficients, so the pictures differ only by the
// rounding of the inverse transforms. ffmpeg decodes to the frame's native planar
// layout (no scaler involved); our picture is "UYVY" (high definition at its coded
// width, so that neither side resamples). Luma is compared on every pixel.
// Chroma is compared where both carry a coded sample: 4:2:2 on every pixel pair; 4:1:1
// at the pixel pairs that start a 4:1:1 sample (our interpolation keeps the coded
// sample there); 4:2:0 with each picture line mapped to the chroma row it is shown with
// (row 2 (L div 4) + (L mod 2): one chroma row per field line pair).
#include <gtest/gtest.h>

#include <cstdio>

#include "support/decode_support.h"
#include "support/fixtures.h"

namespace {

using namespace difkit_test;

struct Case {
    const char* file;
    uint32_t frameBytes;
    int width;  // coded width: high definition is placed without resampling
    int height;
    const char* ffmpegFormat;
    int chromaShiftX;  // log2 of the horizontal chroma subsampling
    bool chroma420;
};

const Case kCases[] = {
    {"sd625_420.dv", 144000, 720, 576, "yuv420p", 1, true},
    {"sd625_411.dv", 144000, 720, 576, "yuv411p", 2, false},
    {"sd525_411.dv", 120000, 720, 480, "yuv411p", 2, false},
    {"dv50_625.dv", 288000, 720, 576, "yuv422p", 1, false},
    {"dv50_525.dv", 240000, 720, 480, "yuv422p", 1, false},
    {"hd720_50.dv", 288000, 960, 720, "yuv422p", 1, false},
    {"hd720_60.dv", 240000, 960, 720, "yuv422p", 1, false},
    {"hd1080_50.dv", 576000, 1440, 1080, "yuv422p", 1, false},
    {"hd1080_60.dv", 480000, 1280, 1080, "yuv422p", 1, false},
};

class Conformance : public ::testing::TestWithParam<Case> {};

TEST_P(Conformance, MatchesReferenceDecoder) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: no reference decode";
    const Case& c = GetParam();
    const int w = c.width, h = c.height;
    const std::vector<uint8_t> frame = FixtureFrame(c.file, c.frameBytes);
    ASSERT_FALSE(frame.empty());

    std::string ref;
    const std::string cmd =
        "ffmpeg -v error -i '" + FixturePath(c.file) + "' -frames:v 1 -f rawvideo -pix_fmt " + c.ffmpegFormat + " -";
    ASSERT_EQ(RunCommand(cmd, &ref), 0) << cmd;
    const int cw = w >> c.chromaShiftX;
    const int ch = c.chroma420 ? h / 2 : h;
    ASSERT_EQ(ref.size(), static_cast<size_t>(w * h + 2 * cw * ch));
    const uint8_t* refY = reinterpret_cast<const uint8_t*>(ref.data());
    const uint8_t* refCb = refY + w * h;
    const uint8_t* refCr = refCb + cw * ch;

    DecodeRequest r;
    r.frame = frame.data();
    r.frameSize = static_cast<uint32_t>(frame.size());
    r.width = w;
    r.height = h;
    r.fourcc = "UYVY";
    const DecodeResult out = Decode(r);
    ASSERT_EQ(out.status, 1);

    std::vector<uint8_t> ourY, refYv, ourC, refC;
    for (int y = 0; y < h; ++y) {
        const uint8_t* line = &out.picture[static_cast<size_t>(y) * w * 2];
        for (int x = 0; x < w; ++x) {
            ourY.push_back(line[2 * x + 1]);
            refYv.push_back(refY[y * w + x]);
        }
        const int row = c.chroma420 ? 2 * (y / 4) + (y % 2) : y;
        const int pairsPerSample = 1 << (c.chromaShiftX - 1);
        for (int s = 0; s < cw; ++s) {
            const int pair = s * pairsPerSample;
            ourC.push_back(line[4 * pair]);      // Cb
            ourC.push_back(line[4 * pair + 2]);  // Cr
            refC.push_back(refCb[row * cw + s]);
            refC.push_back(refCr[row * cw + s]);
        }
    }
    const double psnrY = Psnr(ourY, refYv);
    const double psnrC = Psnr(ourC, refC);
    std::printf("[ conformance ] %-14s luma %.2f dB, chroma %.2f dB\n", c.file, psnrY, psnrC);
    EXPECT_GE(psnrY, 40.0);
    EXPECT_GE(psnrC, 38.0);
}

INSTANTIATE_TEST_SUITE_P(Types, Conformance, ::testing::ValuesIn(kCases), [](const ::testing::TestParamInfo<Case>& i) {
    std::string n = i.param.file;
    return n.substr(0, n.find('.'));
});

}  // namespace
