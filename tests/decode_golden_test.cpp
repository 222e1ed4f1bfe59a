// SPDX-License-Identifier: BSD-2-Clause
// Whole-frame regression: the MD5 of every committed clip's decoded picture, for a few
// formats and sizes, must stay what it is, with the scalar and the best allowed kernels
// and on one and eight threads. The digests were taken from a build whose pictures match an
// independent decoder to about 64 dB; any change to an output byte shows here.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/driver.h"
#include "base/kernel_isa.h"
#include "support/md5.h"
#include "support/decode_support.h"
#include "support/fixtures.h"

namespace {

using namespace difkit_test;

struct Golden {
    const char* file;
    uint32_t frameBytes;
    const char* fourcc;
    int width, height;
    const char* md5;
};

// clang-format off
const Golden kGolden[] = {
#include "decode_golden_table.inc"
};
// clang-format on

std::string decodeMd5(const Golden& g, bool scalar, int threads) {
    const std::vector<uint8_t> frame = FixtureFrame(g.file, g.frameBytes);
    difkit::DVForceScalarKernels(scalar);
    difkit::DVSetThreadCountOverride(threads);
    DecodeRequest r;
    r.frame = frame.data();
    r.frameSize = static_cast<uint32_t>(frame.size());
    r.width = g.width;
    r.height = g.height;
    r.fourcc = g.fourcc;
    const DecodeResult out = Decode(r);
    difkit::DVSetThreadCountOverride(0);
    difkit::DVForceScalarKernels(false);
    EXPECT_EQ(out.status, 1) << g.file << " " << g.fourcc << " " << g.width << "x" << g.height;
    EXPECT_TRUE(out.guardsIntact);
    return difkit_support::Md5Hex(out.picture.data(), out.picture.size());
}

TEST(DecodeGolden, PicturesKeepTheirDigests) {
    for (const Golden& g : kGolden) {
        SCOPED_TRACE(std::string(g.file) + " " + g.fourcc + " " + std::to_string(g.width) + "x" +
                     std::to_string(g.height));
        EXPECT_EQ(decodeMd5(g, false, 8), g.md5);
        EXPECT_EQ(decodeMd5(g, true, 1), g.md5);
    }
}

}  // namespace
