// SPDX-License-Identifier: BSD-2-Clause
// Frame type detection: committed clips, hand-made header and pack variants, the
// length fallback, and frames too short for what detection reads.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/dv_type.h"
#include "base/packs.h"
#include "difkit/difkit.h"
#include "support/fixtures.h"

namespace {

using difkit::DVDetectType;
using difkit::DVTYPE_FULL_SEQUENCES;
using difkit::DVTYPE_WIDE;

constexpr uint32_t F = DVTYPE_FULL_SEQUENCES;
constexpr uint32_t W = DVTYPE_WIDE;
constexpr int kNoHeader = -1;

// A zero frame with a chosen first byte, header bytes 3-7 and VAUX packs.
struct FrameHeader {
    uint8_t b0 = 0x1F;  // 0x1F: header block; 0x3F: header-less sequences
    int dsf = 1;        // header byte 3 bit 7; kNoHeader leaves bytes 3-7 zero
    uint8_t apt[4] = {0, 0, 0, 0};
    bool packs = true;
    uint8_t vs3 = 0x20;  // source pack byte 3: 50/60 bit and STYPE
    uint8_t disp = 0;
    uint8_t bcsys = 0;
};

FrameHeader Header(int dsf, int apt, uint8_t vs3) {
    FrameHeader s;
    s.dsf = dsf;
    for (auto& a : s.apt) a = static_cast<uint8_t>(apt);
    s.vs3 = vs3;
    return s;
}

std::vector<uint8_t> Build(const FrameHeader& s, uint32_t size) {
    std::vector<uint8_t> f(size, 0);
    f[0] = s.b0;
    if (s.dsf != kNoHeader) {
        f[3] = static_cast<uint8_t>((s.dsf << 7) | 0x3F);
        // Upper bits set as in real headers: only bits 2-0 may matter.
        for (int i = 0; i < 4; ++i) f[4 + i] = static_cast<uint8_t>(0xF8 | s.apt[i]);
    }
    if (s.packs) {
        const size_t b = s.b0 == 0x3F ? 0 : 80;
        f[b + 368] = 0x60;
        f[b + 371] = s.vs3;
        f[b + 373] = 0x61;
        f[b + 375] = static_cast<uint8_t>(0xC8 | s.disp);
        f[b + 376] = static_cast<uint8_t>(0xFC | s.bcsys);
    }
    return f;
}

uint32_t Detect(const std::vector<uint8_t>& f, int32_t height = 576) {
    return DVDetectType(f.data(), static_cast<uint32_t>(f.size()), height);
}

TEST(DetectType, CommittedClips) {
    for (size_t n = 0; n < difkit_test::kFixtureCount; ++n) {
        const auto& fx = difkit_test::kFixtures[n];
        const std::vector<uint8_t> f = difkit_test::FixtureFrame(fx.file, fx.frameBytes);
        ASSERT_FALSE(f.empty()) << fx.file;
        const bool wide = std::string(fx.file).find("_wide") != std::string::npos;
        const uint32_t want = F | (wide ? W : 0) | static_cast<uint32_t>(fx.typeByte);
        // Packs are found, so the destination height plays no part.
        for (int32_t h : {fx.height, 0, 720}) EXPECT_EQ(Detect(f, h), want) << fx.file << " height " << h << std::hex;
    }
}

struct Case {
    const char* what;
    FrameHeader header;
    uint32_t size;
    uint32_t want;
};

void RunCases(const Case* cases, size_t count) {
    for (size_t n = 0; n < count; ++n) {
        const Case& c = cases[n];
        EXPECT_EQ(Detect(Build(c.header, c.size)), c.want) << c.what << std::hex << " got 0x";
    }
}

TEST(DetectType, HeaderVariantsStandardDefinition) {
    FrameHeader mixedApt = Header(1, 1, 0x20);
    mixedApt.apt[3] = 0;
    const Case cases[] = {
        {"625/50 4:2:0", Header(1, 0, 0x20), 144000, F | 0x00},
        {"625/50 314M", Header(1, 1, 0x20), 144000, F | 0x02},
        {"625/50 APT 1,1,1,0", mixedApt, 144000, F | 0x00},
        {"525/60 APT 0", Header(0, 0, 0x00), 120000, F | 0x03},
        {"525/60 314M", Header(0, 1, 0x00), 120000, F | 0x03},
        {"625/50 STYPE 4", Header(1, 0, 0x24), 288000, F | 0x04},
        {"625/50 STYPE 4 314M", Header(1, 1, 0x24), 288000, F | 0x04},
        {"525/60 STYPE 4", Header(0, 1, 0x04), 240000, F | 0x05},
        {"625/50 STYPE 1", Header(1, 0, 0x21), 144000, F | 0x00},
        {"625/50 STYPE 2 314M", Header(1, 1, 0x22), 144000, F | 0x02},
        {"STYPE 0x12 is not high definition", Header(1, 1, 0x32), 144000, F | 0x02},
        {"525/60 STYPE 1", Header(0, 0, 0x01), 120000, F | 0x03},
    };
    RunCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(DetectType, HeaderVariantsHighDefinition) {
    const Case cases[] = {
        {"1080/50 STYPE 0x14", Header(1, 1, 0x34), 576000, F | 0x24},
        {"1080/50 STYPE 0x15", Header(1, 1, 0x35), 576000, F | 0x24},
        {"1080/60 STYPE 0x14", Header(0, 1, 0x14), 480000, F | 0x25},
        {"1080/60 STYPE 0x15", Header(0, 1, 0x15), 480000, F | 0x25},
        {"720/50", Header(1, 1, 0x38), 288000, F | 0x14},
        {"720/60", Header(0, 1, 0x18), 240000, F | 0x15},
        {"HD STYPE 0x10, 50 Hz", Header(1, 1, 0x30), 576000, F | 0x00},
        {"HD STYPE 0x1C, 60 Hz", Header(0, 1, 0x1C), 480000, F | 0x01},
        {"HD ignores aspect",
         [] {
             FrameHeader s = Header(1, 1, 0x34);
             s.disp = 2;
             return s;
         }(),
         576000, F | 0x24},
    };
    RunCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(DetectType, FirstByteKinds) {
    auto kind = [](uint8_t b0, int apt, uint8_t vs3) {
        FrameHeader s = Header(kNoHeader, 0, vs3);
        s.b0 = b0;
        s.dsf = kNoHeader;
        if (apt) {
            s.dsf = 1;  // writes bytes 3-7 (DSF 625/50, APT 1) that these kinds must ignore
            for (auto& a : s.apt) a = 1;
        }
        return s;
    };
    const Case cases[] = {
        // '?' (subcode first): packs 80 bytes earlier, never FULL_SEQUENCES, no DSF/APT.
        {"? 625/50", kind(0x3F, 0, 0x20), 143040, 0x00},
        {"? 625/50 bytes 4-7 ignored", kind(0x3F, 1, 0x20), 143040, 0x00},
        {"? 525/60 byte 3 ignored", kind(0x3F, 1, 0x00), 143040, 0x03},
        {"? 625/50 STYPE 4", kind(0x3F, 0, 0x24), 286080, 0x04},
        {"? 525/60 STYPE 4", kind(0x3F, 0, 0x04), 238400, 0x05},
        {"? 1080/50", kind(0x3F, 0, 0x34), 572160, 0x24},
        {"? 720/60", kind(0x3F, 0, 0x18), 238400, 0x15},
        // Neither kind: packs at 448/453 as with a header, FULL_SEQUENCES, no DSF/APT.
        {"0x00 first 625/50, APT ignored", kind(0x00, 1, 0x20), 144000, F | 0x00},
        {"0x5F first 525/60", kind(0x5F, 0, 0x00), 120000, F | 0x03},
        {"0x9F counts as header", kind(0x9F, 1, 0x20), 144000, F | 0x02},
    };
    RunCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(DetectType, HeaderPackDisagreementDecidedByLength) {
    const FrameHeader hdr50pack60 = Header(1, 0, 0x00);
    const FrameHeader hdr60pack50 = Header(0, 0, 0x20);
    const FrameHeader dv50hdr50pack60 = Header(1, 0, 0x04);
    const FrameHeader hd1080hdr50pack60 = Header(1, 1, 0x14);
    const FrameHeader hd1080hdr60pack50 = Header(0, 1, 0x34);
    const FrameHeader hd720hdr50pack60 = Header(1, 1, 0x18);
    const Case cases[] = {
        {"SD 120000", hdr50pack60, 120000, F | 0x03},
        {"SD 119200", hdr50pack60, 119200, F | 0x03},
        {"SD 240000", hdr50pack60, 240000, F | 0x03},
        // The header-less 525/60 50 Mb/s size (20 x 11920) also counts as 60 Hz.
        {"SD 238400", hdr50pack60, 238400, F | 0x03},
        {"SD 144000", hdr50pack60, 144000, F | 0x00},
        {"SD 288000", hdr50pack60, 288000, F | 0x00},
        {"SD 143040", hdr50pack60, 143040, F | 0x00},
        {"SD 480000", hdr50pack60, 480000, F | 0x00},
        {"SD pack 50, 120000", hdr60pack50, 120000, F | 0x03},
        {"SD pack 50, 144000", hdr60pack50, 144000, F | 0x00},
        {"DV50 240000", dv50hdr50pack60, 240000, F | 0x05},
        {"DV50 238400", dv50hdr50pack60, 238400, F | 0x05},
        {"DV50 288000", dv50hdr50pack60, 288000, F | 0x04},
        {"HD 480000", hd1080hdr50pack60, 480000, F | 0x25},
        {"HD 240000", hd1080hdr50pack60, 240000, F | 0x25},
        {"HD 576000", hd1080hdr50pack60, 576000, F | 0x24},
        {"HD 120000 is not an HD 60 Hz size", hd1080hdr50pack60, 120000, F | 0x24},
        {"HD 119200 is not an HD 60 Hz size", hd1080hdr50pack60, 119200, F | 0x24},
        {"HD pack 50, 480000", hd1080hdr60pack50, 480000, F | 0x25},
        {"HD pack 50, 576000", hd1080hdr60pack50, 576000, F | 0x24},
        {"720 240000", hd720hdr50pack60, 240000, F | 0x15},
        {"720 288000", hd720hdr50pack60, 288000, F | 0x14},
    };
    RunCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(DetectType, WideFromDisplayModeAndBroadcastSystem) {
    struct Aspect {
        uint8_t disp, bcsys;
        bool wide;
    };
    const Aspect aspects[] = {{2, 0, true},  {6, 1, true},  {7, 1, true},  {2, 1, false}, {6, 0, false}, {7, 0, false},
                              {0, 0, false}, {1, 0, false}, {2, 2, false}, {7, 3, false}, {0, 1, false}, {4, 0, false}};
    for (const Aspect& a : aspects) {
        for (uint8_t b0 : {uint8_t{0x1F}, uint8_t{0x3F}}) {
            FrameHeader s = Header(b0 == 0x3F ? kNoHeader : 1, 0, 0x20);
            s.b0 = b0;
            s.disp = a.disp;
            s.bcsys = a.bcsys;
            const uint32_t base = b0 == 0x3F ? 0 : F;
            EXPECT_EQ(Detect(Build(s, 144000)), base | (a.wide ? W : 0))
                << "disp " << int(a.disp) << " bcsys " << int(a.bcsys) << " b0 " << int(b0);
        }
    }
}

TEST(DetectType, LengthFallbackOnZeroFrames) {
    struct Z {
        uint32_t size;
        int32_t height;
        uint32_t want;
    };
    const Z cases[] = {
        {144000, 576, 0x4000},  {120000, 480, 0x4003}, {119200, 480, 0x0001}, {240000, 720, 0x4015},
        {240000, 480, 0x4005},  {288000, 720, 0x4014}, {288000, 576, 0x4004}, {480000, 1080, 0x4025},
        {576000, 1080, 0x4024}, {238400, 480, 0x0003}, {360000, 480, 0x4001}, {143040, 576, 0x0000},
        {1000, 576, 0x0000},
    };
    for (const Z& z : cases) {
        const std::vector<uint8_t> f(z.size, 0);
        EXPECT_EQ(Detect(f, z.height), z.want) << z.size << " height " << z.height << std::hex;
    }
}

TEST(DetectType, MissingPacksFallBackAndDropFirstBlockFlags) {
    // A '?' frame whose packs are absent takes FULL_SEQUENCES from the 144000 length,
    // and a header frame loses its header's DSF/APT.
    FrameHeader q = Header(kNoHeader, 0, 0x20);
    q.b0 = 0x3F;
    q.packs = false;
    EXPECT_EQ(Detect(Build(q, 144000)), F | 0x00);

    FrameHeader onlySource = Header(1, 1, 0x20);
    std::vector<uint8_t> f = Build(onlySource, 119200);
    f[80 + 373] = 0x62;
    EXPECT_EQ(Detect(f), 0x01u);
    f[80 + 373] = 0x61;
    f[80 + 368] = 0x00;
    EXPECT_EQ(Detect(f), 0x01u);

    // Packs written at the header position are not seen in a '?' frame.
    std::vector<uint8_t> g = Build(Header(kNoHeader, 0, 0x00), 119200);
    g[0] = 0x3F;
    EXPECT_EQ(Detect(g, 480), 0x01u);
}

// Exact-size heap copy so that a sanitizer sees any read past the end.
uint32_t DetectExact(const std::vector<uint8_t>& src, uint32_t size, int32_t height = 576) {
    std::unique_ptr<uint8_t[]> p(new uint8_t[size]);
    if (size) std::memcpy(p.get(), src.data(), size);
    return DVDetectType(p.get(), size, height);
}

TEST(DetectType, ShortFramesReadOnlyWhatTheyHave) {
    EXPECT_EQ(DVDetectType(nullptr, 0, 576), 0x4001u);
    EXPECT_EQ(DVDetectType(nullptr, 144000, 576), 0x4000u);
    EXPECT_EQ(DVDetectType(nullptr, 120000, 480), 0x4003u);

    // Header frame (packs end at byte 456) and '?' frame (packs end at byte 376): shorter
    // than that, the packs are absent and the length decides (0 -> 0x4001, else 0x00).
    const std::vector<uint8_t> hdr = Build(Header(1, 1, 0x20), 1000);
    FrameHeader qs = Header(kNoHeader, 0, 0x00);
    qs.b0 = 0x3F;
    const std::vector<uint8_t> q = Build(qs, 1000);
    for (uint32_t size : {0u,   1u,   3u,   4u,   7u,   8u,   368u, 371u, 374u, 376u, 377u,
                          447u, 448u, 449u, 452u, 453u, 454u, 455u, 456u, 457u, 458u}) {
        const uint32_t fallback = size == 0 ? 0x4001u : 0x0000u;
        EXPECT_EQ(DetectExact(hdr, size), size >= 457 ? (F | 0x02) : fallback) << "header " << size;
        EXPECT_EQ(DetectExact(q, size), size >= 377 ? 0x03u : fallback) << "? " << size;
    }

    // A real frame cut short.
    const std::vector<uint8_t> real = difkit_test::FixtureFrame("sd625_411.dv", 144000);
    ASSERT_FALSE(real.empty());
    for (uint32_t size : {1u, 7u, 8u, 80u, 447u, 448u, 456u}) EXPECT_EQ(DetectExact(real, size), 0x00u) << size;
    EXPECT_EQ(DetectExact(real, 457), F | 0x02);
    EXPECT_EQ(DetectExact(real, 12000), F | 0x02);
}

// 16:9 as detection flags it (the decode geometry) and as the information records report
// it: they disagree only for DISP 2 with BCSYS other than 0 in a frame whose header
// block's application IDs are all 1.
TEST(DetectType, WideRulesOfDecodeAndInfo) {
    const struct {
        int disp, bcsys;
        bool idsAllOne, decodeWide, infoWide;
    } cases[] = {
        {2, 0, false, true, true}, {2, 0, true, true, true},   {2, 1, false, false, false},
        {2, 1, true, false, true}, {2, 3, true, false, true},  {6, 1, false, true, true},
        {7, 1, true, true, true},  {6, 0, true, false, false}, {0, 0, true, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(difkit::DVWideForDecode(c.disp, c.bcsys), c.decodeWide) << c.disp << "/" << c.bcsys;
        EXPECT_EQ(difkit::DVWideForInfo(c.disp, c.bcsys, c.idsAllOne), c.infoWide)
            << c.disp << "/" << c.bcsys << " ids " << c.idsAllOne;
    }

    // The disagreeing case end to end: a 625/50 4:1:1 frame, application IDs 1, DISP 2,
    // BCSYS 1.
    FrameHeader h = Header(1, 1, 0x20);
    h.disp = 2;
    h.bcsys = 1;
    std::vector<uint8_t> f = Build(h, 144000);
    f[6] &= 0x7F;  // TF2 clear: the frame carries video
    EXPECT_EQ(Detect(f) & W, 0u);
    DVVideoInfo info{};
    int32_t hasAudio = 0;
    ASSERT_EQ(DVGetInfo(f.data(), static_cast<int32_t>(f.size()), &info, nullptr, &hasAudio), 0);
    EXPECT_EQ(info.aspectX, 16);
    EXPECT_EQ(info.aspectY, 9);
    // BCSYS 0: both call it wide.
    f = Build(
        [&] {
            FrameHeader g = h;
            g.bcsys = 0;
            return g;
        }(),
        144000);
    f[6] &= 0x7F;
    EXPECT_EQ(Detect(f) & W, W);
}

}  // namespace
