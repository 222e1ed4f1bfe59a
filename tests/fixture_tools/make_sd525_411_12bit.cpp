// SPDX-License-Identifier: BSD-2-Clause
// Writes tests/data/sd525_411_12bit.dv: tests/data/sd525_411.dv with its audio replaced
// by known 12-bit four-channel samples.
// Usage: make_sd525_411_12bit BASE.dv OUT.dv
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/audio12_fixture.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BASE.dv OUT.dv\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> base((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<uint8_t> clip = difkit_test::BuildAudio12Clip(base);
    if (clip.empty()) {
        std::fprintf(stderr, "%s: not a clip of 525/60 frames\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(clip.data()), static_cast<std::streamsize>(clip.size()));
    return out ? 0 : 1;
}
