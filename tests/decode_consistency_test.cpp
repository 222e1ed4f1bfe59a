// SPDX-License-Identifier: BSD-2-Clause
// One picture whatever the route: thread count, export, pitch sign, kernel set and
// FourCC alias must not change a byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "driver/driver.h"
#include "base/kernel_isa.h"
#include "support/decode_support.h"
#include "support/fixtures.h"

namespace {

using namespace difkit_test;

const char* const kFormats[] = {"UYVY", "YUY2", "VUYA", "BGR3", "BGR4", "R555", "R565", "R24C", "R32C"};

// Destination of a fixture at full or half resolution. A 16:9 half-size 525-line
// picture is centred in 288 lines; a 16:9 625-line one has no half-size letterbox that
// fits 288 lines, so it is decoded ignoring the signal.
void destination(const FixtureInfo& f, bool half, int* w, int* h, uint32_t* flags) {
    int fw = 720, fh = f.height;
    if (f.height == 720) fw = 1280;
    if (f.height == 1080) fw = 1920;
    *w = half ? fw / 2 : fw;
    *h = half ? fh / 2 : fh;
    *flags = 0;
    if (half && std::string(f.file).find("_wide") != std::string::npos) {
        if (f.height == 480) *h = 288;
        else *flags = DVDEC_NO_WIDE;
    }
}

struct ThreadOverride {
    explicit ThreadOverride(int n) { difkit::DVSetThreadCountOverride(n); }
    ~ThreadOverride() { difkit::DVSetThreadCountOverride(0); }
};

struct ScalarKernels {
    explicit ScalarKernels(bool on) { difkit::DVForceScalarKernels(on); }
    ~ScalarKernels() { difkit::DVForceScalarKernels(false); }
};

class PerFixture : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        info_ = &kFixtures[GetParam()];
        frame_ = FixtureFrame(info_->file, info_->frameBytes);
        ASSERT_FALSE(frame_.empty());
    }
    DecodeRequest request(bool half, const char* fourcc) const {
        DecodeRequest r;
        r.frame = frame_.data();
        r.frameSize = static_cast<uint32_t>(frame_.size());
        destination(*info_, half, &r.width, &r.height, &r.flags);
        r.fourcc = fourcc;
        return r;
    }
    const FixtureInfo* info_ = nullptr;
    std::vector<uint8_t> frame_;
};

TEST_P(PerFixture, ThreadsExportsAndPitchGiveOnePicture) {
    DVDecHandle* handle = DVNewDec();
    ASSERT_NE(handle, nullptr);
    for (const char* fmt : kFormats) {
        for (bool half : {false, true}) {
            DecodeRequest base = request(half, fmt);
            base.flags |= DVDEC_SINGLE_THREAD;
            const DecodeResult ref = Decode(base);
            ASSERT_EQ(ref.status, 1) << info_->file << " " << fmt << " half " << half;
            ASSERT_TRUE(ref.guardsIntact);
            for (int threads : {1, 2, 3, 8}) {
                ThreadOverride force(threads == 1 ? 0 : threads);
                for (bool withHandle : {false, true}) {
                    for (bool negative : {false, true}) {
                        DecodeRequest r = base;
                        if (threads != 1) r.flags &= ~DVDEC_SINGLE_THREAD;
                        r.handle = withHandle ? handle : nullptr;
                        r.negativePitch = negative;
                        // Another fill shows pixels left unwritten (a letterboxed picture
                        // legitimately leaves lines alone).
                        if (r.height == info_->height || r.height * 2 == info_->height) r.fill = 0xA7;
                        const DecodeResult got = Decode(r);
                        SCOPED_TRACE(std::string(info_->file) + " " + fmt + (half ? " half" : " full") + " threads " +
                                     std::to_string(threads) + (withHandle ? " handle" : " no handle") +
                                     (negative ? " pitch<0" : " pitch>0"));
                        EXPECT_EQ(got.status, 1);
                        EXPECT_TRUE(got.guardsIntact);
                        EXPECT_EQ(FirstDifference(got.picture, ref.picture), -1);
                    }
                }
            }
        }
    }
    DVDoneDec(handle);
}

TEST_P(PerFixture, ScalarAndVectorKernelsAgree) {
    for (const char* fmt : kFormats) {
        for (bool half : {false, true}) {
            DecodeRequest r = request(half, fmt);
            DecodeResult vec, sc;
            {
                ScalarKernels off(false);
                vec = Decode(r);
            }
            {
                ScalarKernels on(true);
                sc = Decode(r);
            }
            SCOPED_TRACE(std::string(info_->file) + " " + fmt + (half ? " half" : " full"));
            EXPECT_EQ(vec.status, 1);
            EXPECT_EQ(sc.status, 1);
            EXPECT_EQ(FirstDifference(vec.picture, sc.picture), -1);
        }
    }
}

