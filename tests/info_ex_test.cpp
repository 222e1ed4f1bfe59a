// SPDX-License-Identifier: BSD-2-Clause
// DVGetInfoEx and its audio record: clip records, size prefixes, the recording-rate pack,
// and the audio pack analysis of every 25 Mb/s chunk.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "difkit/difkit.h"
#include "support/dv_packs.h"
#include "support/fixtures.h"

using difkit_test::EditAudioPacks;
using difkit_test::PutRecordingRatePack;
using difkit_test::PutStrictAudio;
using difkit_test::SourcePack;

namespace {

std::vector<uint8_t> Frame(const char* file) {
    for (size_t i = 0; i < difkit_test::kFixtureCount; ++i)
        if (std::string(difkit_test::kFixtures[i].file) == file)
            return difkit_test::FixtureFrame(file, difkit_test::kFixtures[i].frameBytes);
    ADD_FAILURE() << "no fixture " << file;
    return {};
}

struct Result {
    int32_t status;
    DVVideoInfoEx info;
    DVAudioInfoEx audio;
    int32_t hasAudio;
};

// DVGetInfoEx on an exact-size heap copy of the first `size` bytes (all when 0), with
// full-size records.
Result Query(const std::vector<uint8_t>& frame, size_t size = 0, bool withAudio = true) {
    if (size == 0) size = frame.size();
    std::vector<uint8_t> copy(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(size));
    Result r;
    std::memset(&r, 0xAA, sizeof r);
    r.info.size = sizeof r.info;
    r.audio.size = sizeof r.audio;
    r.status = DVGetInfoEx(copy.data(), static_cast<int32_t>(copy.size()), &r.info, withAudio ? &r.audio : nullptr,
                           &r.hasAudio);
    return r;
}

// True when every field of the audio record but `size` is 0.
bool AudioZeroed(const DVAudioInfoEx& a) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&a);
    for (size_t i = 4; i < sizeof a; ++i)
        if (p[i]) return false;
    return a.size == static_cast<int32_t>(sizeof a);
}

struct ExpectedEx {
    const char* file;
    int width, height, aspectX, rateCode, rateNum, integerRate, scan, frameBytes, format;
    int audioStatus;  // with an audio record
    int sampleRate, samples;
};

// ffmpeg writes audio packs only into the first chunk, marks the audio unlocked and
// leaves PA, TC and ISR at values that only 25 Mb/s frames allow; its 720p clips have
// TF1 clear but no packs. The analysis therefore accepts only the DV25 clips.
const ExpectedEx kExpected[] = {
    {"sd625_420.dv", 720, 576, 4, 0x25, 25, 1, 2, 144000, 1, 0, 48000, 1920},
    {"sd625_420_wide.dv", 720, 576, 16, 0x25, 25, 1, 2, 144000, 1, 0, 48000, 1920},
    {"sd625_420_32k.dv", 720, 576, 4, 0x25, 25, 1, 2, 144000, 1, 0, 32000, 1280},
    {"sd625_411.dv", 720, 576, 4, 0x25, 25, 1, 2, 144000, 2, 0, 48000, 1920},
    {"sd525_411.dv", 720, 480, 4, 0x30, 30000, 0, 2, 120000, 2, 0, 48000, 1600},
    {"sd525_411_wide.dv", 720, 480, 16, 0x30, 30000, 0, 2, 120000, 2, 0, 48000, 1600},
    {"dv50_625.dv", 720, 576, 4, 0x25, 25, 1, 2, 288000, 3, 1, 0, 0},
    {"dv50_525.dv", 720, 480, 4, 0x30, 30000, 0, 2, 240000, 3, 1, 0, 0},
    {"hd720_50.dv", 1280, 720, 16, 0x50, 50, 1, 1, 288000, 4, 1, 0, 0},
    {"hd720_60.dv", 1280, 720, 16, 0x60, 60000, 0, 1, 240000, 4, 1, 0, 0},
    {"hd1080_50.dv", 1920, 1080, 16, 0x25, 25, 1, 3, 576000, 5, 1, 0, 0},
    {"hd1080_60.dv", 1920, 1080, 16, 0x30, 30000, 0, 3, 480000, 5, 1, 0, 0},
};

