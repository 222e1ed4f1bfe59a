// SPDX-License-Identifier: BSD-2-Clause
// Damaged and incomplete frames, field order and the fast mode, through whole decodes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "driver/driver.h"
#include "base/geometry.h"
#include "base/out_format.h"
#include "support/decode_support.h"
#include "support/fixtures.h"

namespace {

using namespace difkit_test;

constexpr uint8_t kFill = 0x5A;

struct Clip {
    const char* file;
    uint32_t frameBytes;
    int typeByte;
    int width, height;  // full-size destination
};

const Clip k420 = {"sd625_420.dv", 144000, 0x00, 720, 576};
const Clip k525 = {"sd525_411.dv", 120000, 0x03, 720, 480};
const Clip kClips[] = {
    k420,
    {"sd625_411.dv", 144000, 0x02, 720, 576},
    k525,
    {"dv50_625.dv", 288000, 0x04, 720, 576},
    {"dv50_525.dv", 240000, 0x05, 720, 480},
    {"hd720_50.dv", 288000, 0x14, 1280, 720},
    {"hd720_60.dv", 240000, 0x15, 1280, 720},
    {"hd1080_50.dv", 576000, 0x24, 1920, 1080},
    {"hd1080_60.dv", 480000, 0x25, 1920, 1080},
};

DecodeResult decodeClip(const Clip& c, const std::vector<uint8_t>& frame, uint32_t flags = 0,
                        const char* fourcc = "UYVY", bool half = false) {
    DecodeRequest r;
    r.frame = frame.data();
    r.frameSize = static_cast<uint32_t>(frame.size());
    r.width = half ? c.width / 2 : c.width;
    r.height = half ? c.height / 2 : c.height;
    r.fourcc = fourcc;
    r.flags = flags;
    r.fill = kFill;
    return Decode(r);
}

void markDamaged(std::vector<uint8_t>* frame, int macroblock) {
    (*frame)[difkit::DVDifOffsets150[macroblock]] |= 0x10;  // STA bit 0
}

bool allFill(const std::vector<uint8_t>& picture) {
    for (uint8_t b : picture) {
        if (b != kFill) return false;
    }
    return true;
}

// True when the 16 x 16 UYVY area at (x, y) of a 720-wide picture matches `other`
// (or, with other null, still holds the fill).
bool areaEquals(const std::vector<uint8_t>& pic, const std::vector<uint8_t>* other, int x, int y) {
    for (int line = y; line < y + 16; ++line) {
        for (int i = 2 * x; i < 2 * (x + 16); ++i) {
            const size_t at = static_cast<size_t>(line) * 1440 + i;
            if (other ? pic[at] != (*other)[at] : pic[at] != kFill) return false;
        }
    }
    return true;
}

TEST(DecodeDamage, OneMacroblockIsLeftOutAndCounted) {
    std::vector<uint8_t> frame = FixtureFrame(k420.file, k420.frameBytes);
    const DecodeResult clean = decodeClip(k420, frame);
    ASSERT_EQ(clean.status, 1);
    const int m = 7;  // segment 1, position 2
    markDamaged(&frame, m);
    const DecodeResult got = decodeClip(k420, frame);
    EXPECT_EQ(got.status, 2);
    const difkit::DVPlacement* table = difkit::DVPlacementTable(0x00);
    EXPECT_TRUE(areaEquals(got.picture, nullptr, table[m].x, table[m].y));
    // Macroblocks of other segments are untouched by the damage.
    for (int other = 0; other < 1620; ++other) {
        if (other / 5 == m / 5) continue;
        ASSERT_TRUE(areaEquals(got.picture, &clean.picture, table[other].x, table[other].y)) << other;
    }
}

// Full-size 4:1:1 keeps its band buffer in the handle: a damaged macroblock shows black
// (luma 16), not what an earlier frame left there, on one thread and on eight.
TEST(DecodeDamage, DamagedBandMacroblockIsBlackOnAReusedHandle) {
    const std::vector<uint8_t> clean = FixtureFrame(k525.file, k525.frameBytes);
    const difkit::DVPlacement* table = difkit::DVPlacementTable(0x03);
    DVDecHandle* h = DVNewDec();
    ASSERT_NE(h, nullptr);
    for (int threads : {1, 8}) {
        difkit::DVSetThreadCountOverride(threads);
        for (int m : {7, 4, 300, 1349}) {  // interior and edge-column macroblocks
            DecodeRequest r;
            r.frame = clean.data();
            r.frameSize = static_cast<uint32_t>(clean.size());
            r.width = 720;
            r.height = 480;
            r.handle = h;
            const DecodeResult before = Decode(r);
            ASSERT_EQ(before.status, 1);
            std::vector<uint8_t> frame = clean;
            markDamaged(&frame, m);
            r.frame = frame.data();
            const DecodeResult got = Decode(r);
            ASSERT_EQ(got.status, 2);
            const int x = table[m].x, y = table[m].y;
            const int w = x < 704 ? 32 : 16, lines = x < 704 ? 8 : 16;
            for (int line = y; line < y + lines; ++line)
                for (int px = x; px < x + w; ++px)
                    ASSERT_EQ(got.picture[static_cast<size_t>(line) * 1440 + 2 * px + 1], 16)
                        << "threads " << threads << " macroblock " << m << " at " << px << "," << line;
            // And the whole picture as a decode with a fresh buffer gives it.
            r.handle = nullptr;
            EXPECT_EQ(Decode(r).picture, got.picture) << "threads " << threads << " macroblock " << m;
        }
    }
    difkit::DVSetThreadCountOverride(0);
    DVDoneDec(h);
}

// Full-size 4:1:1 into UYVY or YUY2: on one thread each band is converted by the put
// completing it and the rest by Finish, on eight every band after the decode: the same
// bytes, also where damaged macroblocks (painted black) meet their neighbours' chroma and
// beside the edge column.
TEST(DecodeDamage, FullSize411OneThreadMatchesEight) {
    const std::vector<uint8_t> clean = FixtureFrame(k525.file, k525.frameBytes);
    const difkit::DVPlacement* table = difkit::DVPlacementTable(0x03);
    auto at = [table](int x, int y) {
        for (int m = 0; m < 1350; ++m)
            if (table[m].x == x && table[m].y == y) return m;
        return -1;
    };
    // Damaged macroblocks as (x, y) positions: none, the left edge, a pair of neighbours,
    // the last whole column beside the edge column, the edge column, a whole band.
    std::vector<std::vector<std::pair<int, int>>> damage = {{},          {{0, 0}},    {{32, 8}, {64, 8}},
                                                            {{672, 16}}, {{704, 16}}, {{672, 32}, {704, 32}}};
    std::vector<std::pair<int, int>> band;
    for (int x = 0; x < 704; x += 32) band.push_back({x, 40});
    damage.push_back(band);
    for (const auto& positions : damage) {
        std::vector<uint8_t> frame = clean;
        for (const auto& p : positions) {
            const int m = at(p.first, p.second);
            ASSERT_GE(m, 0) << p.first << "," << p.second;
            markDamaged(&frame, m);
        }
        for (const char* fourcc : {"UYVY", "YUY2"}) {
            for (bool negative : {false, true}) {
                DecodeRequest r;
                r.frame = frame.data();
                r.frameSize = static_cast<uint32_t>(frame.size());
                r.width = 720;
                r.height = 480;
                r.fourcc = fourcc;
                r.negativePitch = negative;
                DecodeResult got[2];
                for (int i = 0; i < 2; ++i) {
                    difkit::DVSetThreadCountOverride(i ? 8 : 1);
                    got[i] = Decode(r);
                }
                difkit::DVSetThreadCountOverride(0);
                ASSERT_EQ(got[0].status, positions.empty() ? 1 : 2);
                EXPECT_TRUE(got[0].guardsIntact);
                ASSERT_EQ(got[0].picture.size(), got[1].picture.size());
                size_t i = 0;
                while (i < got[0].picture.size() && got[0].picture[i] == got[1].picture[i]) ++i;
                EXPECT_EQ(i, got[0].picture.size())
                    << fourcc << (negative ? " negative pitch" : "") << ", " << positions.size() << " damaged: line "
                    << i / 1440 << " byte " << i % 1440;
            }
        }
    }
}

TEST(DecodeDamage, EveryMacroblockDamaged) {
    // Status 0 when every macroblock of the picture is damaged, also for the 50 Hz
    // high-definition geometries that leave whole segments out of the picture.
    const struct {
        Clip clip;
        int status;
    } cases[] = {{k525, 0}, {k420, 0}, {kClips[3], 0}, {kClips[5], 0}, {kClips[6], 0}, {kClips[7], 0}, {kClips[8], 0}};
    for (const auto& c : cases) {
        std::vector<uint8_t> frame = FixtureFrame(c.clip.file, c.clip.frameBytes);
        const int macroblocks = difkit::DVDifSequences(c.clip.typeByte) * 135;
        for (int m = 0; m < macroblocks; ++m) markDamaged(&frame, m);
        const DecodeResult got = decodeClip(c.clip, frame);
        EXPECT_EQ(got.status, c.status) << c.clip.file;
        EXPECT_TRUE(got.guardsIntact);
    }
}

TEST(DecodeDamage, ShortStandardDefinitionFrameDecodesCompleteSequences) {
    const std::vector<uint8_t> whole = FixtureFrame(k420.file, k420.frameBytes);
    const DecodeResult clean = decodeClip(k420, whole);
    const difkit::DVPlacement* table = difkit::DVPlacementTable(0x00);
    for (uint32_t size : {5u * 12000u, 5u * 12000u + 7000u}) {
        GuardedFrame frame(std::vector<uint8_t>(whole.begin(), whole.begin() + size));
        DecodeRequest r;
        r.frame = frame.data();
        r.frameSize = frame.size();
        r.width = 720;
        r.height = 576;
        r.fill = kFill;
        for (int threads : {1, 8}) {
            difkit::DVSetThreadCountOverride(threads);
            const DecodeResult got = Decode(r);
            difkit::DVSetThreadCountOverride(0);
            EXPECT_EQ(got.status, 2) << size;
            for (int m = 0; m < 1620; ++m) {
                const bool present = m < 5 * 135;
                ASSERT_TRUE(areaEquals(got.picture, present ? &clean.picture : nullptr, table[m].x, table[m].y))
                    << "size " << size << " macroblock " << m;
            }
        }
    }
    // Other types: still only complete sequences, status 2.
    for (const Clip& c : {kClips[1], k525, kClips[3], kClips[4]}) {
        std::vector<uint8_t> f = FixtureFrame(c.file, c.frameBytes);
        GuardedFrame frame(std::vector<uint8_t>(f.begin(), f.begin() + 2 * 12000 + 100));
        DecodeRequest r;
        r.frame = frame.data();
        r.frameSize = frame.size();
        r.width = c.width;
        r.height = c.height;
        EXPECT_EQ(Decode(r).status, 2) << c.file;
    }
}

TEST(DecodeDamage, FramesWithNothingToDecodeWriteNothing) {
    const std::vector<uint8_t> sd = FixtureFrame(k420.file, k420.frameBytes);
    EXPECT_EQ(decodeClip(k420, std::vector<uint8_t>(sd.begin(), sd.begin() + 11999)).status, 0);
    const struct {
        Clip clip;
        uint32_t minimum;
    } hd[] = {{kClips[5], 288000}, {kClips[6], 240000}, {kClips[7], 576000}, {kClips[8], 480000}};
    for (const auto& c : hd) {
        const std::vector<uint8_t> f = FixtureFrame(c.clip.file, c.clip.frameBytes);
        const DecodeResult got = decodeClip(c.clip, std::vector<uint8_t>(f.begin(), f.begin() + c.minimum - 1));
        EXPECT_EQ(got.status, 0) << c.clip.file;
        EXPECT_TRUE(allFill(got.picture)) << c.clip.file;
    }
    // Arguments no decode can use: refused by the exports; what only the driver can
    // judge (no bytes, an unknown format) refused by it.
    std::vector<uint8_t> dst(720 * 576 * 2, kFill);
    const uint32_t fmt = difkit::DVOutUYVY;
    const uint32_t uyvy = DIFKIT_FOURCC('U', 'Y', 'V', 'Y');
    const uint32_t n = static_cast<uint32_t>(sd.size());
    EXPECT_EQ(DecompressBuffer_DV(nullptr, n, dst.data(), 1440, 720, 576, 0, uyvy, 0, nullptr), 0);
    EXPECT_EQ(DecompressBuffer_DV(sd.data(), n, nullptr, 1440, 720, 576, 0, uyvy, 0, nullptr), 0);
    EXPECT_EQ(DecompressBuffer_DV(sd.data(), n, dst.data(), 1440, 0, 576, 0, uyvy, 0, nullptr), 0);
    EXPECT_EQ(DecompressBuffer_DV(sd.data(), n, dst.data(), 1440, 720, -576, 0, uyvy, 0, nullptr), 0);
    EXPECT_EQ(difkit::DVDecodeFrame(nullptr, sd.data(), 0, dst.data(), 1440, 720, 576, 0, fmt), 0);
    EXPECT_EQ(difkit::DVDecodeFrame(nullptr, sd.data(), n, dst.data(), 1440, 720, 576, 0, 0x1234), 0);
    EXPECT_TRUE(allFill(dst));
}

// With DVDEC_SWAP_FIELDS every line pair of the picture is exchanged (720-line frames
// are progressive: no change); half size ignores the flag.
TEST(DecodeFields, SwapExchangesLinePairs) {
    for (const Clip& c : kClips) {
        const std::vector<uint8_t> frame = FixtureFrame(c.file, c.frameBytes);
        const DecodeResult normal = decodeClip(c, frame);
        const DecodeResult swapped = decodeClip(c, frame, DVDEC_SWAP_FIELDS);
        ASSERT_EQ(swapped.status, 1) << c.file;
        std::vector<uint8_t> expect = normal.picture;
        if (c.height != 720) {
            const size_t line = static_cast<size_t>(c.width) * 2;
            for (int y = 0; y + 1 < c.height; y += 2) {
                std::swap_ranges(expect.begin() + y * line, expect.begin() + (y + 1) * line,
                                 expect.begin() + (y + 1) * line);
            }
        }
        EXPECT_EQ(FirstDifference(swapped.picture, expect), -1) << c.file;
        const DecodeResult halfNormal = decodeClip(c, frame, 0, "UYVY", true);
        const DecodeResult halfSwapped = decodeClip(c, frame, DVDEC_SWAP_FIELDS, "UYVY", true);
        EXPECT_EQ(FirstDifference(halfSwapped.picture, halfNormal.picture), -1) << c.file;
    }
}

TEST(DecodeFields, FastModeDecodesStandardDefinition) {
    for (const Clip& c : kClips) {
        const std::vector<uint8_t> frame = FixtureFrame(c.file, c.frameBytes);
        const DecodeResult normal = decodeClip(c, frame);
        const DecodeResult fast = decodeClip(c, frame, DVDEC_FAST);
        ASSERT_EQ(fast.status, 1) << c.file;
        const double psnr = Psnr(fast.picture, normal.picture);
        if (c.height == 576 || c.height == 480) {
            EXPECT_GE(psnr, 25.0) << c.file;
        } else {
            EXPECT_EQ(psnr, 99.0) << c.file << ": the fast mode is for standard definition only";
        }
    }
}

// Corrupted payloads: any status, but never a read past the frame or a write outside
// the destination.
TEST(DecodeDamage, CorruptPayloadsStaySafe) {
    std::mt19937 rng(1234);
    for (const Clip& c : kClips) {
        std::vector<uint8_t> frame = FixtureFrame(c.file, c.frameBytes);
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 4000; ++i) frame[rng() % frame.size()] = static_cast<uint8_t>(rng());
            GuardedFrame g(frame);
            for (bool half : {false, true}) {
                DecodeRequest r;
                r.frame = g.data();
                r.frameSize = g.size();
                r.width = half ? c.width / 2 : c.width;
                r.height = half ? c.height / 2 : c.height;
                r.fourcc = round == 1 ? "BGR4" : "UYVY";
                const DecodeResult got = Decode(r);
                EXPECT_TRUE(got.status >= 0 && got.status <= 2);
                EXPECT_TRUE(got.guardsIntact) << c.file;
            }
        }
    }
}

