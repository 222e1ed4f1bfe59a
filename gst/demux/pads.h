// SPDX-License-Identifier: BSD-2-Clause
// difkitdemux's source pads: `video` for the whole compressed frames and audio_0 to
// audio_3, one per channel pair of the sound as interleaved 16-bit stereo, each made when
// its data first appears. Caps and the segment go out before a pad's next data when they
// change; the pads' flows are combined into the one returned upstream.
#pragma once

#include <gst/base/gstflowcombiner.h>
#include <gst/gst.h>

#include "audio/audio_decode.h"
#include "demux/timeline.h"
#include "difkit_demux.h"
#include "support/frame_desc.h"

namespace difkit_gst {

// A source pad and what it was last told.
struct DemuxOutPad {
    GstPad* pad = nullptr;
    GstCaps* caps = nullptr;
    bool needSegment = true;
};

struct DemuxPads {
    DemuxPads();
    ~DemuxPads();
    DemuxPads(const DemuxPads&) = delete;
    DemuxPads& operator=(const DemuxPads&) = delete;

    template <typename F>
    void ForEach(F f) {
        if (video.pad) f(video);
        for (DemuxOutPad& a : audio)
            if (a.pad) f(a);
    }

    GstFlowCombiner* combiner;
    DemuxOutPad video;
    DemuxOutPad audio[difkit::DV_AUDIO_MAX_PAIRS];  // by channel pair
    bool announced = false;                         // no-more-pads posted after the first frame
};

void AddSourcePadTemplates(GstElementClass* klass);

// Each pad sends the current segment before its next data.
void MarkSegmentsPending(DemuxPads* pads);

// Sends `event` (taken) on every pad; false when a pad refused it.
bool PushEventToAll(DemuxPads* pads, GstEvent* event);

// Removes every source pad from the element, so that a restart makes them anew.
void RemoveSourcePads(GstElement* element, DemuxPads* pads);

// The frame `buf` (taken) on the video pad as described by `d` and timed by `stamp`,
// flagged corrupted when `incomplete` (blocks the transfer lost were filled in). Returns
// the combined flow.
GstFlowReturn PushVideo(GstDifkitDemux* demux, GstBuffer* buf, const difkit_support::FrameDesc& d,
                        const FrameStamp& stamp, bool incomplete);

// The frame's channel pairs, each on its own pad; a pad whose pair the frame lacks gets
// a gap. Returns the flow combined over all pads, or `combined` when nothing was pushed.
GstFlowReturn PushAudio(GstDifkitDemux* demux, const difkit::DVAudioFrame& sound, const FrameStamp& stamp,
                        GstFlowReturn combined);

// Posts no-more-pads once, after the first frame.
void AnnouncePads(GstDifkitDemux* demux);

}  // namespace difkit_gst
