// SPDX-License-Identifier: BSD-2-Clause
// DVGetInfo: picture and audio properties of the committed clips, rejections, and the
// recording-rate pack.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "difkit/difkit.h"
#include "support/dv_packs.h"
#include "support/fixtures.h"

using difkit_test::EditAudioPacks;
using difkit_test::FixtureFrame;
using difkit_test::PutRecordingRatePack;

namespace {

struct Expected {
    const char* file;
    uint32_t frameBytes;
    int width, height, aspectX, aspectY, rateCode, rateNum, rateDen, scan, format;
    int hasAudio, sampleRate, channels;
};

// What the clips carry, read from their headers: ffmpeg marks the 4:1:1 and 4:2:2 clips
// with APT/AP1-3 = 1, signals 16:9 with DISP 2, and writes no audio packs for 720p.
const Expected kExpected[] = {
    {"sd625_420.dv", 144000, 720, 576, 4, 3, 0x25, 25, 1, 2, 1, 1, 48000, 2},
    {"sd625_420_wide.dv", 144000, 720, 576, 16, 9, 0x25, 25, 1, 2, 1, 1, 48000, 2},
    {"sd625_420_32k.dv", 144000, 720, 576, 4, 3, 0x25, 25, 1, 2, 1, 1, 32000, 2},
    {"sd625_411.dv", 144000, 720, 576, 4, 3, 0x25, 25, 1, 2, 2, 1, 48000, 2},
    {"sd525_411.dv", 120000, 720, 480, 4, 3, 0x30, 30000, 1001, 2, 2, 1, 48000, 2},
    {"sd525_411_wide.dv", 120000, 720, 480, 16, 9, 0x30, 30000, 1001, 2, 2, 1, 48000, 2},
    {"dv50_625.dv", 288000, 720, 576, 4, 3, 0x25, 25, 1, 2, 3, 1, 48000, 2},
    {"dv50_525.dv", 240000, 720, 480, 4, 3, 0x30, 30000, 1001, 2, 3, 1, 48000, 2},
    {"hd720_50.dv", 288000, 1280, 720, 16, 9, 0x50, 50, 1, 1, 4, 0, 0, 0},
    {"hd720_60.dv", 240000, 1280, 720, 16, 9, 0x60, 60000, 1001, 1, 4, 0, 0, 0},
    {"hd1080_50.dv", 576000, 1920, 1080, 16, 9, 0x25, 25, 1, 3, 5, 1, 48000, 2},
    {"hd1080_60.dv", 480000, 1920, 1080, 16, 9, 0x30, 30000, 1001, 3, 5, 1, 48000, 2},
};

struct Result {
    int32_t status;
    DVVideoInfo video;
    DVAudioInfo audio;
    int32_t hasAudio;
};

// Runs DVGetInfo on an exact-size heap copy of the first `size` bytes of `frame`.
Result Query(const std::vector<uint8_t>& frame, size_t size = 0, bool withAudio = true) {
    if (size == 0) size = frame.size();
    std::vector<uint8_t> copy(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(size));
    Result r;
    std::memset(&r, 0xAA, sizeof r);
    r.status = DVGetInfo(copy.data(), static_cast<int32_t>(copy.size()), &r.video, withAudio ? &r.audio : nullptr,
                         &r.hasAudio);
    return r;
}

std::vector<uint8_t> Frame(const char* file) {
    for (size_t i = 0; i < difkit_test::kFixtureCount; ++i)
        if (std::string(difkit_test::kFixtures[i].file) == file)
            return FixtureFrame(file, difkit_test::kFixtures[i].frameBytes);
    ADD_FAILURE() << "no fixture " << file;
    return {};
}

TEST(DVGetInfo, FixtureRecords) {
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.file);
        const std::vector<uint8_t> frame = Frame(e.file);
        ASSERT_EQ(frame.size(), e.frameBytes);
        const Result r = Query(frame);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.video.width, e.width);
        EXPECT_EQ(r.video.height, e.height);
        EXPECT_EQ(r.video.aspectX, e.aspectX);
        EXPECT_EQ(r.video.aspectY, e.aspectY);
        EXPECT_EQ(r.video.rateCode, e.rateCode);
        EXPECT_EQ(r.video.rateNum, e.rateNum);
        EXPECT_EQ(r.video.rateDen, e.rateDen);
        EXPECT_EQ(r.video.pulldown, 0);
        EXPECT_EQ(r.video.pulldownPhase, 0);
        EXPECT_EQ(r.video.rateFlag, 0);
        EXPECT_EQ(r.video.scan, e.scan);
        EXPECT_EQ(r.video.frameBytes, static_cast<int32_t>(e.frameBytes));
        for (int32_t v : r.video.reserved) EXPECT_EQ(v, 0);
        EXPECT_EQ(r.video.format, e.format);
        EXPECT_EQ(r.hasAudio, e.hasAudio);
        EXPECT_EQ(r.audio.tag, 4);
        EXPECT_EQ(r.audio.sampleRate, e.sampleRate);
        EXPECT_EQ(r.audio.bitsPerSample, 16);
        EXPECT_EQ(r.audio.channels, e.channels);
        EXPECT_EQ(r.audio.blockAlign, 2 * e.channels);
        for (int32_t v : r.audio.reserved1) EXPECT_EQ(v, 0);
        for (int32_t v : r.audio.reserved2) EXPECT_EQ(v, 0);

        // Without an audio record, hasAudio only reflects the header's TF1 bit.
        const Result noAudio = Query(frame, 0, false);
        EXPECT_EQ(noAudio.status, 0);
        EXPECT_EQ(noAudio.hasAudio, 1);
        EXPECT_EQ(std::memcmp(&noAudio.video, &r.video, sizeof r.video), 0);
    }
}

