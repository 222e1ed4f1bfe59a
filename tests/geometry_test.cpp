// SPDX-License-Identifier: BSD-2-Clause
// Frame geometry: DIF-block offsets and macroblock placement tables of every type.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "base/geometry.h"
#include "support/fixtures.h"

namespace {

using difkit::CDVCoder;
using difkit::DVPlacement;

struct Picture {
    int typeByte;
    int sequences;
    int width, height;
    int halves;          // 2 for the 720-line types
    int absentSegments;  // per half
};

const Picture kPictures[] = {
    {0x00, 12, 720, 576, 1, 0}, {0x02, 12, 720, 576, 1, 0},    {0x03, 10, 720, 480, 1, 0},
    {0x04, 24, 720, 576, 1, 0}, {0x05, 20, 720, 480, 1, 0},    {0x14, 24, 960, 720, 2, 108},
    {0x15, 20, 960, 720, 2, 0}, {0x24, 48, 1440, 1080, 1, 81}, {0x25, 40, 1280, 1080, 1, 0},
};

// Area a macroblock placed at (x, y) covers.
std::pair<int, int> MacroblockSize(int typeByte, int x, int y) {
    switch (typeByte) {
        case 0x02:
        case 0x03: return x == 704 ? std::make_pair(16, 16) : std::make_pair(32, 8);
        case 0x04:
        case 0x05: return {16, 8};
        case 0x24:
        case 0x25: return y == 1072 ? std::make_pair(32, 8) : std::make_pair(16, 16);
        default: return {16, 16};
    }
}

TEST(Geometry, PlacementCoversEveryPictureAreaExactlyOnce) {
    for (const Picture& p : kPictures) {
        const DVPlacement* table = difkit::DVPlacementTable(p.typeByte);
        ASSERT_NE(table, nullptr) << p.typeByte;
        EXPECT_EQ(difkit::DVDifSequences(p.typeByte), p.sequences);
        const int mbs = p.sequences * 135;
        for (int h = 0; h < p.halves; ++h) {
            const DVPlacement* t = table + h * mbs;
            std::vector<uint8_t> hits(static_cast<size_t>(p.width) * p.height, 0);
            int absent = 0, badEntries = 0;
            for (int s = 0; s < mbs / 5; ++s) {
                int segAbsent = 0;
                for (int j = 0; j < 5; ++j) {
                    const DVPlacement e = t[5 * s + j];
                    if (e.x == -1 && e.y == -1) {
                        ++segAbsent;
                        continue;
                    }
                    const auto [w, hh] = MacroblockSize(p.typeByte, e.x, e.y);
                    if (e.x < 0 || e.y < 0 || e.x % w != 0 || e.y % hh != 0 || e.x + w > p.width ||
                        e.y + hh > p.height) {
                        if (++badEntries < 5)
                            ADD_FAILURE() << std::hex << "type " << p.typeByte << std::dec << " half " << h << " mb "
                                          << 5 * s + j << " at (" << e.x << ", " << e.y << ")";
                        continue;
                    }
                    for (int yy = e.y; yy < e.y + hh; ++yy)
                        for (int xx = e.x; xx < e.x + w; ++xx) ++hits[static_cast<size_t>(yy) * p.width + xx];
                }
                // Absence comes in whole segments.
                EXPECT_TRUE(segAbsent == 0 || segAbsent == 5) << p.typeByte << " segment " << s;
                if (segAbsent == 5) ++absent;
            }
            EXPECT_EQ(badEntries, 0) << std::hex << p.typeByte;
            EXPECT_EQ(absent, p.absentSegments) << std::hex << "type " << p.typeByte << " half " << h;
            size_t wrong = 0;
            for (uint8_t c : hits) wrong += c != 1;
            EXPECT_EQ(wrong, 0u) << std::hex << "type " << p.typeByte << std::dec << " half " << h
                                 << ": samples not covered exactly once";
        }
    }
}

TEST(Geometry, AbsentSegmentsSitWhereTheShuffleLeavesThem) {
    // 1080/50: sequence 11 of channels 1-3. 720/50: sequences 10 and 11 of each channel.
    const DVPlacement* t24 = difkit::DVPlacementTable(0x24);
    for (int i = 0; i < 48; ++i) {
        const bool absent = i % 12 == 11 && i / 12 != 0;
        for (int m = 135 * i; m < 135 * (i + 1); ++m) ASSERT_EQ(t24[m].x == -1, absent) << i;
    }
    const DVPlacement* t14 = difkit::DVPlacementTable(0x14);
    for (int i = 0; i < 48; ++i) {  // both halves
        const bool absent = (i % 24) % 12 >= 10;
        for (int m = 135 * i; m < 135 * (i + 1); ++m) ASSERT_EQ(t14[m].x == -1, absent) << i;
    }
}

struct Row {
    int typeByte;
    int half;
    int sequence;
    int segment;
    DVPlacement e[5];
};

TEST(Geometry, KnownSegmentRows) {
    const Row rows[] = {
        {0x00, 0, 0, 0, {{288, 96}, {144, 288}, {432, 384}, {0, 0}, {576, 192}}},
        {0x02, 0, 0, 0, {{288, 96}, {128, 312}, {416, 408}, {0, 0}, {576, 192}}},
        {0x03, 0, 0, 0, {{288, 96}, {128, 312}, {416, 408}, {0, 0}, {576, 192}}},
        {0x04, 0, 0, 0, {{288, 96}, {144, 288}, {432, 384}, {0, 0}, {576, 192}}},
        {0x04, 0, 12, 0, {{288, 120}, {144, 312}, {432, 408}, {0, 24}, {576, 216}}},
        {0x15, 0, 0, 0, {{384, 144}, {192, 432}, {576, 576}, {0, 0}, {768, 288}}},
        {0x15, 1, 0, 0, {{384, 0}, {192, 288}, {576, 432}, {0, 576}, {768, 144}}},
        {0x25, 0, 0, 0, {{576, 256}, {288, 640}, {864, 832}, {0, 64}, {1152, 448}}},
        {0x24, 0, 11, 0, {{0, 0}, {432, 0}, {864, 0}, {1296, 0}, {576, 1072}}},
        {0x14, 0, 10, 0, {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}},
    };
    for (const Row& r : rows) {
        const DVPlacement* t = difkit::DVPlacementTable(r.typeByte) +
                               r.half * 135 * difkit::DVDifSequences(r.typeByte) + 135 * r.sequence + 5 * r.segment;
        for (int j = 0; j < 5; ++j) {
            EXPECT_EQ(t[j].x, r.e[j].x) << std::hex << r.typeByte << std::dec << " seq " << r.sequence << " j " << j;
            EXPECT_EQ(t[j].y, r.e[j].y) << std::hex << r.typeByte << std::dec << " seq " << r.sequence << " j " << j;
        }
    }

    // The 16 x 16 column of 4:1:1 and the folded columns of 1080/60, position j = 4.
    struct Pos {
        int typeByte, sequence, segment;
        DVPlacement e;
    };
    const Pos pos[] = {
        {0x02, 0, 24, {704, 192}},  {0x02, 0, 25, {704, 208}},  {0x02, 0, 26, {704, 224}}, {0x25, 1, 13, {960, 0}},
        {0x25, 1, 14, {160, 1040}}, {0x25, 1, 15, {800, 1040}}, {0x25, 1, 16, {0, 0}},     {0x25, 1, 17, {480, 0}},
    };
    for (const Pos& p : pos) {
        const DVPlacement e = difkit::DVPlacementTable(p.typeByte)[135 * p.sequence + 5 * p.segment + 4];
        EXPECT_EQ(e.x, p.e.x) << std::hex << p.typeByte << std::dec << " segment " << p.segment;
        EXPECT_EQ(e.y, p.e.y) << std::hex << p.typeByte << std::dec << " segment " << p.segment;
    }
}

TEST(Geometry, DifOffsetsAddressVideoBlocksInsideTheirSequence) {
    EXPECT_EQ(difkit::DVDifOffsets150[0], 563u);
    EXPECT_EQ(difkit::DVDifOffsets150[1], 643u);
    EXPECT_EQ(difkit::DVDifOffsets150[2], 723u);
    EXPECT_EQ(difkit::DVDifOffsets150[difkit::DV_MAX_MACROBLOCKS - 1], 575923u);
    EXPECT_EQ(difkit::DVDifOffsets149[0], 483u);
    EXPECT_EQ(difkit::DVDifOffsets149[1], 563u);
    EXPECT_EQ(difkit::DVDifOffsets149[2], 643u);
    EXPECT_EQ(difkit::DVDifOffsets149[difkit::DV_MAX_MACROBLOCKS - 1], 572083u);

    for (bool full : {true, false}) {
        const uint32_t* off = full ? difkit::DVDifOffsets150 : difkit::DVDifOffsets149;
        const uint32_t seq = difkit::DVSequenceBytes(full);
        const uint32_t firstVideo = full ? 7 : 6;  // header (if any), 2 subcode, 3 VAUX, audio
        std::set<uint32_t> seen;
        for (int m = 0; m < difkit::DV_MAX_MACROBLOCKS; ++m) {
            const uint32_t i = static_cast<uint32_t>(m) / 135, v = static_cast<uint32_t>(m) % 135;
            const uint32_t o = off[m];
            ASSERT_EQ(o % 80, 3u) << m;
            ASSERT_GE(o - 3, i * seq) << m;
            ASSERT_LE(o + 77, (i + 1) * seq) << m;  // the whole block lies in sequence i
            const uint32_t block = (o - 3 - i * seq) / 80;
            ASSERT_GE(block, firstVideo) << m;
            ASSERT_NE((block - firstVideo + 1) % 16, 0u) << m << ": audio block";
            // Reading 79 bytes from the STA byte leaves the sequence only at its last block.
            ASSERT_EQ(o + 79 > (i + 1) * seq, v == 134) << m;
            seen.insert(o);
        }
        EXPECT_EQ(seen.size(), size_t(difkit::DV_MAX_MACROBLOCKS));
    }
}

TEST(Geometry, DifOffsetsMatchBlockIdsOfCommittedClips) {
    // Each offset must land on a video block (section type 4) numbered v in the clip.
    for (size_t n = 0; n < difkit_test::kFixtureCount; ++n) {
        const auto& fx = difkit_test::kFixtures[n];
        const std::vector<uint8_t> f = difkit_test::FixtureFrame(fx.file, fx.frameBytes);
        ASSERT_FALSE(f.empty());
        const int mbs = 135 * difkit::DVDifSequences(fx.typeByte);
        ASSERT_EQ(difkit::DVRequiredFrameBytes(fx.typeByte, true), fx.frameBytes) << fx.file;
        int bad = 0;
        for (int m = 0; m < mbs; ++m) {
            const uint8_t* id = f.data() + difkit::DVDifOffsets150[m] - 3;
            if ((id[0] >> 5) != 4 || id[2] != m % 135) ++bad;
        }
        EXPECT_EQ(bad, 0) << fx.file;
    }
}

TEST(Geometry, TablesAreAligned) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(difkit::DVDifOffsets150) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(difkit::DVDifOffsets149) % 16, 0u);
    for (const Picture& p : kPictures)
        for (int h = 0; h < p.halves; ++h)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(difkit::DVPlacementTable(p.typeByte) + h * 135 * p.sequences) % 16,
                      0u)
                << p.typeByte;
}