TEST(DVGetInfoEx, FixtureRecords) {
    for (const ExpectedEx& e : kExpected) {
        SCOPED_TRACE(e.file);
        const std::vector<uint8_t> frame = Frame(e.file);
        const Result r = Query(frame);
        ASSERT_EQ(r.status, e.audioStatus);
        EXPECT_EQ(r.info.size, 72);
        EXPECT_EQ(r.info.width, e.width);
        EXPECT_EQ(r.info.height, e.height);
        EXPECT_EQ(r.info.aspectX, e.aspectX);
        EXPECT_EQ(r.info.aspectY, e.aspectX == 16 ? 9 : 3);
        EXPECT_EQ(r.info.rateCode, e.rateCode);
        EXPECT_EQ(r.info.rateNum, e.rateNum);
        EXPECT_EQ(r.info.streamRateCode, e.rateCode);
        EXPECT_EQ(r.info.streamRateNum, e.rateNum);
        EXPECT_EQ(r.info.integerRate, e.integerRate);
        EXPECT_EQ(r.info.rateDen, e.integerRate ? 1 : 1001);
        EXPECT_EQ(r.info.pulldown, 0);
        EXPECT_EQ(r.info.pulldownPhase, 15);
        EXPECT_EQ(r.info.rateFlag, 0);
        EXPECT_EQ(r.info.scan, e.scan);
        EXPECT_EQ(r.info.frameBytes, e.frameBytes);
        EXPECT_EQ(r.info.reserved, 0);
        EXPECT_EQ(r.info.format, e.format);

        const Result noAudio = Query(frame, 0, false);
        EXPECT_EQ(noAudio.status, 0);
        EXPECT_EQ(noAudio.hasAudio, 1);  // TF1 clear in every clip
        EXPECT_EQ(std::memcmp(&noAudio.info, &r.info, sizeof r.info), 0);

        if (e.audioStatus != 0) {
            EXPECT_TRUE(AudioZeroed(r.audio));
            continue;
        }
        EXPECT_EQ(r.hasAudio, 1);
        const DVAudioInfoEx& a = r.audio;
        EXPECT_EQ(a.audioTag, 4);
        EXPECT_EQ(a.audioChannels, 2);
        EXPECT_EQ(a.sampleRate, e.sampleRate);
        EXPECT_EQ(a.bitsPerSample, 16);
        EXPECT_EQ(a.blockAlign, 4);
        EXPECT_EQ(a.channelCapacity, 2);
        const int32_t present[16] = {1, 0, 1, 0};
        const int32_t samples[16] = {e.samples, 0, e.samples, 0};
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(a.present[i], present[i]) << i;
            EXPECT_EQ(a.presentCopy[i], present[i]) << i;
            EXPECT_EQ(a.samplesPerFrame[i], samples[i]) << i;
        }
        EXPECT_EQ(a.audioOne, 1);
        EXPECT_EQ(a.lockedFlag, 1);  // ffmpeg sets LF (unlocked)
        EXPECT_EQ(a.blockAlignCopy, 4);
        for (int32_t v : a.reserved1) EXPECT_EQ(v, 0);
        for (int32_t v : a.reserved2) EXPECT_EQ(v, 0);
    }
}

TEST(DVGetInfoEx, ArgumentsAndLength) {
    const std::vector<uint8_t> frame = Frame("sd625_420.dv");
    DVVideoInfoEx info;
    std::memset(&info, 0xAA, sizeof info);
    info.size = sizeof info;
    int32_t hasAudio = 9;
    EXPECT_EQ(DVGetInfoEx(frame.data(), 144000, nullptr, nullptr, &hasAudio), 1);
    EXPECT_EQ(hasAudio, 0);
    EXPECT_EQ(DVGetInfoEx(nullptr, 144000, &info, nullptr, nullptr), 1);
    EXPECT_EQ(DVGetInfoEx(frame.data(), 119999, &info, nullptr, nullptr), 1);
    EXPECT_EQ(DVGetInfoEx(frame.data(), INT_MIN, &info, nullptr, nullptr), 1);
    EXPECT_EQ(info.width, static_cast<int32_t>(0xAAAAAAAA));

    // The header alone decides: a 625/50 frame passed with 120000 bytes is described,
    // but its audio cannot be analysed.
    Result r = Query(frame, 120000, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.info.frameBytes, 144000);
    r = Query(frame, 120000);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(AudioZeroed(r.audio));

    const std::vector<uint8_t> hd = Frame("hd1080_60.dv");
    EXPECT_EQ(Query(hd, 479999, false).status, 0);
    EXPECT_EQ(Query(hd, 479999).status, 1);

    std::vector<uint8_t> bad = frame;
    bad[6] |= 0x80;  // TF2
    EXPECT_EQ(Query(bad, 0, false).status, 1);
    bad = frame;
    bad[3] &= 0x7F;  // DSF says 60 Hz, the source pack 50 Hz
    EXPECT_EQ(Query(bad, 0, false).status, 1);
    bad = frame;
    bad[0] = 0x00;
    EXPECT_EQ(Query(bad, 0, false).status, 1);
}

