// SPDX-License-Identifier: BSD-2-Clause
// Constructed files with a known story for the QC report: frames of the bundled 625/50
// 4:2:0 clip with their packs rewritten (time code, recording time, markers), packs
// removed, STA set and video data scribbled over.
#pragma once

#include <cstdint>
#include <vector>

#include "stream/stream_frame.h"

namespace difkit_test {

using StoryFrame = std::vector<uint8_t>;
constexpr uint32_t kStoryFrameBytes = 144000;

// n frames of tests/data/sd625_420.dv (its first frame, repeated), frame i with time code
// 00:00:00:00 + i frames and recording time 10:00:00 + i / 25 s (date 2026-12-30), no
// recording markers. Every copy of a pack agrees.
std::vector<StoryFrame> StoryFrames(int n);

// Rewrites every subcode copy of the time code pack (flag bits kept).
void SetTimecode(StoryFrame* f, int hours, int minutes, int seconds, int frames);
// Time code of frame number n at 25 frames a second.
void SetTimecodeFrames(StoryFrame* f, int n);
// Rewrites every VAUX and subcode copy of the recording time pack (0x63).
void SetRecordingTime(StoryFrame* f, int hours, int minutes, int seconds);
// REC ST in the VAUX and AAUX source-control packs, REC END in the AAUX one (each set
// marks by writing 0).
void SetMarkers(StoryFrame* f, bool recStart, bool recEnd);
// Every VAUX copy of pack `id` becomes 0xFF (no pack).
void RemoveVauxPack(StoryFrame* f, uint8_t id);
// Writes random bytes over the data (not the STA/QNO byte) of `count` macroblocks spread
// over the frame: variable-length data no encoder makes, with no STA flag.
void ScribbleVideo(StoryFrame* f, uint32_t seed, int count);
// Sets the STA of every macroblock of the frame.
void SetAllSta(StoryFrame* f, int sta);

std::vector<uint8_t> Concat(const std::vector<StoryFrame>& frames);

// A frame from the stream reader with its record (whose pointers point into the vectors).
struct StoryRead {
    std::vector<uint8_t> data;
    difkit::DVStreamFrame record;
    std::vector<uint8_t> blockState;
    std::vector<difkit::DVSequenceBlocks> perSequence;
    StoryRead() = default;
    StoryRead(const StoryRead&) = delete;
    StoryRead(StoryRead&&) = default;
};
// The file read by the stream reader (qc_story_read.cpp).
std::vector<StoryRead> ReadStory(const std::vector<uint8_t>& bytes);

}  // namespace difkit_test
