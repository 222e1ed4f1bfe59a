// SPDX-License-Identifier: BSD-2-Clause
// Whole-frame damage count against the decoder's own result.
#include <gtest/gtest.h>

#include <difkit/difkit.h>

#include <vector>

#include "base/damage.h"
#include "base/dv_type.h"
#include "support/fixtures.h"

namespace {

using difkit_test::FixtureFrame;

// STA/QNO byte of video block v (0..134) of 150-block sequence i.
size_t StaOffset(int i, int v) { return 12000u * i + 80u * (7 + v + v / 15) + 3; }

difkit::DVDamageReport Scan(const std::vector<uint8_t>& f) {
    const uint32_t size = static_cast<uint32_t>(f.size());
    return difkit::DVScanDamage(f.data(), size, difkit::DVDetectType(f.data(), size, 0));
}

TEST(DamageTest, StaBitZeroOnly) {
    EXPECT_TRUE(difkit::DVMacroblockDamaged(0x10));
    EXPECT_TRUE(difkit::DVMacroblockDamaged(0xFF));
    EXPECT_FALSE(difkit::DVMacroblockDamaged(0x0F));
    EXPECT_FALSE(difkit::DVMacroblockDamaged(0xE0));
}

TEST(DamageTest, CleanFixturesCountNothing) {
    for (size_t k = 0; k < difkit_test::kFixtureCount; ++k) {
        const auto& fx = difkit_test::kFixtures[k];
        const auto f = FixtureFrame(fx.file, fx.frameBytes);
        const auto r = Scan(f);
        SCOPED_TRACE(fx.file);
        EXPECT_TRUE(r.known);
        EXPECT_EQ(r.damaged, 0u);
        EXPECT_EQ(r.sequences * 135u, fx.typeByte == 0x24   ? r.macroblocks + 405u
                                      : fx.typeByte == 0x14 ? r.macroblocks + 540u
                                                            : r.macroblocks);
    }
}

// A head clog: every macroblock of the odd sequences damaged. The count per sequence and
// the total agree with what a decode reports.
TEST(DamageTest, AlternateSequencesMatchDecoder) {
    auto f = FixtureFrame("sd525_411.dv", 120000);
    for (int i = 1; i < 10; i += 2)
        for (int v = 0; v < 135; ++v) f[StaOffset(i, v)] |= 0x10;
    const auto r = Scan(f);
    ASSERT_TRUE(r.known);
    EXPECT_EQ(r.damaged, 5u * 135u);
    EXPECT_EQ(r.missing, 0u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(r.perSequence[i], i % 2 ? 135u : 0u) << i;

    std::vector<uint8_t> dst(720 * 480 * 2);
    EXPECT_EQ(DecompressBuffer_DV(f.data(), 120000, dst.data(), 1440, 720, 480, 0, DIFKIT_FOURCC('U', 'Y', 'V', 'Y'), 0,
                                  nullptr),
              DVDEC_STATUS_DAMAGED);
}

TEST(DamageTest, TruncatedFrameCountsMissingSequences) {
    auto f = FixtureFrame("sd625_420.dv", 144000);
    f.resize(144000 - 12000 - 500);  // the last sequence cut, the one before it too
    const auto r = Scan(f);
    ASSERT_TRUE(r.known);
    // Like the decoder, only complete sequences count: sequences 10 and 11 are missing
    // whole, even where part of sequence 10's blocks is still in the frame.
    EXPECT_EQ(r.missing, 270u);
    EXPECT_EQ(r.perSequence[10], 135u);
    EXPECT_EQ(r.perSequence[11], 135u);
    EXPECT_EQ(r.perSequence[0], 0u);
    EXPECT_EQ(r.damaged, r.missing);
}

TEST(DamageTest, SkippedSegmentsAreNotCounted) {
    // 1080-line 50 Hz: sequence 11 of channels 1-3 is not part of the picture.
    auto f = FixtureFrame("hd1080_50.dv", 576000);
    for (int i = 0; i < 48; ++i)
        for (int v = 0; v < 135; ++v) f[StaOffset(i, v)] |= 0x10;
    const auto r = Scan(f);
    ASSERT_TRUE(r.known);
    EXPECT_EQ(r.damaged, 6480u - 405u);
    EXPECT_EQ(r.perSequence[23], 0u);
    EXPECT_EQ(r.perSequence[11], 135u);
    EXPECT_EQ(r.sequenceMacroblocks[11], 135u);
    EXPECT_EQ(r.sequenceMacroblocks[23], 0u);
}

TEST(DamageTest, UnknownGeometryReportsNothing) {
    std::vector<uint8_t> f(119200, 0);
    const auto r = Scan(f);
    EXPECT_FALSE(r.known);
    EXPECT_EQ(r.damaged, 0u);
    EXPECT_FALSE(difkit::DVScanDamage(nullptr, 0, 0).known);
}

}  // namespace
