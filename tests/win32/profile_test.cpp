// SPDX-License-Identifier: BSD-2-Clause
// The processor-feature override through the real Windows profile: the value is
// written with WriteProfileStringA, read by the library with GetProfileStringA before
// every decode, and the value that was there before is put back afterwards.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <difkit/difkit.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cpu_features.h"
#include "support/decode_support.h"
#include "support/fixtures.h"

namespace {

using namespace difkit_test;

constexpr char kSection[] = "DVCODEC";
constexpr char kKey[] = "CPUFeatures";

// Saves the profile value at the start and restores it (or removes it again) at the end.
class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        // A default no real value can hold tells a missing value from an empty one.
        char buf[512];
        GetProfileStringA(kSection, kKey, "\x01missing", buf, sizeof buf);
        hadOld_ = std::string(buf) != "\x01missing";
        if (hadOld_) old_ = buf;
    }
    void TearDown() override {
        ASSERT_TRUE(WriteProfileStringA(kSection, kKey, hadOld_ ? old_.c_str() : nullptr));
        char buf[512];
        GetProfileStringA(kSection, kKey, "\x01missing", buf, sizeof buf);
        EXPECT_EQ(std::string(buf), hadOld_ ? old_ : std::string("\x01missing"));
    }
    static void Set(const char* value) { ASSERT_TRUE(WriteProfileStringA(kSection, kKey, value)); }
    static void Remove() { ASSERT_TRUE(WriteProfileStringA(kSection, kKey, nullptr)); }

    std::string old_;
    bool hadOld_ = false;
};

TEST_F(Profile, ListsReplaceDetection) {
    struct Case {
        const char* value;
        uint32_t word;
    };
    const Case cases[] = {
        {"sse2", 0x2007}, {"SSE2, mmx", 0x2027}, {"Mmx, SSE2", 0x2027}, {"sse", 0x607},
        {"Auto", 0x7},    {"mmx", 0x27},         {"nonsense", 0x7},     {"Sse3 HT K6_MTRR P6_MTRR", 0xD807},
    };
    for (const Case& c : cases) {
        Set(c.value);
        EXPECT_EQ(difkit::DVGetCPUFeatures(), c.word) << c.value;
    }
    // 255 bytes reach the library: the list ends in "sse2", or one byte longer is cut
    // inside it.
    Set((std::string(251, ',') + "sse2").c_str());
    EXPECT_EQ(difkit::DVGetCPUFeatures(), 0x2007u);
    Set((std::string(252, ',') + "sse2").c_str());
    EXPECT_EQ(difkit::DVGetCPUFeatures(), 0x607u);
}

TEST_F(Profile, EmptyAutoOrMissingValueDetects) {
    const uint32_t detected = difkit::DVDetectCPUFeatures();
    EXPECT_TRUE(detected & difkit::DV_CPU_SSE2);
    Set("");
    EXPECT_EQ(difkit::DVGetCPUFeatures(), detected);
    Set("auto");
    EXPECT_EQ(difkit::DVGetCPUFeatures(), detected);
    Remove();
    EXPECT_EQ(difkit::DVGetCPUFeatures(), detected);
}

// Decodes frame 0 of the 625/50 4:2:0 clip into UYVY.
DecodeResult decodeClip(const std::vector<uint8_t>& frame, DVDecHandle* handle) {
    DecodeRequest r;
    r.frame = frame.data();
    r.frameSize = static_cast<uint32_t>(frame.size());
    r.width = 720;
    r.height = 576;
    r.handle = handle;
    return Decode(r);
}

TEST_F(Profile, DecodesFollowTheValue) {
    const std::vector<uint8_t> frame = FixtureFrame("sd625_420.dv", 144000);
    ASSERT_FALSE(frame.empty());
    Remove();
    const DecodeResult detected = decodeClip(frame, nullptr);
    ASSERT_EQ(detected.status, 1);

    Set("mmx");  // no SSE2: refused, nothing written
    const DecodeResult refused = decodeClip(frame, nullptr);
    EXPECT_EQ(refused.status, 0);
    EXPECT_TRUE(refused.guardsIntact);
    EXPECT_EQ(refused.picture, std::vector<uint8_t>(refused.picture.size(), 0x5A));

    for (const char* value : {"sse2", "Mmx, SSE2"}) {
        Set(value);
        const DecodeResult got = decodeClip(frame, nullptr);
        EXPECT_EQ(got.status, 1) << value;
        EXPECT_EQ(FirstDifference(got.picture, detected.picture), -1) << value;
    }
}

// The value is read before every frame: a change between two frames on one handle (with
// its persistent workers) applies to the very next one.
TEST_F(Profile, ChangeBetweenFramesTakesEffectAtOnce) {
    const std::vector<uint8_t> frame = FixtureFrame("sd625_420.dv", 144000);
    ASSERT_FALSE(frame.empty());
    DVDecHandle* h = DVNewDec();
    ASSERT_NE(h, nullptr);
    const struct {
        const char* value;
        int status;
    } steps[] = {{"sse2", 1}, {"mmx", 0}, {"Mmx, SSE2", 1}, {"sse", 0}, {"", 1}, {"mmx", 0}, {"sse2", 1}};
    std::vector<uint8_t> first;
    for (const auto& s : steps) {
        Set(s.value);
        const DecodeResult got = decodeClip(frame, h);
        EXPECT_EQ(got.status, s.status) << "value \"" << s.value << "\"";
        if (s.status == 1) {
            if (first.empty()) first = got.picture;
            EXPECT_EQ(FirstDifference(got.picture, first), -1) << s.value;
        }
    }
    DVDoneDec(h);
}

}  // namespace
