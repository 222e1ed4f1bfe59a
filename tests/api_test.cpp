// SPDX-License-Identifier: BSD-2-Clause
// The exported surface: handles, the FourCC gate, argument refusals, the handle lock
// and the extension query.
#include <difkit/difkit.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "base/out_format.h"
#include "support/fixtures.h"

namespace {

constexpr uint32_t cc(const char (&s)[5]) { return DIFKIT_FOURCC(s[0], s[1], s[2], s[3]); }

TEST(FourCC, AcceptedCodesMapToTheirFormats) {
    struct Case {
        const char* text;
        uint32_t value;  // the little-endian value callers pass
        uint32_t format;
    };
    const Case cases[] = {
        {"YUY2", 0x32595559, 0x2332},  {"YUYV", 0x56595559, 0x2332},  {"UYVY", 0x59565955, 0x2331},
        {"BGR3", 0x33524742, 0x3320},  {"BGR4", 0x34524742, 0x4323},  {"BGRA", 0x41524742, 0x4323},
        {"R555", 0x35353552, 0x2326},  {"R565", 0x35363552, 0x2325},  {"VUYA", 0x41595556, 0x4330},
        {"R24C", 0x43343252, 0x13320}, {"R32C", 0x43323352, 0x14323}, {"YuYv", 0x76597559, 0x12332},
        {"UyVy", 0x79567955, 0x12331},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DIFKIT_FOURCC(c.text[0], c.text[1], c.text[2], c.text[3]), c.value) << c.text;
        EXPECT_EQ(static_cast<uint32_t>(difkit::DVFormatFromFourCC(c.value)), c.format) << c.text;
    }
}

TEST(FourCC, OtherSpellingsAreRefused) {
    for (const char* s : {"yuy2", "Yuy2", "YUy2", "uyvy", "UYVy", "yuyv", "YUyV", "bgra", "BGRa", "bgr3", "r555",
                          "vuya", "r24c", "R24c", "r32c", "AYUV", "RGB ", "I420"})
        EXPECT_EQ(difkit::DVFormatFromFourCC(DIFKIT_FOURCC(s[0], s[1], s[2], s[3])), difkit::DVOutNone) << s;
    EXPECT_EQ(difkit::DVFormatFromFourCC(0), difkit::DVOutNone);
    EXPECT_EQ(difkit::DVFormatFromFourCC(0xFFFFFFFFu), difkit::DVOutNone);
}

TEST(Handle, CreateAndDestroy) {
    DVDoneDec(nullptr);  // no effect
    DVDecHandle* h = DVNewDec();
    ASSERT_NE(h, nullptr);
    DVDoneDec(h);  // never decoded: nothing to wait for
    // Handles are independent.
    DVDecHandle* a = DVNewDec();
    DVDecHandle* b = DVNewDec();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    DVDoneDec(b);
    DVDoneDec(a);
}

TEST(Init, RepeatedAndConcurrentCallsReturn) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([] { InitDVDec(); });
    for (std::thread& t : threads) t.join();
    InitDVDec();
    InitDVDec();
}

// A frame and a destination big enough for it, both filled with a marker.
struct Picture {
    std::vector<uint8_t> frame = difkit_test::FixtureFrame("sd625_420.dv", 144000);
    std::vector<uint8_t> dst = std::vector<uint8_t>(720 * 2 * 576, 0xAB);
    bool untouched() const {
        for (uint8_t b : dst)
            if (b != 0xAB) return false;
        return true;
    }
};

TEST(Decode, BadArgumentsAreRefusedWithoutWriting) {
    Picture p;
    ASSERT_FALSE(p.frame.empty());
    const uint8_t* f = p.frame.data();
    const uint32_t n = static_cast<uint32_t>(p.frame.size());
    uint8_t* d = p.dst.data();
    const uint32_t uyvy = cc("UYVY");
    DVDecHandle* h = DVNewDec();
    ASSERT_NE(h, nullptr);

    EXPECT_EQ(DVDecompressBuffer(nullptr, f, n, d, 1440, 720, 576, 0, uyvy, 0, nullptr), 0);
    EXPECT_EQ(DVDecompressBuffer(h, nullptr, n, d, 1440, 720, 576, 0, uyvy, 0, nullptr), 0);
    EXPECT_EQ(DVDecompressBuffer(h, f, n, nullptr, 1440, 720, 576, 0, uyvy, 0, nullptr), 0);
    EXPECT_EQ(DVDecompressBuffer(h, f, n, d, 1440, 0, 576, 0, uyvy, 0, nullptr), 0);
    EXPECT_EQ(DVDecompressBuffer(h, f, n, d, 1440, 720, -576, 0, uyvy, 0, nullptr), 0);
    EXPECT_EQ(DecompressBuffer_DV(nullptr, n, d, 1440, 720, 576, 0, uyvy, 0, nullptr), 0);
    EXPECT_EQ(DecompressBuffer_DV(f, n, nullptr, 1440, 720, 576, 0, uyvy, 0, nullptr), 0);
    EXPECT_EQ(DecompressBuffer_DV(f, n, d, 1440, -720, 576, 0, uyvy, 0, nullptr), 0);
    for (const char* s : {"yuy2", "uyvy", "bgra", "AYUV"}) {
        const uint32_t bad = DIFKIT_FOURCC(s[0], s[1], s[2], s[3]);
        EXPECT_EQ(DVDecompressBuffer(h, f, n, d, 1440, 720, 576, 0, bad, 0, nullptr), 0) << s;
        EXPECT_EQ(DecompressBuffer_DV(f, n, d, 1440, 720, 576, 0, bad, 0, nullptr), 0) << s;
    }
    EXPECT_TRUE(p.untouched());
    DVDoneDec(h);
}