TEST(DVGetInfo, NullArguments) {
    std::vector<uint8_t> frame = Frame("sd625_420.dv");
    DVVideoInfo video;
    DVAudioInfo audio;
    std::memset(&video, 0xAA, sizeof video);
    int32_t hasAudio = 7;
    EXPECT_EQ(DVGetInfo(nullptr, 144000, &video, &audio, &hasAudio), 1);
    EXPECT_EQ(hasAudio, 0);
    hasAudio = 7;
    EXPECT_EQ(DVGetInfo(frame.data(), 144000, nullptr, &audio, &hasAudio), 1);
    EXPECT_EQ(hasAudio, 0);
    EXPECT_EQ(DVGetInfo(frame.data(), 144000, &video, &audio, nullptr), 1);
    EXPECT_EQ(video.width, static_cast<int32_t>(0xAAAAAAAA));  // nothing written
    EXPECT_EQ(DVGetInfo(frame.data(), -1, &video, &audio, &hasAudio), 1);
}

TEST(DVGetInfo, TooShortFrames) {
    struct Case {
        const char* file;
        size_t size;
    };
    // Exact-size copies: the header promises more than the buffer holds.
    const Case cases[] = {
        {"sd525_411.dv", 119999}, {"sd625_420.dv", 143999}, {"sd625_420.dv", 120000},
        {"dv50_625.dv", 144000},  {"dv50_625.dv", 287999},  {"dv50_525.dv", 239999},
        {"hd720_50.dv", 287999},  {"hd1080_60.dv", 479999}, {"hd1080_50.dv", 432000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " cut to " + std::to_string(c.size));
        const Result r = Query(Frame(c.file), c.size);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.hasAudio, 0);
    }
    // 119999 bytes: nothing but hasAudio is written.
    const std::vector<uint8_t> frame = Frame("sd525_411.dv");
    DVVideoInfo video;
    std::memset(&video, 0xAA, sizeof video);
    int32_t hasAudio = 5;
    EXPECT_EQ(DVGetInfo(frame.data(), 119999, &video, nullptr, &hasAudio), 1);
    EXPECT_EQ(hasAudio, 0);
    EXPECT_EQ(video.format, static_cast<int32_t>(0xAAAAAAAA));
}

