// SPDX-License-Identifier: BSD-2-Clause
// Sums of QC records over a recording or a file, the verdict they give and the cause
// the pattern of the video damage points to.
#pragma once

#include <cstdint>

#include "qc/qc_frame.h"

namespace difkit {

enum DVQcCause : uint8_t {
    DV_QC_CAUSE_NONE = 0,
    DV_QC_CAUSE_HEAD_CLOG = 1,      // whole DIF sequences (or a channel) lost, in runs of frames
    DV_QC_CAUSE_PLAYBACK_HEAD = 2,  // errors on the even or the odd sequences only, scattered
    DV_QC_CAUSE_TAPE = 3,           // scattered
};

struct DVQcTotals {
    uint64_t frames = 0, cleanFrames = 0, deckConcealedFrames = 0, damagedFrames = 0, incompleteFrames = 0;
    uint64_t fullConcealFrames = 0, bitErrorFrames = 0, audioErrorFrames = 0;
    uint64_t macroblocks = 0, leftOut = 0, deckConcealed = 0, bitErrors = 0;
    uint64_t audioSamples = 0, audioErrorSamples = 0;
    uint64_t missingBlocks = 0, repeatedBlocks = 0, wrongIdBlocks = 0, junkBytes = 0, lostFrames = 0;
    uint64_t timecodeBreaks = 0, timecodeResets = 0, recordingTimeBreaks = 0;
    // The damage pattern: macroblocks with an STA error on even and odd DIF sequences,
    // frames with any, frames with a whole sequence flagged, and of those the frames next
    // to another such frame.
    uint64_t evenErrors = 0, oddErrors = 0, errorFrames = 0, wholeSequenceFrames = 0, wholeSequenceRunFrames = 0;

    // Adds a frame whose relation flags are set. `wholeRunBefore`: how many frames right
    // before it (and added here) had a whole sequence flagged.
    void Add(const DVQcFrame& f, uint64_t wholeRunBefore);
    // Did f have a whole DIF sequence flagged?
    static bool WholeSequence(const DVQcFrame& f);
};

DVQcVerdict DVQcJudge(const DVQcTotals& t);
DVQcCause DVQcCauseOf(const DVQcTotals& t);

// 100 part / whole, 0 for an empty whole.
inline double DVQcPercent(uint64_t part, uint64_t whole) { return whole ? 100.0 * double(part) / double(whole) : 0.0; }

const char* DVQcVerdictName(DVQcVerdict v);  // "clean", "deck-concealed", "damaged", "incomplete"
const char* DVQcCauseName(DVQcCause c);      // null, "head-clog", "playback-head", "tape"

}  // namespace difkit
