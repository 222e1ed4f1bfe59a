// SPDX-License-Identifier: BSD-2-Clause
// The frame audio decoder: 12-bit expansion, the sample layout, round trips through
// ffmpeg-encoded DV, the 12-bit four-channel clip, error samples, damaged and truncated
// frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/audio_conceal.h"
#include "audio/audio_decode.h"
#include "audio/audio_layout.h"
#include "support/audio12_fixture.h"
#include "support/fixtures.h"

namespace {

using difkit::DVAudioFrame;
using difkit::DVDecodeAudio;

std::unique_ptr<DVAudioFrame> Decode(const std::vector<uint8_t>& frame,
                                     difkit::DVAudioConceal conceal = difkit::DVAudioConceal::Interpolate) {
    auto out = std::make_unique<DVAudioFrame>();
    // An exact-size heap copy: a read past the frame is an ASan error.
    std::vector<uint8_t> exact(frame);
    difkit::DVAudioOptions options;
    options.conceal = conceal;
    DVDecodeAudio(exact.empty() ? nullptr : exact.data(), static_cast<uint32_t>(exact.size()), out.get(), options);
    return out;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(AudioExpand12, Breakpoints) {
    // Each segment's first and last code; negative codes mirror under one's complement.
    const struct {
        int code, value;
    } kCases[] = {
        {0, 0},         {1, 1},          {511, 511},      {512, 512},      {767, 1022},   {768, 1024},   {1023, 2044},
        {1024, 2048},   {1279, 4088},    {1280, 4096},    {1535, 8176},    {1536, 8192},  {1791, 16352}, {1792, 16384},
        {2047, 32704},  {-1, -1},        {-512, -512},    {-513, -513},    {-768, -1023}, {-769, -1025}, {-1024, -2045},
        {-1025, -2049}, {-1792, -16353}, {-1793, -16385}, {-2047, -32641},
    };
    for (const auto& c : kCases) EXPECT_EQ(difkit::DVAudioExpand12(c.code), c.value) << "code " << c.code;
    // Monotonic over the whole code range.
    for (int code = -2047; code < 2047; ++code)
        EXPECT_LT(difkit::DVAudioExpand12(code), difkit::DVAudioExpand12(code + 1)) << code;
}

TEST(AudioLayout, EverySampleHasItsOwnBytes) {
    for (int halfSequences : {5, 6}) {
        for (int bytes : {2, 3}) {
            const int capacity = difkit::DVAudioHalfCapacity(halfSequences, bytes);
            EXPECT_EQ(capacity, halfSequences * 9 * 72 / bytes);
            std::set<int> used;
            for (int n = 0; n < capacity; ++n) {
                const difkit::DVAudioPlace p = difkit::DVAudioSamplePlace(n, halfSequences, bytes);
                ASSERT_GE(p.sequence, 0);
                ASSERT_LT(p.sequence, halfSequences);
                ASSERT_GE(p.block, 0);
                ASSERT_LT(p.block, 9);
                ASSERT_GE(p.byte, 8);
                ASSERT_LE(p.byte + bytes, 80);
                ASSERT_TRUE(used.insert((p.sequence * 9 + p.block) * 80 + p.byte).second) << n;
            }
        }
    }
}

// --- round trips through ffmpeg ---------------------------------------------------------

struct RoundTrip {
    const char* name;
    const char* size;
    const char* rate;  // frame rate
    int rateNum, rateDen;
    const char* pixFmt;
    int sampleRate;
    int pairs;
    int frames;
    uint32_t frameBytes;
};

const RoundTrip kRoundTrips[] = {
    {"sd625_48k", "720x576", "25", 25, 1, "yuv420p", 48000, 1, 3, 144000},
    {"sd625_44k", "720x576", "25", 25, 1, "yuv420p", 44100, 1, 3, 144000},
    {"sd625_32k", "720x576", "25", 25, 1, "yuv420p", 32000, 1, 3, 144000},
    {"sd525_48k", "720x480", "30000/1001", 30000, 1001, "yuv411p", 48000, 1, 6, 120000},
    {"dv50_625_2pairs", "720x576", "25", 25, 1, "yuv422p", 48000, 2, 2, 288000},
    {"dv50_525_2pairs", "720x480", "30000/1001", 30000, 1001, "yuv422p", 48000, 2, 3, 240000},
    {"hd1080_50_2pairs", "1440x1080", "25", 25, 1, "yuv422p", 48000, 2, 2, 576000},
    {"hd1080_60_2pairs", "1280x1080", "30000/1001", 30000, 1001, "yuv422p", 48000, 2, 2, 480000},
};

// Tones known to the test: two sines per channel, a different pair of frequencies on
// every channel, never the error code -32768.
constexpr double kPi = 3.14159265358979323846;

std::vector<int16_t> Tones(int pair, int samples, int rate) {
    std::vector<int16_t> pcm(size_t(2) * samples);
    for (int c = 0; c < 2; ++c) {
        const double f1 = 220.0 * (2 * pair + c + 1) + 13.0, f2 = 3100.0 + 700.0 * (2 * pair + c);
        for (int n = 0; n < samples; ++n) {
            const double t = double(n) / rate;
            const double v = 16000.0 * std::sin(2 * kPi * f1 * t) + 9000.0 * std::sin(2 * kPi * f2 * t + c);
            pcm[size_t(2) * n + c] = static_cast<int16_t>(std::lround(v));
        }
    }
    return pcm;
}

class AudioRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(AudioRoundTrip, DecodedSamplesEqualTheEncodedOnes) {
    if (!difkit_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not found: no DV to encode";
    const RoundTrip& rt = GetParam();
    const std::string dir = difkit_test::MakeTempDir("difkit_audio_");
    ASSERT_FALSE(dir.empty());
    // One frame more of sound than of video: the muxer stops with the video.
    const int samples = static_cast<int>(int64_t(rt.sampleRate) * (rt.frames + 1) * rt.rateDen / rt.rateNum);
    std::vector<std::vector<int16_t>> sent;
    std::string inputs, maps = " -map 0:v";
    for (int p = 0; p < rt.pairs; ++p) {
        sent.push_back(Tones(p, samples, rt.sampleRate));
        const std::string raw = dir + "/pair" + std::to_string(p) + ".raw";
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(sent.back().data()), std::streamsize(sent.back().size() * 2));
        inputs += " -f s16le -ar " + std::to_string(rt.sampleRate) + " -ac 2 -i '" + raw + "'";
        maps += " -map " + std::to_string(p + 1) + ":a";
    }
    const std::string dv = dir + "/clip.dv";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", double(rt.frames) * rt.rateDen / rt.rateNum);
    const std::string cmd = std::string("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=") + rt.size +
                            ":rate=" + rt.rate + inputs + maps + " -t " + seconds + " -pix_fmt " + rt.pixFmt +
                            " -c:v dvvideo -c:a pcm_s16le -f dv '" + dv + "'";
    ASSERT_EQ(difkit_test::RunCommand(cmd), 0) << cmd;
    const std::vector<uint8_t> clip = ReadAll(dv);
    difkit_test::RunCommand("rm -rf '" + dir + "'");
    ASSERT_EQ(clip.size(), size_t(rt.frameBytes) * rt.frames);

    std::vector<std::vector<int16_t>> got(rt.pairs);
    for (int f = 0; f < rt.frames; ++f) {
        const std::vector<uint8_t> frame(clip.begin() + std::ptrdiff_t(f) * rt.frameBytes,
                                         clip.begin() + std::ptrdiff_t(f + 1) * rt.frameBytes);
        const auto a = Decode(frame);
        ASSERT_GE(a->pairCount, rt.pairs) << "frame " << f;
        EXPECT_EQ(a->flags, 0u) << "frame " << f;
        for (int p = 0; p < rt.pairs; ++p) {
            const difkit::DVAudioPair& pair = a->pair[p];
            ASSERT_TRUE(pair.present) << "frame " << f << " pair " << p;
            EXPECT_EQ(pair.sampleRate, rt.sampleRate);
            EXPECT_EQ(pair.bits, 16);
            EXPECT_EQ(pair.errorSamples, 0);
            if (rt.rateDen == 1001 && rt.sampleRate == 48000) {
                EXPECT_TRUE(pair.samples == 1600 || pair.samples == 1602) << pair.samples;
            }
            got[p].insert(got[p].end(), pair.pcm, pair.pcm + 2 * pair.samples);
        }
    }
    const size_t perFrame = size_t(2) * rt.sampleRate * rt.rateDen / rt.rateNum;
    for (int p = 0; p < rt.pairs; ++p) {
        // Every frame's samples, frame after frame, are the next samples sent.
        ASSERT_GE(got[p].size() + 4, perFrame * rt.frames) << "pair " << p;
        ASSERT_LE(got[p].size(), sent[p].size());
        size_t firstDiff = got[p].size();
        for (size_t i = 0; i < got[p].size() && firstDiff == got[p].size(); ++i)
            if (got[p][i] != sent[p][i]) firstDiff = i;
        EXPECT_EQ(firstDiff, got[p].size())
            << "pair " << p << ": sample " << firstDiff / 2 << " channel " << firstDiff % 2 << " differs";
    }
}

void PrintTo(const RoundTrip& rt, std::ostream* os) { *os << rt.name; }

INSTANTIATE_TEST_SUITE_P(Ffmpeg, AudioRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip>& i) { return std::string(i.param.name); });

// --- the 12-bit four-channel clip -------------------------------------------------------

TEST(Audio12Bit, CommittedClipIsWhatTheBuilderMakes) {
    const std::vector<uint8_t> built = difkit_test::BuildAudio12Clip(difkit_test::LoadFixture("sd525_411.dv"));
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(built == difkit_test::LoadFixture("sd525_411_12bit.dv"))
        << "rebuild it: make_sd525_411_12bit tests/data/sd525_411.dv tests/data/sd525_411_12bit.dv";
}

TEST(Audio12Bit, DecodesTheKnownSamplesOfFourChannels) {
    for (int f = 0; f < difkit_test::kAudio12Frames; ++f) {
        const auto a = Decode(difkit_test::FixtureFrame("sd525_411_12bit.dv", 120000, f));
        ASSERT_EQ(a->pairSlots, 2);
        ASSERT_EQ(a->pairCount, 2);
        EXPECT_EQ(a->flags, 0u);
        for (int p = 0; p < 2; ++p) {
            const difkit::DVAudioPair& pair = a->pair[p];
            ASSERT_TRUE(pair.present);
            EXPECT_EQ(pair.sampleRate, 32000);
            EXPECT_EQ(pair.bits, 12);
            EXPECT_FALSE(pair.locked);
            EXPECT_FALSE(pair.emphasis);
            EXPECT_EQ(pair.errorSamples, 0);
            ASSERT_EQ(pair.samples, difkit_test::Audio12Samples(f));
            for (int n = 0; n < pair.samples; ++n)
                for (int c = 0; c < 2; ++c)
                    ASSERT_EQ(pair.pcm[2 * n + c], difkit::DVAudioExpand12(difkit_test::Audio12Code(2 * p + c, f, n)))
                        << "frame " << f << " pair " << p << " sample " << n << " channel " << c;
        }
    }
}

TEST(Audio12Bit, FfmpegDecodesTheClipAlike) {
    if (!difkit_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not found: no reference decode";
    std::vector<std::vector<int16_t>> ours(2);
    for (int f = 0; f < difkit_test::kAudio12Frames; ++f) {
        const auto a = Decode(difkit_test::FixtureFrame("sd525_411_12bit.dv", 120000, f));
        for (int p = 0; p < 2; ++p)
            ours[p].insert(ours[p].end(), a->pair[p].pcm, a->pair[p].pcm + 2 * a->pair[p].samples);
    }
    for (int p = 0; p < 2; ++p) {
        std::string raw;
        const std::string cmd = "ffmpeg -loglevel error -i '" + difkit_test::FixturePath("sd525_411_12bit.dv") +
                                "' -map 0:a:" + std::to_string(p) + " -c:a pcm_s16le -f s16le -";
        ASSERT_EQ(difkit_test::RunCommand(cmd, &raw), 0) << cmd;
        ASSERT_EQ(raw.size(), ours[p].size() * 2) << "pair " << p;
        EXPECT_EQ(std::memcmp(raw.data(), ours[p].data(), raw.size()), 0) << "pair " << p;
    }
}

// --- error samples, damage, truncation ----------------------------------------------------

TEST(AudioConceal, RunsBetweenGoodSamplesAndAtTheEdges) {
    const struct {
        std::vector<int> in;  // 99999 marks an error sample
        std::vector<int> interpolated, silenced;
    } kCases[] = {
        {{10, 99999, 30}, {10, 20, 30}, {10, 0, 30}},
        {{0, 99999, 99999, 99999, -100}, {0, -25, -50, -75, -100}, {0, 0, 0, 0, -100}},
        {{-7, 99999, 8}, {-7, 1, 8}, {-7, 0, 8}},  // half a step: rounded away from zero
        {{99999, 99999, 5, 6, 99999}, {0, 0, 5, 6, 0}, {0, 0, 5, 6, 0}},
        {{99999, 99999}, {0, 0}, {0, 0}},
        {{32767, 99999, -32767}, {32767, 0, -32767}, {32767, 0, -32767}},
    };
    for (const auto& c : kCases) {
        for (bool silence : {false, true}) {
            const int n = static_cast<int>(c.in.size());
            // Stereo interleaving: the other channel is left alone.
            std::vector<int16_t> pcm(2 * size_t(n), 1234);
            std::vector<uint8_t> bad(2 * size_t(n), 0);
            for (int i = 0; i < n; ++i) {
                bad[2 * i] = c.in[i] == 99999;
                pcm[2 * i] = static_cast<int16_t>(c.in[i] == 99999 ? 4321 : c.in[i]);
            }
            difkit::DVConcealChannel(pcm.data(), bad.data(), n, 2,
                                     silence ? difkit::DVAudioConceal::Silence : difkit::DVAudioConceal::Interpolate);
            const std::vector<int>& want = silence ? c.silenced : c.interpolated;
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(pcm[2 * i], want[i])
                    << "case starting " << c.in[0] << ", sample " << i << ", silence " << silence;
                EXPECT_EQ(pcm[2 * i + 1], 1234);
            }
        }
    }
}

TEST(AudioErrors, TwelveBitErrorCodeIsConcealedInItsChannelOnly) {
    std::vector<uint8_t> frame = difkit_test::FixtureFrame("sd525_411_12bit.dv", 120000);
    const auto ref = Decode(frame);
    // Sample 100 of pair 1 (half 1), left channel: code 0x800.
    const difkit::DVAudioPlace p = difkit::DVAudioSamplePlace(100, 5, 3);
    uint8_t* q = frame.data() + 12000 * size_t(5 + p.sequence) + 80u * (6 + 16 * p.block) + p.byte;
    q[0] = 0x80;
    q[2] = uint8_t(q[2] & 0x0F);
    const auto got = Decode(frame);
    EXPECT_EQ(got->pair[0].errorSamples, 0);
    EXPECT_EQ(got->pair[0].flags, 0u);
    const difkit::DVAudioPair& one = got->pair[1];
    EXPECT_EQ(one.errorSamples, 1);
    EXPECT_EQ(one.flags, uint32_t(difkit::DVAUDIO_ERROR_SAMPLES));
    EXPECT_EQ(one.pcm[201], ref->pair[1].pcm[201]);  // the right channel of the same group
    EXPECT_NEAR(one.pcm[200], (ref->pair[1].pcm[198] + ref->pair[1].pcm[202]) / 2.0, 0.5);
}

constexpr uint32_t k625 = 144000;

// Byte offset of 16-bit sample n of channel ch in a 625/50 DV25 frame.
size_t SampleOffset625(int n, int ch) {
    const difkit::DVAudioPlace p = difkit::DVAudioSamplePlace(n, 6, 2);
    return size_t(12000) * (6 * ch + p.sequence) + 80u * (6 + 16 * p.block) + p.byte;
}

void PutErrorCode(std::vector<uint8_t>* frame, int n, int ch) {
    const size_t at = SampleOffset625(n, ch);
    (*frame)[at] = 0x80;
    (*frame)[at + 1] = 0x00;
}

TEST(AudioErrors, ConcealedAtStartMiddleAndEndOfAFrame) {
    const std::vector<uint8_t> clean = difkit_test::FixtureFrame("sd625_420.dv", k625);
    const auto ref = Decode(clean);
    ASSERT_TRUE(ref->pair[0].present);
    const int last = ref->pair[0].samples - 1;
    ASSERT_EQ(last, 1919);

    std::vector<uint8_t> frame = clean;
    const int left[] = {0, 1, 700, 701, 702, last - 1, last};
    for (int n : left) PutErrorCode(&frame, n, 0);
    PutErrorCode(&frame, 900, 1);

    const auto got = Decode(frame);
    const difkit::DVAudioPair& p = got->pair[0];
    ASSERT_TRUE(p.present);
    EXPECT_EQ(p.errorSamples, 8);
    EXPECT_TRUE(p.flags & difkit::DVAUDIO_ERROR_SAMPLES);
    EXPECT_FALSE(p.flags & (difkit::DVAUDIO_DAMAGED | difkit::DVAUDIO_TRUNCATED));
    auto at = [](const difkit::DVAudioPair& q, int n, int c) { return int(q.pcm[2 * n + c]); };
    // The edges have no good sample on one side: silence.
    EXPECT_EQ(at(p, 0, 0), 0);
    EXPECT_EQ(at(p, 1, 0), 0);
    EXPECT_EQ(at(p, last - 1, 0), 0);
    EXPECT_EQ(at(p, last, 0), 0);
    // The middle run lies on the line between samples 699 and 703.
    const int a = at(ref->pair[0], 699, 0), b = at(ref->pair[0], 703, 0);
    for (int k = 1; k <= 3; ++k) {
        const double exact = a + (b - a) * k / 4.0;
        EXPECT_LE(std::fabs(at(p, 699 + k, 0) - exact), 0.5) << k;
    }
    EXPECT_NEAR(at(p, 900, 1), (at(ref->pair[0], 899, 1) + at(ref->pair[0], 901, 1)) / 2.0, 0.5);
    // Everything else is untouched.
    for (int n = 2; n < last - 1; ++n) {
        if (n >= 700 && n <= 702) continue;
        ASSERT_EQ(at(p, n, 0), at(ref->pair[0], n, 0)) << n;
        if (n != 900) {
            ASSERT_EQ(at(p, n, 1), at(ref->pair[0], n, 1)) << n;
        }
    }

    const auto silent = Decode(frame, difkit::DVAudioConceal::Silence);
    EXPECT_EQ(silent->pair[0].errorSamples, 8);
    for (int n : {700, 701, 702}) EXPECT_EQ(at(silent->pair[0], n, 0), 0);
    EXPECT_EQ(at(silent->pair[0], 900, 1), 0);
    EXPECT_EQ(at(silent->pair[0], 699, 0), a);
}

TEST(AudioErrors, DamagedBlockIsConcealedAndMarked) {
    const std::vector<uint8_t> clean = difkit_test::FixtureFrame("sd625_420.dv", k625);
    const auto ref = Decode(clean);
    std::vector<uint8_t> frame = clean;
    // Audio block 5 of DIF sequence 8 (half 1: the right channel) gets a wrong block number.
    frame[size_t(12000) * 8 + 80u * (6 + 16 * 5) + 2] = 7;
    const auto got = Decode(frame);
    const difkit::DVAudioPair& p = got->pair[0];
    ASSERT_TRUE(p.present);
    EXPECT_TRUE(p.flags & difkit::DVAUDIO_DAMAGED);
    int inBlock = 0;
    for (int n = 0; n < p.samples; ++n) {
        const difkit::DVAudioPlace q = difkit::DVAudioSamplePlace(n, 6, 2);
        if (q.sequence == 2 && q.block == 5) {
            ++inBlock;
            continue;
        }
        ASSERT_EQ(p.pcm[2 * n + 1], ref->pair[0].pcm[2 * n + 1]) << n;
        ASSERT_EQ(p.pcm[2 * n], ref->pair[0].pcm[2 * n]) << n;
    }
    EXPECT_GT(inBlock, 30);
    EXPECT_EQ(p.errorSamples, inBlock);
}

TEST(AudioErrors, TruncatedFrameGivesTheSamplesItHolds) {
    const std::vector<uint8_t> clean = difkit_test::FixtureFrame("sd625_420.dv", k625);
    const auto ref = Decode(clean);
    for (uint32_t size : {142799u, 100000u, 72000u, 30000u, 12000u}) {
        const std::vector<uint8_t> cut(clean.begin(), clean.begin() + size);
        const auto got = Decode(cut);
        const difkit::DVAudioPair& p = got->pair[0];
        ASSERT_TRUE(p.present) << size;
        EXPECT_TRUE(p.flags & difkit::DVAUDIO_TRUNCATED) << size;
        ASSERT_EQ(p.samples, ref->pair[0].samples) << size;
        int lost = 0;
        for (int n = 0; n < p.samples; ++n) {
            for (int c = 0; c < 2; ++c) {
                const difkit::DVAudioPlace q = difkit::DVAudioSamplePlace(n, 6, 2);
                const size_t blockEnd = size_t(12000) * (6 * c + q.sequence) + 80u * (6 + 16 * q.block) + 80;
                if (blockEnd > size) {
                    ++lost;
                    continue;
                }
                ASSERT_EQ(p.pcm[2 * n + c], ref->pair[0].pcm[2 * n + c]) << size << " " << n << " " << c;
            }
        }
        EXPECT_GT(lost, 0) << size;
        EXPECT_EQ(p.errorSamples, lost) << size;
    }
}

TEST(AudioErrors, EveryLengthOfEveryClipStaysInsideTheFrame) {
    for (size_t i = 0; i < difkit_test::kFixtureCount; ++i) {
        const difkit_test::FixtureInfo& fx = difkit_test::kFixtures[i];
        const std::vector<uint8_t> frame = difkit_test::FixtureFrame(fx.file, fx.frameBytes);
        for (uint32_t size = 0; size <= fx.frameBytes; size += size < 1000 ? 97 : 4999) {
            const auto a = Decode(std::vector<uint8_t>(frame.begin(), frame.begin() + size));
            ASSERT_LE(a->pairSlots, difkit::DV_AUDIO_MAX_PAIRS);
            for (int p = 0; p < a->pairSlots; ++p) {
                ASSERT_LE(a->pair[p].samples, difkit::DV_AUDIO_MAX_SAMPLES);
                ASSERT_LE(a->pair[p].errorSamples, 2 * a->pair[p].samples);
            }
        }
    }
}

TEST(AudioFrames, PairsPerFormatAndTheNoAudioFlag) {
    const struct {
        const char* file;
        uint32_t bytes;
        int slots;
        int rate;
    } kCases[] = {
        {"sd625_420.dv", 144000, 1, 48000}, {"sd625_420_32k.dv", 144000, 1, 32000}, {"sd525_411.dv", 120000, 1, 48000},
        {"dv50_625.dv", 288000, 2, 48000},  {"hd1080_60.dv", 480000, 4, 48000},
    };
    for (const auto& c : kCases) {
        std::vector<uint8_t> frame = difkit_test::FixtureFrame(c.file, c.bytes);
        const auto a = Decode(frame);
        EXPECT_EQ(a->pairSlots, c.slots) << c.file;
        ASSERT_TRUE(a->pair[0].present) << c.file;
        EXPECT_EQ(a->pair[0].sampleRate, c.rate) << c.file;
        EXPECT_EQ(a->flags, 0u) << c.file;
        frame[5] |= 0x80;  // TF1: the frame carries no audio
        const auto none = Decode(frame);
        EXPECT_EQ(none->pairCount, 0) << c.file;
        EXPECT_FALSE(none->pair[0].present) << c.file;
    }
    // 720-line clips of the committed set carry no audio at all.
    EXPECT_EQ(Decode(difkit_test::FixtureFrame("hd720_50.dv", 288000))->pairCount, 0);
    EXPECT_EQ(Decode(std::vector<uint8_t>())->pairCount, 0);
}

TEST(AudioFrames, LockAndEmphasisFollowTheSourcePack) {
    std::vector<uint8_t> frame = difkit_test::FixtureFrame("sd625_420.dv", k625);
    EXPECT_FALSE(Decode(frame)->pair[0].locked);
    EXPECT_FALSE(Decode(frame)->pair[0].emphasis);
    int packs = 0;
    for (int s = 0; s < 12; ++s) {
        for (int a = 0; a < 9; ++a) {
            uint8_t* pack = frame.data() + size_t(12000) * s + 80u * (6 + 16 * a) + 3;
            if (pack[0] != 0x50) continue;
            pack[1] &= 0x7F;  // LF 0: locked
            pack[4] &= 0x7F;  // EF 0: emphasis on
            ++packs;
        }
    }
    ASSERT_GT(packs, 0);
    const auto a = Decode(frame);
    EXPECT_TRUE(a->pair[0].locked);
    EXPECT_TRUE(a->pair[0].emphasis);
    EXPECT_EQ(a->pair[0].samples, 1920);
}

TEST(AudioFrames, SampleCountBeyondTheBlocksIsCappedAndMarked) {
    std::vector<uint8_t> frame = difkit_test::FixtureFrame("sd525_411.dv", 120000);
    for (int s = 0; s < 10; ++s)
        for (int a = 0; a < 9; ++a) {
            uint8_t* pack = frame.data() + size_t(12000) * s + 80u * (6 + 16 * a) + 3;
            if (pack[0] == 0x50) pack[1] |= 0x3F;  // AF_SIZE 63: 1580 + 63 samples
        }
    const auto a = Decode(frame);
    ASSERT_TRUE(a->pair[0].present);
    EXPECT_EQ(a->pair[0].samples, 1620);  // five sequences of nine blocks of 36
    EXPECT_TRUE(a->pair[0].flags & difkit::DVAUDIO_BAD_PACK);
}

TEST(AudioFrames, SequencesWithoutHeaderBlocksGiveTheSameSamples) {
    const std::vector<uint8_t> full = difkit_test::FixtureFrame("sd525_411.dv", 120000);
    std::vector<uint8_t> bare;  // every sequence without its header block: 149 blocks
    for (size_t s = 0; s < 10; ++s)
        bare.insert(bare.end(), full.begin() + 12000 * s + 80, full.begin() + 12000 * (s + 1));
    const auto a = Decode(full), b = Decode(bare);
    ASSERT_TRUE(b->pair[0].present);
    EXPECT_EQ(b->flags, 0u);
    ASSERT_EQ(b->pair[0].samples, a->pair[0].samples);
    EXPECT_EQ(std::memcmp(a->pair[0].pcm, b->pair[0].pcm, size_t(4) * a->pair[0].samples), 0);
}

TEST(AudioFrames, DamagedBlocksWithoutPacksAreReported) {
    std::vector<uint8_t> frame = difkit_test::FixtureFrame("sd625_420.dv", k625);
    // Every audio block of the frame loses its ID: no pack can be trusted.
    for (int s = 0; s < 12; ++s)
        for (int a = 0; a < 9; ++a) frame[size_t(12000) * s + 80u * (6 + 16 * a)] = 0x00;
    const auto got = Decode(frame);
    EXPECT_EQ(got->pairCount, 0);
    EXPECT_TRUE(got->flags & difkit::DVAUDIO_NO_PACK);
}

}  // namespace