TEST(DVGetInfoEx, RecordingRatePack) {
    struct Case {
        const char* name;
        const char* file;
        uint8_t p1, p2, p3;
        bool goodCheck;
        int rateCode, rateNum, streamRateCode, streamRateNum, integerRate, pulldown, phase, rateFlag, scan;
        int hasAudio;
    };
    const Case cases[] = {
        {"24 in 60 Hz DV25", "sd525_411.dv", 0x20, 0x24, 0x02, true, 0x24, 24, 0x30, 30000, 1, 1, 2, 0, 2, 1},
        {"wrong check byte", "sd525_411.dv", 0x20, 0x24, 0x02, false, 0x30, 30000, 0x30, 30000, 0, 0, 15, 0, 2, 1},
        {"24 without phase", "sd525_411.dv", 0x60, 0x24, 0x0F, true, 0x24, 24, 0x30, 30000, 1, 2, 15, 0, 2, 1},
        {"P2 0x50 at 50 Hz", "sd625_420.dv", 0x20, 0x50, 0x00, true, 0x25, 25, 0x25, 25, 1, 0, 15, 0, 2, 1},
        {"P2 0x60 at 60 Hz", "sd525_411.dv", 0x00, 0x60, 0x00, true, 0x30, 30000, 0x30, 30000, 0, 0, 15, 0, 2, 1},
        {"P1 bit 7", "sd625_420.dv", 0xA0, 0x25, 0x00, true, 0x25, 25, 0x25, 25, 1, 0, 15, 0, 1, 1},
        {"rate flag keeps 1001", "sd525_411.dv", 0x10, 0x30, 0x00, true, 0x30, 30000, 0x30, 30000, 0, 0, 15, 1, 2, 0},
        {"720p 30 pulled down", "hd720_60.dv", 0x00, 0x30, 0x00, true, 0x30, 30000, 0x60, 60000, 0, 3, 15, 0, 1, 1},
        {"720p 30 native", "hd720_60.dv", 0x03, 0x30, 0x00, true, 0x30, 30000, 0x30, 30000, 0, 0, 15, 0, 1, 0},
        {"720p 25 native", "hd720_50.dv", 0x23, 0x25, 0x00, true, 0x25, 25, 0x25, 25, 1, 0, 15, 0, 1, 0},
        {"720p 24 with phase", "hd720_60.dv", 0x60, 0x24, 0x03, true, 0x24, 24, 0x60, 60000, 1, 2, 3, 0, 1, 1},
        {"720p 24 no phase", "hd720_60.dv", 0x00, 0x24, 0x0F, true, 0x24, 24000, 0x24, 24000, 0, 0, 15, 0, 1, 0},
        {"720p native 60", "hd720_60.dv", 0x00, 0x60, 0x00, true, 0x60, 60000, 0x60, 60000, 0, 0, 15, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> frame = Frame(c.file);
        PutRecordingRatePack(frame, c.p1, c.p2, c.p3, c.goodCheck);
        const Result r = Query(frame);
        EXPECT_EQ(r.info.rateCode, c.rateCode);
        EXPECT_EQ(r.info.rateNum, c.rateNum);
        EXPECT_EQ(r.info.streamRateCode, c.streamRateCode);
        EXPECT_EQ(r.info.streamRateNum, c.streamRateNum);
        EXPECT_EQ(r.info.integerRate, c.integerRate);
        EXPECT_EQ(r.info.rateDen, c.integerRate ? 1 : 1001);
        EXPECT_EQ(r.info.pulldown, c.pulldown);
        EXPECT_EQ(r.info.pulldownPhase, c.phase);
        EXPECT_EQ(r.info.rateFlag, c.rateFlag);
        EXPECT_EQ(r.info.scan, c.scan);
        EXPECT_EQ(Query(frame, 0, false).hasAudio, c.hasAudio);
        if (!c.hasAudio) {
            // No analysis: success even where the clip's packs would fail it.
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.hasAudio, 0);
            EXPECT_TRUE(AudioZeroed(r.audio));
        }
    }
}

