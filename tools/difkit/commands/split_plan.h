// SPDX-License-Identifier: BSD-2-Clause
// The plan of `difkit split`: what each frame of the input says that matters for cutting
// (its bytes in the input, time code, recording date and time, format, and why a new part
// would start at it), and the parts cut from those frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "info/frame_meta.h"
#include "stream/stream_frame.h"

namespace difkit_cli {

// Why a part starts at a frame (bits of SplitFrame::cuts and SplitPart::reasons).
enum SplitRule : uint8_t {
    kSplitRecStart = 1,  // a recording starts (start marker, or the frame after an end marker)
    kSplitRecTime = 2,   // the recording date and time do not follow on
    kSplitTimecode = 4,  // the time code does not follow on, or is reset
    kSplitFormat = 8,    // type (and so frame rate), aspect, audio rate or channel count change
};

// "format,rec-start" (in any order, repeatable) to SplitRule bits; throws Failure(kExitUsage)
// for an unknown name.
uint8_t ParseSplitRules(const std::vector<std::string>& lists);
// "rec-start,timecode" for the bits set.
std::string SplitRuleNames(uint8_t rules);

struct SplitFrame {
    uint64_t offset = UINT64_MAX, end = UINT64_MAX;  // its bytes in the input (UINT64_MAX: a container)
    std::vector<difkit::DVJunkSpan> innerJunk;       // junk inside [offset, end)
    difkit::DVTimecode timecode;
    difkit::DVRecordingDate recording;
    int typeByte = -1;  // -1: not a DV type
    int aspect = 0;     // 0 unknown, 1 4:3, 2 16:9
    int audioRate = 0, audioChannels = 0;
    uint8_t cuts = 0;  // SplitRule bits: what would start a part here
};

struct SplitPart {
    uint64_t first = 0, last = 0;                    // frames, inclusive
    uint8_t reasons = 0;                             // the rules that started it (0 for the first part)
    uint64_t byteBegin = 0, byteEnd = 0;             // input bytes it covers (both 0 for a container input)
    difkit::DVTimecode firstTimecode, lastTimecode;  // first and last valid ones
    difkit::DVRecordingDate recording;               // the first with a valid date or time
    int typeByte = -1, aspect = 0, audioRate = 0, audioChannels = 0;  // of its first frame of a known type
    uint64_t Frames() const { return last - first + 1; }
};

// Cuts the frames at the rules chosen, folds parts shorter than minFrames into the part
// before (the first one into the part after), and gives each part its byte range: from its
// first frame's first byte to the next part's (the first part from 0, the last to
// inputBytes), so the parts together are the input. Frames must not be empty.
std::vector<SplitPart> PlanSplit(const std::vector<SplitFrame>& frames, uint8_t rules, uint64_t minFrames,
                                 uint64_t inputBytes);

// "dv25-420-625", "dv50-422-525", "dv100-1080i50", ...; "unknown" for other type bytes.
std::string SplitTypeName(int typeByte);

}  // namespace difkit_cli