TEST(Geometry, SetType) {
    for (const Picture& p : kPictures) {
        CDVCoder c;
        EXPECT_EQ(c.SetType(static_cast<uint32_t>(p.typeByte) | 0x5000), 1);
        EXPECT_EQ(c.typeSet, 1);
        EXPECT_EQ(c.difSequences, p.sequences);
        EXPECT_EQ(c.macroblocks, 135 * p.sequences);
        EXPECT_EQ(c.mbTable, difkit::DVPlacementTable(p.typeByte));
    }
    CDVCoder c;
    EXPECT_EQ(c.SetType(0x4003), 1);
    EXPECT_EQ(c.difSequences, 10);
    EXPECT_EQ(c.mbTable, difkit::DVPlacementTable(0x03));
    // Types without geometry leave the object as it was, set or not.
    for (uint32_t t : {0x01u, 0x06u, 0x13u, 0x26u, 0x4001u, 0x106u, 0xFFu}) {
        EXPECT_EQ(c.SetType(t), 0) << t;
        EXPECT_EQ(c.typeSet, 1);
        EXPECT_EQ(c.difSequences, 10);
        EXPECT_EQ(c.macroblocks, 1350);
        EXPECT_EQ(c.mbTable, difkit::DVPlacementTable(0x03));
        CDVCoder fresh;
        EXPECT_EQ(fresh.SetType(t), 0);
        EXPECT_EQ(fresh.typeSet, 0);
        EXPECT_EQ(fresh.mbTable, nullptr);
        EXPECT_EQ(difkit::DVPlacementTable(static_cast<int>(t & 0xFF)), nullptr);
        EXPECT_EQ(difkit::DVDifSequences(static_cast<int>(t & 0xFF)), 0);
    }
}

