// SPDX-License-Identifier: BSD-2-Clause
// End-to-end tests of `difkit merge`: takes generated from one clean source merged back
// into it (per-frame MD5s of the decoded pictures and the bytes), the JSON log's account,
// and takes of another tape refused without an output.
#include <gtest/gtest.h>

#if defined(DIFKIT_CLI_PATH) && defined(DIFKIT_MERGE_CLI_CHECKS)

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/merge_takes.h"
#include "support/qc_story.h"

namespace {

using difkit_test::MakeTake;
using difkit_test::MergeSource;
using difkit_test::RunCommand;
using difkit_test::TakeDamage;
using nlohmann::json;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class MergeCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = difkit_test::MakeTempDir("difkit_merge_cli");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { RunCommand("rm -rf '" + dir_ + "'"); }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    int Run(const std::string& args, std::string* err = nullptr) const {
        const int status = RunCommand(std::string("'") + DIFKIT_CLI_PATH + "' " + args + " > '" + Path("stdout") +
                                      "' 2> '" + Path("stderr") + "'");
        if (err) *err = ReadFile(Path("stderr"));
        return status;
    }
    std::string FrameMd5(const std::string& file) const {
        EXPECT_EQ(Run("decode --framemd5 '" + file + "' -o '" + Path("md5") + "'"), 0);
        return ReadFile(Path("md5"));
    }
    std::string dir_;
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

TEST_F(MergeCliTest, AnotherTapeIsRefused) {
    WriteFile(Path("a.dv"), MakeTake(MergeSource(30), {}));
    WriteFile(Path("other.dv"), MakeTake(MergeSource(30, true), {}));
    std::string err;
    EXPECT_EQ(Run("merge '" + Path("a.dv") + "' '" + Path("other.dv") + "' -o '" + Path("m.dv") + "' --log '" +
                      Path("m.json") + "'",
                  &err),
              1);
    EXPECT_NE(err.find("is not a take of the tape in"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_FALSE(std::ifstream(Path("m.dv")).good());
    EXPECT_FALSE(std::ifstream(Path("m.json")).good());
}

TEST_F(MergeCliTest, BadCommandLines) {
    WriteFile(Path("a.dv"), MakeTake(MergeSource(3), {}));
    const std::string a = "'" + Path("a.dv") + "'";
    EXPECT_EQ(Run("merge " + a + " " + a + " -o '" + Path("m.mov") + "'"), 2);  // not raw DV
    EXPECT_EQ(Run("merge " + a + " -o '" + Path("m.dv") + "'"), 2);             // one take
    EXPECT_EQ(Run("merge " + a + " " + a + " -o " + a), 2);                     // over a take
    EXPECT_EQ(Run("merge - " + a + " - -o '" + Path("m.dv") + "' < " + a), 2);  // standard input twice
}

}  // namespace

#endif