// A frame that does not say 525/60 in a 480-line destination: one diagnostic, and the
// 525/60 25 Mb/s geometry (ten sequences: the same picture as the first ten sequences
// of the frame decoded alone).
TEST(DecodeDriver, UnknownTypeIn480LinesUses525Geometry) {
    const std::vector<uint8_t> frame = FixtureFrame(k420.file, k420.frameBytes);
#ifdef _WIN32
    // The message goes to the debugger (OutputDebugStringA); the Windows build checks
    // it with the DLL host program under wine's debug-string channel.
    const DecodeResult got = decodeClip(k525, frame);
#else
    setenv("DIFKIT_DEBUG", "1", 1);
    ::testing::internal::CaptureStderr();
    const DecodeResult got = decodeClip(k525, frame);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    unsetenv("DIFKIT_DEBUG");
    EXPECT_EQ(messages, "DV: Unknown type \r\n");
#endif
    EXPECT_EQ(got.status, 1);
    EXPECT_TRUE(got.guardsIntact);
    const DecodeResult firstTen = decodeClip(k525, std::vector<uint8_t>(frame.begin(), frame.begin() + 120000));
    EXPECT_EQ(FirstDifference(got.picture, firstTen.picture), -1);
}

// A 60 Hz frame whose compression is not determined (type byte 0x01, no geometry of its
// own) is decoded with the geometry of the destination height, and the sink follows
// that geometry: never 1080-line placements in a standard-definition sink, never reads
// of DIF sequences the frame does not have.
TEST(DecodeDriver, UndeterminedCompressionFollowsTheDestinationGeometry) {
    const std::vector<uint8_t> original = FixtureFrame(k525.file, k525.frameBytes);
    std::vector<uint8_t> frame = original;
    frame[80 + 371] = 0x10;  // source pack: high-definition bits, unknown STYPE, 60 Hz
    GuardedFrame guarded(frame);
    const struct {
        int width, height, status;
    } cases[] = {{720, 480, 1}, {720, 576, 2}, {1920, 1080, 0}, {1280, 720, 0}};
    for (const auto& c : cases) {
        DecodeRequest r;
        r.frame = guarded.data();
        r.frameSize = guarded.size();
        r.width = c.width;
        r.height = c.height;
        r.fill = kFill;
        const DecodeResult got = Decode(r);
        EXPECT_EQ(got.status, c.status) << c.height;
        EXPECT_TRUE(got.guardsIntact) << c.height;
        if (c.height == 480) {
            EXPECT_EQ(FirstDifference(got.picture, decodeClip(k525, original).picture), -1);
        }
    }
}

}  // namespace
