// SPDX-License-Identifier: BSD-2-Clause
// Time code, recording date and time, pack search bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "info/frame_meta.h"
#include "support/fixtures.h"

namespace {

using difkit_test::FixtureFrame;

// Writes `pack` into every subcode sync block pack slot of every sequence.
void PutSubcodePack(std::vector<uint8_t>& f, const uint8_t pack[5]) {
    for (size_t s = 0; s + 12000 <= f.size(); s += 12000)
        for (int b = 1; b <= 2; ++b)
            for (int k = 0; k < 6; ++k) std::memcpy(&f[s + 80 * b + 3 + 8 * k + 3], pack, 5);
}

// Replaces every VAUX pack with header `id`.
void PutVauxPack(std::vector<uint8_t>& f, const uint8_t pack[5]) {
    for (size_t s = 0; s + 12000 <= f.size(); s += 12000)
        for (int b = 3; b <= 5; ++b)
            for (int p = 0; p < 15; ++p) {
                uint8_t* q = &f[s + 80 * b + 3 + 5 * p];
                if (q[0] == pack[0]) std::memcpy(q, pack, 5);
            }
}

TEST(FrameMetaTest, FixtureTimecodeAndDate) {
    const auto f0 = FixtureFrame("sd625_420.dv", 144000, 0);
    const auto f1 = FixtureFrame("sd625_420.dv", 144000, 1);
    const auto tc0 = difkit::DVReadTimecode(f0.data(), 144000);
    const auto tc1 = difkit::DVReadTimecode(f1.data(), 144000);
    ASSERT_TRUE(tc0.valid);
    ASSERT_TRUE(tc1.valid);
    EXPECT_EQ(tc1.frames, tc0.frames + 1);
    const auto d = difkit::DVReadRecordingDate(f0.data(), 144000);
    EXPECT_TRUE(d.datePresent);
    EXPECT_TRUE(d.timePresent);
}

TEST(FrameMetaTest, TimecodeDigitsAndDropFrame) {
    auto f = FixtureFrame("sd525_411.dv", 120000);
    const uint8_t pack[5] = {0x13, 0x40 | 0x29, 0x80 | 0x59, 0x80 | 0x07, 0xC0 | 0x23};
    PutSubcodePack(f, pack);
    const auto tc = difkit::DVReadTimecode(f.data(), 120000);
    ASSERT_TRUE(tc.valid);
    EXPECT_TRUE(tc.dropFrame);
    EXPECT_EQ(tc.hours, 23);
    EXPECT_EQ(tc.minutes, 7);
    EXPECT_EQ(tc.seconds, 59);
    EXPECT_EQ(tc.frames, 29);
}

TEST(FrameMetaTest, InvalidTimecodeIsPresentButNotValid) {
    auto f = FixtureFrame("sd525_411.dv", 120000);
    const struct {
        uint8_t pack[5];
    } bad[] = {
        {{0x13, 0xFF, 0xFF, 0xFF, 0xFF}},  // "no information"
        {{0x13, 0x0A, 0x00, 0x00, 0x00}},  // units of frames above 9
        {{0x13, 0x00, 0x60, 0x00, 0x00}},  // 60 seconds
        {{0x13, 0x00, 0x00, 0x00, 0x24}},  // 24 hours
    };
    for (const auto& b : bad) {
        PutSubcodePack(f, b.pack);
        const auto tc = difkit::DVReadTimecode(f.data(), 120000);
        EXPECT_TRUE(tc.present);
        EXPECT_FALSE(tc.valid);
    }
    // No pack at all.
    const uint8_t other[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    PutSubcodePack(f, other);
    EXPECT_FALSE(difkit::DVReadTimecode(f.data(), 120000).present);
}

TEST(FrameMetaTest, RecordingDateYearPivot) {
    auto f = FixtureFrame("sd625_420.dv", 144000);
    const struct {
        uint8_t yearByte;
        int year;
    } cases[] = {{0x69, 1969}, {0x70, 1970}, {0x75, 1975}, {0x99, 1999}, {0x00, 2000}, {0x26, 2026}, {0x68, 2068}};
    for (const auto& c : cases) {
        const uint8_t date[5] = {0x62, 0xFF, 0xC0 | 0x31, 0xE0 | 0x12, c.yearByte};
        PutVauxPack(f, date);
        const auto d = difkit::DVReadRecordingDate(f.data(), 144000);
        ASSERT_TRUE(d.dateValid);
        EXPECT_EQ(d.year, c.year);
        EXPECT_EQ(d.month, 12);
        EXPECT_EQ(d.day, 31);
    }
    const uint8_t badDate[5] = {0x62, 0xFF, 0xC0 | 0x00, 0xE0 | 0x13, 0x26};  // day 0, month 13
    PutVauxPack(f, badDate);
    const auto d = difkit::DVReadRecordingDate(f.data(), 144000);
    EXPECT_TRUE(d.datePresent);
    EXPECT_FALSE(d.dateValid);

    const uint8_t time[5] = {0x63, 0xFF, 0x80 | 0x45, 0x80 | 0x30, 0xC0 | 0x18};
    PutVauxPack(f, time);
    const auto t = difkit::DVReadRecordingDate(f.data(), 144000);
    ASSERT_TRUE(t.timeValid);
    EXPECT_EQ(t.hours, 18);
    EXPECT_EQ(t.minutes, 30);
    EXPECT_EQ(t.seconds, 45);
}

TEST(FrameMetaTest, AudioSourcePackSampleRate) {
    const struct {
        const char* file;
        uint32_t bytes;
        int smp;
    } cases[] = {{"sd625_420.dv", 144000, 0}, {"sd625_420_32k.dv", 144000, 2}, {"dv50_525.dv", 240000, 0}};
    for (const auto& c : cases) {
        const auto f = FixtureFrame(c.file, c.bytes);
        const uint8_t* p = difkit::DVFindAauxPack(f.data(), c.bytes, 0x50);
        ASSERT_NE(p, nullptr) << c.file;
        EXPECT_EQ((p[4] >> 3) & 7, c.smp) << c.file;
    }
    // The 720-line clips carry no audio packs.
    const auto hd = FixtureFrame("hd720_50.dv", 288000);
    EXPECT_EQ(difkit::DVFindAauxPack(hd.data(), 288000, 0x50), nullptr);
}

// Short buffers: no pack is reported that would reach past the end, and nothing is read
// beyond it (the buffer is an exact-size heap block, so a sanitizer build catches reads).
TEST(FrameMetaTest, BoundsOnShortFrames) {
    const auto f = FixtureFrame("sd625_420.dv", 144000);
    for (uint32_t size : {0u, 1u, 80u, 247u, 400u, 451u, 452u, 12000u}) {
        std::vector<uint8_t> cut(f.begin(), f.begin() + size);
        const uint8_t* p = cut.empty() ? nullptr : cut.data();
        const auto tc = difkit::DVReadTimecode(p, size);
        const auto d = difkit::DVReadRecordingDate(p, size);
        if (size < 80 + 3 + 3 + 5) {
            EXPECT_FALSE(tc.present) << size;
        }
        if (size < 240 + 3 + 5) {
            EXPECT_FALSE(d.datePresent) << size;
        }
        const uint8_t* vaux = difkit::DVFindVauxPack(p, size, 0x60);
        if (vaux) {
            EXPECT_LE(vaux + 5, p + size);
        }
    }
    EXPECT_TRUE(difkit::DVReadTimecode(f.data(), 12000).valid);
}

// Frames without header blocks keep every block one position earlier.
TEST(FrameMetaTest, HeaderlessSequences) {
    const auto full = FixtureFrame("sd525_411.dv", 120000);
    std::vector<uint8_t> f;
    for (size_t s = 0; s < 10; ++s) f.insert(f.end(), full.begin() + 12000 * s + 80, full.begin() + 12000 * (s + 1));
    ASSERT_EQ(f[0], 0x3F);
    const auto a = difkit::DVReadTimecode(full.data(), 120000);
    const auto b = difkit::DVReadTimecode(f.data(), static_cast<uint32_t>(f.size()));
    ASSERT_TRUE(b.valid);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_NE(difkit::DVFindVauxPack(f.data(), static_cast<uint32_t>(f.size()), 0x61), nullptr);
}

}  // namespace
