// SPDX-License-Identifier: BSD-2-Clause
// End-to-end tests of `difkit split`: the parts each split rule cuts from constructed
// files, the parts' bytes (together the input, or the frames alone with --drop-junk),
// short parts folded, refused patterns, existing files, and container parts read back.
#include <gtest/gtest.h>

#if defined(DIFKIT_SPLIT_CLI_CHECKS)

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/cli_fixture.h"
#include "support/container_readback.h"
#include "support/fixtures.h"
#include "support/qc_story.h"

namespace {

using difkit_test::ReadFile;
using difkit_test::RunCommand;
using difkit_test::StoryFrame;
using difkit_test::WriteFile;
using nlohmann::json;
using Ranges = std::vector<std::pair<int, int>>;

std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// 30 frames of the story clip: a recording starts at 10 (REC ST), the time code jumps at
// 15, the recording time at 20; then two 16:9 frames of another clip (format change,
// time code reset, recording time back to 1970) at 30 and 31.
std::vector<StoryFrame> StoryWithEverything() {
    std::vector<StoryFrame> v = difkit_test::StoryFrames(30);
    difkit_test::SetMarkers(&v[10], true, false);
    for (int i = 15; i < 30; ++i) difkit_test::SetTimecodeFrames(&v[i], 1000 + i);
    for (int i = 20; i < 30; ++i) difkit_test::SetRecordingTime(&v[i], 12, 0, (i - 20) / 25);
    const std::string wide = ReadFile(std::string(DIFKIT_TEST_DATA) + "/sd625_420_wide.dv");
    for (int k = 0; k < 2; ++k)
        v.emplace_back(wide.begin() + k * difkit_test::kStoryFrameBytes,
                       wide.begin() + (k + 1) * difkit_test::kStoryFrameBytes);
    return v;
}

class SplitCliTest : public difkit_test::CliFixture {
protected:
    // The plan's frame ranges (from --dry-run --json).
    Ranges Plan(const std::string& file, const std::string& options) {
        std::string out, err;
        EXPECT_EQ(Run("split '" + file + "' -o '" + Path("p{n}.dv") + "' --dry-run --json " + options, &out, &err), 0)
            << err;
        Ranges r;
        const json plan = json::parse(out);
        for (const json& p : plan["parts"]) r.emplace_back(p["first_frame"], p["last_frame"]);
        return r;
    }

    // Files in the directory but the tool's own stdout and stderr.
    std::string Listing() {
        std::string out;
        RunCommand("ls -A '" + dir_ + "' | grep -v -e '^stdout$' -e '^stderr$' -e '^in.dv$'", &out);
        return out;
    }
};

TEST_F(SplitCliTest, EachRuleCutsItsParts) {
    WriteFile(Path("in.dv"), Text(difkit_test::Concat(StoryWithEverything())));
    const struct {
        const char* options;
        Ranges parts;
    } cases[] = {
        {"", {{0, 9}, {10, 29}, {30, 31}}},  // default: format,rec-start
        {"--at rec-start", {{0, 9}, {10, 31}}},
        {"--at timecode", {{0, 14}, {15, 29}, {30, 31}}},
        {"--at rec-time", {{0, 19}, {20, 29}, {30, 31}}},
        {"--at format", {{0, 29}, {30, 31}}},
        {"--at timecode --at rec-start", {{0, 9}, {10, 14}, {15, 29}, {30, 31}}},
        {"--at format --min-frames 3", {{0, 31}}},      // the short last part joins the one before
        {"--at rec-start --min-frames 11", {{0, 31}}},  // a short first part joins the one after
    };
    for (const auto& c : cases) EXPECT_EQ(Plan(Path("in.dv"), c.options), c.parts) << c.options;
    EXPECT_EQ(Listing(), "");  // a dry run writes nothing
}

TEST_F(SplitCliTest, DryRunTableAndJsonDescribeTheParts) {
    WriteFile(Path("in.dv"), Text(difkit_test::Concat(StoryWithEverything())));
    std::string out;
    ASSERT_EQ(Run("split '" + Path("in.dv") + "' -o '" + Path("{stem}_{n:02}.dv") + "' --dry-run --json", &out), 0);
    const json parts = json::parse(out)["parts"];
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1]["name"], Path("in_02.dv"));
    EXPECT_EQ(parts[1]["byte_begin"], 10u * difkit_test::kStoryFrameBytes);
    EXPECT_EQ(parts[1]["byte_end"], 30u * difkit_test::kStoryFrameBytes);
    EXPECT_EQ(parts[1]["first_timecode"], "00:00:00:10");
    EXPECT_EQ(parts[1]["last_timecode"], "00:00:41:04");  // frame 1029
    EXPECT_EQ(parts[1]["recorded"], "2026-12-30 10:00:00");
    EXPECT_EQ(parts[1]["cut_by"], "rec-start");
    EXPECT_EQ(parts[2]["cut_by"], "format");
    EXPECT_EQ(parts[2]["aspect"], "16:9");
    EXPECT_EQ(parts[2]["type"], "dv25-420-625");
    EXPECT_DOUBLE_EQ(parts[1]["duration"].get<double>(), 0.8);
    ASSERT_EQ(Run("split '" + Path("in.dv") + "' -o '" + Path("{stem}_{n:02}.dv") + "' --dry-run", &out), 0);
    EXPECT_NE(out.find("10-29"), std::string::npos) << out;
    EXPECT_NE(out.find(Path("in_03.dv")), std::string::npos) << out;
    EXPECT_EQ(Listing(), "");
}

