// SPDX-License-Identifier: BSD-2-Clause
// End-to-end tests of `difkit merge`: takes generated from one clean source merged back
// into it (per-frame MD5s of the decoded pictures and the bytes), the JSON log's account,
// and takes of another tape refused without an output.
#include <gtest/gtest.h>

#if defined(DIFKIT_MERGE_CLI_CHECKS)

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/cli_fixture.h"
#include "support/container_readback.h"
#include "support/fixtures.h"
#include "support/merge_takes.h"
#include "support/qc_story.h"

namespace {

using difkit_test::MakeTake;
using difkit_test::MergeSource;
using difkit_test::ReadFile;
using difkit_test::RunCommand;
using difkit_test::TakeDamage;
using difkit_test::WriteFile;
using nlohmann::json;

class MergeCliTest : public difkit_test::CliFixture {
protected:
    int Run(const std::string& args, std::string* err = nullptr) const { return CliFixture::Run(args, nullptr, err); }
    std::string FrameMd5(const std::string& file) const {
        EXPECT_EQ(Run("decode --framemd5 '" + file + "' -o '" + Path("md5") + "'"), 0);
        return ReadFile(Path("md5"));
    }
};

TEST_F(MergeCliTest, DamagedTakesMergeToTheSource) {
    const auto source = MergeSource(30);
    using D = TakeDamage;
    WriteFile(Path("source.dv"), difkit_test::Concat(source));
    WriteFile(Path("a.dv"), MakeTake(source, {{D::kSta, 4, 3, 0}, {D::kDropFrame, 20}, {D::kScribble, 25, 2, 3}}));
    WriteFile(Path("b.dv"), MakeTake(source, {{D::kStartLate, 0, 3}, {D::kSta, 5, 3, 1}, {D::kDropBlocks, 12, 1, 4}}));
    ASSERT_EQ(Run("merge '" + Path("a.dv") + "' '" + Path("b.dv") + "' --union -o '" + Path("m.dv") + "' --log '" +
                  Path("m.json") + "'"),
              0)
        << ReadFile(Path("stderr"));
    EXPECT_NE(ReadFile(Path("stdout")).find("blocks repaired"), std::string::npos);
    EXPECT_TRUE(ReadFile(Path("m.dv")) == ReadFile(Path("source.dv")));
    EXPECT_EQ(FrameMd5(Path("m.dv")), FrameMd5(Path("source.dv")));

    const json log = json::parse(ReadFile(Path("m.json")));
    ASSERT_EQ(log["frames"].size(), 30u);
    EXPECT_EQ(log["frames"][20]["take_frames"][0], nullptr);  // dropped by take 1
    EXPECT_EQ(log["frames"][20]["blocks_supplied"][1], 1800);
    EXPECT_EQ(log["frames"][0]["take_frames"][1], nullptr);  // before take 2 starts
    EXPECT_GT(log["frames"][5]["blocks_repaired"].get<int>(), 0);
    const json& t = log["totals"];
    EXPECT_EQ(t["frames"], 30);
    EXPECT_EQ(t["errors_left"], 0);
    EXPECT_EQ(t["frames_fully_recovered"], t["frames_damaged_before"]);
    EXPECT_GT(t["per_take"][1]["errors_before"].get<int>(), 0);
    EXPECT_EQ(t["per_take"][1]["errors_after"], 0);
}

// Refused whatever the output kind, and nothing left: neither the output, nor the log,
// nor a temporary file.
TEST_F(MergeCliTest, AnotherTapeIsRefused) {
    WriteFile(Path("a.dv"), MakeTake(MergeSource(30), {}));
    WriteFile(Path("other.dv"), MakeTake(MergeSource(30, true), {}));
    for (const char* out : {"m.dv", "m.mov"}) {
        SCOPED_TRACE(out);
        std::string err;
        EXPECT_EQ(Run("merge '" + Path("a.dv") + "' '" + Path("other.dv") + "' -o '" + Path(out) + "' --log '" +
                          Path("m.json") + "'",
                      &err),
                  1);
        EXPECT_NE(err.find("is not a take of the tape in"), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        std::string listing;
        RunCommand("ls '" + dir_ + "'", &listing);
        EXPECT_EQ(listing, "a.dv\nother.dv\nstderr\nstdout\n");
    }
}

// A merged container read back by ffprobe and by difkit info: its video stream is the
// merged raw DV byte for byte, its sound the library's decode of that, its time code and
// recording date the first merged frame's (here take 2's: the reference starts late);
// the summary and the log are those of the raw output.
TEST_F(MergeCliTest, ContainerOutputHoldsTheMergedStream) {
    if (!difkit_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not found: no ffprobe to read the containers";
    const auto source = MergeSource(20);
    using D = TakeDamage;
    WriteFile(Path("a.dv"), MakeTake(source, {{D::kStartLate, 0, 2}, {D::kSta, 4, 3, 0}}));
    WriteFile(Path("b.dv"), MakeTake(source, {{D::kSta, 5, 3, 1}, {D::kDropFrame, 9}}));
    const std::string merge = "merge '" + Path("a.dv") + "' '" + Path("b.dv") + "' --union ";
    ASSERT_EQ(Run(merge + "-o '" + Path("m.dv") + "' --log '" + Path("m.json") + "'"), 0);
    const std::string summary = ReadFile(Path("stdout")), log = ReadFile(Path("m.json"));
    const std::string merged = ReadFile(Path("m.dv"));
    const std::vector<uint8_t> clean = difkit_test::Concat(source);
    ASSERT_TRUE(merged == std::string(clean.begin(), clean.end()));
    ASSERT_EQ(Run("audio '" + Path("m.dv") + "' -o '" + Path("m.wav") + "' -q"), 0);
    const std::string sound = ReadFile(Path("m.wav")).substr(44);
    for (const char* ext : {"mov", "mkv", "avi"}) {
        SCOPED_TRACE(ext);
        const std::string box = Path(std::string("m.") + ext);
        std::string err;
        ASSERT_EQ(Run(merge + "-o '" + box + "' --log '" + Path("c.json") + "'", &err), 0) << err;
        EXPECT_EQ(ReadFile(Path("stdout")), summary);
        EXPECT_EQ(ReadFile(Path("c.json")), log);
        difkit_test::ContainerReadBack back;
        ASSERT_TRUE(difkit_test::ReadBackContainer(box, dir_, &back));
        const json probe = json::parse(back.probe);
        ASSERT_EQ(probe["streams"].size(), std::string(ext) == "mov" ? 3u : 2u);  // QuickTime: a time code track
        EXPECT_EQ(probe["streams"][0]["codec_name"], "dvvideo");
        EXPECT_EQ(probe["streams"][1]["codec_name"], "pcm_s16le");
        EXPECT_TRUE(back.video == merged);
        EXPECT_TRUE(back.audio == sound);
        if (std::string(ext) != "avi") {
            EXPECT_EQ(back.timecode, "00:00:00:00");
            EXPECT_EQ(probe["format"]["tags"].value("creation_time", ""), "2026-12-30T10:00:00.000000Z");
        }
        ASSERT_EQ(Run("info --json '" + box + "'"), 0);
        const json info = json::parse(ReadFile(Path("stdout")));
        EXPECT_EQ(info["frame_count"], 20);
        EXPECT_EQ(info["type"], "DV25 4:2:0 625/50");
    }
}

TEST_F(MergeCliTest, BadCommandLines) {
    WriteFile(Path("a.dv"), MakeTake(MergeSource(3), {}));
    const std::string a = "'" + Path("a.dv") + "'";
    EXPECT_EQ(Run("merge " + a + " " + a + " -o '" + Path("m.mp4") + "'"), 2);  // no output kind
    EXPECT_EQ(Run("merge " + a + " -o '" + Path("m.dv") + "'"), 2);             // one take
    EXPECT_EQ(Run("merge " + a + " " + a + " -o " + a), 2);                     // over a take
    EXPECT_EQ(Run("merge - " + a + " - -o '" + Path("m.dv") + "' < " + a), 2);  // standard input twice
}

}  // namespace

#endif
