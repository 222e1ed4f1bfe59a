// SPDX-License-Identifier: BSD-2-Clause
// The QC record and summary on constructed files with known stories: each file is read
// by the stream reader, every frame analysed and the summary fed in order, as the tool
// does; each story checks the fields it is about.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "qc/qc_frame.h"
#include "qc/qc_summary.h"
#include "support/damage_fixtures.h"
#include "support/fixtures.h"
#include "support/qc_story.h"

namespace {

using namespace difkit;
using difkit_test::StoryFrame;

struct Scan {
    std::vector<DVQcFrame> frames;
    DVQcSummary summary;
};

std::unique_ptr<Scan> Analyse(const std::vector<uint8_t>& bytes, bool check = true) {
    auto scan = std::make_unique<Scan>();
    const std::vector<difkit_test::StoryRead> read = difkit_test::ReadStory(bytes);
    auto scratch = std::make_unique<DVQcScratch>();
    DVQcOptions options;
    options.bitstreamCheck = check;
    for (size_t i = 0; i < read.size(); ++i) {
        const difkit_test::StoryRead& r = read[i];
        const DVStreamFrame& record = r.record;
        DVQcFrame f;
        f.n = i;
        f.offset = record.offset;
        DVQcAnalyseFrame(r.data.data(), static_cast<uint32_t>(r.data.size()), &record, options, scratch.get(), &f);
        scan->summary.Add(&f);
        scan->frames.push_back(f);
    }
    return scan;
}

std::string Tc(const DVTimecode& t) {
    if (!t.valid) return "";
    char b[16];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d:%02d", t.hours, t.minutes, t.seconds, t.frames);
    return b;
}

// Audio samples 0x8000 (error) over the data of audio block 0 of DIF sequence `s`.
void AudioErrors(StoryFrame* f, int s) {
    uint8_t* block = f->data() + 12000 * s + 80 * 6;
    for (int b = 8; b < 80; b += 2) block[b] = 0x80, block[b + 1] = 0x00;
}

// Removes `count` video DIF blocks from the middle of frame `index` of the bytes.
void DropBlocks(std::vector<uint8_t>* bytes, int index, int count) {
    const size_t at = size_t(index) * difkit_test::kStoryFrameBytes + 12000 * 4 + 80 * 40;
    bytes->erase(bytes->begin() + static_cast<std::ptrdiff_t>(at),
                 bytes->begin() + static_cast<std::ptrdiff_t>(at + 80 * count));
}

TEST(QcReport, CleanClipSaysNothing) {
    const auto s = Analyse(difkit_test::Concat(difkit_test::StoryFrames(60)));
    ASSERT_EQ(s->frames.size(), 60u);
    for (const DVQcFrame& f : s->frames) {
        EXPECT_EQ(f.verdict, DV_QC_CLEAN) << f.n;
        EXPECT_FALSE(f.Notable()) << f.n;
        EXPECT_TRUE(f.bitChecked);
        EXPECT_EQ(f.BitErrors(), 0u);
        EXPECT_EQ(f.missingPacks, 0);
        EXPECT_EQ(f.timecodeCopies, 96u);  // all 12 sync blocks of the first half, 4 of the second
        EXPECT_EQ(f.timeCopies, 96u);      // 72 in VAUX, 24 in the subcode
        EXPECT_EQ(f.timeDisagree + f.dateDisagree, 0u);
        EXPECT_EQ(f.timecodeDisagree, 0u);
        EXPECT_EQ(f.aspect, 1);
        EXPECT_EQ(f.macroblocks, 1620u);
        EXPECT_EQ(f.audioChannels, 2);
        EXPECT_EQ(f.pair[0].rate, 48000);
    }
    EXPECT_EQ(Tc(s->frames[59].timecode), "00:00:02:09");
    EXPECT_EQ(s->frames[59].recording.seconds, 2);  // ticks once a second: not a break
    EXPECT_EQ(s->summary.verdict(), DV_QC_CLEAN);
    EXPECT_EQ(s->summary.cause(), DV_QC_CAUSE_NONE);
    EXPECT_EQ(s->summary.recordings().size(), 1u);
    EXPECT_TRUE(s->summary.breaks().empty());
    EXPECT_EQ(s->summary.runs().size(), 1u);
    EXPECT_EQ(s->summary.totals().cleanFrames, 60u);
}

struct Story {
    const char* name;
    int frames;
    std::function<void(std::vector<StoryFrame>*)> edit;    // on the frames
    std::function<void(std::vector<uint8_t>*)> editBytes;  // on the file, after
    std::function<void(const Scan&)> check;
};

const Story kStories[] = {
    {"two recordings with start and end markers", 20,
     [](std::vector<StoryFrame>* v) {
         difkit_test::SetMarkers(&(*v)[0], true, false);
         difkit_test::SetMarkers(&(*v)[9], false, true);
         difkit_test::SetMarkers(&(*v)[10], true, false);
         difkit_test::SetMarkers(&(*v)[19], false, true);
     },
     nullptr,
     [](const Scan& s) {
         EXPECT_TRUE(s.frames[0].recStart);
         EXPECT_FALSE(s.frames[0].recEnd);
         EXPECT_TRUE(s.frames[9].recEnd);
         EXPECT_FALSE(s.frames[5].recStart || s.frames[5].recEnd);
         ASSERT_EQ(s.summary.recordings().size(), 2u);
         const DVQcRecording& a = s.summary.recordings()[0];
         const DVQcRecording& b = s.summary.recordings()[1];
         EXPECT_EQ(a.first, 0u);
         EXPECT_EQ(a.last, 9u);
         EXPECT_TRUE(a.startMarker && a.endMarker);
         EXPECT_EQ(b.first, 10u);
         EXPECT_EQ(b.last, 19u);
         EXPECT_TRUE(b.startMarker && b.endMarker);
         EXPECT_EQ(Tc(b.firstTimecode), "00:00:00:10");
         EXPECT_EQ(Tc(b.lastTimecode), "00:00:00:19");
         EXPECT_EQ(b.totals.frames, 10u);
     }},
    {"a time code break and a reset", 30,
     [](std::vector<StoryFrame>* v) {
         for (int i = 10; i < 30; ++i) difkit_test::SetTimecodeFrames(&(*v)[i], 90000 + i - 10);  // 01:00:00:00 on
         for (int i = 20; i < 30; ++i) difkit_test::SetTimecodeFrames(&(*v)[i], i - 20);          // 00:00:00:00 on
     },
     nullptr,
     [](const Scan& s) {
         EXPECT_TRUE(s.frames[10].timecodeNonconsecutive);
         EXPECT_FALSE(s.frames[10].timecodeReset);
         EXPECT_FALSE(s.frames[11].timecodeNonconsecutive);
         EXPECT_TRUE(s.frames[20].timecodeNonconsecutive);
         EXPECT_TRUE(s.frames[20].timecodeReset);
         ASSERT_EQ(s.summary.breaks().size(), 2u);
         EXPECT_EQ(s.summary.breaks()[0].frame, 10u);
         EXPECT_EQ(s.summary.breaks()[0].kind, DV_QC_BREAK_TIMECODE);
         EXPECT_EQ(Tc(s.summary.breaks()[0].fromTimecode), "00:00:00:09");
         EXPECT_EQ(Tc(s.summary.breaks()[0].toTimecode), "01:00:00:00");
         EXPECT_EQ(s.summary.breaks()[1].frame, 20u);
         EXPECT_EQ(s.summary.breaks()[1].kind, DV_QC_BREAK_TIMECODE_RESET);
         EXPECT_EQ(s.summary.totals().timecodeBreaks, 1u);
         EXPECT_EQ(s.summary.totals().timecodeResets, 1u);
     }},
    {"a recording-time jump", 40,
     [](std::vector<StoryFrame>* v) {
         for (int i = 15; i < 40; ++i) difkit_test::SetRecordingTime(&(*v)[i], 11, 30, (i - 15) / 25);
     },
     nullptr,
     [](const Scan& s) {
         for (const DVQcFrame& f : s.frames) EXPECT_EQ(f.recordingTimeNonconsecutive, f.n == 15) << f.n;
         EXPECT_EQ(s.frames[15].recording.hours, 11);
         ASSERT_EQ(s.summary.breaks().size(), 1u);
         EXPECT_EQ(s.summary.breaks()[0].kind, DV_QC_BREAK_RECORDING_TIME);
         EXPECT_EQ(s.summary.breaks()[0].fromRecording.hours, 10);
         EXPECT_EQ(s.summary.breaks()[0].toRecording.minutes, 30);
         EXPECT_EQ(s.summary.totals().recordingTimeBreaks, 1u);
     }},
    {"repeated time codes", 12,
     [](std::vector<StoryFrame>* v) {
         for (int i = 5; i < 12; ++i) difkit_test::SetTimecodeFrames(&(*v)[i], i - 1);
     },
     nullptr,
     [](const Scan& s) {
         for (const DVQcFrame& f : s.frames) {
             EXPECT_EQ(f.timecodeRepeat, f.n == 5) << f.n;
             EXPECT_FALSE(f.timecodeNonconsecutive) << f.n;
         }
         EXPECT_TRUE(s.frames[5].Notable());
         EXPECT_TRUE(s.summary.breaks().empty());
     }},
    {"a VAUX pack removed", 8,
     [](std::vector<StoryFrame>* v) {
         difkit_test::RemoveVauxPack(&(*v)[3], 0x61);
         difkit_test::RemoveVauxPack(&(*v)[3], 0x63);
     },
     nullptr,
     [](const Scan& s) {
         EXPECT_EQ(s.frames[3].missingPacks, DV_QC_PACK_VAUX_CONTROL);
         EXPECT_EQ(s.frames[3].aspect, 0);
         EXPECT_EQ(s.frames[3].timeCopies, 24u);  // the subcode copies are left: still voted
         EXPECT_EQ(s.frames[3].recording.hours, 10);
         EXPECT_EQ(s.frames[2].missingPacks, 0);
         EXPECT_TRUE(s.frames[3].Notable());
         // The aspect is a technical property: the frame is a run of its own.
         ASSERT_EQ(s.summary.runs().size(), 3u);
         EXPECT_EQ(s.summary.runs()[1].first, 3u);
         EXPECT_EQ(s.summary.runs()[1].last, 3u);
     }},
    {"a frame fully concealed by the deck", 6,
     [](std::vector<StoryFrame>* v) { difkit_test::SetAllSta(&(*v)[2], 0x2); }, nullptr,
     [](const Scan& s) {
         const DVQcFrame& f = s.frames[2];
         EXPECT_TRUE(f.videoFullConceal);
         EXPECT_EQ(f.deckConcealed, 1620u);
         EXPECT_EQ(f.sta[DV_STA_PREVIOUS], 1620u);
         EXPECT_EQ(f.leftOut, 0u);
         EXPECT_EQ(f.verdict, DV_QC_DECK_CONCEALED);
         EXPECT_EQ(s.frames[1].verdict, DV_QC_CLEAN);
         EXPECT_EQ(s.summary.totals().fullConcealFrames, 1u);
         EXPECT_EQ(s.summary.verdict(), DV_QC_DECK_CONCEALED);
     }},
    {"damage on even sequences only, scattered", 12,
     [](std::vector<StoryFrame>* v) {
         for (int i : {2, 5, 8, 11})
             for (int seq : {0, 2, 4, 6})
                 for (int m = 0; m < 5; ++m) difkit_test::SetSta(&(*v)[i], 135 * seq + 10 * i + m, 0xF);
     },
     nullptr,
     [](const Scan& s) {
         const DVQcFrame& f = s.frames[5];
         EXPECT_EQ(f.leftOut, 20u);
         EXPECT_EQ(f.sequenceLeftOut[2], 5u);
         EXPECT_EQ(f.sequenceLeftOut[3], 0u);
         EXPECT_EQ(f.verdict, DV_QC_DAMAGED);
         uint32_t even, odd;
         f.ChannelErrors(0, &even, &odd);
         EXPECT_EQ(even, 20u);
         EXPECT_EQ(odd, 0u);
         EXPECT_EQ(s.summary.totals().evenErrors, 80u);
         EXPECT_EQ(s.summary.totals().oddErrors, 0u);
         EXPECT_EQ(s.summary.cause(), DV_QC_CAUSE_PLAYBACK_HEAD);
         EXPECT_EQ(s.summary.verdict(), DV_QC_DAMAGED);
     }},
    {"whole alternate sequences lost in a run of frames", 10,
     [](std::vector<StoryFrame>* v) {
         for (int i = 3; i < 7; ++i) difkit_test::DamageSequences(&(*v)[i], 12, 1, 2);
     },
     nullptr,
     [](const Scan& s) {
         EXPECT_EQ(s.frames[4].leftOut, 6u * 135);
         EXPECT_EQ(s.summary.cause(), DV_QC_CAUSE_HEAD_CLOG);
     }},
    {"random bytes in video blocks without STA flags", 6,
     [](std::vector<StoryFrame>* v) { difkit_test::ScribbleVideo(&(*v)[4], 22, 40); }, nullptr,
     [](const Scan& s) {
         const DVQcFrame& f = s.frames[4];
         EXPECT_EQ(f.leftOut + f.deckConcealed, 0u);
         EXPECT_GT(f.bitMacroblocks, 10u);
         EXPECT_LE(f.bitMacroblocks, 40u);
         uint32_t perSequence = 0;
         for (int q = 0; q < f.sequences; ++q) perSequence += f.sequenceBitErrors[q];
         EXPECT_EQ(perSequence, f.bitMacroblocks);
         EXPECT_EQ(f.verdict, DV_QC_DAMAGED);
         EXPECT_EQ(s.frames[3].BitErrors(), 0u);
         EXPECT_EQ(s.summary.totals().bitErrorFrames, 1u);
         EXPECT_EQ(s.summary.verdict(), DV_QC_DAMAGED);
     }},
    {"audio error samples on the first channel's even sequences", 6,
     [](std::vector<StoryFrame>* v) {
         AudioErrors(&(*v)[3], 0);
         AudioErrors(&(*v)[3], 2);
     },
     nullptr,
     [](const Scan& s) {
         const DVQcFrame& f = s.frames[3];
         EXPECT_GT(f.audio[0].errorSamples, 0);
         EXPECT_EQ(f.audio[0].even, f.audio[0].errorSamples);
         EXPECT_EQ(f.audio[0].odd, 0);
         EXPECT_GT(f.audio[0].perSequence[2], 0);
         EXPECT_EQ(f.audio[1].errorSamples, 0);
         EXPECT_FALSE(f.audioFullConceal);
         EXPECT_EQ(f.verdict, DV_QC_DAMAGED);
         EXPECT_EQ(s.summary.totals().audioErrorFrames, 1u);
     }},
    {"a dropped frame", 20, [](std::vector<StoryFrame>* v) { v->erase(v->begin() + 10); }, nullptr,
     [](const Scan& s) {
         ASSERT_EQ(s.frames.size(), 19u);
         EXPECT_TRUE(s.frames[10].timecodeNonconsecutive);
         ASSERT_EQ(s.summary.breaks().size(), 1u);
         EXPECT_EQ(Tc(s.summary.breaks()[0].fromTimecode), "00:00:00:09");
         EXPECT_EQ(Tc(s.summary.breaks()[0].toTimecode), "00:00:00:11");
     }},
    {"video blocks lost in the transfer", 8, nullptr, [](std::vector<uint8_t>* bytes) { DropBlocks(bytes, 5, 3); },
     [](const Scan& s) {
         ASSERT_EQ(s.frames.size(), 8u);
         EXPECT_EQ(s.frames[5].blocksMissing, 3u);
         EXPECT_EQ(s.frames[5].leftOut, 3u);  // filled blocks are flagged, not concealed
         EXPECT_EQ(s.frames[5].verdict, DV_QC_INCOMPLETE);
         EXPECT_EQ(s.frames[4].verdict, DV_QC_CLEAN);
         EXPECT_EQ(s.summary.verdict(), DV_QC_INCOMPLETE);
     }},
};

TEST(QcReport, Stories) {
    for (const Story& story : kStories) {
        SCOPED_TRACE(story.name);
        std::vector<StoryFrame> frames = difkit_test::StoryFrames(story.frames);
        if (story.edit) story.edit(&frames);
        std::vector<uint8_t> bytes = difkit_test::Concat(frames);
        if (story.editBytes) story.editBytes(&bytes);
        story.check(*Analyse(bytes));
    }
}

TEST(QcReport, VotesOutnumberCorruptCopies) {
    std::vector<StoryFrame> frames = difkit_test::StoryFrames(2);
    // A quarter of the copies say something else (DIF sequences 0 and 1).
    StoryFrame& f = frames[1];
    for (int s = 0; s < 2; ++s)
        for (int b = 1; b <= 2; ++b)
            for (int k = 0; k < 6; ++k) f[12000 * s + 80 * b + 3 + 8 * k + 3 + 3] = 0x17;  // minutes 17
    const auto scan = Analyse(difkit_test::Concat(frames));
    EXPECT_EQ(Tc(scan->frames[1].timecode), "00:00:00:01");
    EXPECT_EQ(scan->frames[1].timecodeDisagree, 24u);
    EXPECT_FALSE(scan->frames[1].timecodeNonconsecutive);
    EXPECT_TRUE(scan->frames[1].Notable());
}

TEST(QcReport, WithoutTheBitstreamCheck) {
    std::vector<StoryFrame> frames = difkit_test::StoryFrames(2);
    difkit_test::ScribbleVideo(&frames[1], 5, 40);
    const auto scan = Analyse(difkit_test::Concat(frames), false);
    EXPECT_FALSE(scan->frames[1].bitChecked);
    EXPECT_EQ(scan->frames[1].BitErrors(), 0u);
    EXPECT_EQ(scan->frames[1].verdict, DV_QC_CLEAN);
}

TEST(QcReport, DropFrameTimecodeCounting) {
    DVTimecode a{true, true, true, 0, 0, 59, 29}, b{true, true, true, 0, 1, 0, 2};
    EXPECT_EQ(DVQcTimecodeFrames(b, 30), DVQcTimecodeFrames(a, 30) + 1);
    DVTimecode c{true, true, true, 0, 9, 59, 29}, d{true, true, true, 0, 10, 0, 0};
    EXPECT_EQ(DVQcTimecodeFrames(d, 30), DVQcTimecodeFrames(c, 30) + 1);
}

TEST(QcReport, HostileBytesStayInside) {
    // Short, empty and random frames: analysed without reading outside them.
    std::vector<uint8_t> junk(144000);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    auto scratch = std::make_unique<DVQcScratch>();
    for (uint32_t size : {0u, 1u, 80u, 479u, 12000u, 77777u, 144000u}) {
        std::vector<uint8_t> bytes(junk.begin(), junk.begin() + size);
        DVQcFrame f;
        DVQcAnalyseFrame(bytes.data(), size, nullptr, DVQcOptions(), scratch.get(), &f);
        if (size == 0) {
            EXPECT_EQ(f.verdict, DV_QC_INCOMPLETE);
        }
    }
}

}  // namespace