TEST(Geometry, FrameLengthHelpers) {
    EXPECT_EQ(difkit::DVRequiredFrameBytes(0x00, true), 144000u);
    EXPECT_EQ(difkit::DVRequiredFrameBytes(0x03, false), 119200u);
    EXPECT_EQ(difkit::DVRequiredFrameBytes(0x05, false), 238400u);
    EXPECT_EQ(difkit::DVRequiredFrameBytes(0x24, true), 576000u);
    EXPECT_EQ(difkit::DVRequiredFrameBytes(0x01, true), 0u);

    struct C {
        uint32_t size;
        int typeByte;
        bool full;
        uint32_t want;
    };
    const C cases[] = {
        {0, 0x00, true, 0},        {11999, 0x00, true, 0},    {12000, 0x00, true, 1},   {120000, 0x00, true, 10},
        {144000, 0x00, true, 12},  {1000000, 0x00, true, 12}, {11920, 0x03, false, 1},  {119199, 0x03, false, 9},
        {119200, 0x03, false, 10}, {120000, 0x03, false, 10}, {479999, 0x25, true, 39}, {0xFFFFFFFFu, 0x24, true, 48},
        {144000, 0x01, true, 0},
    };
    for (const C& c : cases)
        EXPECT_EQ(difkit::DVCompleteSequences(c.size, c.typeByte, c.full), c.want)
            << c.size << " type " << c.typeByte << " full " << c.full;
}