// Junk before the first frame, between the parts, inside a part and after the last frame.
TEST_F(SplitCliTest, RawPartsAreTheInputsBytes) {
    const std::vector<StoryFrame> v = StoryWithEverything();
    const std::string junk(700, 'j');
    std::string input = junk, frames;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i == 5 || i == 10) input += junk;
        input += Text(v[i]);
        frames += Text(v[i]);
    }
    input += junk;
    WriteFile(Path("in.dv"), input);
    std::string err;
    ASSERT_EQ(Run("split '" + Path("in.dv") + "' -o '" + Path("p{n}.dv") + "'", nullptr, &err), 0) << err;
    const std::string p1 = ReadFile(Path("p1.dv")), p2 = ReadFile(Path("p2.dv")), p3 = ReadFile(Path("p3.dv"));
    EXPECT_TRUE(p1 + p2 + p3 == input);
    // The junk before frame 10 lies before the part that starts there.
    EXPECT_EQ(p1.size(), 3 * junk.size() + 10 * difkit_test::kStoryFrameBytes);
    EXPECT_EQ(p3.size(), junk.size() + 2 * difkit_test::kStoryFrameBytes);
    ASSERT_EQ(Run("split --drop-junk --force '" + Path("in.dv") + "' -o '" + Path("p{n}.dv") + "'", nullptr, &err), 0)
        << err;
    EXPECT_TRUE(ReadFile(Path("p1.dv")) + ReadFile(Path("p2.dv")) + ReadFile(Path("p3.dv")) == frames);
    EXPECT_EQ(ReadFile(Path("p2.dv")).size(), 20 * difkit_test::kStoryFrameBytes);
}

// A one-frame time code glitch: two breaks, one frame between them.
TEST_F(SplitCliTest, MinFramesFoldsAGlitchIntoItsRecording) {
    std::vector<StoryFrame> v = difkit_test::StoryFrames(25);
    difkit_test::SetTimecodeFrames(&v[12], 400);
    for (int i = 20; i < 25; ++i) difkit_test::SetTimecodeFrames(&v[i], 900 + i);  // a real break
    WriteFile(Path("in.dv"), Text(difkit_test::Concat(v)));
    EXPECT_EQ(Plan(Path("in.dv"), "--at timecode"), (Ranges{{0, 11}, {12, 12}, {13, 19}, {20, 24}}));
    EXPECT_EQ(Plan(Path("in.dv"), "--at timecode --min-frames 2"), (Ranges{{0, 19}, {20, 24}}));
    EXPECT_EQ(Plan(Path("in.dv"), "--at timecode --min-frames 8"), (Ranges{{0, 24}}));
    // Two short parts at the start: they join the first long one.
    v = difkit_test::StoryFrames(30);
    for (int i = 2; i < 30; ++i) difkit_test::SetTimecodeFrames(&v[i], (i < 4 ? 100 : 300) + i);
    WriteFile(Path("in.dv"), Text(difkit_test::Concat(v)));
    EXPECT_EQ(Plan(Path("in.dv"), "--at timecode"), (Ranges{{0, 1}, {2, 3}, {4, 29}}));
    EXPECT_EQ(Plan(Path("in.dv"), "--at timecode --min-frames 5"), (Ranges{{0, 29}}));
}

TEST_F(SplitCliTest, RefusesPatternsAndOptionsBeforeWriting) {
    WriteFile(Path("in.dv"), Text(difkit_test::Concat(StoryWithEverything())));
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"-o '{dir}/same.dv'", "same name"},
        {"-o '{dir}/{recdate}.dv' --at rec-start", "same name"},  // both recordings on one day
        {"-o '{dir}/{n}_{take}.dv'", "unknown placeholder {take}"},
        {"-o '{dir}/{n:x}.dv'", "unknown placeholder {n:x}"},
        {"-o '{dir}/{n.dv'", "without '}'"},
        {"-o '{dir}/{n}.mp4'", "cannot tell the output kind"},
        {"-o '{dir}/{n}.dv' --at scene", "unknown split point 'scene'"},
        {"-o '{dir}/in.dv' --at format --min-frames 40", "is the input"},
    };
    for (const auto& c : cases) {
        std::string args = c.args, err;
        args.replace(args.find("{dir}"), 5, dir_);
        EXPECT_EQ(Run("split '" + Path("in.dv") + "' " + args, nullptr, &err), 2) << args;
        EXPECT_NE(err.find(c.message), std::string::npos) << args << ": " << err;
    }
    EXPECT_EQ(Run("split - -o '" + Path("p{n}.dv") + "' < '" + Path("in.dv") + "'"), 2);
    EXPECT_EQ(Listing(), "");
}

