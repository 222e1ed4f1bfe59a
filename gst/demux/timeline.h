// SPDX-License-Identifier: BSD-2-Clause
// The demuxer's time line: frame numbers, byte offsets and times of the frames read, and
// where a seek in frames or time lands. Every frame read in order from the start of the
// stream goes into an index, so positions in the part already read are exact; past it
// they are extrapolated from the last indexed frame's size and rate, exact for streams
// of one type. Times are nanoseconds. Safe to query from other threads while frames are
// read.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace difkit_gst {

// Largest offset, frame number or time the time line gives: positions that would be
// further are held there, so that they stay valid as signed 64-bit values.
constexpr uint64_t kTimelineMax = INT64_MAX;

// One frame as read in order from the start of the stream.
struct TimelineEntry {
    uint64_t offset = 0;
    uint32_t bytes = 0;
    int64_t frame = 0;
    uint64_t pts = 0;
    uint64_t duration = 0;
    int rateNum = 25, rateDen = 1;
};

// Where a frame lands: its byte offset, number and time, and whether the number and
// time are exact (the index reaches it) or extrapolated.
struct TimelinePosition {
    uint64_t offset = 0;
    int64_t frame = 0;
    uint64_t pts = 0;
    bool exact = true;
};

// Number and time span of one frame given out by Advance.
struct FrameStamp {
    int64_t frame = 0;
    uint64_t pts = 0;
    uint64_t duration = 0;
};

// floor(value * num / den) without overflow of the product; saturates at UINT64_MAX
// (also for den 0).
uint64_t ScaleFloor(uint64_t value, uint64_t num, uint64_t den);

class DemuxTimeline {
public:
    // Back to the start of the stream with nothing indexed.
    void Clear();

    // The next frame read is the one at `at` (after a seek, or a jump of the input).
    void MoveTo(const TimelinePosition& at);

    // Numbers and times the next frame, read at `offset` with `bytes` bytes (a whole
    // frame's size) at rateNum/rateDen frames a second, and indexes it when it extends
    // the index. A run of frames at one rate is timed from the run's first frame, so
    // times do not drift.
    FrameStamp Advance(uint64_t offset, uint32_t bytes, int rateNum, int rateDen);

    // Number of the next frame to be read.
    int64_t NextFrame() const;

    // Position of frame `frame` (below 0 counts as 0). False when nothing is indexed.
    bool LocateFrame(int64_t frame, TimelinePosition* out) const;

    // Position of the frame that holds `time`. False when nothing is indexed.
    bool LocateTime(uint64_t time, TimelinePosition* out) const;

    // The indexed frame that starts at `offset`, else an inexact position at frame 0.
    TimelinePosition AtOffset(uint64_t offset) const;

    // Frames and time of a whole stream of `bytes` bytes; a cut-short last frame counts.
    // False when nothing is indexed.
    bool EstimateEnd(uint64_t bytes, int64_t* frames, uint64_t* time) const;

private:
    bool LocateFrameLocked(int64_t frame, TimelinePosition* out) const;

    mutable std::mutex lock_;
    std::vector<TimelineEntry> index_;
    TimelinePosition next_;
    uint64_t runPts_ = 0;
    int64_t runFrame_ = 0;
    int runNum_ = 0, runDen_ = 1;
};

}  // namespace difkit_gst