// The geometry fallback, the 720-line half a frame names and the HD minimum frame size.
TEST(Geometry, FrameChoices) {
    EXPECT_EQ(difkit::DVGeometryTypeByte(0x4001, 0x03), 0x03);
    EXPECT_EQ(difkit::DVGeometryTypeByte(0x0001, 0x25), 0x25);
    EXPECT_EQ(difkit::DVGeometryTypeByte(0x5002, 0x03), 0x02);  // flags above the type byte ignored
    EXPECT_EQ(difkit::DVGeometryTypeByte(0x4024, 0x03), 0x24);

    for (int t : {0x14, 0x15}) {
        const DVPlacement* table = difkit::DVPlacementTable(t);
        const uint8_t first[2] = {0x1F, 0x07};  // byte 1 bit 2 set: the first half
        const uint8_t second[2] = {0x1F, 0x03};
        EXPECT_EQ(difkit::DVFramePlacements(t, first, 2), table);
        EXPECT_EQ(difkit::DVFramePlacements(t, second, 2), table + 135 * difkit::DVDifSequences(t));
        EXPECT_EQ(difkit::DVFramePlacements(t, first, 1), table + 135 * difkit::DVDifSequences(t));
    }
    const uint8_t any[2] = {0x1F, 0x03};
    EXPECT_EQ(difkit::DVFramePlacements(0x24, any, 2), difkit::DVPlacementTable(0x24));
    EXPECT_EQ(difkit::DVFramePlacements(0x01, any, 2), nullptr);

    const std::pair<int, uint32_t> minimum[] = {{0x14, 288000}, {0x15, 240000}, {0x24, 576000},
                                                {0x25, 480000}, {0x00, 0},      {0x05, 0}};
    for (const auto& m : minimum) EXPECT_EQ(difkit::DVMinimumFrameBytesHD(m.first), m.second) << m.first;
}

}  // namespace