TEST_P(PerFixture, FourccAliasesAndByteOrders) {
    for (bool half : {false, true}) {
        const DecodeResult uyvy = Decode(request(half, "UYVY"));
        const DecodeResult yuy2 = Decode(request(half, "YUY2"));
        const DecodeResult bgr4 = Decode(request(half, "BGR4"));
        ASSERT_EQ(uyvy.status, 1);
        EXPECT_EQ(FirstDifference(Decode(request(half, "UyVy")).picture, uyvy.picture), -1);
        EXPECT_EQ(FirstDifference(Decode(request(half, "YUYV")).picture, yuy2.picture), -1);
        EXPECT_EQ(FirstDifference(Decode(request(half, "YuYv")).picture, yuy2.picture), -1);
        EXPECT_EQ(FirstDifference(Decode(request(half, "BGRA")).picture, bgr4.picture), -1);
        std::vector<uint8_t> swapped = uyvy.picture;
        for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
        EXPECT_EQ(FirstDifference(swapped, yuy2.picture), -1);
    }
}

// Reading one byte past the frame faults: every type decodes from a frame that ends at
// an unreadable page, at full and half size, giving the same picture.
TEST_P(PerFixture, NoReadPastTheFrame) {
    GuardedFrame guarded(frame_);
    ASSERT_NE(guarded.data(), nullptr);
    for (bool half : {false, true}) {
        for (int threads : {1, 3}) {
            ThreadOverride force(threads);
            DecodeRequest r = request(half, "UYVY");
            const DecodeResult plain = Decode(r);
            r.frame = guarded.data();
            const DecodeResult edge = Decode(r);
            EXPECT_EQ(edge.status, 1);
            EXPECT_EQ(FirstDifference(edge.picture, plain.picture), -1);
        }
    }
}

// A standard-definition picture in a taller destination fills its own lines exactly as
// in a destination of its height, on every path (the full-size 4:1:1 band path too), and
// leaves the lines below it as they were.
TEST(TallerDestination, LinesBelowThePictureStayAsTheyWere) {
    for (size_t i = 0; i < kFixtureCount; ++i) {
        const FixtureInfo& f = kFixtures[i];
        if (f.height > 576) continue;
        const std::vector<uint8_t> frame = FixtureFrame(f.file, f.frameBytes);
        ASSERT_FALSE(frame.empty());
        for (const char* fmt : kFormats) {
            DecodeRequest r;
            r.frame = frame.data();
            r.frameSize = static_cast<uint32_t>(frame.size());
            r.width = 720;
            r.height = f.height;
            r.fourcc = fmt;
            const DecodeResult ref = Decode(r);
            ASSERT_EQ(ref.status, 1) << f.file << " " << fmt;
            const size_t pictureBytes = ref.picture.size();
            for (int threads : {1, 8}) {
                ThreadOverride force(threads);
                for (bool negative : {false, true}) {
                    for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xA7}}) {
                        SCOPED_TRACE(std::string(f.file) + " " + fmt + " threads " + std::to_string(threads) +
                                     (negative ? " pitch<0" : " pitch>0") + " fill " + std::to_string(fill));
                        DecodeRequest t = r;
                        t.height = f.height == 480 ? 576 : f.height + 24;
                        t.negativePitch = negative;
                        t.fill = fill;
                        const DecodeResult got = Decode(t);
                        EXPECT_EQ(got.status, 1);
                        EXPECT_TRUE(got.guardsIntact);
                        ASSERT_GT(got.picture.size(), pictureBytes);
                        const std::vector<uint8_t> top(got.picture.begin(), got.picture.begin() + pictureBytes);
                        EXPECT_EQ(FirstDifference(top, ref.picture), -1);
                        const auto below = std::find_if(got.picture.begin() + pictureBytes, got.picture.end(),
                                                        [fill](uint8_t v) { return v != fill; });
                        EXPECT_EQ(below - got.picture.begin(), static_cast<long>(got.picture.size()))
                            << "first written byte below the picture";
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PerFixture, ::testing::Range<size_t>(0, kFixtureCount),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                             std::string n = kFixtures[i.param].file;
                             return n.substr(0, n.find('.'));
                         });

}  // namespace