// Which bytes of a 0xAA-filled buffer a declared size lets the library change.
TEST(DVGetInfoEx, VideoSizePrefix) {
    const std::vector<uint8_t> frame = Frame("sd525_411_wide.dv");
    DVVideoInfoEx full;
    std::memset(&full, 0, sizeof full);
    full.size = sizeof full;
    ASSERT_EQ(DVGetInfoEx(frame.data(), static_cast<int32_t>(frame.size()), &full, nullptr, nullptr), 0);
    const uint8_t* ref = reinterpret_cast<const uint8_t*>(&full);

    const int32_t sizes[] = {0,  1,  3,  4,  7,  8,  11, 12, 20,  23,      24, 44,  48,
                             52, 64, 67, 68, 71, 72, 73, 76, 200, INT_MAX, -1, -72, INT_MIN};
    for (int32_t size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        std::vector<uint8_t> buf(256, 0xAA);
        std::memcpy(buf.data(), &size, 4);
        ASSERT_EQ(DVGetInfoEx(frame.data(), static_cast<int32_t>(frame.size()),
                              reinterpret_cast<DVVideoInfoEx*>(buf.data()), nullptr, nullptr),
                  0);
        int32_t kept;
        std::memcpy(&kept, buf.data(), 4);
        EXPECT_EQ(kept, size);
        for (size_t i = 4; i < buf.size(); ++i) {
            const size_t fieldEnd = (i / 4 + 1) * 4;
            const bool covered = size >= 0 && fieldEnd <= 72 && fieldEnd <= static_cast<uint32_t>(size);
            ASSERT_EQ(buf[i], covered ? ref[i] : 0xAA) << "byte " << i;
        }
    }
    // Size 20 in a buffer of exactly 20 bytes: width, height and the aspect only.
    std::vector<uint8_t> exact(20, 0xAA);
    const int32_t size = 20;
    std::memcpy(exact.data(), &size, 4);
    ASSERT_EQ(DVGetInfoEx(frame.data(), static_cast<int32_t>(frame.size()),
                          reinterpret_cast<DVVideoInfoEx*>(exact.data()), nullptr, nullptr),
              0);
    EXPECT_EQ(std::memcmp(exact.data() + 4, ref + 4, 16), 0);
}

TEST(DVGetInfoEx, AudioSizePrefix) {
    const std::vector<uint8_t> frame = Frame("sd625_420.dv");
    const Result full = Query(frame);
    ASSERT_EQ(full.status, 0);
    const uint8_t* ref = reinterpret_cast<const uint8_t*>(&full.audio);

    // A record longer than 316 bytes (a later version of the interface) is cleared over
    // its whole declared size; the bytes after it stay as they were.
    const int32_t sizes[] = {0,   2,   4,   6,   8,   11,  12,  13,  44,  47,  48,  108, 172, 176,
                             243, 244, 248, 252, 312, 315, 316, 317, 319, 320, 400, 510, -1,  INT_MIN};
    for (int32_t size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        for (bool analysed : {true, false}) {
            std::vector<uint8_t> f = frame;
            if (!analysed) PutRecordingRatePack(f, 0x30, 0x25, 0x00);  // rate flag: no analysis
            std::vector<uint8_t> buf(512, 0xAA);
            std::memcpy(buf.data(), &size, 4);
            DVVideoInfoEx info;
            info.size = 0;
            ASSERT_EQ(DVGetInfoEx(f.data(), static_cast<int32_t>(f.size()), &info,
                                  reinterpret_cast<DVAudioInfoEx*>(buf.data()), nullptr),
                      0);
            int32_t kept;
            std::memcpy(&kept, buf.data(), 4);
            EXPECT_EQ(kept, size);
            const size_t limit = size < 0 ? 0 : static_cast<size_t>(size);
            for (size_t i = 4; i < buf.size(); ++i) {
                const size_t fieldEnd = (i / 4 + 1) * 4;
                uint8_t want = 0xAA;
                if (i < limit) want = analysed && fieldEnd <= limit && i < 316 ? ref[i] : 0;
                ASSERT_EQ(buf[i], want) << "byte " << i << (analysed ? " analysed" : " not analysed");
            }
        }
    }
    // Size 12 in a buffer of exactly 12 bytes: audioTag and audioChannels only.
    std::vector<uint8_t> exact(12, 0xAA);
    const int32_t size = 12;
    std::memcpy(exact.data(), &size, 4);
    DVVideoInfoEx info;
    info.size = 4;
    ASSERT_EQ(DVGetInfoEx(frame.data(), static_cast<int32_t>(frame.size()), &info,
                          reinterpret_cast<DVAudioInfoEx*>(exact.data()), nullptr),
              0);
    int32_t fields[3];
    std::memcpy(fields, exact.data(), 12);
    EXPECT_EQ(fields[0], 12);
    EXPECT_EQ(fields[1], 4);
    EXPECT_EQ(fields[2], 2);
}

