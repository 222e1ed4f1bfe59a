// SPDX-License-Identifier: BSD-2-Clause
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace difkit_test {

const FixtureInfo kFixtures[] = {
    {"sd625_420.dv", 144000, 720, 576, 0x00},     {"sd625_420_wide.dv", 144000, 720, 576, 0x00},
    {"sd625_420_32k.dv", 144000, 720, 576, 0x00}, {"sd625_411.dv", 144000, 720, 576, 0x02},
    {"sd525_411.dv", 120000, 720, 480, 0x03},     {"sd525_411_wide.dv", 120000, 720, 480, 0x03},
    {"dv50_625.dv", 288000, 720, 576, 0x04},      {"dv50_525.dv", 240000, 720, 480, 0x05},
    {"hd720_50.dv", 288000, 960, 720, 0x14},      {"hd720_60.dv", 240000, 960, 720, 0x15},
    {"hd1080_50.dv", 576000, 1440, 1080, 0x24},   {"hd1080_60.dv", 480000, 1280, 1080, 0x25},
};
const size_t kFixtureCount = sizeof(kFixtures) / sizeof(kFixtures[0]);

std::string FixturePath(const std::string& name) { return std::string(DIFKIT_TEST_DATA) + "/" + name; }

std::vector<uint8_t> LoadFixture(const std::string& name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read fixture " << FixturePath(name);
        return {};
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> FixtureFrame(const std::string& name, size_t frameBytes, size_t index) {
    std::vector<uint8_t> all = LoadFixture(name);
    if (all.size() < (index + 1) * frameBytes) {
        ADD_FAILURE() << name << " has no frame " << index << " of " << frameBytes << " bytes";
        return {};
    }
    return std::vector<uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(index * frameBytes),
                                all.begin() + static_cast<std::ptrdiff_t>((index + 1) * frameBytes));
}

#ifdef _WIN32
// Windows test programs run without the POSIX shell and tools (ffmpeg, the CLI) that
// these helpers drive; the tests that need them skip.
bool HaveFfmpeg() { return false; }

int RunCommand(const std::string&, std::string*) { return -1; }

std::string MakeTempDir(const std::string&) { return {}; }
#else
std::string MakeTempDir(const std::string& prefix) {
    std::string name = "/tmp/" + prefix + "XXXXXX";
    return mkdtemp(&name[0]) ? name : std::string();
}

bool HaveFfmpeg() {
    static const bool have = RunCommand("ffmpeg -version >/dev/null 2>&1") == 0;
    return have;
}

int RunCommand(const std::string& cmd, std::string* out) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        if (out) out->append(buf, n);
    int rc = pclose(p);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}
#endif

}  // namespace difkit_test
