// SPDX-License-Identifier: BSD-2-Clause
// What difkitdemux keeps while it runs, shared by the element, its frame loop, its pads
// and its event and query handlers.
#pragma once

#include <gst/gst.h>

#include <memory>

#include "audio/audio_decode.h"
#include "demux/frame_cutter.h"
#include "demux/loss_report.h"
#include "demux/pads.h"
#include "demux/timeline.h"
#include "difkit_demux.h"

GST_DEBUG_CATEGORY_EXTERN(difkit_demux_debug);
#define GST_CAT_DEFAULT difkit_demux_debug

namespace difkit_gst {

struct DemuxState {
    FrameCutter cutter;
    LossReporter losses;
    DemuxTimeline timeline;  // also read by seeks and queries from other threads
    DemuxPads pads;
    std::unique_ptr<difkit::DVAudioFrame> sound{new difkit::DVAudioFrame()};

    bool discont = true;
    bool atStop = false;  // the segment's stop was reached: the rest is dropped

    GstSegment segment;
    guint32 segmentSeqnum = GST_SEQNUM_INVALID;

    // A seek sent upstream, applied when its byte segment arrives (under the object lock).
    bool seekPending = false;
    TimelinePosition seekTarget;
    GstSegment seekSegment;
    guint32 seekSeqnum = GST_SEQNUM_INVALID;
};

}  // namespace difkit_gst

struct _GstDifkitDemux {
    GstElement parent;
    GstPad* sinkpad;
    difkit_gst::DemuxState* st;
};