TEST(Decode, RefusedFourCCLeavesTheHandleUnlocked) {
    Picture p;
    ASSERT_FALSE(p.frame.empty());
    DVDecHandle* h = DVNewDec();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DVDecompressBuffer(h, p.frame.data(), 144000, p.dst.data(), 1440, 720, 576, 0, cc("yuy2"), 0, nullptr),
              0);
    // The lock is recursive, so only another thread can tell whether it was left. The
    // thread is detached: if it stays blocked, the test fails instead of hanging.
    std::promise<int32_t> done;
    std::future<int32_t> result = done.get_future();
    std::thread([h, &p, &done] {
        done.set_value(
            DVDecompressBuffer(h, p.frame.data(), 144000, p.dst.data(), 1440, 720, 576, 0, cc("UYVY"), 0, nullptr));
    }).detach();
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "a decode on the same handle stayed blocked after a refused FourCC";
        std::_Exit(1);  // the blocked thread still uses p and h
    }
    result.get();
    DVDoneDec(h);
}

// Decodes from several threads on one handle are serialised by its lock: each must give
// the handle-less result, as if it had been alone.
TEST(Decode, ConcurrentCallsOnOneHandleAreSerialised) {
    Picture p;
    ASSERT_FALSE(p.frame.empty());
    const size_t bytes = 720 * 2 * 576;
    std::vector<uint8_t> reference(bytes, 0);
    ASSERT_EQ(DecompressBuffer_DV(p.frame.data(), 144000, reference.data(), 1440, 720, 576, 0, cc("UYVY"), 0, nullptr),
              1);
    DVDecHandle* h = DVNewDec();
    ASSERT_NE(h, nullptr);
    constexpr int kThreads = 4, kFrames = 3;
    std::vector<std::vector<uint8_t>> out(kThreads * kFrames, std::vector<uint8_t>(bytes, 0));
    std::vector<int32_t> status(kThreads * kFrames, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = t * kFrames; i < (t + 1) * kFrames; ++i)
                status[i] = DVDecompressBuffer(h, p.frame.data(), 144000, out[i].data(), 1440, 720, 576, 0, cc("UYVY"),
                                               0, nullptr);
        });
    for (std::thread& t : threads) t.join();
    DVDoneDec(h);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(status[i], 1) << "call " << i;
        EXPECT_TRUE(out[i] == reference) << "call " << i;
    }
}

// Codes that name the same format decode to the same bytes.
TEST(Decode, VariantCodesGiveIdenticalOutput) {
    Picture p;
    ASSERT_FALSE(p.frame.empty());
    const char* pairs[][2] = {{"YUY2", "YUYV"}, {"YUY2", "YuYv"}, {"UYVY", "UyVy"}, {"BGR4", "BGRA"}};
    for (const auto& pair : pairs) {
        const int bpp = pair[0][0] == 'B' ? 4 : 2;
        std::vector<uint8_t> a(720 * 576 * bpp, 0x11), b(720 * 576 * bpp, 0x22);
        const uint32_t ca = DIFKIT_FOURCC(pair[0][0], pair[0][1], pair[0][2], pair[0][3]);
        const uint32_t cb = DIFKIT_FOURCC(pair[1][0], pair[1][1], pair[1][2], pair[1][3]);
        EXPECT_EQ(DecompressBuffer_DV(p.frame.data(), 144000, a.data(), 720 * bpp, 720, 576, 0, ca, 0, nullptr), 1)
            << pair[0];
        EXPECT_EQ(DecompressBuffer_DV(p.frame.data(), 144000, b.data(), 720 * bpp, 720, 576, 0, cb, 0, nullptr), 1)
            << pair[1];
        EXPECT_TRUE(a == b) << pair[0] << " vs " << pair[1];
    }
}

TEST(ApiExt, OnlyIdOneHasAQueryFunction) {
    EXPECT_EQ(DVDecGetAPIExt(0), nullptr);
    EXPECT_EQ(DVDecGetAPIExt(2), nullptr);
    EXPECT_EQ(DVDecGetAPIExt(-1), nullptr);
    EXPECT_NE(DVDecGetAPIExt(1), nullptr);
}

TEST(ApiExt, QueriesWriteExactlyTheirBytes) {
    DVDecAPIExtProc query = DVDecGetAPIExt(1);
    ASSERT_NE(query, nullptr);
    struct Case {
        int32_t id;
        std::vector<uint8_t> bytes;  // written at the start of the buffer; the rest stays 0xFF
    };
    const Case cases[] = {
        {3, {1, 0, 0, 0}},
        {4, std::vector<uint8_t>(std::begin("8.0.0.46041"), std::end("8.0.0.46041") - 1)},
        {5, std::vector<uint8_t>(std::begin("QXPLATFORM_X64"), std::end("QXPLATFORM_X64") - 1)},
    };
    for (const Case& c : cases) {
        uint8_t buf[32];
        std::memset(buf, 0xFF, sizeof buf);
        ASSERT_EQ(query(c.id, buf), 0) << c.id;
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + c.bytes.size()), c.bytes) << c.id;
        for (size_t i = c.bytes.size(); i < sizeof buf; ++i) EXPECT_EQ(buf[i], 0xFF) << c.id << " byte " << i;
        EXPECT_EQ(query(c.id, nullptr), 1) << c.id;
    }
    for (int32_t id : {0, 1, 2, 6, -1, 0x7FFFFFFF}) {
        uint8_t buf[32];
        std::memset(buf, 0xFF, sizeof buf);
        EXPECT_EQ(query(id, buf), 1) << id;
        for (uint8_t b : buf) EXPECT_EQ(b, 0xFF) << id;
    }
}

}  // namespace