TEST(DVGetInfo, RejectedHeaders) {
    struct Case {
        const char* name;
        size_t offset;
        uint8_t andMask, orMask;
    };
    const Case cases[] = {
        {"ID byte not a header block", 0, 0x8F, 0x00},   {"TF2: no video", 6, 0xFF, 0x80},
        {"DSF 60 Hz, source pack 50 Hz", 3, 0x7F, 0x00}, {"no VAUX source pack", 448, 0x00, 0x61},
        {"no source-control pack", 453, 0x00, 0x60},     {"source pack 60 Hz under DSF 50 Hz", 451, 0xDF, 0x00},
        {"marked 4:1:1 with STYPE 1", 451, 0xE0, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> frame = Frame("sd625_411.dv");
        frame[c.offset] = static_cast<uint8_t>((frame[c.offset] & c.andMask) | c.orMask);
        EXPECT_EQ(Query(frame).status, 1);
    }
    // High-definition types other than 720p and 1080i.
    std::vector<uint8_t> hd = Frame("hd1080_50.dv");
    hd[451] = static_cast<uint8_t>((hd[451] & 0xE0) | 0x1C);
    EXPECT_EQ(Query(hd).status, 1);
    // Unmarked DV25 accepts any STYPE except the 50 Mb/s one.
    std::vector<uint8_t> dv25 = Frame("sd625_420.dv");
    dv25[451] = static_cast<uint8_t>((dv25[451] & 0xE0) | 0x01);
    const Result r = Query(dv25);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.video.format, 1);
}

TEST(DVGetInfo, WideSignal) {
    struct Case {
        const char* file;
        int disp, bcsys, aspectX;
    };
    const Case cases[] = {
        {"sd625_420.dv", 2, 0, 16}, {"sd625_420.dv", 2, 1, 4},  {"sd625_420.dv", 6, 1, 16},
        {"sd625_420.dv", 7, 1, 16}, {"sd625_420.dv", 6, 0, 4},  {"sd625_420.dv", 1, 0, 4},
        {"sd525_411.dv", 2, 1, 16}, {"sd525_411.dv", 6, 1, 16}, {"sd525_411.dv", 7, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " DISP " + std::to_string(c.disp) + " BCSYS " + std::to_string(c.bcsys));
        std::vector<uint8_t> frame = Frame(c.file);
        frame[455] = static_cast<uint8_t>((frame[455] & 0xF8) | c.disp);
        frame[456] = static_cast<uint8_t>((frame[456] & 0xFC) | c.bcsys);
        const Result r = Query(frame);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.video.aspectX, c.aspectX);
        EXPECT_EQ(r.video.aspectY, c.aspectX == 16 ? 9 : 3);
    }
}

TEST(DVGetInfo, RecordingRatePack) {
    struct Case {
        const char* name;
        const char* file;
        uint8_t p1, p2, p3;
        bool goodCheck;
        int rateCode, rateNum, rateDen, pulldown, phase, rateFlag, scan, hasAudio;
    };
    const Case cases[] = {
        {"24p in 60 Hz DV25", "sd525_411.dv", 0x20, 0x24, 0x02, true, 0x24, 24, 1, 1, 2, 0, 2, 1},
        {"wrong check byte ignored", "sd525_411.dv", 0x20, 0x24, 0x02, false, 0x30, 30000, 1001, 0, 0, 0, 2, 1},
        {"24p advanced pull-down", "sd525_411.dv", 0x60, 0x24, 0x05, true, 0x24, 24, 1, 2, 5, 0, 2, 1},
        {"24 with 1001 denominator", "sd525_411.dv", 0x00, 0x24, 0x0E, true, 0x24, 24000, 1001, 1, 14, 0, 2, 1},
        {"P1 bit 7: progressive", "sd625_420.dv", 0xA0, 0x25, 0x00, true, 0x25, 25, 1, 0, 0, 0, 1, 1},
        {"P2 0x50 at 50 Hz", "sd625_420.dv", 0x20, 0x50, 0x00, true, 0x25, 25, 1, 0, 0, 0, 2, 1},
        {"P2 0x60 at 60 Hz", "sd525_411.dv", 0x00, 0x60, 0x00, true, 0x30, 30000, 1001, 0, 0, 0, 2, 1},
        {"rate flag", "sd525_411.dv", 0x10, 0x30, 0x00, true, 0x30, 30, 1, 0, 0, 1, 2, 0},
        {"720p: 30 in 60 pulls down", "hd720_60.dv", 0x00, 0x30, 0x00, true, 0x30, 30000, 1001, 3, 0, 0, 1, 0},
        {"720p: 30 native, no audio", "hd720_60.dv", 0x03, 0x30, 0x00, true, 0x30, 30000, 1001, 0, 0, 0, 1, 0},
        {"720p: 24 with phase", "hd720_60.dv", 0x40, 0x24, 0x03, true, 0x24, 24000, 1001, 2, 3, 0, 1, 0},
        {"720p: 24 without phase", "hd720_60.dv", 0x40, 0x24, 0x0F, true, 0x24, 24000, 1001, 0, 0, 0, 1, 0},
        {"720p: native 50", "hd720_50.dv", 0x20, 0x50, 0x00, true, 0x50, 50, 1, 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> frame = Frame(c.file);
        PutRecordingRatePack(frame, c.p1, c.p2, c.p3, c.goodCheck);
        const Result r = Query(frame);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.video.rateCode, c.rateCode);
        EXPECT_EQ(r.video.rateNum, c.rateNum);
        EXPECT_EQ(r.video.rateDen, c.rateDen);
        EXPECT_EQ(r.video.pulldown, c.pulldown);
        EXPECT_EQ(r.video.pulldownPhase, c.phase);
        EXPECT_EQ(r.video.rateFlag, c.rateFlag);
        EXPECT_EQ(r.video.scan, c.scan);
        EXPECT_EQ(r.hasAudio, c.hasAudio);
        if (!c.hasAudio && std::string(c.file).rfind("sd", 0) == 0) {
            EXPECT_EQ(r.audio.tag, 0);  // record left zeroed
        }
    }
    // The 720p mute rule needs the header's own audio signal to show: with TF1 clear and
    // no audio record, a native-rate pack keeps hasAudio while a non-native one clears it.
    std::vector<uint8_t> frame = Frame("hd720_60.dv");
    PutRecordingRatePack(frame, 0x03, 0x30, 0x00);
    EXPECT_EQ(Query(frame, 0, false).hasAudio, 0);
    PutRecordingRatePack(frame, 0x00, 0x30, 0x00);
    EXPECT_EQ(Query(frame, 0, false).hasAudio, 1);
}

