// SPDX-License-Identifier: BSD-2-Clause
// The command-line tests' fixture: a fresh directory per test, the built difkit tool run
// with its standard output and error captured there, and whole files read and written.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace difkit_test {

// The built tool's path; empty when this build has no tool.
const std::string& CliPath();

// Whole file at `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes `bytes` to `path`, replacing what was there.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteFile(const std::string& path, const std::string& bytes);

class CliFixture : public ::testing::Test {
protected:
    // The test skips when the tool is not built.
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Runs the tool with `args` (a shell fragment), standard input from `input` when given.
    // Its standard output and error go to Path("stdout") and Path("stderr"), and are read
    // into `out` and `err` when given. Returns its exit status.
    int Run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr,
            const std::string& input = "") const;

    std::string dir_;
};

}  // namespace difkit_test
