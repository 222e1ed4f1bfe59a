// SPDX-License-Identifier: BSD-2-Clause
// What is not DV never looks like DV to the stream reader: random buffers, the programs
// in /usr/bin, PNG, JPEG, WAV and MP4 files; and hostile inputs (all zero, all 0xFF,
// header blocks only, IDs that claim every place) end cleanly with bounded results.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "stream/dif_block_id.h"
#include "support/fixtures.h"
#include "support/stream_support.h"

namespace {

using namespace difkit_test;
using difkit::DVStreamOutcome;

// Never in step: no frame and no fragment (a fragment needs a sync run).
void expectNoSync(const std::vector<uint8_t>& bytes, const std::string& what) {
    const ReadStream got = ReadInChunks(bytes, 1 << 20);
    EXPECT_EQ(got.summary.frames, 0u) << what;
    EXPECT_EQ(got.summary.fragments, 0u) << what;
    EXPECT_EQ(got.summary.junkBytes, bytes.size()) << what;
    if (bytes.size() >= 11920) {
        EXPECT_EQ(got.summary.outcome, DVStreamOutcome::kNoSync) << what;
    }
}

std::vector<uint8_t> readFile(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> v(limit);
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(limit));
    v.resize(in ? limit : static_cast<size_t>(in.gcount()));
    return v;
}

TEST(StreamNoSync, RandomBuffers) {
    std::mt19937_64 rng(20261230);
    for (int i = 0; i < 1000; ++i) {
        const size_t n = 100000 + rng() % 900001;
        std::vector<uint8_t> v(n + 8);
        for (size_t k = 0; k < n; k += 8) {
            const uint64_t r = rng();
            std::memcpy(v.data() + k, &r, 8);
        }
        v.resize(n);
        expectNoSync(v, "random buffer " + std::to_string(i));
        if (HasFailure()) return;
    }
}

TEST(StreamNoSync, ProgramsInUsrBin) {
    DIR* dir = opendir("/usr/bin");
    if (!dir) GTEST_SKIP() << "no /usr/bin here";
    size_t files = 0, total = 0;
    const size_t kPerFile = size_t{4} << 20, kTotal = size_t{512} << 20;
    while (dirent* e = readdir(dir)) {
        const std::string path = std::string("/usr/bin/") + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::vector<uint8_t> bytes = readFile(path, kPerFile);
        if (bytes.empty()) continue;  // unreadable
        expectNoSync(bytes, path);
        ++files;
        total += bytes.size();
        if (total > kTotal) break;
    }
    closedir(dir);
    EXPECT_GT(files, 0u);
}

TEST(StreamNoSync, ImageSoundAndVideoFiles) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not found: PNG, JPEG, WAV and MP4 files cannot be made";
    const std::string dir = MakeTempDir("difkit_nosync");
    ASSERT_FALSE(dir.empty());
    const std::string ff = "ffmpeg -hide_banner -loglevel error -y ";
    const std::string files[] = {"a.png", "a.jpg", "a.wav", "a.mp4"};
    ASSERT_EQ(RunCommand(ff + "-f lavfi -i testsrc=size=720x576:rate=1 -frames:v 1 " + dir + "/a.png"), 0);
    ASSERT_EQ(RunCommand(ff + "-f lavfi -i testsrc=size=1280x720:rate=1 -frames:v 1 -q:v 2 " + dir + "/a.jpg"), 0);
    ASSERT_EQ(RunCommand(ff + "-f lavfi -i sine=frequency=440:duration=5 -ac 2 " + dir + "/a.wav"), 0);
    ASSERT_EQ(RunCommand(ff +
                         "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=duration=4 -t 4 "
                         "-c:v mpeg4 -q:v 2 " +
                         dir + "/a.mp4"),
              0);
    for (const std::string& f : files) {
        const std::vector<uint8_t> bytes = readFile(dir + "/" + f, size_t{64} << 20);
        ASSERT_GT(bytes.size(), 10000u) << f;
        expectNoSync(bytes, f);
    }
    RunCommand("rm -rf " + dir);
}

// Short inputs and the outcome that names them.
TEST(StreamNoSync, OutcomeOfShortInputs) {
    const std::vector<uint8_t> clip = LoadFixture("sd625_420.dv");
    const struct {
        size_t bytes;
        DVStreamOutcome outcome;
    } cases[] = {{0, DVStreamOutcome::kEmpty}, {11919, DVStreamOutcome::kTooShort}, {12000, DVStreamOutcome::kDV}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> v(clip.begin(), clip.begin() + static_cast<long>(c.bytes));
        const ReadStream got = ReadInChunks(v, 4096);
        EXPECT_EQ(got.summary.outcome, c.outcome) << c.bytes;
        EXPECT_EQ(got.frames.size(), c.outcome == DVStreamOutcome::kDV ? 1u : 0u) << c.bytes;
    }
}

// Inputs built to confuse the reader end in bounded time with bounded results.
TEST(StreamNoSync, HostileInputs) {
    const size_t n = size_t{3} << 20;
    expectNoSync(std::vector<uint8_t>(n, 0x00), "all zero");
    expectNoSync(std::vector<uint8_t>(n, 0xFF), "all 0xFF");

    // Header blocks only, of every sequence and channel in turn.
    std::vector<uint8_t> headers(n, 0xFF);
    for (size_t b = 0; b * 80 < n; ++b)
        difkit::DVWriteId({int(b / 12 % 4), int(b % 12), 0}, 0xF, headers.data() + b * 80);
    expectNoSync(headers, "header blocks only");

    // Runs of four good blocks that jump to a random place each time: every run syncs,
    // none makes a frame; each is a fragment, and nothing grows without bound.
    std::mt19937 rng(7);
    std::vector<uint8_t> jumps(n, 0x55);
    for (size_t b = 0; (b + 4) * 80 <= n; b += 4) {
        const difkit::DVBlockPlace p{int(rng() % 4), int(rng() % 12), int(rng() % 145)};
        for (int k = 0; k < 4; ++k)
            difkit::DVWriteId({p.channel, p.sequence, p.position + k}, 0, jumps.data() + (b + k) * 80);
    }
    // Fragments and junk between them, then a real frame: its list of junk spans stays
    // bounded however many came before it.
    std::vector<uint8_t> many;
    for (int k = 0; k < 12000; ++k) {
        const long at = (k % 9000) * 320;
        many.insert(many.end(), jumps.begin() + at, jumps.begin() + at + 320);
        many.insert(many.end(), 100, 0);
    }
    const std::vector<uint8_t> pal = FixtureFrame("sd625_420.dv", 144000);
    jumps.insert(jumps.end(), many.begin(), many.end());
    jumps.insert(jumps.end(), pal.begin(), pal.end());
    const ReadStream got = ReadInChunks(jumps, 1 << 16);
    EXPECT_LT(got.summary.frames, 20u);
    EXPECT_EQ(got.summary.bytes, jumps.size());
    EXPECT_GE(got.summary.fragments, 5000u);
    ASSERT_FALSE(got.frames.empty());
    EXPECT_TRUE(got.frames.back().data == pal);
    for (const ReadFrame& f : got.frames) EXPECT_LE(f.junk.size(), difkit::DVStreamReader::kMaxSpans);
}

}  // namespace