// Audio record of a frame after `edit`, with the call's status.
template <typename Edit>
Result Analyse(const char* file, Edit edit) {
    std::vector<uint8_t> frame = Frame(file);
    edit(frame);
    return Query(frame);
}

void ExpectFlags(const DVAudioInfoEx& a, const std::vector<int32_t>& present, int32_t samples) {
    for (size_t i = 0; i < 16; ++i) {
        const int32_t want = i < present.size() ? present[i] : 0;
        EXPECT_EQ(a.present[i], want) << i;
        EXPECT_EQ(a.presentCopy[i], want) << i;
        EXPECT_EQ(a.samplesPerFrame[i], want ? samples : 0) << i;
    }
}

TEST(DVAudioAnalysis, StrictFramesAndKinds) {
    // 50 Mb/s with strict packs in both chunks: four channels, locked.
    SourcePack dv50;
    dv50.stype = 2;
    Result r = Analyse("dv50_625.dv", [&](std::vector<uint8_t>& f) { PutStrictAudio(f, 2, 144000, dv50); });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.audio.audioChannels, 4);
    EXPECT_EQ(r.audio.sampleRate, 48000);
    EXPECT_EQ(r.audio.bitsPerSample, 16);
    EXPECT_EQ(r.audio.blockAlign, 8);
    EXPECT_EQ(r.audio.blockAlignCopy, 8);
    EXPECT_EQ(r.audio.channelCapacity, 4);
    EXPECT_EQ(r.audio.lockedFlag, 0);
    ExpectFlags(r.audio, {1, 0, 1, 0, 1, 0, 1, 0}, 1920);

    // The same at 32 kHz fits no 50 Mb/s frame, and the length rules out DV25.
    SourcePack dv50At32 = dv50;
    dv50At32.smp = 2;
    r = Analyse("dv50_625.dv", [&](std::vector<uint8_t>& f) { PutStrictAudio(f, 2, 144000, dv50At32); });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(AudioZeroed(r.audio));

    // 1080i at 60 Hz with four chunks of strict packs: eight channels.
    SourcePack hd;
    hd.stype = 3;
    hd.afSize = 20;
    r = Analyse("hd1080_60.dv", [&](std::vector<uint8_t>& f) { PutStrictAudio(f, 4, 120000, hd); });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.audio.audioChannels, 8);
    EXPECT_EQ(r.audio.channelCapacity, 8);
    ExpectFlags(r.audio, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, 1600);
    // A 50 Mb/s STYPE in a four-chunk frame fits nothing.
    r = Analyse("hd1080_60.dv", [&](std::vector<uint8_t>& f) { PutStrictAudio(f, 4, 120000, dv50); });
    EXPECT_EQ(r.status, 1);

    // One pack rule per kind: each breaks the strict 50 Mb/s frame.
    struct Break {
        const char* name;
        uint8_t header;
        int byte;
        uint8_t andMask, orMask;
    };
    const Break breaks[] = {
        {"unlocked", 0x50, 1, 0xFF, 0x80},    {"AF_SIZE 21", 0x50, 1, 0xC0, 21},     {"CHN 1", 0x50, 2, 0x9F, 0x20},
        {"PA 0", 0x50, 2, 0xEF, 0x00},        {"AUDIO MODE 2", 0x50, 2, 0xF0, 0x02}, {"ML 0", 0x50, 3, 0x7F, 0x00},
        {"EF 0", 0x50, 4, 0x7F, 0x00},        {"TC 0", 0x50, 4, 0xBF, 0x00},         {"QU 1", 0x50, 4, 0xF8, 0x01},
        {"CGMS 1", 0x51, 1, 0x3F, 0x40},      {"ISR 1", 0x51, 1, 0xCF, 0x10},        {"SS 2", 0x51, 1, 0xFC, 0x02},
        {"INSERT CH 0", 0x51, 2, 0xF8, 0x00}, {"SPEED 101", 0x51, 3, 0x80, 101},     {"GENRE 0", 0x51, 4, 0x80, 0x00},
    };
    for (const Break& b : breaks) {
        SCOPED_TRACE(b.name);
        r = Analyse("dv50_625.dv", [&](std::vector<uint8_t>& f) {
            PutStrictAudio(f, 2, 144000, dv50);
            EditAudioPacks(
                f, 144000, 12, b.header,
                [&](uint8_t* p) { p[b.byte] = static_cast<uint8_t>((p[b.byte] & b.andMask) | b.orMask); }, 1);
        });
        EXPECT_EQ(r.status, 1);
    }
}

