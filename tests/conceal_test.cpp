// SPDX-License-Identifier: BSD-2-Clause
// Concealment of damaged and missing macroblocks, and the damage map, through whole
// decodes on a handle.
#include <gtest/gtest.h>

#include <memory>

#include "driver/conceal.h"
#include "base/damage_map.h"
#include "driver/driver.h"
#include "base/dv_type.h"
#include "base/kernel_isa.h"
#include "support/damage_fixtures.h"
#include "support/decode_support.h"
#include "support/fixtures.h"

namespace {

using namespace difkit_test;
using difkit::DVConcealMode;

struct Clip {
    const char* file;
    uint32_t frameBytes;
    int sequences;
    int width, height;  // full-size destination
};

const Clip kClips[] = {
    {"sd625_420.dv", 144000, 12, 720, 576},   {"sd625_411.dv", 144000, 12, 720, 576},
    {"sd525_411.dv", 120000, 10, 720, 480},   {"dv50_625.dv", 288000, 24, 720, 576},
    {"dv50_525.dv", 240000, 20, 720, 480},    {"hd720_50.dv", 288000, 24, 1280, 720},
    {"hd720_60.dv", 240000, 20, 1280, 720},   {"hd1080_50.dv", 576000, 48, 1920, 1080},
    {"hd1080_60.dv", 480000, 40, 1920, 1080},
};
const Clip& k420 = kClips[0];

// One FourCC of each kernel family: packed 4:2:2, 4:4:4 with alpha, RGB 32 and 16 bits,
// studio-range RGB.
const char* const kFourccs[] = {"UYVY", "VUYA", "BGR4", "R565", "R24C"};

struct HandleDeleter {
    void operator()(DVDecHandle* h) const { DVDoneDec(h); }
};
using Handle = std::unique_ptr<DVDecHandle, HandleDeleter>;

Handle NewHandle(DVConcealMode mode) {
    Handle h(DVNewDec());
    EXPECT_TRUE(h);
    EXPECT_TRUE(difkit::DVDecSetConcealment(h.get(), mode));
    return h;
}

DecodeResult DecodeOn(DVDecHandle* h, const Clip& c, const std::vector<uint8_t>& frame, const char* fourcc,
                      bool half = false, uint32_t flags = 0) {
    DecodeRequest r;
    r.frame = frame.data();
    r.frameSize = static_cast<uint32_t>(frame.size());
    r.width = half ? c.width / 2 : c.width;
    r.height = half ? c.height / 2 : c.height;
    r.fourcc = fourcc;
    r.flags = flags;
    r.handle = h;
    return Decode(r);
}

class ThreadCount {
public:
    explicit ThreadCount(int n) { difkit::DVSetThreadCountOverride(n); }
    ~ThreadCount() { difkit::DVSetThreadCountOverride(0); }
};

// Damage patterns laid over a clean frame.
enum class Pattern { Spread, HeadClog, Everything };
std::vector<uint8_t> Damaged(const Clip& c, std::vector<uint8_t> frame, Pattern p) {
    switch (p) {
        case Pattern::Spread: DamageSegments(&frame, c.sequences, 3, 7); break;
        case Pattern::HeadClog: DamageSequences(&frame, c.sequences, 1, 2); break;
        case Pattern::Everything: DamageSequences(&frame, c.sequences, 0, 1); break;
    }
    return frame;
}

// A frame decoded again with damage, on the handle that decoded it clean, is the clean
// picture byte for byte: every type, kernel family, thread count and both sizes.
TEST(Conceal, RepeatedFrameWithDamageEqualsThePreviousOutput) {
    for (const Clip& c : kClips) {
        const std::vector<uint8_t> clean = FixtureFrame(c.file, c.frameBytes);
        for (const char* fourcc : kFourccs) {
            for (int threads : {1, 3, 8}) {
                for (bool half : {false, true}) {
                    SCOPED_TRACE(std::string(c.file) + " " + fourcc + " threads " + std::to_string(threads) +
                                 (half ? " half" : ""));
                    ThreadCount tc(threads);
                    Handle h = NewHandle(DVConcealMode::Previous);
                    for (Pattern p : {Pattern::Spread, Pattern::HeadClog}) {
                        const DecodeResult ref = DecodeOn(h.get(), c, clean, fourcc, half);
                        ASSERT_EQ(ref.status, 1);
                        const std::vector<uint8_t> bad = Damaged(c, clean, p);
                        const DecodeResult got = DecodeOn(h.get(), c, bad, fourcc, half);
                        EXPECT_EQ(got.status, 2);
                        EXPECT_TRUE(got.guardsIntact);
                        EXPECT_EQ(FirstDifference(got.picture, ref.picture), -1) << static_cast<int>(p);
                        // Without concealment the damaged areas differ.
                        const DecodeResult plain = DecodeOn(nullptr, c, bad, fourcc, half);
                        EXPECT_EQ(plain.status, 2);
                        EXPECT_NE(FirstDifference(plain.picture, ref.picture), -1) << static_cast<int>(p);
                    }
                }
            }
        }
    }
}

// The scalar kernels conceal to the same picture as the vector ones.
TEST(Conceal, ScalarKernelsGiveTheSamePicture) {
    for (const Clip& c : kClips) {
        const std::vector<uint8_t> clean = FixtureFrame(c.file, c.frameBytes);
        const std::vector<uint8_t> bad = Damaged(c, clean, Pattern::Spread);
        for (const char* fourcc : {"UYVY", "BGR3"}) {
            std::vector<uint8_t> pictures[2];
            for (int scalar = 0; scalar < 2; ++scalar) {
                difkit::DVForceScalarKernels(scalar == 1);
                Handle h = NewHandle(DVConcealMode::Previous);
                const DecodeResult ref = DecodeOn(h.get(), c, clean, fourcc);
                pictures[scalar] = DecodeOn(h.get(), c, bad, fourcc).picture;
                EXPECT_EQ(FirstDifference(pictures[scalar], ref.picture), -1) << c.file << " " << fourcc;
            }
            difkit::DVForceScalarKernels(false);
            EXPECT_EQ(FirstDifference(pictures[0], pictures[1]), -1) << c.file << " " << fourcc;
        }
    }
}

// Damage in the first frame of a handle: mid-grey. A wholly damaged first frame is
// grey everywhere (Y, Cb, Cr = 128); the status still says that nothing was decoded.
TEST(Conceal, FirstFrameIsMidGrey) {
    for (const Clip& c : kClips) {
        const std::vector<uint8_t> bad = Damaged(c, FixtureFrame(c.file, c.frameBytes), Pattern::Everything);
        Handle h = NewHandle(DVConcealMode::Previous);
        difkit::DVDamageMap map;
        ASSERT_TRUE(difkit::DVDecSetDamageMap(h.get(), &map));
        const DecodeResult got = DecodeOn(h.get(), c, bad, "UYVY");
        EXPECT_EQ(got.status, 0) << c.file;
        EXPECT_EQ(map.pictureWritten, 1) << c.file;
        EXPECT_EQ(map.concealed, map.pictureMacroblocks) << c.file;
        long notGrey = 0;
        for (uint8_t b : got.picture) notGrey += b != 128;
        EXPECT_EQ(notGrey, 0) << c.file;
    }
}

// Kept samples follow the handle from frame to frame: a frame that is damaged
// everywhere shows the last frame decoded, not an earlier one; a short frame conceals its
// missing sequences.
TEST(Conceal, FollowsTheLastFrameAndConcealsMissingSequences) {
    for (const Clip& c : {kClips[0], kClips[2], kClips[4]}) {
        const std::vector<uint8_t> a = FixtureFrame(c.file, c.frameBytes, 0);
        const std::vector<uint8_t> b = FixtureFrame(c.file, c.frameBytes, 1);
        ASSERT_NE(a, b);
        for (int threads : {1, 8}) {
            ThreadCount tc(threads);
            Handle h = NewHandle(DVConcealMode::Previous);
            DecodeOn(h.get(), c, a, "BGR3");
            const DecodeResult refB = DecodeOn(h.get(), c, b, "BGR3");
            const DecodeResult got = DecodeOn(h.get(), c, Damaged(c, a, Pattern::Everything), "BGR3");
            EXPECT_EQ(got.status, 0);
            EXPECT_EQ(FirstDifference(got.picture, refB.picture), -1) << c.file;

            const std::vector<uint8_t> shortB(b.begin(), b.begin() + 3 * 12000 + 500);
            const DecodeResult cut = DecodeOn(h.get(), c, shortB, "BGR3");
            EXPECT_EQ(cut.status, 2);
            EXPECT_EQ(FirstDifference(cut.picture, refB.picture), -1) << c.file;
        }
    }
}

// One damaged macroblock of a new picture takes the co-located area of the previous
// frame; macroblocks of the other segments are the new picture's.
TEST(Conceal, OneMacroblockTakesThePreviousFramesArea) {
    const std::vector<uint8_t> a = FixtureFrame(k420.file, k420.frameBytes, 0);
    const std::vector<uint8_t> b = FixtureFrame(k420.file, k420.frameBytes, 1);
    const DecodeResult refA = DecodeOn(nullptr, k420, a, "UYVY");
    Handle h = NewHandle(DVConcealMode::Previous);
    const DecodeResult refB = DecodeOn(h.get(), k420, b, "UYVY");
    const difkit::DVPlacement* table = difkit::DVPlacementTable(0x00);
    auto sameArea = [&](const DecodeResult& one, const DecodeResult& other, int n) {
        for (int y = 0; y < 16; ++y) {
            const size_t at = static_cast<size_t>(table[n].y + y) * 1440 + 2 * table[n].x;
            if (!std::equal(&one.picture[at], &one.picture[at + 32], &other.picture[at])) return false;
        }
        return true;
    };
    int m = 0;  // a macroblock where the two pictures differ
    while (m < 1620 && sameArea(refA, refB, m)) ++m;
    ASSERT_LT(m, 1620);
    std::vector<uint8_t> bad = a;
    SetSta(&bad, m, 0xF);
    const DecodeResult got = DecodeOn(h.get(), k420, bad, "UYVY");
    EXPECT_EQ(got.status, 2);
    EXPECT_TRUE(sameArea(got, refB, m));
    for (int n = 0; n < 1620; ++n)
        if (n / 5 != m / 5) {
            ASSERT_TRUE(sameArea(got, refA, n)) << n;
        }
}

// After a change of type, size or field order the handle has no previous frame: the
// damaged frame decodes as on a fresh handle (grey), not from the earlier picture.
TEST(Conceal, ChangeOfTypeSizeOrFieldOrderStartsAgain) {
    const std::vector<uint8_t> clean = FixtureFrame(k420.file, k420.frameBytes);
    const std::vector<uint8_t> bad = Damaged(k420, clean, Pattern::HeadClog);
    const Clip& hd = kClips[5];
    const std::vector<uint8_t> hdFrame = FixtureFrame(hd.file, hd.frameBytes);
    const DecodeResult fresh = DecodeOn(NewHandle(DVConcealMode::Previous).get(), k420, bad, "UYVY");
    const DecodeResult ref = DecodeOn(nullptr, k420, clean, "UYVY");
    ASSERT_NE(FirstDifference(fresh.picture, ref.picture), -1);

    const struct {
        const char* what;
        bool half;
        uint32_t flags;
        const Clip* clip;
    } between[] = {{"type", false, 0, &hd}, {"size", true, 0, &k420}, {"fields", false, DVDEC_SWAP_FIELDS, &k420}};
    for (const auto& w : between) {
        Handle h = NewHandle(DVConcealMode::Previous);
        DecodeOn(h.get(), k420, clean, "UYVY");
        DecodeOn(h.get(), *w.clip, w.clip == &hd ? hdFrame : clean, "UYVY", w.half, w.flags);
        const DecodeResult got = DecodeOn(h.get(), k420, bad, "UYVY");
        EXPECT_EQ(FirstDifference(got.picture, fresh.picture), -1) << w.what;
    }
    // The format is not part of the key: the kept samples are converted anew.
    Handle h = NewHandle(DVConcealMode::Previous);
    DecodeOn(h.get(), k420, clean, "BGR4");
    EXPECT_EQ(FirstDifference(DecodeOn(h.get(), k420, bad, "UYVY").picture, ref.picture), -1);
}

// Concealment is off by default and off again when asked: a handle decodes as the
// handle-less export does. The highlight mode paints damaged macroblocks with a magenta
// checker (Cb 212, Cr 234; Y 105 and 40 in cells of 4 x 4).
TEST(Conceal, OffByDefaultAndHighlight) {
    const std::vector<uint8_t> clean = FixtureFrame(k420.file, k420.frameBytes);
    const std::vector<uint8_t> bad = Damaged(k420, clean, Pattern::Spread);
    const DecodeResult plain = DecodeOn(nullptr, k420, bad, "UYVY");
    for (int step = 0; step < 2; ++step) {
        Handle h(DVNewDec());
        EXPECT_EQ(difkit::DVDecConcealment(h.get()), DVConcealMode::Off);
        if (step == 1) {
            ASSERT_TRUE(difkit::DVDecSetConcealment(h.get(), DVConcealMode::Previous));
            DecodeOn(h.get(), k420, clean, "UYVY");
            ASSERT_TRUE(difkit::DVDecSetConcealment(h.get(), DVConcealMode::Off));
        }
        DecodeOn(h.get(), k420, clean, "UYVY");
        EXPECT_EQ(FirstDifference(DecodeOn(h.get(), k420, bad, "UYVY").picture, plain.picture), -1);
    }
    EXPECT_FALSE(difkit::DVDecSetConcealment(nullptr, DVConcealMode::Previous));

    Handle h = NewHandle(DVConcealMode::Highlight);
    const DecodeResult lit = DecodeOn(h.get(), k420, bad, "UYVY");
    EXPECT_EQ(lit.status, 2);
    const difkit::DVPlacement* table = difkit::DVPlacementTable(0x00);
    const uint8_t dark[4] = {212, 40, 234, 40}, light[4] = {212, 105, 234, 105};
    for (int m = 0; m < 1620; ++m) {
        const bool damaged = m / 5 >= 3 && (m / 5 - 3) % 7 == 0;
        const size_t at = static_cast<size_t>(table[m].y + 1) * 1440 + 2 * (table[m].x + 2);
        EXPECT_EQ(std::equal(light, light + 4, &lit.picture[at]), damaged) << m;
        EXPECT_EQ(std::equal(dark, dark + 4, &lit.picture[at + 8]), damaged) << m;
    }
}

// The damage map of a decode: every macroblock's STA and fate, the counts per sequence
// and per STA class; the same as the map made without decoding, on any thread count.
TEST(DamageMap, RecordsEveryMacroblockOfADecode) {
    const Clip& c = kClips[2];  // 525/60 4:1:1, ten sequences
    std::vector<uint8_t> f = FixtureFrame(c.file, c.frameBytes);
    SetSta(&f, 7, 0xF);         // damaged, not concealed by the deck
    SetSta(&f, 8, 0x7);         // damaged
    SetSta(&f, 140, 0x2);       // concealed by the deck from the previous frame: decoded
    SetSta(&f, 141, 0x4);       // from the next frame
    SetSta(&f, 142, 0x6);       // unspecified
    f.resize(9 * 12000 + 300);  // sequence 9 missing
    for (int threads : {1, 5, 8}) {
        ThreadCount tc(threads);
        for (DVConcealMode mode : {DVConcealMode::Off, DVConcealMode::Previous}) {
            Handle h = NewHandle(mode);
            difkit::DVDamageMap map;
            ASSERT_TRUE(difkit::DVDecSetDamageMap(h.get(), &map));
            EXPECT_EQ(DecodeOn(h.get(), c, f, "UYVY").status, 2);
            EXPECT_EQ(map.pictureWritten, 1);
            EXPECT_EQ(map.typeByte, 0x03);
            EXPECT_EQ(map.sequences, 10);
            EXPECT_EQ(map.pictureMacroblocks, 1350u);
            EXPECT_EQ(map.damaged, 2u + 135u);
            EXPECT_EQ(map.missing, 135u);
            EXPECT_EQ(map.concealed, mode == DVConcealMode::Off ? 0u : 137u);
            EXPECT_EQ(map.perSequence[0], 2u);
            EXPECT_EQ(map.perSequence[1], 0u);
            EXPECT_EQ(map.perSequence[9], 135u);
            EXPECT_EQ(map.sequenceMacroblocks[9], 135u);
            EXPECT_EQ(map.staClasses[difkit::DV_STA_NOT_CONCEALED], 2u);
            EXPECT_EQ(map.staClasses[difkit::DV_STA_PREVIOUS], 1u);
            EXPECT_EQ(map.staClasses[difkit::DV_STA_NEXT], 1u);
            EXPECT_EQ(map.staClasses[difkit::DV_STA_UNSPECIFIED], 1u);
            EXPECT_EQ(map.staClasses[difkit::DV_STA_CLEAN], 1350u - 135u - 5u);
            EXPECT_EQ(map.mb[7].fate, difkit::DV_MB_DAMAGED);
            EXPECT_EQ(map.mb[7].sta, 0xF);
            EXPECT_EQ(map.mb[140].fate, difkit::DV_MB_DECODED);
            EXPECT_EQ(map.mb[140].sta, 0x2);
            EXPECT_EQ(map.mb[9 * 135 + 4].fate, difkit::DV_MB_MISSING);
            const difkit::DVPlacement* table = difkit::DVPlacementTable(0x03);
            EXPECT_EQ(map.place[7].x, table[7].x);
            EXPECT_EQ(map.place[7].y, table[7].y);

            // The walk without decoding agrees entry for entry.
            difkit::DVDamageMap scan;
            const uint32_t n = static_cast<uint32_t>(f.size());
            difkit::DVScanDamageMap(f.data(), n, difkit::DVDetectType(f.data(), n, 480), &scan);
            EXPECT_EQ(scan.pictureWritten, 0);
            EXPECT_EQ(scan.damaged, map.damaged);
            for (int m = 0; m < 1350; ++m) {
                ASSERT_EQ(scan.mb[m].fate, map.mb[m].fate) << m;
                ASSERT_EQ(scan.mb[m].sta, map.mb[m].sta) << m;
            }
        }
    }
}

// The map of a 720-line frame uses the table half the frame selects; a refused frame
// leaves the map empty; 50 Hz high definition leaves its absent segments out.
TEST(DamageMap, TableHalvesAbsentSegmentsAndRefusedFrames) {
    const Clip& c = kClips[5];  // 720-line 50 Hz
    const std::vector<uint8_t> f = FixtureFrame(c.file, c.frameBytes);
    Handle h(DVNewDec());
    difkit::DVDamageMap map;
    ASSERT_TRUE(difkit::DVDecSetDamageMap(h.get(), &map));
    ASSERT_EQ(DecodeOn(h.get(), c, f, "UYVY").status, 1);
    EXPECT_EQ(map.pictureMacroblocks, 3240u - 540u);
    EXPECT_EQ(map.damaged, 0u);
    const difkit::DVPlacement* table = difkit::DVPlacementTable(0x14) + ((f[1] & 0x04) ? 0 : 3240);
    for (int m = 0; m < 3240; ++m) {
        ASSERT_EQ(map.place[m].x, table[m].x) << m;
        ASSERT_EQ(map.mb[m].fate, table[m - m % 5].x < 0 ? difkit::DV_MB_ABSENT : difkit::DV_MB_DECODED) << m;
    }
    // Every macroblock damaged, no concealment: nothing of the frame written.
    std::vector<uint8_t> all = f;
    DamageSequences(&all, 24, 0, 1);
    EXPECT_EQ(DecodeOn(h.get(), c, all, "UYVY").status, 0);
    EXPECT_EQ(map.pictureWritten, 0);
    EXPECT_EQ(map.damaged, 3240u - 540u);
    const std::vector<uint8_t> tooShort(f.begin(), f.begin() + 1000);
    EXPECT_EQ(DecodeOn(h.get(), c, tooShort, "UYVY").status, 0);
    EXPECT_EQ(map.pictureWritten, 0);
    EXPECT_EQ(map.typeByte, -1);
    EXPECT_EQ(map.macroblocks, 0);
    EXPECT_EQ(
        DVDecompressBuffer(h.get(), f.data(), c.frameBytes, nullptr, 2560, 1280, 720, 0, Fourcc("UYVY"), 0, nullptr),
        0);
    EXPECT_EQ(map.typeByte, -1);
}

}  // namespace