TEST_F(SplitCliTest, ExistingFilesNeedForce) {
    WriteFile(Path("in.dv"), Text(difkit_test::Concat(StoryWithEverything())));
    WriteFile(Path("p2.dv"), "keep");
    std::string err;
    EXPECT_EQ(Run("split '" + Path("in.dv") + "' -o '" + Path("p{n}.dv") + "'", nullptr, &err), 1);
    EXPECT_NE(err.find("p2.dv: exists; use --force"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(Path("p2.dv")), "keep");
    EXPECT_EQ(Listing(), "p2.dv\n");  // nothing written, not even the first part
    ASSERT_EQ(Run("split --force '" + Path("in.dv") + "' -o '" + Path("p{n}.dv") + "'"), 0);
    EXPECT_EQ(ReadFile(Path("p2.dv")).size(), 20 * difkit_test::kStoryFrameBytes);
}

// A container part that cannot be made (two DV types in one part) leaves no file.
TEST_F(SplitCliTest, FailedContainerPartLeavesNothing) {
    const std::string a = ReadFile(std::string(DIFKIT_TEST_DATA) + "/sd625_420.dv");
    const std::string b = ReadFile(std::string(DIFKIT_TEST_DATA) + "/dv50_625.dv");
    WriteFile(Path("in.dv"), a + b);
    std::string err;
    EXPECT_EQ(Run("split '" + Path("in.dv") + "' -o '" + Path("p{n}.mkv") + "' --at rec-start", nullptr, &err), 1);
    EXPECT_NE(err.find("one container holds one DV type"), std::string::npos) << err;
    EXPECT_EQ(Listing(), "");
}

// Each container part read back: its DV frames are the input's, its sound the library's
// decode of them, its time code and recording date in the metadata.
TEST_F(SplitCliTest, ContainerPartsReadBack) {
    if (!difkit_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not found: no ffprobe to read the containers";
    const std::vector<StoryFrame> v = StoryWithEverything();
    WriteFile(Path("in.dv"), Text(difkit_test::Concat(v)));
    ASSERT_EQ(Run("split '" + Path("in.dv") + "' -o '" + Path("p{n}.dv") + "'"), 0);
    ASSERT_EQ(Run("audio '" + Path("p2.dv") + "' -o '" + Path("p2.wav") + "' -q"), 0);
    const std::string sound = ReadFile(Path("p2.wav")).substr(44);
    for (const char* ext : {"mov", "mkv", "avi"}) {
        const std::string part = Path(std::string("p2.") + ext);
        std::string err, out;
        ASSERT_EQ(Run("split '" + Path("in.dv") + "' -o '" + Path(std::string("p{n}.") + ext) + "'", nullptr, &err), 0)
            << ext << ": " << err;
        difkit_test::ContainerReadBack back;
        ASSERT_TRUE(difkit_test::ReadBackContainer(part, dir_, &back)) << ext;
        const json probe = json::parse(back.probe);
        ASSERT_GE(probe["streams"].size(), 2u) << ext;
        EXPECT_EQ(probe["streams"][0]["codec_name"], "dvvideo") << ext;
        EXPECT_EQ(probe["streams"][1]["codec_name"], "pcm_s16le") << ext;
        EXPECT_EQ(probe["streams"][1]["channels"], 2) << ext;
        const json tags = probe["format"].value("tags", json::object());
        const std::string date = tags.value(std::string(ext) == "avi" ? "date" : "creation_time", "");
        EXPECT_EQ(date, std::string(ext) == "avi" ? "2026-12-30" : "2026-12-30T10:00:00.000000Z") << ext;
        if (std::string(ext) != "avi") {
            EXPECT_EQ(back.timecode, "00:00:00:10") << ext;
        }
        EXPECT_TRUE(back.video == ReadFile(Path("p2.dv"))) << ext;
        EXPECT_TRUE(back.audio == sound) << ext;
        ASSERT_EQ(Run("info --json '" + part + "'", &out), 0) << ext;
        const json info = json::parse(out);
        EXPECT_EQ(info["frame_count"], 20) << ext;
        EXPECT_EQ(info["type"], "DV25 4:2:0 625/50") << ext;
    }
}

}  // namespace

#else
TEST(SplitCliTest, ToolNotBuilt) { GTEST_SKIP() << "the difkit tool (or nlohmann-json) is not part of this build"; }
#endif