TEST(DVAudioAnalysis, ChunkStructure) {
    SourcePack dv50;
    Result r = Analyse("dv50_525.dv", [&](std::vector<uint8_t>& f) {
        PutStrictAudio(f, 2, 120000, dv50);
        f[120000 + 1] &= static_cast<uint8_t>(~0x08);  // second chunk numbered 0
    });
    EXPECT_EQ(r.status, 1);
    r = Analyse("dv50_525.dv", [&](std::vector<uint8_t>& f) {
        PutStrictAudio(f, 2, 120000, dv50);
        f[120000 + 1] = static_cast<uint8_t>(f[120000 + 1] & ~0x0C);  // numbered 2
    });
    EXPECT_EQ(r.status, 1);

    // Three 120000-byte chunks are no frame kind, even when every chunk is well formed.
    std::vector<uint8_t> one = Frame("sd525_411.dv");
    std::vector<uint8_t> three = one;
    three.insert(three.end(), one.begin(), one.end());
    three.insert(three.end(), one.begin(), one.end());
    three[120000 + 1] |= 0x08;
    three[240000 + 1] &= static_cast<uint8_t>(~0x04);
    r = Query(three);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.info.format, 2);  // the video record is written before the analysis
    EXPECT_EQ(Query(three, 0, false).status, 0);

    // A 50 Mb/s frame cut after its first chunk passes as a DV25 frame; cut inside the
    // second chunk it is too short.
    r = Analyse("dv50_625.dv", [&](std::vector<uint8_t>& f) {
        PutStrictAudio(f, 2, 144000, dv50);
        f.resize(144000);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.audio.audioChannels, 2);
    r = Analyse("dv50_625.dv", [&](std::vector<uint8_t>& f) {
        PutStrictAudio(f, 2, 144000, dv50);
        f.resize(200000);
    });
    EXPECT_EQ(r.status, 1);
    // A tail shorter than a chunk header.
    r = Analyse("sd525_411.dv", [](std::vector<uint8_t>& f) { f.resize(120003, 0x0C); });
    EXPECT_EQ(r.status, 1);

    // The last audio block of the frame missing: the search stops at the frame's end.
    r = Analyse("sd625_420.dv", [](std::vector<uint8_t>& f) { f[11 * 12000 + 134 * 80] = 0x90; });
    EXPECT_EQ(r.status, 1);
    // An audio block missing in the middle: the next sequence's first one stands in, and
    // every sequence's search starts again at the sequence's start.
    r = Analyse("sd625_420.dv", [](std::vector<uint8_t>& f) { f[3 * 12000 + 70 * 80] = 0x90; });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.audio.audioChannels, 2);
}

