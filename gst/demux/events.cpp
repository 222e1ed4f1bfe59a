// SPDX-License-Identifier: BSD-2-Clause
// difkitdemux's events and queries. A seek in time or frames becomes a byte seek
// upstream to the frame that holds the position; the new segment goes out when the byte
// segment of that seek comes back.
#include "demux/events.h"

#include "demux/demux_state.h"
#include "demux/frame_loop.h"

namespace difkit_gst {
namespace {

// A byte segment from upstream: the answer to our seek, a restart from the beginning,
// or a jump someone else made.
void ApplyByteSegment(GstDifkitDemux* demux, const GstSegment* seg, guint32 seqnum) {
    DemuxState* st = demux->st;
    GST_OBJECT_LOCK(demux);
    const bool pending = st->seekPending;
    const TimelinePosition target = st->seekTarget;
    const GstSegment targetSegment = st->seekSegment;
    const guint32 targetSeqnum = st->seekSeqnum;
    st->seekPending = false;
    GST_OBJECT_UNLOCK(demux);
    st->atStop = false;
    st->discont = true;
    ReportPendingLoss(demux);
    st->cutter.Restart(seg->start);  // the reader finds the stream again from there
    if (pending && seg->start == target.offset) {
        st->timeline.MoveTo(target);
        st->segment = targetSegment;
        st->segmentSeqnum = targetSeqnum;
    } else if (seg->start == 0) {
        st->timeline.MoveTo(TimelinePosition{});
        gst_segment_init(&st->segment, GST_FORMAT_TIME);
        st->segmentSeqnum = seqnum;
    } else {
        // Go on from there, with estimated frame numbers unless the index has the offset.
        const TimelinePosition at = st->timeline.AtOffset(seg->start);
        st->timeline.MoveTo(at);
        gst_segment_init(&st->segment, GST_FORMAT_TIME);
        st->segment.start = st->segment.time = at.pts;
        st->segmentSeqnum = seqnum;
    }
    MarkSegmentsPending(&st->pads);
}

// The error for a stream that gave no frame to push: empty, not DV, too short, or only
// frames of no known type.
void RefuseStream(GstDifkitDemux* demux) {
    const FrameCutter& cutter = demux->st->cutter;
    const difkit::DVStreamSummary& s = cutter.Summary();
    if (cutter.FoundFrame()) {
        GST_ELEMENT_ERROR(demux, STREAM, WRONG_TYPE, ("No DV frames."), ("no frame of a known DV type"));
    } else if (cutter.Offset() == 0) {
        GST_ELEMENT_ERROR(demux, STREAM, WRONG_TYPE, ("Empty input, no DV frames."), (nullptr));
    } else if (s.outcome == difkit::DVStreamOutcome::kTooShort) {
        GST_ELEMENT_ERROR(demux, STREAM, WRONG_TYPE, ("No DV frames."),
                          ("%" G_GUINT64_FORMAT " bytes: fewer than one DIF sequence", s.bytes));
    } else if (s.fragments > 0) {
        GST_ELEMENT_ERROR(demux, STREAM, WRONG_TYPE, ("No DV frames."),
                          ("%" G_GUINT64_FORMAT " runs of DIF blocks, each too short to be a frame", s.fragments));
    } else {
        GST_ELEMENT_ERROR(demux, STREAM, WRONG_TYPE, ("Not DV data."),
                          ("no run of DIF blocks in %" G_GUINT64_FORMAT " bytes", s.bytes));
    }
}

gboolean FinishStream(GstDifkitDemux* demux, GstEvent* event) {
    DemuxState* st = demux->st;
    PushFrames(demux, true);
    if (st->pads.video.pad) return PushEventToAll(&st->pads, event);
    if (!st->cutter.Refused()) RefuseStream(demux);  // a refused stream was told so already
    gst_event_unref(event);
    return TRUE;
}

// Frame number `frames` as a time.
bool FramesToTime(const DemuxTimeline& timeline, gint64 frames, gint64* time) {
    TimelinePosition at;
    if (!timeline.LocateFrame(frames, &at)) return false;
    *time = static_cast<gint64>(at.pts);
    return true;
}

// What a seek asks for: the new segment in time, the frame it starts at, and whether
// upstream is to flush.
struct SeekPlan {
    GstSegment segment;
    TimelinePosition target;
    bool flush = false;
};

// False for seeks that cannot be done: backwards, from the end, in other formats, or
// before any frame was read.
bool PlanSeek(GstDifkitDemux* demux, GstEvent* event, SeekPlan* plan) {
    DemuxState* st = demux->st;
    gdouble rate;
    GstFormat format;
    GstSeekFlags flags;
    GstSeekType startType, stopType;
    gint64 start, stop;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    if (rate <= 0.0) {
        GST_DEBUG_OBJECT(demux, "only forward playback is supported");
        return false;
    }
    if (format != GST_FORMAT_TIME && format != GST_FORMAT_DEFAULT) return false;
    if (startType == GST_SEEK_TYPE_END || stopType == GST_SEEK_TYPE_END) return false;
    if (format == GST_FORMAT_DEFAULT) {
        if (startType == GST_SEEK_TYPE_SET && !FramesToTime(st->timeline, start, &start)) return false;
        if (stopType == GST_SEEK_TYPE_SET && stop >= 0 && !FramesToTime(st->timeline, stop, &stop)) return false;
    }
    GstSegment& seg = plan->segment;
    seg = st->segment;
    gboolean update = FALSE;
    if (!gst_segment_do_seek(&seg, rate, GST_FORMAT_TIME, flags, startType, start, stopType, stop, &update))
        return false;
    if (!st->timeline.LocateTime(seg.start, &plan->target)) return false;
    // Every DV frame is a key frame: a key-unit seek starts at the frame that holds the position.
    if (flags & (GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE)) seg.start = plan->target.pts;
    seg.time = seg.start;
    seg.position = seg.start;
    plan->flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
    return true;
}

gboolean HandleSeek(GstDifkitDemux* demux, GstEvent* event) {
    DemuxState* st = demux->st;
    SeekPlan plan;
    if (!PlanSeek(demux, event, &plan)) return FALSE;
    const TimelinePosition& target = plan.target;

    GST_OBJECT_LOCK(demux);
    st->seekPending = true;
    st->seekTarget = target;
    st->seekSegment = plan.segment;
    st->seekSeqnum = gst_event_get_seqnum(event);
    GST_OBJECT_UNLOCK(demux);

    const GstSeekFlags upFlags = plan.flush ? GST_SEEK_FLAG_FLUSH : GST_SEEK_FLAG_NONE;
    GstEvent* up = gst_event_new_seek(1.0, GST_FORMAT_BYTES, upFlags, GST_SEEK_TYPE_SET,
                                      static_cast<gint64>(target.offset), GST_SEEK_TYPE_NONE, -1);
    gst_event_set_seqnum(up, gst_event_get_seqnum(event));
    const gboolean ok = gst_pad_push_event(demux->sinkpad, up);
    if (!ok) {
        GST_OBJECT_LOCK(demux);
        st->seekPending = false;
        GST_OBJECT_UNLOCK(demux);
    }
    GST_DEBUG_OBJECT(demux, "seek to frame %" G_GINT64_FORMAT " at offset %" G_GUINT64_FORMAT ": %d", target.frame,
                     target.offset, ok);
    return ok;
}

gboolean QueryPosition(GstDifkitDemux* demux, GstQuery* query) {
    GstFormat format;
    gst_query_parse_position(query, &format, nullptr);
    if (format == GST_FORMAT_TIME) {
        gst_query_set_position(query, format, static_cast<gint64>(demux->st->segment.position));
        return TRUE;
    }
    if (format == GST_FORMAT_DEFAULT) {
        const int64_t next = demux->st->timeline.NextFrame();
        gst_query_set_position(query, format, next > 0 ? next - 1 : 0);
        return TRUE;
    }
    return FALSE;
}

// The stream's length in frames or time, estimated from its size in bytes upstream.
gboolean QueryDuration(GstDifkitDemux* demux, GstQuery* query) {
    GstFormat format;
    gst_query_parse_duration(query, &format, nullptr);
    if (format != GST_FORMAT_TIME && format != GST_FORMAT_DEFAULT) return FALSE;
    gint64 bytes = 0;
    int64_t frames = 0;
    uint64_t time = 0;
    if (!gst_pad_peer_query_duration(demux->sinkpad, GST_FORMAT_BYTES, &bytes) || bytes <= 0 ||
        !demux->st->timeline.EstimateEnd(static_cast<uint64_t>(bytes), &frames, &time))
        return FALSE;
    gst_query_set_duration(query, format, format == GST_FORMAT_TIME ? static_cast<gint64>(time) : frames);
    return TRUE;
}

// Seekable when upstream can seek in bytes, from 0 to the estimated duration.
gboolean QuerySeeking(GstDifkitDemux* demux, GstPad* pad, GstQuery* query) {
    GstFormat format;
    gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
    if (format != GST_FORMAT_TIME && format != GST_FORMAT_DEFAULT) return FALSE;
    GstQuery* up = gst_query_new_seeking(GST_FORMAT_BYTES);
    gboolean seekable = FALSE;
    if (gst_pad_peer_query(demux->sinkpad, up)) gst_query_parse_seeking(up, nullptr, &seekable, nullptr, nullptr);
    gst_query_unref(up);
    gint64 duration = -1;
    gst_pad_query_duration(pad, format, &duration);
    gst_query_set_seeking(query, format, seekable, 0, duration);
    return TRUE;
}

}  // namespace

gboolean DemuxSinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    GstDifkitDemux* demux = GST_DIFKIT_DEMUX(parent);
    DemuxState* st = demux->st;
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_CAPS:
        case GST_EVENT_STREAM_START: gst_event_unref(event); return TRUE;
        case GST_EVENT_SEGMENT: {
            const GstSegment* seg;
            gst_event_parse_segment(event, &seg);
            if (seg->format == GST_FORMAT_BYTES) ApplyByteSegment(demux, seg, gst_event_get_seqnum(event));
            gst_event_unref(event);
            return TRUE;
        }
        case GST_EVENT_FLUSH_STOP:
            st->cutter.Flush();
            st->atStop = false;
            st->discont = true;
            gst_flow_combiner_reset(st->pads.combiner);
            return PushEventToAll(&st->pads, event);
        case GST_EVENT_EOS: return FinishStream(demux, event);
        default:
            if (GST_EVENT_IS_SERIALIZED(event) && !st->pads.video.pad) {
                gst_event_unref(event);
                return TRUE;
            }
            return gst_pad_event_default(pad, parent, event);
    }
}

gboolean DemuxSrcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    GstDifkitDemux* demux = GST_DIFKIT_DEMUX(parent);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
        const gboolean ok = HandleSeek(demux, event);
        gst_event_unref(event);
        return ok;
    }
    return gst_pad_event_default(pad, parent, event);
}

gboolean DemuxSrcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
    GstDifkitDemux* demux = GST_DIFKIT_DEMUX(parent);
    switch (GST_QUERY_TYPE(query)) {
        case GST_QUERY_POSITION: return QueryPosition(demux, query);
        case GST_QUERY_DURATION: return QueryDuration(demux, query);
        case GST_QUERY_SEEKING: return QuerySeeking(demux, pad, query);
        default: return gst_pad_query_default(pad, parent, query);
    }
}

}  // namespace difkit_gst
