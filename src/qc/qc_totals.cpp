// SPDX-License-Identifier: BSD-2-Clause
// Sums of QC records, their verdict and cause.
#include "qc/qc_totals.h"

namespace difkit {

bool DVQcTotals::WholeSequence(const DVQcFrame& f) {
    for (int s = 0; s < f.sequences; ++s)
        if (f.sequenceMacroblocks[s] && f.sequenceLeftOut[s] + f.sequenceConcealed[s] == f.sequenceMacroblocks[s])
            return true;
    return false;
}

void DVQcTotals::Add(const DVQcFrame& f, uint64_t wholeRunBefore) {
    ++frames;
    switch (f.verdict) {
        case DV_QC_CLEAN: ++cleanFrames; break;
        case DV_QC_DECK_CONCEALED: ++deckConcealedFrames; break;
        case DV_QC_DAMAGED: ++damagedFrames; break;
        case DV_QC_INCOMPLETE: ++incompleteFrames; break;
    }
    fullConcealFrames += (f.videoFullConceal || f.audioFullConceal) ? 1 : 0;
    bitErrorFrames += f.BitErrors() ? 1 : 0;
    const int32_t audioErrors = f.AudioErrors();
    audioErrorFrames += audioErrors ? 1 : 0;
    macroblocks += f.macroblocks, leftOut += f.leftOut, deckConcealed += f.deckConcealed, bitErrors += f.BitErrors();
    for (int c = 0; c < f.audioChannels; ++c) audioSamples += uint64_t(f.audio[c].samples);
    audioErrorSamples += uint64_t(audioErrors);
    missingBlocks += f.blocksMissing, repeatedBlocks += f.blocksRepeated, wrongIdBlocks += f.blocksWrongId;
    junkBytes += f.junkBefore, lostFrames += f.lostBefore;
    timecodeBreaks += f.timecodeNonconsecutive && !f.timecodeReset ? 1 : 0;
    timecodeResets += f.timecodeReset ? 1 : 0;
    recordingTimeBreaks += f.recordingTimeNonconsecutive ? 1 : 0;
    uint64_t flagged = 0;
    for (int s = 0; s < f.sequences; ++s) {
        const uint64_t e = uint64_t(f.sequenceLeftOut[s]) + f.sequenceConcealed[s];
        (s % 2 ? oddErrors : evenErrors) += e;
        flagged += e;
    }
    errorFrames += flagged ? 1 : 0;
    if (WholeSequence(f)) {
        ++wholeSequenceFrames;
        if (wholeRunBefore) wholeSequenceRunFrames += wholeRunBefore == 1 ? 2 : 1;  // the run's first frame too
    }
}

DVQcVerdict DVQcJudge(const DVQcTotals& t) {
    if (t.incompleteFrames || t.lostFrames || t.missingBlocks) return DV_QC_INCOMPLETE;
    if (t.damagedFrames) return DV_QC_DAMAGED;
    if (t.deckConcealedFrames) return DV_QC_DECK_CONCEALED;
    return DV_QC_CLEAN;
}

// Head clog: at least half the frames with damage lose whole sequences, next to each other.
// Playback head: damage over three frames or more, at most one in twenty of its
// macroblocks on the other parity of sequences. Tape: any other damage.
DVQcCause DVQcCauseOf(const DVQcTotals& t) {
    const uint64_t errors = t.evenErrors + t.oddErrors;
    if (!errors) return DV_QC_CAUSE_NONE;
    if (t.wholeSequenceRunFrames && 2 * t.wholeSequenceRunFrames >= t.errorFrames) return DV_QC_CAUSE_HEAD_CLOG;
    const uint64_t fewer = t.evenErrors < t.oddErrors ? t.evenErrors : t.oddErrors;
    if (t.errorFrames >= 3 && 20 * fewer <= errors) return DV_QC_CAUSE_PLAYBACK_HEAD;
    return DV_QC_CAUSE_TAPE;
}

const char* DVQcVerdictName(DVQcVerdict v) {
    switch (v) {
        case DV_QC_CLEAN: return "clean";
        case DV_QC_DECK_CONCEALED: return "deck-concealed";
        case DV_QC_DAMAGED: return "damaged";
        case DV_QC_INCOMPLETE: return "incomplete";
    }
    return "clean";
}

const char* DVQcCauseName(DVQcCause c) {
    switch (c) {
        case DV_QC_CAUSE_HEAD_CLOG: return "head-clog";
        case DV_QC_CAUSE_PLAYBACK_HEAD: return "playback-head";
        case DV_QC_CAUSE_TAPE: return "tape";
        default: return nullptr;
    }
}

}  // namespace difkit