TEST(DVAudioAnalysis, ChannelsAndFlags) {
    // TF1 set: success with a zeroed record.
    Result r = Analyse("sd525_411.dv", [](std::vector<uint8_t>& f) { f[5] |= 0x80; });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.hasAudio, 0);
    EXPECT_TRUE(AudioZeroed(r.audio));

    // Locked audio clears lockedFlag.
    r = Analyse("sd525_411.dv",
                [](std::vector<uint8_t>& f) { EditAudioPacks(f, 0, 10, 0x50, [](uint8_t* p) { p[1] &= 0x7F; }); });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.audio.lockedFlag, 0);

    // 12-bit 32 kHz in four channels (both halves in a two-channel mode).
    const auto fourChannels = [](std::vector<uint8_t>& f) {
        EditAudioPacks(f, 0, 12, 0x50, [](uint8_t* p) {
            p[2] = static_cast<uint8_t>((p[2] & 0xF0) | 2);
            p[4] = static_cast<uint8_t>((p[4] & 0xF8) | 1);
        });
    };
    r = Analyse("sd625_420_32k.dv", fourChannels);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.audio.audioChannels, 4);
    EXPECT_EQ(r.audio.sampleRate, 32000);
    EXPECT_EQ(r.audio.bitsPerSample, 12);
    EXPECT_EQ(r.audio.blockAlign, 8);
    EXPECT_EQ(r.audio.channelCapacity, 4);
    ExpectFlags(r.audio, {1, 1, 1, 1}, 1280);
    // The basic query reports at most one pair.
    std::vector<uint8_t> frame = Frame("sd625_420_32k.dv");
    fourChannels(frame);
    DVVideoInfo video;
    DVAudioInfo audio;
    int32_t hasAudio = 0;
    ASSERT_EQ(DVGetInfo(frame.data(), static_cast<int32_t>(frame.size()), &video, &audio, &hasAudio), 0);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.sampleRate, 32000);

    // 12-bit modes: 1 and 5 give one channel, 7 and up none.
    r = Analyse("sd625_420_32k.dv", [](std::vector<uint8_t>& f) {
        EditAudioPacks(f, 0, 12, 0x50, [](uint8_t* p) { p[4] = static_cast<uint8_t>((p[4] & 0xF8) | 1); });
        EditAudioPacks(
            f, 0, 12, 0x50, [](uint8_t* p) { p[2] = static_cast<uint8_t>((p[2] & 0xF0) | 5); }, 0);
        EditAudioPacks(
            f, 0, 12, 0x50, [](uint8_t* p) { p[2] = static_cast<uint8_t>((p[2] & 0xF0) | 7); }, 1);
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.audio.audioChannels, 1);
    ExpectFlags(r.audio, {1, 0, 0, 0}, 1280);
    // 16-bit mode 3 in the second half: one channel.
    r = Analyse("sd625_420.dv", [](std::vector<uint8_t>& f) {
        EditAudioPacks(
            f, 0, 12, 0x50, [](uint8_t* p) { p[2] = static_cast<uint8_t>((p[2] & 0xF0) | 3); }, 1);
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.audio.audioChannels, 1);
    ExpectFlags(r.audio, {1}, 1920);

    // First chunk without audio: its packs count as zero (48 kHz), its flags are 0.
    SourcePack dv50;
    r = Analyse("dv50_525.dv", [&](std::vector<uint8_t>& f) {
        PutStrictAudio(f, 2, 120000, dv50);
        EditAudioPacks(f, 120000, 10, 0x50, [](uint8_t* p) { p[1] = static_cast<uint8_t>((p[1] & 0xC0) | 22); });
        f[5] |= 0x80;
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.hasAudio, 0);
    EXPECT_EQ(r.audio.audioChannels, 2);
    EXPECT_EQ(r.audio.sampleRate, 48000);
    ExpectFlags(r.audio, {0, 0, 0, 0, 1, 0, 1, 0}, 1602);
    // Last chunk without audio: lockedFlag 0 and the capacity from the first chunk.
    dv50.stype = 2;
    r = Analyse("dv50_525.dv", [&](std::vector<uint8_t>& f) {
        PutStrictAudio(f, 2, 120000, dv50);
        f[120000 + 5] |= 0x80;
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.audio.channelCapacity, 4);
    EXPECT_EQ(r.audio.lockedFlag, 0);
    ExpectFlags(r.audio, {1, 0, 1, 0}, 1604);
}

}  // namespace
