// SPDX-License-Identifier: BSD-2-Clause
// difkitdemux's source pads: making them, their caps and segments, pushing frames and
// sound, and combining their flows.
#include "demux/pads.h"

#include <gst/audio/audio.h>

#include "demux/demux_state.h"
#include "demux/events.h"
#include "frame_caps.h"

namespace difkit_gst {
namespace {

GstStaticPadTemplate videoTemplate =
    GST_STATIC_PAD_TEMPLATE("video", GST_PAD_SRC, GST_PAD_SOMETIMES,
                            GST_STATIC_CAPS("video/x-dv, systemstream = (boolean) false, width = (int) [ 1, MAX ], "
                                            "height = (int) [ 1, MAX ], framerate = (fraction) [ 0, MAX ]"));

GstStaticPadTemplate audioTemplate =
    GST_STATIC_PAD_TEMPLATE("audio_%u", GST_PAD_SRC, GST_PAD_SOMETIMES,
                            GST_STATIC_CAPS("audio/x-raw, format = (string) " GST_AUDIO_NE(
                                S16) ", layout = (string) interleaved, "
                                     "rate = (int) { 32000, 44100, 48000 }, channels = (int) 2"));

void EnsurePad(GstDifkitDemux* demux, DemuxOutPad* out, GstStaticPadTemplate* templ, const char* name) {
    DemuxState* st = demux->st;
    if (out->pad) return;
    GstPad* pad = gst_pad_new_from_static_template(templ, name);
    gst_pad_set_event_function(pad, DemuxSrcEvent);
    gst_pad_set_query_function(pad, DemuxSrcQuery);
    gst_pad_use_fixed_caps(pad);
    gst_pad_set_active(pad, TRUE);
    gchar* id = gst_pad_create_stream_id(pad, GST_ELEMENT(demux), name);
    GstEvent* start = gst_event_new_stream_start(id);
    g_free(id);
    if (st->segmentSeqnum != GST_SEQNUM_INVALID) gst_event_set_seqnum(start, st->segmentSeqnum);
    gst_pad_push_event(pad, start);
    out->pad = pad;
    out->needSegment = true;
    gst_flow_combiner_add_pad(st->pads.combiner, pad);
    gst_element_add_pad(GST_ELEMENT(demux), pad);
}

// Sends new caps and the pending segment before a pad's next data.
void Prepare(DemuxState* st, DemuxOutPad* out, GstCaps* caps) {
    if (!out->caps || !gst_caps_is_equal(caps, out->caps)) {
        gst_caps_replace(&out->caps, caps);
        gst_pad_push_event(out->pad, gst_event_new_caps(caps));
    }
    if (out->needSegment) {
        GstEvent* seg = gst_event_new_segment(&st->segment);
        if (st->segmentSeqnum != GST_SEQNUM_INVALID) gst_event_set_seqnum(seg, st->segmentSeqnum);
        gst_pad_push_event(out->pad, seg);
        out->needSegment = false;
    }
}

GstFlowReturn PushCombined(DemuxPads* pads, DemuxOutPad* out, GstBuffer* buf) {
    return gst_flow_combiner_update_pad_flow(pads->combiner, out->pad, gst_pad_push(out->pad, buf));
}

}  // namespace

DemuxPads::DemuxPads() : combiner(gst_flow_combiner_new()) {}

DemuxPads::~DemuxPads() {
    gst_caps_replace(&video.caps, nullptr);
    for (DemuxOutPad& a : audio) gst_caps_replace(&a.caps, nullptr);
    gst_flow_combiner_free(combiner);
}

void AddSourcePadTemplates(GstElementClass* klass) {
    gst_element_class_add_static_pad_template(klass, &videoTemplate);
    gst_element_class_add_static_pad_template(klass, &audioTemplate);
}

void MarkSegmentsPending(DemuxPads* pads) {
    pads->ForEach([](DemuxOutPad& p) { p.needSegment = true; });
}

bool PushEventToAll(DemuxPads* pads, GstEvent* event) {
    bool ok = true;
    pads->ForEach([&](DemuxOutPad& p) { ok = gst_pad_push_event(p.pad, gst_event_ref(event)) && ok; });
    gst_event_unref(event);
    return ok;
}

void RemoveSourcePads(GstElement* element, DemuxPads* pads) {
    pads->ForEach([&](DemuxOutPad& p) {
        gst_flow_combiner_remove_pad(pads->combiner, p.pad);
        gst_element_remove_pad(element, p.pad);
        gst_caps_replace(&p.caps, nullptr);
        p.pad = nullptr;
    });
    pads->announced = false;
}

GstFlowReturn PushVideo(GstDifkitDemux* demux, GstBuffer* buf, const difkit_support::FrameDesc& d,
                        const FrameStamp& stamp, bool incomplete) {
    DemuxState* st = demux->st;
    DemuxOutPad* out = &st->pads.video;
    EnsurePad(demux, out, &videoTemplate, "video");
    GstCaps* caps = CompressedCaps(d);
    Prepare(st, out, caps);
    gst_caps_unref(caps);
    buf = gst_buffer_make_writable(buf);
    if (incomplete) GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_CORRUPTED);
    GST_BUFFER_PTS(buf) = stamp.pts;
    GST_BUFFER_DTS(buf) = stamp.pts;
    GST_BUFFER_DURATION(buf) = stamp.duration;
    GST_BUFFER_OFFSET(buf) = static_cast<guint64>(stamp.frame);
    GST_BUFFER_OFFSET_END(buf) = static_cast<guint64>(stamp.frame + 1);
    if (st->discont) {
        GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DISCONT);
        st->discont = false;
    }
    return PushCombined(&st->pads, out, buf);
}

GstFlowReturn PushAudio(GstDifkitDemux* demux, const difkit::DVAudioFrame& sound, const FrameStamp& stamp,
                        GstFlowReturn combined) {
    DemuxState* st = demux->st;
    for (int p = 0; p < difkit::DV_AUDIO_MAX_PAIRS; ++p) {
        const bool present = p < sound.pairSlots && sound.pair[p].present && sound.pair[p].samples > 0;
        DemuxOutPad& out = st->pads.audio[p];
        if (!present) {
            if (out.pad && out.caps) {
                if (out.needSegment) Prepare(st, &out, out.caps);
                gst_pad_push_event(out.pad, gst_event_new_gap(stamp.pts, stamp.duration));
            }
            continue;
        }
        const difkit::DVAudioPair& pair = sound.pair[p];
        gchar name[16];
        g_snprintf(name, sizeof name, "audio_%d", p);
        EnsurePad(demux, &out, &audioTemplate, name);
        GstAudioInfo info;
        gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16, pair.sampleRate, 2, nullptr);
        GstCaps* caps = gst_audio_info_to_caps(&info);
        Prepare(st, &out, caps);
        gst_caps_unref(caps);
        const size_t bytes = static_cast<size_t>(pair.samples) * 2 * sizeof(int16_t);
        GstBuffer* buf = gst_buffer_new_memdup(pair.pcm, bytes);
        GST_BUFFER_PTS(buf) = stamp.pts;
        GST_BUFFER_DTS(buf) = stamp.pts;
        GST_BUFFER_DURATION(buf) = stamp.duration;
        combined = PushCombined(&st->pads, &out, buf);
    }
    return combined;
}

void AnnouncePads(GstDifkitDemux* demux) {
    if (demux->st->pads.announced) return;
    gst_element_no_more_pads(GST_ELEMENT(demux));
    demux->st->pads.announced = true;
}

}  // namespace difkit_gst
