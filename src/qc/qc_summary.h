// SPDX-License-Identifier: BSD-2-Clause
// The per-file part of the QC report, fed the frames' records in frame order: each
// frame's relation to the one before (time code, recording time and sequence number
// repeated or not consecutive), the runs of identical technical properties, the
// recordings between their start and end markers, the breaks, and the totals.
#pragma once

#include <cstdint>
#include <vector>

#include "qc/qc_frame.h"
#include "qc/qc_totals.h"

namespace difkit {

// Consecutive frames of identical technical properties.
struct DVQcRun {
    uint64_t first = 0, last = 0;
    int typeByte = -1;  // -1: not a DV type
    int aspect = 0;
    int audioRate = 0, audioChannels = 0, audioBits = 0;
    bool captions = false;
    bool SameProperties(const DVQcRun& o) const;
};

// From a recording start marker to the end marker (or the next start); the file's first
// frame and the frame after an end marker open one too.
struct DVQcRecording {
    uint64_t first = 0, last = 0;
    bool startMarker = false, endMarker = false;
    DVTimecode firstTimecode, lastTimecode;         // first and last valid ones
    DVRecordingDate firstRecording, lastRecording;  // first and last with a valid time
    DVQcTotals totals;
};

enum DVQcBreakKind : uint8_t {
    DV_QC_BREAK_TIMECODE = 0,
    DV_QC_BREAK_TIMECODE_RESET = 1,
    DV_QC_BREAK_RECORDING_TIME = 2,
    DV_QC_BREAK_LOST_FRAMES = 3,
};

struct DVQcBreak {
    uint64_t frame = 0;  // the first frame after the break
    DVQcBreakKind kind = DV_QC_BREAK_TIMECODE;
    DVTimecode fromTimecode, toTimecode;
    DVRecordingDate fromRecording, toRecording;
    uint64_t lost = 0;  // lost frames
};

class DVQcSummary {
public:
    // Sets f's relation flags from the frame before, and adds it.
    void Add(DVQcFrame* f);

    const DVQcTotals& totals() const { return totals_; }
    const std::vector<DVQcRun>& runs() const { return runs_; }
    const std::vector<DVQcRecording>& recordings() const { return recordings_; }
    const std::vector<DVQcBreak>& breaks() const { return breaks_; }
    DVQcVerdict verdict() const { return DVQcJudge(totals_); }
    DVQcCause cause() const { return DVQcCauseOf(totals_); }

private:
    void Relate(DVQcFrame* f);
    void AddRun(const DVQcFrame& f);
    void AddToRecording(const DVQcFrame& f);
    void AddBreaks(const DVQcFrame& f);

    bool havePrevious_ = false;
    DVQcFrame previous_;  // the relevant fields of the frame before (see Add)
    uint64_t wholeRun_ = 0;
    uint32_t sameTimecode_ = 1;  // frames up to the last one with its time code value
    DVQcTotals totals_;
    std::vector<DVQcRun> runs_;
    std::vector<DVQcRecording> recordings_;
    std::vector<DVQcBreak> breaks_;
};

// Frames of the time code a day at `fps` nominal frames a second, with drop-frame
// numbering when dropFrame (30: two frame numbers dropped each minute but every tenth,
// 60: four); -1 for an invalid time code.
int64_t DVQcTimecodeFrames(const DVTimecode& tc, int fps);

}  // namespace difkit
