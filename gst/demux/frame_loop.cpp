// SPDX-License-Identifier: BSD-2-Clause
// difkitdemux's frame loop. Every frame is whole: blocks the transfer lost come filled in
// (lost video blocks as damaged macroblocks, lost audio as error samples), the frame is
// flagged corrupted and a warning tells what was lost; a frame of no known type is
// skipped with a warning.
#include "demux/frame_loop.h"

#include "demux/demux_state.h"

namespace difkit_gst {
namespace {

// Times, caps and pushes one frame: its picture and its sound. Frames from the
// segment's stop on end the stream.
GstFlowReturn PushFrame(GstDifkitDemux* demux, const CutFrame& cut, const difkit_support::FrameDesc& d) {
    DemuxState* st = demux->st;
    const FrameStamp stamp =
        st->timeline.Advance(cut.offset, cut.bytes, static_cast<int>(d.rate.num), static_cast<int>(d.rate.den));
    if (GST_CLOCK_TIME_IS_VALID(st->segment.stop) && stamp.pts >= st->segment.stop) {
        gst_buffer_unref(cut.buffer);
        st->atStop = true;
        return GST_FLOW_EOS;
    }
    GstMapInfo map;
    if (!gst_buffer_map(cut.buffer, &map, GST_MAP_READ)) {
        gst_buffer_unref(cut.buffer);
        return GST_FLOW_ERROR;
    }
    difkit::DVDecodeAudio(map.data, static_cast<uint32_t>(map.size), st->sound.get());
    gst_buffer_unmap(cut.buffer, &map);

    const GstFlowReturn videoRet = PushVideo(demux, cut.buffer, d, stamp, cut.loss.missing > 0);
    st->segment.position = stamp.pts;
    const GstFlowReturn ret = PushAudio(demux, *st->sound, stamp, videoRet);
    AnnouncePads(demux);
    return ret;
}

// Describes a cut frame and pushes it, or skips it when it is of no known type.
GstFlowReturn DescribeAndPush(GstDifkitDemux* demux, const CutFrame& cut) {
    GstMapInfo map;
    if (!gst_buffer_map(cut.buffer, &map, GST_MAP_READ)) {
        gst_buffer_unref(cut.buffer);
        return GST_FLOW_ERROR;
    }
    const difkit_support::FrameDesc d = difkit_support::DescribeFrame(map.data, static_cast<uint32_t>(map.size));
    gst_buffer_unmap(cut.buffer, &map);
    if (!d.known) {
        GST_ELEMENT_WARNING(
            demux, STREAM, DEMUX, (nullptr),
            ("frame at offset %" G_GUINT64_FORMAT ": not a DV frame of a known type, skipped", cut.offset));
        gst_buffer_unref(cut.buffer);
        return GST_FLOW_OK;
    }
    return PushFrame(demux, cut, d);
}

void ReportLoss(GstDifkitDemux* demux, const CutFrame& cut) {
    LossWarning w;
    if (demux->st->losses.Add(demux->st->timeline.NextFrame(), cut.offset, cut.loss, &w))
        PostLossWarning(GST_ELEMENT(demux), w);
}

void ReportEnd(GstDifkitDemux* demux) {
    FrameCutter& cutter = demux->st->cutter;
    ReportPendingLoss(demux);
    PostTrailingLoss(GST_ELEMENT(demux), cutter.TakeSkipped(), cutter.FoundFrame() ? cutter.FragmentsSinceFrame() : 0);
}

}  // namespace

void ReportPendingLoss(GstDifkitDemux* demux) {
    LossWarning w;
    if (demux->st->losses.TakePending(&w)) PostLossWarning(GST_ELEMENT(demux), w);
}

GstFlowReturn PushFrames(GstDifkitDemux* demux, bool eos) {
    DemuxState* st = demux->st;
    if (st->cutter.Refused()) return GST_FLOW_ERROR;  // told once, when refused
    if (st->atStop) {
        st->cutter.Flush();
        return GST_FLOW_EOS;
    }
    for (;;) {
        CutFrame cut;
        const CutStatus status = st->cutter.Next(eos, &cut);
        if (status == CutStatus::kNeedData) break;
        if (status == CutStatus::kNotDv) {
            GST_ELEMENT_ERROR(
                demux, STREAM, WRONG_TYPE, ("Not DV data."),
                ("no DV frame in the first %" G_GUINT64_FORMAT " bytes, %" G_GUINT64_FORMAT " of them not DIF blocks",
                 st->cutter.Summary().bytes, st->cutter.Summary().junkBytes));
            return GST_FLOW_ERROR;
        }
        ReportLoss(demux, cut);
        const GstFlowReturn ret = DescribeAndPush(demux, cut);
        if (ret != GST_FLOW_OK) return ret;
    }
    if (eos) ReportEnd(demux);
    return GST_FLOW_OK;
}

}  // namespace difkit_gst
