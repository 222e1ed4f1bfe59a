// SPDX-License-Identifier: BSD-2-Clause
// Bitstream check: no error on clean clips (committed and freshly encoded), exactly the
// macroblocks given constructed faults, random damage found inside the damaged segments
// only, STA-marked macroblocks left out, and exact-size or short buffers read within
// their bounds (the sanitizer builds catch any read outside).
#include "decode/segment_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/damage.h"
#include "base/dv_type.h"
#include "base/geometry.h"
#include "support/fixtures.h"

namespace {

using namespace difkit;
using difkit_test::FixtureFrame;
using difkit_test::kFixtureCount;
using difkit_test::kFixtures;

std::unique_ptr<DVBitCheckReport> Check(const std::vector<uint8_t>& frame, DVTypeCode type) {
    auto r = std::make_unique<DVBitCheckReport>();
    DVCheckFrameBits(frame.data(), uint32_t(frame.size()), type, r.get());
    return r;
}

DVTypeCode TypeOf(const std::vector<uint8_t>& frame, int height) {
    return DVDetectType(frame.data(), uint32_t(frame.size()), height);
}

// Placement table as the check takes it (720-line half chosen by frame byte 1).
const DVPlacement* Table(const std::vector<uint8_t>& frame, DVTypeCode type) {
    const int tb = DVTypeByte(type);
    const DVPlacement* t = DVPlacementTable(tb);
    if ((tb == 0x14 || tb == 0x15) && !(frame[1] & 0x04)) t += 135 * DVDifSequences(tb);
    return t;
}

const uint32_t* Offsets(DVTypeCode type) { return (type & DVTYPE_FULL_SEQUENCES) ? DVDifOffsets150 : DVDifOffsets149; }

// Writes `count` bits of `bits` (most significant first) at bit `at` of macroblock m's
// data (from byte 4 of its DIF block).
void PutBits(std::vector<uint8_t>* frame, DVTypeCode type, int m, int at, uint32_t bits, int count) {
    uint8_t* d = frame->data() + Offsets(type)[m] + 1;
    for (int i = 0; i < count; ++i) {
        const int b = at + i;
        const uint8_t mask = uint8_t(0x80 >> (b & 7));
        if ((bits >> (count - 1 - i)) & 1) d[b >> 3] |= mask;
        else d[b >> 3] = uint8_t(d[b >> 3] & ~mask);
    }
}

// Every frame of a clip checks clean, and every macroblock the decoder decodes is checked.
void ExpectClean(const std::string& path, uint32_t frameBytes, int height) {
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    std::vector<uint8_t> frame(frameBytes);
    int frames = 0;
    while (std::fread(frame.data(), 1, frameBytes, f) == frameBytes) {
        const DVTypeCode type = TypeOf(frame, height);
        const auto r = Check(frame, type);
        const DVDamageReport damage = DVScanDamage(frame.data(), frameBytes, type);
        ASSERT_TRUE(r->known) << path;
        EXPECT_EQ(r->checked, damage.macroblocks - damage.damaged) << path << " frame " << frames;
        EXPECT_EQ(r->errors, 0u) << path << " frame " << frames << ": macroblock " << r->mb[0].index << " kinds "
                                 << int(r->mb[0].kinds) << " pass " << int(r->mb[0].pass);
        ++frames;
    }
    std::fclose(f);
    EXPECT_GT(frames, 0) << path;
}

TEST(SegmentCheck, CommittedClipsHaveNoErrors) {
    for (size_t i = 0; i < kFixtureCount; ++i)
        ExpectClean(difkit_test::FixturePath(kFixtures[i].file), kFixtures[i].frameBytes, kFixtures[i].height);
    ExpectClean(difkit_test::FixturePath("sd525_411_12bit.dv"), 120000, 480);
}

// Every type from ffmpeg's encoder: noise without dead zone and with 2-4-8 blocks allowed
// (full segments, pass 3 everywhere), and a fractal with the defaults.
TEST(SegmentCheck, FreshFfmpegClipsHaveNoErrors) {
    if (!difkit_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not found: no clips to encode";
    const std::string dir = difkit_test::MakeTempDir("difkit_bitcheck_");
    ASSERT_FALSE(dir.empty());
    struct Type {
        const char* name;
        const char* size;
        const char* pixFmt;
        const char* rate;
        uint32_t frameBytes;
        int height;
    };
    const Type types[] = {
        {"sd625_420", "720x576", "yuv420p", "25", 144000, 576},
        {"sd525_411", "720x480", "yuv411p", "30000/1001", 120000, 480},
        {"sd625_411", "720x576", "yuv411p", "25", 144000, 576},
        {"dv50_625", "720x576", "yuv422p", "25", 288000, 576},
        {"dv50_525", "720x480", "yuv422p", "30000/1001", 240000, 480},
        {"hd720_50", "960x720", "yuv422p", "50", 288000, 720},
        {"hd720_60", "960x720", "yuv422p", "60000/1001", 240000, 720},
        {"hd1080_50", "1440x1080", "yuv422p", "25", 576000, 1080},
        {"hd1080_60", "1280x1080", "yuv422p", "30000/1001", 480000, 1080},
    };
    for (const Type& t : types) {
        const std::string s = std::string("size=") + t.size + ":rate=" + t.rate;
        const std::string sources[2][2] = {
            {"nullsrc=" + s + ",format=yuv444p,geq=lum='random(1)*255':cb='random(2)*255':cr='random(3)*255'",
             "-quant_deadzone 0 -flags +ildct"},
            {"mandelbrot=" + s + ":end_scale=0.05", ""},
        };
        for (const auto& src : sources) {
            const std::string out = dir + "/" + t.name + ".dv";
            const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i \"" + src[0] + "\" -frames:v 2 -pix_fmt " +
                                    t.pixFmt + " -c:v dvvideo " + src[1] + " -an -f dv '" + out + "'";
            ASSERT_EQ(difkit_test::RunCommand(cmd), 0) << cmd;
            ExpectClean(out, t.frameBytes, t.height);
            std::remove(out.c_str());
        }
    }
    difkit_test::RunCommand("rmdir '" + dir + "'");
}

// Codes written at the start of block 0's AC bits: found in that macroblock alone, with
// the right kind, in pass 1, block 0.
TEST(SegmentCheck, ConstructedFaultsAreFoundInTheirMacroblock) {
    struct Fault {
        const char* what;
        uint32_t bits;
        int count;
        uint8_t kind;
    };
    const Fault faults[] = {
        {"run escape, run 0", 0x7Eu << 6 | 0, 13, DV_BITERR_BAD_CODE},
        {"run escape, run 63", 0x7Eu << 6 | 63, 13, DV_BITERR_BAD_CODE},
        {"amplitude escape, amplitude 22", 0x7Fu << 9 | 22u << 1, 16, DV_BITERR_BAD_CODE},
        {"run 61 then run 6: past 63", (0x7Eu << 6 | 61) << 13 | (0x7Eu << 6 | 6), 26, DV_BITERR_PAST_BLOCK},
    };
    struct Clip {
        const char* file;
        uint32_t frameBytes;
        int height;
    };
    const Clip clips[] = {{"sd625_420.dv", 144000, 576}, {"dv50_525.dv", 240000, 480}, {"hd1080_50.dv", 576000, 1080}};
    for (const Clip& c : clips) {
        const std::vector<uint8_t> clean = FixtureFrame(c.file, c.frameBytes);
        ASSERT_FALSE(clean.empty());
        const DVTypeCode type = TypeOf(clean, c.height);
        const DVPlacement* table = Table(clean, type);
        for (const int m : {0, 137, 5 * 26 + 4, 5 * 40 + 2}) {
            for (const Fault& f : faults) {
                std::vector<uint8_t> frame = clean;
                PutBits(&frame, type, m, 12, f.bits, f.count);
                const auto r = Check(frame, type);
                ASSERT_EQ(r->errors, 1u) << c.file << " mb " << m << ": " << f.what;
                const DVBitErrorMacroblock& e = r->mb[0];
                EXPECT_EQ(e.index, m);
                EXPECT_EQ(e.sequence * 135 + e.segment * 5 + e.macroblock, m);
                EXPECT_TRUE(e.kinds & f.kind) << f.what;
                EXPECT_EQ(e.pass, 1);
                EXPECT_EQ(e.block, 0);
                EXPECT_EQ(e.x, table[m].x);
                EXPECT_EQ(e.y, table[m].y);
                EXPECT_EQ(r->perSequence[m / 135], 1u);
            }
        }
    }
}

// A segment of five flat macroblocks: every block is its header and the end of block,
// the rest is unused. Ones, or zeros then ones, are filler; anything else is not.
TEST(SegmentCheck, UnusedBitsMustBeFiller) {
    std::vector<uint8_t> frame = FixtureFrame("sd625_420.dv", 144000);
    ASSERT_FALSE(frame.empty());
    const DVTypeCode type = TypeOf(frame, 576);
    const int s = 30;  // a segment of the picture
    const int areaBytes[6] = {14, 14, 14, 14, 10, 10};
    for (int j = 0; j < 5; ++j) {
        int at = 0;
        for (int b = 0; b < 6; ++b) {
            PutBits(&frame, type, 5 * s + j, at, 0x0006, 16);  // DC 0, 8-8, class 0, end of block
            for (int i = 16; i < 8 * areaBytes[b]; ++i) PutBits(&frame, type, 5 * s + j, at + i, 1, 1);
            at += 8 * areaBytes[b];
        }
    }
    EXPECT_EQ(Check(frame, type)->errors, 0u);

    const int m = 5 * s + 2, block3 = 3 * 14 * 8;
    std::vector<uint8_t> zerosFirst = frame;
    PutBits(&zerosFirst, type, m, block3 + 16, 0, 13);  // zeros, then the ones
    EXPECT_EQ(Check(zerosFirst, type)->errors, 0u);

    std::vector<uint8_t> bad = frame;
    PutBits(&bad, type, m, block3 + 40, 0x0F, 8);  // ones, zeros, ones
    const auto r = Check(bad, type);
    ASSERT_EQ(r->errors, 1u);
    EXPECT_EQ(r->mb[0].index, m);
    EXPECT_EQ(r->mb[0].kinds, DV_BITERR_FILL);
    EXPECT_EQ(r->mb[0].block, 3);
}

// Random bytes over whole DIF blocks of eight segments (STA untouched): most damaged
// macroblocks are named, and nothing outside the damaged segments is.
TEST(SegmentCheck, RandomDamageIsFoundInTheDamagedSegments) {
    struct Clip {
        const char* file;
        uint32_t frameBytes;
        int height;
    };
    const Clip clips[] = {{"sd625_420.dv", 144000, 576},
                          {"sd525_411.dv", 120000, 480},
                          {"dv50_625.dv", 288000, 576},
                          {"hd720_50.dv", 288000, 720},
                          {"hd1080_60.dv", 480000, 1080}};
    std::mt19937 rng(20261230);
    int damaged = 0, named = 0;
    for (const Clip& c : clips) {
        std::vector<uint8_t> frame = FixtureFrame(c.file, c.frameBytes);
        ASSERT_FALSE(frame.empty());
        const DVTypeCode type = TypeOf(frame, c.height);
        const DVPlacement* table = Table(frame, type);
        const int segments = 27 * DVDifSequences(DVTypeByte(type));
        std::set<int> hit;  // damaged macroblocks
        while (hit.size() < 8) {
            const int s = int(rng() % uint32_t(segments));
            if (table[5 * s].x == -1 || hit.count(5 * s) || hit.count(5 * s + 1) || hit.count(5 * s + 2) ||
                hit.count(5 * s + 3) || hit.count(5 * s + 4))
                continue;
            const int m = 5 * s + int(rng() % 5);
            for (uint32_t i = 1; i < DV_MACROBLOCK_BYTES; ++i) frame[Offsets(type)[m] + i] = uint8_t(rng());
            hit.insert(m);
        }
        const auto r = Check(frame, type);
        for (uint32_t i = 0; i < r->errors; ++i) {
            const int m = r->mb[i].index;
            bool inDamagedSegment = false;
            for (int h : hit) inDamagedSegment |= h / 5 == m / 5;
            EXPECT_TRUE(inDamagedSegment) << c.file << ": macroblock " << m << " named";
            named += hit.count(m) ? 1 : 0;
        }
        damaged += int(hit.size());
    }
    EXPECT_GE(named * 10, damaged * 6) << named << " of " << damaged << " damaged macroblocks named";
}

// STA bit 0 set on a damaged macroblock: the check leaves it out (the deck reported it)
// and finds nothing else in its segment. STA bit 3 stops pass 3 there, as in the decoder.
TEST(SegmentCheck, MacroblocksMarkedByStaAreLeftOut) {
    const std::vector<uint8_t> clean = FixtureFrame("dv50_625.dv", 288000);
    ASSERT_FALSE(clean.empty());
    const DVTypeCode type = TypeOf(clean, 576);
    const uint32_t all = Check(clean, type)->checked;
    for (const int m : {3, 500, 2000}) {
        std::vector<uint8_t> frame = clean;
        uint8_t* p = frame.data() + Offsets(type)[m];
        std::mt19937 rng{uint32_t(m)};
        for (uint32_t i = 1; i < DV_MACROBLOCK_BYTES; ++i) p[i] = uint8_t(rng());
        ASSERT_GE(Check(frame, type)->errors, 1u) << "damage at " << m << " must be found unmarked";
        p[0] = uint8_t(p[0] | 0x10);
        const auto r = Check(frame, type);
        EXPECT_EQ(r->errors, 0u) << m;
        EXPECT_EQ(r->checked, all - 1);
        EXPECT_EQ(DVScanDamage(frame.data(), uint32_t(frame.size()), type).damaged, 1u);

        std::vector<uint8_t> concealed = clean;
        concealed[Offsets(type)[m]] |= 0x80;  // STA 8: not damaged, pass 3 stops
        EXPECT_EQ(Check(concealed, type)->errors, 0u);
        EXPECT_EQ(Check(concealed, type)->checked, all);
    }
}

// Exact-size heap buffers, whole and cut short, and random frames of every type: nothing
// read outside, short frames check their complete part only.
TEST(SegmentCheck, ReadsOnlyInsideTheFrame) {
    for (size_t i = 0; i < kFixtureCount; ++i) {
        const difkit_test::FixtureInfo& fx = kFixtures[i];
        const std::vector<uint8_t> whole = FixtureFrame(fx.file, fx.frameBytes);
        ASSERT_FALSE(whole.empty());
        const DVTypeCode type = TypeOf(whole, fx.height);
        const uint32_t all = Check(whole, type)->checked;
        for (const uint32_t size : {fx.frameBytes - 1, fx.frameBytes - 77, fx.frameBytes / 2 + 5, 12000u, 100u, 1u}) {
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + size);
            const auto r = Check(cut, type);
            EXPECT_TRUE(r->known);
            // The last segments of some types are not part of the picture.
            if (size < fx.frameBytes / 2 + 10) EXPECT_LT(r->checked, all) << fx.file << " cut to " << size;
            else EXPECT_LE(r->checked, all) << fx.file << " cut to " << size;
            EXPECT_EQ(r->errors, 0u) << fx.file << " cut to " << size;
        }
        std::mt19937 rng{uint32_t(i)};
        std::vector<uint8_t> noise(fx.frameBytes);
        for (uint8_t& b : noise) b = uint8_t(rng());
        const auto r = Check(noise, type);
        EXPECT_LE(r->errors, r->checked);
    }
    auto r = std::make_unique<DVBitCheckReport>();
    DVCheckFrameBits(nullptr, 0, 0x00, r.get());
    EXPECT_FALSE(r->known);
    const std::vector<uint8_t> frame(144000, 0);
    DVCheckFrameBits(frame.data(), 144000, 0x01, r.get());  // 60 Hz family without geometry
    EXPECT_FALSE(r->known);
    EXPECT_EQ(r->errors, 0u);
}

}  // namespace
