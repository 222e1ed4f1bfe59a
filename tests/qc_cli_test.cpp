// SPDX-License-Identifier: BSD-2-Clause
// End-to-end tests of `difkit scan`'s QC outputs: the JSON report (checked against its
// schema), the CSV rows, the notable-only report, machine-readable progress, a report
// completed after an interrupt, and concealment of bitstream errors by decode.
#include <gtest/gtest.h>

#if defined(DIFKIT_QC_CLI_CHECKS)

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_fixture.h"
#include "support/fixtures.h"
#include "support/qc_story.h"

namespace {

using difkit_test::ReadFile;
using difkit_test::RunCommand;
using difkit_test::StoryFrame;
using difkit_test::WriteFile;
using nlohmann::json;

std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool HaveJsonSchema() { return RunCommand("/usr/bin/python3 -c 'import jsonschema' 2>/dev/null") == 0; }

class QcCliTest : public difkit_test::CliFixture {
protected:
    // Errors of the report against the schema ("" when valid), by Debian's python.
    std::string SchemaErrors(const std::string& report) const {
        std::string out;
        const std::string script =
            "import json,sys,jsonschema\n"
            "s=json.load(open(sys.argv[1]));d=json.load(open(sys.argv[2]))\n"
            "v=jsonschema.Draft202012Validator(s)\n"
            "for e in v.iter_errors(d): print(list(e.absolute_path), e.message[:200])\n";
        std::ofstream(Path("check.py")) << script;
        RunCommand("/usr/bin/python3 '" + Path("check.py") + "' '" DIFKIT_QC_SCHEMA "' '" + report + "' 2>&1", &out);
        return out;
    }
};

// A tape: two recordings with markers, a time code break, scattered damage, bitstream
// errors and a pack missing.
std::vector<uint8_t> Tape() {
    std::vector<StoryFrame> v = difkit_test::StoryFrames(30);
    difkit_test::SetMarkers(&v[0], true, false);
    difkit_test::SetMarkers(&v[14], false, true);
    difkit_test::SetMarkers(&v[15], true, false);
    for (int i = 20; i < 30; ++i) difkit_test::SetTimecodeFrames(&v[i], 5000 + i);
    difkit_test::SetAllSta(&v[3], 0x2);
    difkit_test::ScribbleVideo(&v[7], 3, 30);
    difkit_test::RemoveVauxPack(&v[9], 0x60);
    return difkit_test::Concat(v);
}

TEST_F(QcCliTest, ReportFollowsTheSchemaAndTellsTheStory) {
    WriteFile(Path("tape.dv"), Tape());
    std::string out;
    EXPECT_EQ(
        Run("scan '" + Path("tape.dv") + "' --report '" + Path("r.json") + "' --csv '" + Path("r.csv") + "'", &out), 3);
    const json r = json::parse(ReadFile(Path("r.json")));
    EXPECT_EQ(r["schema_version"], 1);
    EXPECT_EQ(r["complete"], true);
    EXPECT_EQ(r["frame_count"], 30);
    ASSERT_EQ(r["frames"].size(), 30u);
    EXPECT_EQ(r["verdict"], "damaged");
    ASSERT_EQ(r["recordings"].size(), 2u);
    EXPECT_EQ(r["recordings"][1]["first"], 15);
    EXPECT_EQ(r["recordings"][0]["end_marker"], true);
    ASSERT_EQ(r["breaks"].size(), 1u);
    EXPECT_EQ(r["breaks"][0]["frame"], 20);
    EXPECT_EQ(r["breaks"][0]["kind"], "timecode");
    EXPECT_EQ(r["frames"][3]["video"]["full_conceal"], true);
    EXPECT_EQ(r["frames"][3]["verdict"], "deck-concealed");
    EXPECT_GT(r["frames"][7]["bitstream_errors"]["count"].get<int>(), 0);
    EXPECT_EQ(r["frames"][9]["missing_packs"], json::array({"vaux_source"}));
    EXPECT_EQ(r["frames"][20]["timecode"]["nonconsecutive"], true);
    EXPECT_EQ(r["frames"][21]["timecode"]["value"], "00:03:20:21");
    EXPECT_EQ(r["totals"]["bitstream_error_frames"], 1);
    // The text report names the recordings, the break and the verdict.
    EXPECT_NE(out.find("recording 1: frames 15-29"), std::string::npos) << out;
    EXPECT_NE(out.find("break at frame 20: time code break 00:00:00:19 -> 00:03:20:20"), std::string::npos) << out;
    EXPECT_NE(out.find("verdict: damaged"), std::string::npos) << out;

    if (!HaveJsonSchema()) GTEST_SKIP() << "/usr/bin/python3 lacks jsonschema (Debian: python3-jsonschema)";
    EXPECT_EQ(SchemaErrors(Path("r.json")), "");

    // The CSV: a header and a row per frame, every row as wide as the header.
    const std::vector<std::string> rows = Lines(ReadFile(Path("r.csv")));
    ASSERT_EQ(rows.size(), 31u);
    EXPECT_EQ(rows[0].rfind("n,offset,pts,type,aspect,verdict,timecode,", 0), 0u);
    const auto columns = [](const std::string& s) { return std::count(s.begin(), s.end(), ','); };
    for (const std::string& row : rows) EXPECT_EQ(columns(row), columns(rows[0])) << row;
    EXPECT_EQ(rows[8].rfind("7,1008000,0.280000,DV25 4:2:0 625/50,4:3,damaged,00:00:00:07,", 0), 0u) << rows[8];
}

TEST_F(QcCliTest, NotableOnlyAndScanJsonKeepTheirShape) {
    WriteFile(Path("tape.dv"), Tape());
    ASSERT_EQ(
        Run("scan '" + Path("tape.dv") + "' --notable-only --no-bitstream-check --report '" + Path("n.json") + "'"), 0)
        << ReadFile(Path("stderr"));
    const json r = json::parse(ReadFile(Path("n.json")));
    std::vector<int> listed;
    for (const json& f : r["frames"]) listed.push_back(f["n"]);
    // Markers (0, 14, 15), the concealed frame (3), the pack (9), the break (20); frame 7's
    // scribbles are not looked at.
    EXPECT_EQ(listed, (std::vector<int>{0, 3, 9, 14, 15, 20}));
    EXPECT_EQ(r["frames"][0]["bitstream_errors"], nullptr);
    EXPECT_EQ(r["verdict"], "deck-concealed");
    if (HaveJsonSchema()) {
        EXPECT_EQ(SchemaErrors(Path("n.json")), "");
    }

    // scan --json: the old keys, and the new ones beside them.
    std::string out;
    EXPECT_EQ(Run("scan --json '" + Path("tape.dv") + "'", &out), 3);
    const json j = json::parse(out);
    for (const char* key : {"file", "frames", "clean", "damaged_frames", "problems", "verdict", "recordings", "breaks"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j["damaged_frames"], 1);  // the bitstream errors of frame 7
    EXPECT_EQ(j["recordings"].size(), 2u);
}

TEST_F(QcCliTest, ProgressJsonLines) {
    WriteFile(Path("tape.dv"), Tape());
    std::string err;
    ASSERT_EQ(Run("scan '" + Path("tape.dv") + "' --progress-json --report '" + Path("p.json") + "'", nullptr, &err),
              3);
    const std::vector<std::string> lines = Lines(err);
    ASSERT_FALSE(lines.empty());
    const json last = json::parse(lines.back());
    EXPECT_EQ(last["frames_done"], 30);
    EXPECT_EQ(last["frames_total"], 30);
    EXPECT_TRUE(last["fps"].is_number());
    EXPECT_EQ(last["eta_seconds"], 0.0);
}

// Frames arrive through a pipe; the scan is interrupted while it waits for more. The
// report so far is completed as valid JSON and marked incomplete.
TEST_F(QcCliTest, InterruptedReportIsCompleted) {
    WriteFile(Path("head.dv"), difkit_test::Concat(difkit_test::StoryFrames(5)));
    const std::string fifo = Path("in.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string cmd = "( cat '" + Path("head.dv") + "'; sleep 2; cat '" + Path("head.dv") + "' ) > '" + fifo +
                            "' & '" + difkit_test::CliPath() + "' scan - --report '" + Path("i.json") + "' < '" + fifo +
                            "' > /dev/null 2>&1 & pid=$!; sleep 1; kill -INT $pid; wait $pid; echo $?";
    std::string out;
    RunCommand(cmd, &out);
    EXPECT_EQ(out, "130\n");
    const json r = json::parse(ReadFile(Path("i.json")));
    EXPECT_EQ(r["complete"], false);
    EXPECT_LE(r["frame_count"].get<int>(), 6);
    EXPECT_EQ(r["frames"].size(), r["frame_count"].get<size_t>());
    if (HaveJsonSchema()) {
        EXPECT_EQ(SchemaErrors(Path("i.json")), "");
    }
}

// The report carries the stream reader's record: blocks a transfer lost make a frame
// incomplete, and never count as the deck's damage (its STA classes stay clean).
TEST_F(QcCliTest, TransferLossIsIncompleteNotDeckDamage) {
    std::vector<uint8_t> f = difkit_test::Concat(difkit_test::StoryFrames(4));
    f.erase(f.begin() + 2 * 144000 + 50000, f.begin() + 2 * 144000 + 60000);  // 10,000 bytes of frame 2
    WriteFile(Path("lost.dv"), f);
    EXPECT_EQ(Run("scan '" + Path("lost.dv") + "' --report '" + Path("l.json") + "'"), 3);
    const json r = json::parse(ReadFile(Path("l.json")));
    ASSERT_EQ(r["frames"].size(), 4u);
    const json& fr = r["frames"][2];
    EXPECT_EQ(fr["verdict"], "incomplete");
    EXPECT_EQ(fr["blocks"]["missing"], 125);
    EXPECT_EQ(fr["video"]["sta"]["not_concealed"], 0);
    for (int n : {0, 1, 3}) EXPECT_EQ(r["frames"][n]["blocks"]["missing"], 0) << n;
    EXPECT_EQ(r["verdict"], "incomplete");
}

// Mean absolute difference of two equal-sized buffers.
double Distance(const std::string& a, const std::string& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
    return a.empty() ? 1e9 : sum / double(a.size());
}

TEST_F(QcCliTest, ConcealmentCoversBitstreamErrors) {
    std::vector<StoryFrame> v = difkit_test::StoryFrames(2);
    difkit_test::ScribbleVideo(&v[1], 9, 60);
    WriteFile(Path("s.dv"), difkit_test::Concat(v));
    std::string err;
    ASSERT_EQ(Run("decode '" + Path("s.dv") + "' --as raw -o '" + Path("plain.raw") + "'"), 0);
    ASSERT_EQ(Run("decode --conceal '" + Path("s.dv") + "' --as raw -o '" + Path("hid.raw") + "'", nullptr, &err), 0);
    EXPECT_NE(err.find("frame 1"), std::string::npos) << err;  // named as damaged, concealed
    const std::string plain = ReadFile(Path("plain.raw")), hid = ReadFile(Path("hid.raw"));
    const size_t picture = plain.size() / 2;
    ASSERT_EQ(hid.size(), plain.size());
    const std::string clean = plain.substr(0, picture);
    EXPECT_EQ(hid.substr(0, picture), clean);
    // The concealed frame lies much closer to the clean one than the frame as decoded.
    EXPECT_LT(Distance(hid.substr(picture), clean) * 2, Distance(plain.substr(picture), clean));
}

}  // namespace

#else
TEST(QcCliTest, ToolNotBuilt) { GTEST_SKIP() << "the difkit tool (or nlohmann-json) is not part of this build"; }
#endif
