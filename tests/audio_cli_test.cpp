// SPDX-License-Identifier: BSD-2-Clause
// difkit audio end to end: WAV layout, pair selection, frame ranges, standard output,
// layout changes, truncated input; the audio parts of info and scan.
#include <gtest/gtest.h>

#if defined(DIFKIT_AUDIO_CLI_CHECKS)

#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audio/audio_decode.h"
#include "audio/audio_layout.h"
#include "support/cli_fixture.h"
#include "support/fixtures.h"

namespace {

using difkit_test::FixturePath;
using difkit_test::LoadFixture;
using difkit_test::ReadFile;
using difkit_test::WriteFile;
using nlohmann::json;

uint32_t Le(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    return v;
}

struct Wav {
    bool ok = false;
    int format = 0, channels = 0, rate = 0, bits = 0;
    uint32_t riffSize = 0, dataSize = 0;
    std::string data;  // the sample bytes (to the end of the file)
};

Wav ParseWav(const std::string& s) {
    Wav w;
    if (s.size() < 44 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 8, "WAVEfmt ") != 0) return w;
    const uint32_t fmtSize = Le(s, 16, 4);
    w.format = Le(s, 20, 2);
    w.channels = Le(s, 22, 2);
    w.rate = Le(s, 24, 4);
    w.bits = Le(s, 34, 2);
    w.riffSize = Le(s, 4, 4);
    const size_t data = 20 + fmtSize;
    if (s.size() < data + 8 || s.compare(data, 4, "data") != 0) return w;
    w.dataSize = Le(s, data + 4, 4);
    w.data = s.substr(data + 8);
    w.ok = Le(s, 28, 4) == uint32_t(w.rate) * w.channels * 2 && Le(s, 32, 2) == uint32_t(w.channels) * 2;
    return w;
}

// Interleaved samples of every present pair of each frame, as the tool should write them.
std::string ExpectedSamples(const std::vector<uint8_t>& clip, uint32_t frameBytes, int pair, int slots) {
    std::string out;
    auto a = std::make_unique<difkit::DVAudioFrame>();
    for (size_t f = 0; f + frameBytes <= clip.size(); f += frameBytes) {
        difkit::DVDecodeAudio(clip.data() + f, frameBytes, a.get());
        const difkit::DVAudioPair& lead = a->pair[pair < 0 ? 0 : pair];
        for (int n = 0; n < lead.samples; ++n) {
            for (int k = 0; k < slots; ++k) {
                const difkit::DVAudioPair& p = a->pair[pair < 0 ? k : pair];
                for (int c = 0; c < 2; ++c) {
                    const int16_t v = p.present && n < p.samples ? p.pcm[2 * n + c] : 0;
                    out.push_back(char(uint16_t(v) & 0xFF));
                    out.push_back(char(uint16_t(v) >> 8));
                }
            }
        }
    }
    return out;
}

class AudioCli : public difkit_test::CliFixture {
protected:
    struct Result {
        int status = -1;
        std::string out, err;
    };
    Result Run(const std::string& args) const {
        Result r;
        r.status = CliFixture::Run(args, &r.out, &r.err);
        return r;
    }
};

TEST_F(AudioCli, StereoWavHoldsEveryFrameSamples) {
    const Result r = Run("audio '" + FixturePath("sd625_420.dv") + "' -o '" + Path("a.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const Wav w = ParseWav(ReadFile(Path("a.wav")));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.rate, 48000);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.dataSize, 2u * 1920 * 4);
    EXPECT_EQ(w.riffSize, 36 + w.dataSize);
    EXPECT_TRUE(w.data == ExpectedSamples(LoadFixture("sd625_420.dv"), 144000, -1, 1));
}

TEST_F(AudioCli, FourChannelsAreExtensibleAndPairsSelectable) {
    const std::string clip = FixturePath("sd525_411_12bit.dv");
    ASSERT_EQ(Run("audio '" + clip + "' -o '" + Path("all.wav") + "'").status, 0);
    const std::string all = ReadFile(Path("all.wav"));
    const Wav w = ParseWav(all);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.format, 0xFFFE);
    EXPECT_EQ(w.channels, 4);
    EXPECT_EQ(w.rate, 32000);
    EXPECT_EQ(Le(all, 36, 2), 22u);  // extension size
    EXPECT_EQ(Le(all, 38, 2), 16u);  // valid bits
    EXPECT_EQ(Le(all, 44, 2), 1u);   // sub-format: PCM
    EXPECT_EQ(w.dataSize, (1068u + 1066u) * 8);
    const std::vector<uint8_t> bytes = LoadFixture("sd525_411_12bit.dv");
    EXPECT_TRUE(w.data == ExpectedSamples(bytes, 120000, -1, 2));

    ASSERT_EQ(Run("audio '" + clip + "' --pair 1 -o '" + Path("p1.wav") + "'").status, 0);
    const Wav p1 = ParseWav(ReadFile(Path("p1.wav")));
    EXPECT_EQ(p1.channels, 2);
    EXPECT_EQ(p1.format, 1);
    EXPECT_TRUE(p1.data == ExpectedSamples(bytes, 120000, 1, 1));
    // Pair 1 is channels 3 and 4 of the four-channel file.
    for (size_t n = 0; n < 1068 + 1066; ++n) ASSERT_EQ(p1.data.substr(4 * n, 4), w.data.substr(8 * n + 4, 4)) << n;

    // A pair the stream does not have: nothing to write.
    const Result none = Run("audio '" + clip + "' --pair 2 -o '" + Path("p2.wav") + "'");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no audio in pair 2"), std::string::npos) << none.err;
}

TEST_F(AudioCli, FramesRangeAndStandardOutput) {
    const std::vector<uint8_t> clip = LoadFixture("sd525_411.dv");
    const std::vector<uint8_t> second(clip.begin() + 120000, clip.end());
    const Result r = Run("audio '" + FixturePath("sd525_411.dv") + "' --frames 1 -o -");
    ASSERT_EQ(r.status, 0) << r.err;
    const Wav w = ParseWav(r.out);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.dataSize, w.data.size());
    EXPECT_TRUE(w.data == ExpectedSamples(second, 120000, -1, 1));

    // On a pipe the sizes cannot be filled in afterwards: they stay "to the end".
    std::string piped;
    ASSERT_EQ(difkit_test::RunCommand(
                  "'" + difkit_test::CliPath() + "' audio '" + FixturePath("sd525_411.dv") + "' --frames 1 -o - | cat",
                  &piped),
              0);
    const Wav p = ParseWav(piped);
    ASSERT_TRUE(p.ok);
    EXPECT_GT(p.dataSize, 1u << 30);
    EXPECT_TRUE(p.data == w.data);
}

