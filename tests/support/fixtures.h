// SPDX-License-Identifier: BSD-2-Clause
// Test helpers: the committed DV clips under tests/data, and running external tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace difkit_test {

// Whole file tests/data/<name> (for example "sd625_420.dv"); fails the current test
// and returns an empty vector when it cannot be read.
std::vector<uint8_t> LoadFixture(const std::string& name);

// Frame `index` of a clip whose frames are all `frameBytes` long.
std::vector<uint8_t> FixtureFrame(const std::string& name, size_t frameBytes, size_t index = 0);

// Full path of tests/data/<name>.
std::string FixturePath(const std::string& name);

// One committed clip per DV type: file name, frame bytes, coded size.
struct FixtureInfo {
    const char* file;
    uint32_t frameBytes;
    int width;   // coded luma width
    int height;  // lines
    int typeByte;
};
extern const FixtureInfo kFixtures[];
extern const size_t kFixtureCount;

// True when `ffmpeg` runs on this machine.
bool HaveFfmpeg();
// Runs a shell command; returns its exit status and fills `out` with its stdout.
int RunCommand(const std::string& cmd, std::string* out = nullptr);
// Creates a fresh directory under /tmp named from `prefix`; empty where there is none
// (the tests that need one also need ffmpeg, which Windows test programs skip).
std::string MakeTempDir(const std::string& prefix);

}  // namespace difkit_test
