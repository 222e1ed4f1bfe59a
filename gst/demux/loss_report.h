// SPDX-License-Identifier: BSD-2-Clause
// When difkitdemux tells about transfer loss: one warning per frame that lost something
// (blocks missing, repeated or with corrupted IDs, junk bytes, frames lost before it), at
// most kBurst in a row; beyond that one more every kRefillFrames frames, which sums up the
// frames met in between, so a badly damaged capture cannot flood the bus.
#pragma once

#include <gst/gst.h>

#include <cstdint>

#include "demux/frame_cutter.h"

namespace difkit_gst {

// What one warning reports: a frame, or the sum over the frames from firstFrame to lastFrame.
struct LossWarning {
    int64_t firstFrame = 0, lastFrame = 0;
    uint32_t frames = 0;       // frames with loss summed here
    uint64_t offset = 0;       // stream offset of the first of them
    uint32_t shortFrames = 0;  // of them, frames whose blocks stopped early
    FrameLoss loss;            // summed (junkFrom: the first frame's)
};

class LossReporter {
public:
    static constexpr uint32_t kBurst = 10;
    static constexpr uint32_t kRefillFrames = 25;

    // Counts frame number `frame` (every frame, also clean ones), read at `offset`. True
    // when a warning is due now; then *out is what it reports.
    bool Add(int64_t frame, uint64_t offset, const FrameLoss& loss, LossWarning* out);

    // The loss summed but not yet reported (true when there is some); forgets it.
    bool TakePending(LossWarning* out);

    // Forgets everything: a new stream.
    void Reset();

private:
    void Refill();

    LossWarning pending_;
    uint64_t seen_ = 0;        // frames counted
    uint64_t refillMark_ = 0;  // frame count of the last refill
    uint32_t tokens_ = kBurst;
};

// Posts `w` as a warning message, its counts in the details ("frame", "frames",
// "offset", "blocks", "missing-blocks", "repeated-blocks", "wrong-id-blocks",
// "stray-blocks", "short-frames", "junk-bytes", "junk-spans", "lost-frames").
void PostLossWarning(GstElement* demux, const LossWarning& w);

// Posts what came after the last frame: junk bytes, and runs of blocks too short to be a
// frame (lost frames). Nothing when there was neither.
void PostTrailingLoss(GstElement* demux, const SkippedBytes& junk, uint64_t lostFrames);

}  // namespace difkit_gst
