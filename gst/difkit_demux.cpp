// SPDX-License-Identifier: BSD-2-Clause
// difkitdemux: cuts a raw DIF stream into whole frames with the library's stream reader,
// as the difkit tool does. Blocks are placed by their IDs and frames cut by content, so
// streams that mix 525/60 and 625/50 frames or DV25, DV50 and DV100 frames are cut
// correctly, and a frame that lost blocks (dropped, overwritten, cut short) still goes
// out whole-size: its lost video blocks as damaged macroblocks, which the decoder leaves
// out (or conceals), its lost audio as error samples, the buffer flagged corrupted, and a
// warning with the counts. Bytes that are not DIF blocks are skipped and reported; a
// stream with no frame in its first megabyte is refused. Each channel pair of the sound
// goes to its own pad, audio_0 to audio_3, as interleaved 16-bit stereo.
//
// Timestamps count frames at each frame's own rate; seeks in time or frames land on the
// frame that holds the position (demux/timeline.h). This file is the element itself: its
// type, pads and state changes; demux/ holds the cutting, the time line, the source pads
// and the event handling.
#include "difkit_demux.h"

#include "demux/demux_state.h"
#include "demux/events.h"
#include "demux/frame_loop.h"
#include "demux/pads.h"

GST_DEBUG_CATEGORY(difkit_demux_debug);

G_DEFINE_TYPE(GstDifkitDemux, gst_difkit_demux, GST_TYPE_ELEMENT)

namespace {

using difkit_gst::DemuxState;

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-dv, systemstream = (boolean) true"));

// Forgets the stream: what was buffered, the index and the segment.
void ResetStream(GstDifkitDemux* demux) {
    DemuxState* st = demux->st;
    st->cutter.Reset();
    st->losses.Reset();
    st->discont = true;
    st->atStop = false;
    st->timeline.Clear();
    gst_segment_init(&st->segment, GST_FORMAT_TIME);
    difkit_gst::MarkSegmentsPending(&st->pads);
    st->segmentSeqnum = GST_SEQNUM_INVALID;
    st->seekPending = false;
}

GstFlowReturn SinkChain(GstPad* /*pad*/, GstObject* parent, GstBuffer* buf) {
    GstDifkitDemux* demux = GST_DIFKIT_DEMUX(parent);
    if (GST_BUFFER_IS_DISCONT(buf)) demux->st->discont = true;
    demux->st->cutter.Push(buf);
    return difkit_gst::PushFrames(demux, false);
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
    GstDifkitDemux* demux = GST_DIFKIT_DEMUX(element);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) ResetStream(demux);
    const GstStateChangeReturn ret =
        GST_ELEMENT_CLASS(gst_difkit_demux_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        ResetStream(demux);
        difkit_gst::RemoveSourcePads(element, &demux->st->pads);
    }
    return ret;
}

void Finalize(GObject* object) {
    delete GST_DIFKIT_DEMUX(object)->st;
    G_OBJECT_CLASS(gst_difkit_demux_parent_class)->finalize(object);
}

}  // namespace

static void gst_difkit_demux_class_init(GstDifkitDemuxClass* klass) {
    GST_DEBUG_CATEGORY_INIT(difkit_demux_debug, "difkitdemux", 0, "difkit raw DV demuxer");
    GObjectClass* object = G_OBJECT_CLASS(klass);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    object->finalize = Finalize;
    element->change_state = ChangeState;
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    difkit_gst::AddSourcePadTemplates(element);
    gst_element_class_set_static_metadata(element, "difkit DV demuxer", "Codec/Demuxer",
                                          "Cuts raw DV streams (DV25, DV50, DV100, mixed systems) into whole frames",
                                          "difkit");
}

static void gst_difkit_demux_init(GstDifkitDemux* demux) {
    demux->st = new DemuxState();
    gst_segment_init(&demux->st->segment, GST_FORMAT_TIME);
    demux->sinkpad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(demux->sinkpad, SinkChain);
    gst_pad_set_event_function(demux->sinkpad, difkit_gst::DemuxSinkEvent);
    gst_element_add_pad(GST_ELEMENT(demux), demux->sinkpad);
}