TEST(DVGetInfo, AudioSignals) {
    // TF1 set: no audio, audio record left zeroed.
    std::vector<uint8_t> frame = Frame("sd625_420.dv");
    frame[5] |= 0x80;
    Result r = Query(frame);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.hasAudio, 0);
    EXPECT_EQ(r.audio.tag, 0);
    EXPECT_EQ(r.audio.sampleRate, 0);

    // First source pack with an unknown SMP: no channels.
    frame = Frame("sd525_411.dv");
    EditAudioPacks(
        frame, 0, 10, 0x50, [](uint8_t* p) { p[4] = static_cast<uint8_t>((p[4] & 0xC7) | (3 << 3)); }, 0);
    r = Query(frame);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.hasAudio, 0);
    EXPECT_EQ(r.audio.channels, 0);
    EXPECT_EQ(r.audio.sampleRate, 0);
    EXPECT_EQ(r.audio.tag, 4);

    // 44.1 kHz, and the first source pack found wins even if later ones differ.
    frame = Frame("sd525_411.dv");
    EditAudioPacks(
        frame, 0, 10, 0x50, [](uint8_t* p) { p[4] = static_cast<uint8_t>((p[4] & 0xC7) | (1 << 3)); }, 0);
    EditAudioPacks(
        frame, 0, 10, 0x50, [](uint8_t* p) { p[4] = static_cast<uint8_t>((p[4] & 0xC7) | (2 << 3)); }, 1);
    r = Query(frame);
    EXPECT_EQ(r.audio.sampleRate, 44100);
    EXPECT_EQ(r.audio.channels, 2);

    // 1080i: the second chunk pair is searched too; the last rate found is reported.
    frame = Frame("hd1080_60.dv");
    // (ffmpeg writes audio packs into the first chunk only.)
    r = Query(frame);
    EXPECT_EQ(r.audio.sampleRate, 48000);
    difkit_test::SourcePack pack;
    pack.sys50 = 0;
    pack.smp = 2;
    difkit_test::PutSourcePack(frame, 120000, 10, pack);
    r = Query(frame);
    EXPECT_EQ(r.audio.sampleRate, 32000);
    EXPECT_EQ(r.audio.channels, 2);
    // A first chunk without audio stops the search.
    frame = Frame("hd1080_60.dv");
    frame[5] |= 0x80;
    r = Query(frame);
    EXPECT_EQ(r.hasAudio, 0);
    // TF1 of the first chunk also clears the header's audio signal.
    EXPECT_EQ(r.audio.tag, 0);
    frame = Frame("hd1080_60.dv");
    frame[120000 + 5] |= 0x80;
    r = Query(frame);
    EXPECT_EQ(r.hasAudio, 1);
    EXPECT_EQ(r.audio.sampleRate, 48000);
}

}  // namespace