TEST_F(AudioCli, SampleRateChangeSplitsTheOutput) {
    std::vector<uint8_t> joined = LoadFixture("sd625_420.dv");
    const std::vector<uint8_t> b = LoadFixture("sd625_420_32k.dv");
    joined.insert(joined.end(), b.begin(), b.end());
    WriteFile(Path("joined.dv"), joined);
    const Result r = Run("audio '" + Path("joined.dv") + "' -o '" + Path("out.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("frame 2: audio changes from 48000 Hz, 2 channels to 32000 Hz, 2 channels"), std::string::npos)
        << r.err;
    const Wav first = ParseWav(ReadFile(Path("out.wav")));
    const Wav second = ParseWav(ReadFile(Path("out.1.wav")));
    EXPECT_EQ(first.rate, 48000);
    EXPECT_EQ(first.dataSize, 2u * 1920 * 4);
    EXPECT_EQ(second.rate, 32000);
    EXPECT_EQ(second.dataSize, 2u * 1280 * 4);

    const Result piped = Run("audio '" + Path("joined.dv") + "' -o -");
    EXPECT_EQ(piped.status, 1);
    EXPECT_NE(piped.err.find("stopping here"), std::string::npos) << piped.err;
    EXPECT_EQ(ParseWav(piped.out).data.size(), 2u * 1920 * 4);
}

TEST_F(AudioCli, TruncatedAndDamagedFramesAreConcealedAndCounted) {
    std::vector<uint8_t> clip = LoadFixture("sd625_420.dv");
    // An error code in sample 500 of the left channel of frame 0, then a cut inside frame 1.
    const difkit::DVAudioPlace p = difkit::DVAudioSamplePlace(500, 6, 2);
    const size_t at = 12000u * p.sequence + 80u * (6 + 16 * p.block) + p.byte;
    clip[at] = 0x80;
    clip[at + 1] = 0x00;
    clip.resize(144000 + 80000);
    WriteFile(Path("bad.dv"), clip);

    const Result r = Run("audio '" + Path("bad.dv") + "' -o '" + Path("bad.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("frame 0: 1 error samples concealed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("frame truncated"), std::string::npos) << r.err;
    const Wav w = ParseWav(ReadFile(Path("bad.wav")));
    EXPECT_EQ(w.dataSize, 2u * 1920 * 4);  // the cut frame keeps its length

    const Result scan = Run("scan --json '" + Path("bad.dv") + "'");
    EXPECT_EQ(scan.status, 3);
    const json j = json::parse(scan.out);
    EXPECT_EQ(j.value("audio_error_frames", -1), 2);
    ASSERT_GE(j["problems"].size(), 2u);
    EXPECT_EQ(j["problems"][0].value("status", ""), "audio");
    EXPECT_EQ(j["problems"][0].value("audio_error_samples", -1), 1);

    const Result clean = Run("scan '" + FixturePath("sd625_420.dv") + "'");
    EXPECT_EQ(clean.status, 0);
    EXPECT_NE(clean.out.find("clean"), std::string::npos);
}

TEST_F(AudioCli, InfoListsEachPair) {
    const Result r = Run("info --json '" + FixturePath("sd525_411_12bit.dv") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const json pairs = json::parse(r.out)["audio"]["pairs"];
    ASSERT_EQ(pairs.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(pairs[i].value("pair", -1), i);
        EXPECT_EQ(pairs[i].value("sample_rate", 0), 32000);
        EXPECT_EQ(pairs[i].value("bits", 0), 12);
        EXPECT_EQ(pairs[i].value("locked", true), false);
        EXPECT_EQ(pairs[i].value("emphasis", true), false);
    }
    const Result text = Run("info '" + FixturePath("sd525_411_12bit.dv") + "'");
    EXPECT_NE(text.out.find("pair 1: 32000 Hz, 12 bit non-linear, unlocked, no emphasis (channels 3-4)"),
              std::string::npos)
        << text.out;
}

}  // namespace

#else
TEST(AudioCli, NotBuilt) { GTEST_SKIP() << "nlohmann-json is not part of this build"; }
#endif
