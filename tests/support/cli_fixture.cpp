// SPDX-License-Identifier: BSD-2-Clause
#include "support/cli_fixture.h"

#include <fstream>
#include <iterator>

#include "support/fixtures.h"

namespace difkit_test {

const std::string& CliPath() {
#ifdef DIFKIT_CLI_PATH
    static const std::string path = DIFKIT_CLI_PATH;
#else
    static const std::string path;
#endif
    return path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void CliFixture::SetUp() {
    if (CliPath().empty()) GTEST_SKIP() << "the difkit tool is not part of this build";
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = MakeTempDir(std::string("difkit_") + test->test_suite_name() + "_");
    ASSERT_FALSE(dir_.empty());
}

void CliFixture::TearDown() {
    if (!dir_.empty()) RunCommand("rm -rf '" + dir_ + "'");
}

int CliFixture::Run(const std::string& args, std::string* out, std::string* err, const std::string& input) const {
    const int status = RunCommand("'" + CliPath() + "' " + args + (input.empty() ? "" : " < '" + input + "'") + " > '" +
                                  Path("stdout") + "' 2> '" + Path("stderr") + "'");
    if (out) *out = ReadFile(Path("stdout"));
    if (err) *err = ReadFile(Path("stderr"));
    return status;
}

}  // namespace difkit_test