namespace {

// 720-line frames carry each time code value on two frames: not a repeat.
TEST(QcReport, TimecodePairsOf720LineFrames) {
    if (!difkit_test::HaveFfmpeg()) GTEST_SKIP() << "needs ffmpeg";
    const std::string dir = difkit_test::MakeTempDir("difkit_qc720");
    ASSERT_FALSE(dir.empty());
    const std::string clip = dir + "/720p.dv";
    ASSERT_EQ(difkit_test::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=960x720:rate=50 -frames:v 7 "
                                      "-c:v dvvideo -pix_fmt yuv422p -f dv '" +
                                      clip + "'"),
              0);
    std::ifstream in(clip, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    difkit_test::RunCommand("rm -rf '" + dir + "'");
    const auto scan = Analyse(bytes);
    ASSERT_EQ(scan->frames.size(), 7u);
    for (const DVQcFrame& f : scan->frames) {
        EXPECT_EQ(DVTypeByte(f.type), 0x14);
        EXPECT_EQ(f.timecode.frames, int(f.n / 2)) << f.n;
        EXPECT_FALSE(f.timecodeRepeat || f.timecodeNonconsecutive) << f.n;
        EXPECT_EQ(f.BitErrors(), 0u);
    }
    EXPECT_NEAR(scan->frames[6].n / scan->frames[6].frameRate, 0.12, 1e-9);
}

}  // namespace
