// SPDX-License-Identifier: BSD-2-Clause
// Memory on a long run: 10,000 frames decoded on one handle leave the resident size
// where it was after the first frames. The frames rotate through the paths that allocate
// a work buffer per frame (the full-size 4:1:1 band buffer, the high-definition planes),
// on the calling thread, and one that places macroblocks straight into the destination,
// on the handle's persistent worker threads. Half size and small clips keep it short.
#include <gtest/gtest.h>
#include <unistd.h>

#include <difkit/difkit.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "support/fixtures.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DIFKIT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define DIFKIT_SANITIZED 1
#endif
#endif

// Resident size comes from Linux's /proc.
#if defined(__linux__)
namespace {

// Resident pages from /proc/self/statm; -1 where there is no /proc.
long ResidentPages() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long size = 0, resident = -1;
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = -1;
    std::fclose(f);
    return resident;
}

struct Job {
    std::vector<uint8_t> frame;
    int width, height;
    uint32_t flags;
};

TEST(DecodeMemory, ResidentSizeFlatOverTenThousandFramesOnOneHandle) {
#ifdef DIFKIT_SANITIZED
    GTEST_SKIP() << "a sanitizer keeps freed memory in quarantine; resident size says nothing here";
#endif
    if (ResidentPages() < 0) GTEST_SKIP() << "no /proc/self/statm here";
    const Job jobs[] = {
        {difkit_test::FixtureFrame("hd720_50.dv", 288000), 640, 360, DVDEC_NO_WIDE | DVDEC_SINGLE_THREAD},  // planes
        {difkit_test::FixtureFrame("sd525_411.dv", 120000), 720, 480, DVDEC_SINGLE_THREAD},  // band buffer
        {difkit_test::FixtureFrame("sd625_420.dv", 144000), 360, 288, DVDEC_NO_WIDE},        // direct, threads
    };
    const int rotation[10] = {0, 1, 1, 2, 2, 2, 2, 2, 2, 2};
    std::vector<uint8_t> picture(720 * 480 * 2);
    DVDecHandle* h = DVNewDec();
    ASSERT_NE(h, nullptr);
    const uint32_t uyvy = DIFKIT_FOURCC('U', 'Y', 'V', 'Y');
    auto decode = [&](int i) {
        const Job& j = jobs[rotation[i % 10]];
        return DVDecompressBuffer(h, j.frame.data(), static_cast<uint32_t>(j.frame.size()), picture.data(), j.width * 2,
                                  j.width, j.height, j.flags, uyvy, 0, nullptr);
    };
    constexpr int kWarmUp = 300, kFrames = 10000;
    for (int i = 0; i < kWarmUp; ++i) ASSERT_EQ(decode(i), 1) << "frame " << i;
    const long start = ResidentPages();
    long most = start;
    for (int i = kWarmUp; i < kFrames; ++i) {
        ASSERT_EQ(decode(i), 1) << "frame " << i;
        if (i % 500 == 0) most = std::max(most, ResidentPages());
    }
    most = std::max(most, ResidentPages());
    DVDoneDec(h);
    // A leak of even 100 bytes a frame would add about 1 MB; allow 256 KiB of allocator
    // noise.
    const long pageKiB = sysconf(_SC_PAGESIZE) / 1024;
    EXPECT_LE((most - start) * pageKiB, 256)
        << "resident size grew from " << start * pageKiB << " KiB to " << most * pageKiB << " KiB";
}

}  // namespace
#endif
