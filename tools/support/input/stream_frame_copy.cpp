// SPDX-License-Identifier: BSD-2-Clause
// A frame of the stream reader as the commands get it, and the words for what the reader
// skipped, lost or could not find.
#include <string>

#include "support/failure.h"
#include "support/input/frame_source.h"

namespace difkit_support {
namespace {

uint64_t Shift(uint64_t offset, uint64_t base) { return base == UINT64_MAX ? UINT64_MAX : base + offset; }

void WarnJunk(const difkit::DVStreamFrame& f, uint64_t base, const std::string& name) {
    if (f.junkCount == 0) return;
    uint64_t bytes = 0;
    for (size_t i = 0; i < f.junkCount; ++i) bytes += f.junk[i].length;
    std::string where;
    const uint64_t at = Shift(f.junk[0].offset, base);
    if (at != UINT64_MAX) where = " at offset " + std::to_string(at);
    if (f.junkCount > 1) where += " (in " + std::to_string(f.junkCount) + " spans)";
    Warn(name + ": skipped " + std::to_string(bytes) + " bytes of non-DV data" + where);
}

}  // namespace

void TakeStreamFrame(const difkit::DVStreamFrame& f, uint64_t base, const std::string& name, Frame* frame) {
    TakeStreamRecord(f, base, name, frame);
    frame->data.assign(f.data, f.data + f.bytes);
}

void TakeStreamRecord(const difkit::DVStreamFrame& f, uint64_t base, const std::string& name, Frame* frame) {
    WarnJunk(f, base, name);
    if (f.lostBefore)
        Warn(name + ": " + std::to_string(f.lostBefore) + (f.lostBefore == 1 ? " frame" : " frames") +
             " lost before the frame at offset " + std::to_string(Shift(f.offset, base)));
    frame->offset = Shift(f.offset, base);
    frame->end = Shift(f.end, base);
    frame->expected = f.bytes;
    frame->truncated = false;
    frame->junkBefore = f.junkBefore;
    frame->lostBefore = f.lostBefore;
    frame->junk.assign(f.junk, f.junk + f.junkCount);
    for (auto& span : frame->junk) span.offset = Shift(span.offset, base);
    FrameBlocks& b = frame->blocks;
    b.blocks = f.blocks;
    b.present = f.present;
    b.missing = f.missing;
    b.repeated = f.repeated;
    b.wrongId = f.wrongId;
    b.stray = f.stray;
    b.headerFilled = f.headerFilled;
    b.subcodeFilled = f.subcodeFilled;
    b.vauxFilled = f.vauxFilled;
    b.channels = f.channels;
    b.sequencesPerChannel = f.sequencesPerChannel;
    b.perSequence.assign(f.perSequence, f.perSequence + f.channels * f.sequencesPerChannel);
    b.blockState.assign(f.blockState, f.blockState + f.blocks);
}

difkit::DVStreamFrame StreamRecordOf(const Frame& frame) {
    const FrameBlocks& b = frame.blocks;
    difkit::DVStreamFrame f;
    f.data = frame.data.data();
    f.bytes = static_cast<uint32_t>(frame.data.size());
    f.offset = frame.offset;
    f.end = frame.end;
    f.channels = b.channels;
    f.sequencesPerChannel = b.sequencesPerChannel;
    const int sequences = b.channels * b.sequencesPerChannel;
    f.blocksPerSequence = sequences > 0 ? static_cast<int>(b.blocks / static_cast<uint32_t>(sequences)) : 0;
    f.blocks = b.blockState.size() == b.blocks ? b.blocks : 0;
    f.present = b.present;
    f.missing = b.missing;
    f.repeated = b.repeated;
    f.wrongId = b.wrongId;
    f.stray = b.stray;
    f.shortFrame = frame.truncated;
    f.headerFilled = b.headerFilled;
    f.subcodeFilled = b.subcodeFilled;
    f.vauxFilled = b.vauxFilled;
    f.junkBefore = frame.junkBefore;
    f.lostBefore = frame.lostBefore;
    f.junk = frame.junk.data();
    f.junkCount = frame.junk.size();
    f.blockState = f.blocks ? b.blockState.data() : nullptr;
    f.perSequence =
        b.perSequence.size() == static_cast<size_t>(sequences) && sequences ? b.perSequence.data() : nullptr;
    return f;
}

std::string NotDVReason(const difkit::DVStreamSummary& s) {
    switch (s.outcome) {
        case difkit::DVStreamOutcome::kEmpty: return "empty input, no DV frames";
        case difkit::DVStreamOutcome::kTooShort:
            return "too short to be DV (" + std::to_string(s.bytes) + " bytes; one DIF sequence is 11920)";
        default: break;
    }
    if (s.fragments)
        return "not DV data (" + std::to_string(s.fragmentBlocks) + " DIF blocks found, too few for one DIF sequence)";
    return "not DV data (no run of DIF blocks found)";
}

}  // namespace difkit_support
