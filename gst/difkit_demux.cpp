// difkitdemux: cuts a raw DIF stream into whole frames as the difkit tool does. Each
// frame's length comes from its own header, so streams that mix 525/60 and 625/50 frames
// or DV25, DV50 and DV100 frames are cut correctly; non-DV bytes between frames are
// skipped with a warning, and a stream with no frame start in its first megabyte is
// refused. A cut-short last frame gives no picture (as `difkit decode`) but its sound,
// concealed where it is missing (as `difkit audio`). Each channel pair of the sound goes
// to its own pad, audio_0 to audio_3, as interleaved 16-bit stereo.
//
// Timestamps count frames at each frame's own rate. Every frame read from the start of
// the stream goes into an index (offset, number, time), so seeks in time or in frames
// into the part already read land exactly; seeks beyond it are extrapolated from the
// last indexed frame's size and rate, exact for streams of one type.
#include "difkit_demux.h"

#include <gst/base/gstadapter.h>
#include <gst/base/gstflowcombiner.h>

#include <gst/audio/audio.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/audio_decode.h"
#include "base/frame_bounds.h"
#include "frame_caps.h"
#include "frame_desc.h"

GST_DEBUG_CATEGORY_STATIC(difkit_demux_debug);
#define GST_CAT_DEFAULT difkit_demux_debug

namespace {

constexpr size_t kBlock = 80;
constexpr size_t kHeadBytes = 6 * kBlock;  // header, subcode and VAUX blocks
constexpr uint64_t kFirstSearch = 1u << 20;  // leading non-DV bytes accepted before the first frame

// One frame of the stream as read in order from its start.
struct IndexEntry {
    uint64_t offset = 0;
    uint32_t bytes = 0;
    int64_t frame = 0;
    GstClockTime pts = 0;
    GstClockTime duration = 0;
    int rateNum = 25, rateDen = 1;
};

// Where the next frame read lands: its byte offset, number and time, and whether the
// number and time are exact (the index reaches it) or extrapolated.
struct Position {
    uint64_t offset = 0;
    int64_t frame = 0;
    GstClockTime pts = 0;
    bool exact = true;
};

// A source pad and what it was last told.
struct OutPad {
    GstPad* pad = nullptr;
    GstCaps* caps = nullptr;
    bool needSegment = true;
};

struct DemuxState {
    GstAdapter* adapter = nullptr;
    GstFlowCombiner* combiner = nullptr;
    OutPad video;
    OutPad audio[difkit::DV_AUDIO_MAX_PAIRS];  // one per channel pair, made when a pair first appears
    bool padsAnnounced = false;                // no-more-pads posted after the first frame
    std::unique_ptr<difkit::DVAudioFrame> sound{new difkit::DVAudioFrame()};

    uint64_t offset = 0;          // stream offset of the adapter's first byte
    bool found = false;           // a frame start has been found
    uint64_t skipped = 0;         // non-DV bytes skipped since the last frame
    uint64_t skipFrom = 0;        // offset of the first of them
    bool discont = true;
    bool atStop = false;          // the segment's stop was reached: the rest is dropped

    // Time line: frame numbers and times of the next frame; a run of frames at one rate
    // is timed from the run's first frame so that times do not drift.
    Position next;
    GstClockTime runPts = 0;
    int64_t runFrame = 0;
    int runNum = 0, runDen = 1;

    std::mutex indexLock;  // the index is read by seeks and queries from other threads
    std::vector<IndexEntry> index;

    GstSegment segment;
    guint32 segmentSeqnum = GST_SEQNUM_INVALID;

    // A seek sent upstream, applied when its byte segment arrives.
    bool seekPending = false;
    Position seekTarget;
    GstSegment seekSegment;
    guint32 seekSeqnum = GST_SEQNUM_INVALID;
};

}  // namespace

struct _GstDifkitDemux {
    GstElement parent;
    GstPad* sinkpad;
    DemuxState* st;
};

G_DEFINE_TYPE(GstDifkitDemux, gst_difkit_demux, GST_TYPE_ELEMENT)

namespace {

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-dv, systemstream = (boolean) true"));

GstStaticPadTemplate videoTemplate = GST_STATIC_PAD_TEMPLATE(
    "video", GST_PAD_SRC, GST_PAD_SOMETIMES,
    GST_STATIC_CAPS("video/x-dv, systemstream = (boolean) false, width = (int) [ 1, MAX ], "
                    "height = (int) [ 1, MAX ], framerate = (fraction) [ 0, MAX ]"));

GstStaticPadTemplate audioTemplate = GST_STATIC_PAD_TEMPLATE(
    "audio_%u", GST_PAD_SRC, GST_PAD_SOMETIMES,
    GST_STATIC_CAPS("audio/x-raw, format = (string) " GST_AUDIO_NE(S16) ", layout = (string) interleaved, "
                    "rate = (int) { 32000, 44100, 48000 }, channels = (int) 2"));

// Frame number and time of the frame at or after `frame` / `time`, from the index or
// extrapolated past its end. False when nothing has been read yet.
bool LocateFrame(DemuxState* st, int64_t frame, Position* out) {
    std::lock_guard<std::mutex> lock(st->indexLock);
    if (st->index.empty()) return false;
    if (frame < 0) frame = 0;
    if (frame < static_cast<int64_t>(st->index.size())) {
        const IndexEntry& e = st->index[static_cast<size_t>(frame)];
        *out = Position{e.offset, e.frame, e.pts, true};
        return true;
    }
    const IndexEntry& last = st->index.back();
    const uint64_t k = static_cast<uint64_t>(frame - last.frame);
    out->offset = last.offset + k * last.bytes;
    out->frame = frame;
    out->pts = last.pts + gst_util_uint64_scale(k, GST_SECOND * static_cast<uint64_t>(last.rateDen),
                                                static_cast<uint64_t>(last.rateNum));
    out->exact = false;
    return true;
}

bool LocateTime(DemuxState* st, GstClockTime time, Position* out) {
    int64_t frame = 0;
    {
        std::lock_guard<std::mutex> lock(st->indexLock);
        if (st->index.empty()) return false;
        const IndexEntry& last = st->index.back();
        if (time < last.pts + last.duration) {
            auto it = std::upper_bound(st->index.begin(), st->index.end(), time,
                                       [](GstClockTime t, const IndexEntry& e) { return t < e.pts; });
            frame = it == st->index.begin() ? 0 : (it - 1)->frame;
        } else {
            frame = last.frame + static_cast<int64_t>(gst_util_uint64_scale(
                                     time - last.pts, static_cast<uint64_t>(last.rateNum),
                                     GST_SECOND * static_cast<uint64_t>(last.rateDen)));
        }
    }
    return LocateFrame(st, frame, out);
}

// Frames and time of the whole stream of `bytes` bytes, extrapolated from the index.
bool EstimateEnd(DemuxState* st, uint64_t bytes, int64_t* frames, GstClockTime* time) {
    std::lock_guard<std::mutex> lock(st->indexLock);
    if (st->index.empty()) return false;
    const IndexEntry& last = st->index.back();
    const uint64_t end = last.offset + last.bytes;
    const uint64_t more = bytes > end ? (bytes - end + last.bytes - 1) / last.bytes : 0;
    *frames = last.frame + 1 + static_cast<int64_t>(more);
    *time = last.pts + last.duration +
            gst_util_uint64_scale(more, GST_SECOND * static_cast<uint64_t>(last.rateDen),
                                  static_cast<uint64_t>(last.rateNum));
    return true;
}

template <typename F>
void ForEachPad(DemuxState* st, F f) {
    if (st->video.pad) f(st->video);
    for (OutPad& a : st->audio)
        if (a.pad) f(a);
}

void ResetTimeline(DemuxState* st, const Position& at) {
    st->next = at;
    st->runPts = at.pts;
    st->runFrame = at.frame;
    st->runNum = 0;
}

void ResetStream(GstDifkitDemux* demux) {
    DemuxState* st = demux->st;
    gst_adapter_clear(st->adapter);
    st->offset = 0;
    st->found = false;
    st->skipped = 0;
    st->discont = true;
    st->atStop = false;
    ResetTimeline(st, Position{});
    {
        std::lock_guard<std::mutex> lock(st->indexLock);
        st->index.clear();
    }
    gst_segment_init(&st->segment, GST_FORMAT_TIME);
    ForEachPad(st, [](OutPad& p) { p.needSegment = true; });
    st->segmentSeqnum = GST_SEQNUM_INVALID;
    st->seekPending = false;
}

void ReportSkipped(GstDifkitDemux* demux, bool trailing) {
    DemuxState* st = demux->st;
    if (st->skipped == 0) return;
    GST_ELEMENT_WARNING(demux, STREAM, DEMUX, (nullptr),
                        ("skipped %" G_GUINT64_FORMAT " %sbytes of non-DV data at offset %" G_GUINT64_FORMAT,
                         st->skipped, trailing ? "trailing " : "", st->skipFrom));
    st->skipped = 0;
}

void Skip(DemuxState* st, size_t n) {
    if (n == 0) return;
    if (st->skipped == 0) st->skipFrom = st->offset;
    st->skipped += n;
    gst_adapter_flush(st->adapter, n);
    st->offset += n;
}

// Drops bytes up to the next frame start. True when one was found; false when more data
// is needed (or, at the end, everything left was dropped).
bool Resync(DemuxState* st, bool eos) {
    const size_t avail = gst_adapter_available(st->adapter);
    const uint8_t* p = static_cast<const uint8_t*>(gst_adapter_map(st->adapter, avail));
    size_t i = 1;
    bool found = false;
    for (; i < avail; ++i) {
        const size_t rest = avail - i;
        // A frame start needs its first block and the first byte of the next to be told.
        if (rest < kBlock + 1 && !eos) break;
        if (rest < kBlock) {
            i = avail;
            break;
        }
        if (difkit::DVStartsFrame(p + i, rest)) {
            found = true;
            break;
        }
    }
    gst_adapter_unmap(st->adapter);
    Skip(st, std::min(i, avail));
    return found;
}

bool PushEventAll(GstDifkitDemux* demux, GstEvent* event) {
    bool ok = true;
    ForEachPad(demux->st, [&](OutPad& p) { ok = gst_pad_push_event(p.pad, gst_event_ref(event)) && ok; });
    gst_event_unref(event);
    return ok;
}

gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event);
gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query);

void EnsurePad(GstDifkitDemux* demux, OutPad* out, GstStaticPadTemplate* templ, const char* name) {
    DemuxState* st = demux->st;
    if (out->pad) return;
    GstPad* pad = gst_pad_new_from_static_template(templ, name);
    gst_pad_set_event_function(pad, SrcEvent);
    gst_pad_set_query_function(pad, SrcQuery);
    gst_pad_use_fixed_caps(pad);
    gst_pad_set_active(pad, TRUE);
    gchar* id = gst_pad_create_stream_id(pad, GST_ELEMENT(demux), name);
    GstEvent* start = gst_event_new_stream_start(id);
    g_free(id);
    if (st->segmentSeqnum != GST_SEQNUM_INVALID) gst_event_set_seqnum(start, st->segmentSeqnum);
    gst_pad_push_event(pad, start);
    out->pad = pad;
    out->needSegment = true;
    gst_flow_combiner_add_pad(st->combiner, pad);
    gst_element_add_pad(GST_ELEMENT(demux), pad);
}

// Sends new caps and the pending segment before a pad's next data.
void Prepare(DemuxState* st, OutPad* out, GstCaps* caps) {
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

void RemovePads(GstDifkitDemux* demux) {
    DemuxState* st = demux->st;
    ForEachPad(st, [&](OutPad& p) {
        gst_flow_combiner_remove_pad(st->combiner, p.pad);
        gst_element_remove_pad(GST_ELEMENT(demux), p.pad);
        gst_caps_replace(&p.caps, nullptr);
        p.pad = nullptr;
    });
    st->padsAnnounced = false;
}

GstFlowReturn Combine(DemuxState* st, OutPad* out, GstFlowReturn ret) {
    return gst_flow_combiner_update_pad_flow(st->combiner, out->pad, ret);
}

// The frame's channel pairs, each on its own pad as interleaved 16-bit stereo; a pad
// whose pair the frame lacks gets a gap. Returns the flow combined over all pads, or
// `combined` when nothing was pushed.
GstFlowReturn PushAudio(GstDifkitDemux* demux, GstClockTime pts, GstClockTime duration, GstFlowReturn combined) {
    DemuxState* st = demux->st;
    const difkit::DVAudioFrame& sound = *st->sound;
    for (int p = 0; p < difkit::DV_AUDIO_MAX_PAIRS; ++p) {
        const bool present = p < sound.pairSlots && sound.pair[p].present && sound.pair[p].samples > 0;
        OutPad& out = st->audio[p];
        if (!present) {
            if (out.pad && out.caps) {
                if (out.needSegment) Prepare(st, &out, out.caps);
                gst_pad_push_event(out.pad, gst_event_new_gap(pts, duration));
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
        GST_BUFFER_PTS(buf) = pts;
        GST_BUFFER_DTS(buf) = pts;
        GST_BUFFER_DURATION(buf) = duration;
        combined = Combine(st, &out, gst_pad_push(out.pad, buf));
    }
    return combined;
}

// Times, caps and pushes one frame: its picture (none for a cut-short frame, whose
// picture the decoder could not complete) and its sound.
GstFlowReturn PushFrame(GstDifkitDemux* demux, GstBuffer* buf, const difkit_cli::FrameDesc& d, uint64_t offset,
                        bool truncated) {
    DemuxState* st = demux->st;
    const int num = static_cast<int>(d.rate.num), den = static_cast<int>(d.rate.den);
    if (num != st->runNum || den != st->runDen) {
        st->runPts = st->next.pts;
        st->runFrame = st->next.frame;
        st->runNum = num, st->runDen = den;
    }
    auto timeOf = [&](int64_t frame) {
        return st->runPts + gst_util_uint64_scale(static_cast<uint64_t>(frame - st->runFrame),
                                                  GST_SECOND * static_cast<uint64_t>(den), static_cast<uint64_t>(num));
    };
    const int64_t frame = st->next.frame;
    const GstClockTime pts = timeOf(frame);
    const GstClockTime end = timeOf(frame + 1);
    {
        std::lock_guard<std::mutex> lock(st->indexLock);
        if (st->next.exact && frame == static_cast<int64_t>(st->index.size()))
            st->index.push_back(IndexEntry{offset, static_cast<uint32_t>(gst_buffer_get_size(buf)), frame, pts,
                                           end - pts, num, den});
    }
    st->next.frame = frame + 1;
    st->next.pts = end;

    if (GST_CLOCK_TIME_IS_VALID(st->segment.stop) && pts >= st->segment.stop) {
        gst_buffer_unref(buf);
        st->atStop = true;
        return GST_FLOW_EOS;
    }

    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_READ)) {
        gst_buffer_unref(buf);
        return GST_FLOW_ERROR;
    }
    difkit::DVDecodeAudio(map.data, static_cast<uint32_t>(map.size), st->sound.get());
    gst_buffer_unmap(buf, &map);

    EnsurePad(demux, &st->video, &videoTemplate, "video");
    GstCaps* caps = difkit_gst::CompressedCaps(d);
    Prepare(st, &st->video, caps);
    gst_caps_unref(caps);

    GstFlowReturn videoRet = GST_FLOW_OK;
    if (truncated) {
        gst_buffer_unref(buf);
        gst_pad_push_event(st->video.pad, gst_event_new_gap(pts, end - pts));
    } else {
        buf = gst_buffer_make_writable(buf);
        GST_BUFFER_PTS(buf) = pts;
        GST_BUFFER_DTS(buf) = pts;
        GST_BUFFER_DURATION(buf) = end - pts;
        GST_BUFFER_OFFSET(buf) = static_cast<guint64>(frame);
        GST_BUFFER_OFFSET_END(buf) = static_cast<guint64>(frame + 1);
        if (st->discont) {
            GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DISCONT);
            st->discont = false;
        }
        videoRet = Combine(st, &st->video, gst_pad_push(st->video.pad, buf));
    }
    st->segment.position = pts;
    const GstFlowReturn ret = PushAudio(demux, pts, end - pts, videoRet);
    if (!st->padsAnnounced) {
        gst_element_no_more_pads(GST_ELEMENT(demux));
        st->padsAnnounced = true;
    }
    return ret;
}

// Cuts and pushes every whole frame in the adapter; at the end of the stream also what
// is left (a cut-short frame, trailing bytes).
GstFlowReturn Process(GstDifkitDemux* demux, bool eos) {
    DemuxState* st = demux->st;
    if (st->atStop) {
        gst_adapter_clear(st->adapter);
        return GST_FLOW_EOS;
    }
    for (;;) {
        const size_t avail = gst_adapter_available(st->adapter);
        if (avail == 0) break;
        if (avail < kHeadBytes && !eos) break;
        const size_t n = std::min(avail, kHeadBytes);
        const uint8_t* head = static_cast<const uint8_t*>(gst_adapter_map(st->adapter, n));
        const bool starts = difkit::DVStartsFrame(head, n);
        const uint32_t bytes = starts ? difkit::DVFrameBytesFromHeader(head, n) : 0;
        gst_adapter_unmap(st->adapter);
        if (!starts || bytes == 0) {
            const bool found = Resync(st, eos);
            if (!st->found && st->skipped >= kFirstSearch) {
                GST_ELEMENT_ERROR(demux, STREAM, WRONG_TYPE, ("Not DV data."),
                                  ("no DIF header block in the first %" G_GUINT64_FORMAT " bytes", kFirstSearch));
                return GST_FLOW_ERROR;
            }
            if (!found) break;
            continue;
        }
        if (avail < bytes && !eos) break;
        st->found = true;
        ReportSkipped(demux, false);
        const size_t take = std::min<size_t>(avail, bytes);
        const uint64_t offset = st->offset;
        GstBuffer* buf = gst_adapter_take_buffer(st->adapter, take);
        st->offset += take;

        GstMapInfo map;
        if (!gst_buffer_map(buf, &map, GST_MAP_READ)) {
            gst_buffer_unref(buf);
            return GST_FLOW_ERROR;
        }
        const difkit_cli::FrameDesc d = difkit_cli::DescribeFrame(map.data, static_cast<uint32_t>(map.size));
        gst_buffer_unmap(buf, &map);
        if (!d.known) {
            GST_ELEMENT_WARNING(demux, STREAM, DEMUX, (nullptr),
                                ("frame at offset %" G_GUINT64_FORMAT ": not a DV frame of a known type, skipped",
                                 offset));
            gst_buffer_unref(buf);
            continue;
        }
        const bool truncated = take < bytes;
        if (truncated)
            GST_ELEMENT_WARNING(demux, STREAM, DEMUX, (nullptr),
                                ("frame %" G_GINT64_FORMAT " is truncated (%" G_GSIZE_FORMAT
                                 " of %u bytes), its picture skipped",
                                 st->next.frame, take, bytes));
        const GstFlowReturn ret = PushFrame(demux, buf, d, offset, truncated);
        if (ret != GST_FLOW_OK) return ret;
    }
    if (eos) ReportSkipped(demux, true);
    return GST_FLOW_OK;
}

GstFlowReturn SinkChain(GstPad* /*pad*/, GstObject* parent, GstBuffer* buf) {
    GstDifkitDemux* demux = GST_DIFKIT_DEMUX(parent);
    DemuxState* st = demux->st;
    if (GST_BUFFER_IS_DISCONT(buf)) st->discont = true;
    gst_adapter_push(st->adapter, buf);
    return Process(demux, false);
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    GstDifkitDemux* demux = GST_DIFKIT_DEMUX(parent);
    DemuxState* st = demux->st;
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_CAPS:
    case GST_EVENT_STREAM_START:
        gst_event_unref(event);
        return TRUE;
    case GST_EVENT_SEGMENT: {
        const GstSegment* seg;
        gst_event_parse_segment(event, &seg);
        if (seg->format == GST_FORMAT_BYTES) {
            GST_OBJECT_LOCK(demux);
            const bool pending = st->seekPending;
            const Position target = st->seekTarget;
            const GstSegment targetSegment = st->seekSegment;
            const guint32 targetSeqnum = st->seekSeqnum;
            st->seekPending = false;
            GST_OBJECT_UNLOCK(demux);
            st->atStop = false;
            gst_adapter_clear(st->adapter);
            st->skipped = 0;
            st->discont = true;
            st->offset = seg->start;
            if (pending && seg->start == target.offset) {
                ResetTimeline(st, target);
                st->segment = targetSegment;
                st->segmentSeqnum = targetSeqnum;
            } else if (seg->start == 0) {
                ResetTimeline(st, Position{});
                gst_segment_init(&st->segment, GST_FORMAT_TIME);
                st->segmentSeqnum = gst_event_get_seqnum(event);
            } else {
                // Someone else moved upstream: go on with estimated frame numbers.
                Position at{seg->start, 0, 0, false};
                {
                    std::lock_guard<std::mutex> lock(st->indexLock);
                    for (const IndexEntry& e : st->index)
                        if (e.offset == seg->start) at = Position{e.offset, e.frame, e.pts, true};
                }
                ResetTimeline(st, at);
                gst_segment_init(&st->segment, GST_FORMAT_TIME);
                st->segment.start = st->segment.time = at.pts;
                st->segmentSeqnum = gst_event_get_seqnum(event);
            }
            ForEachPad(st, [](OutPad& p) { p.needSegment = true; });
        }
        gst_event_unref(event);
        return TRUE;
    }
    case GST_EVENT_FLUSH_STOP:
        gst_adapter_clear(st->adapter);
        st->atStop = false;
        st->skipped = 0;
        st->discont = true;
        gst_flow_combiner_reset(st->combiner);
        return PushEventAll(demux, event);
    case GST_EVENT_EOS: {
        Process(demux, true);
        if (!st->video.pad) {
            if (!st->found && st->offset == 0)
                GST_ELEMENT_ERROR(demux, STREAM, WRONG_TYPE, ("Empty input, no DV frames."), (nullptr));
            else
                GST_ELEMENT_ERROR(demux, STREAM, WRONG_TYPE, ("No DV frames."), (nullptr));
            gst_event_unref(event);
            return TRUE;
        }
        return PushEventAll(demux, event);
    }
    default:
        if (GST_EVENT_IS_SERIALIZED(event) && !st->video.pad) {
            gst_event_unref(event);
            return TRUE;
        }
        return gst_pad_event_default(pad, parent, event);
    }
}

// Converts a seek position in frames to time.
bool FramesToTime(DemuxState* st, gint64 frames, gint64* time) {
    Position at;
    if (!LocateFrame(st, frames, &at)) return false;
    *time = static_cast<gint64>(at.pts);
    return true;
}

gboolean HandleSeek(GstDifkitDemux* demux, GstEvent* event) {
    DemuxState* st = demux->st;
    gdouble rate;
    GstFormat format;
    GstSeekFlags flags;
    GstSeekType startType, stopType;
    gint64 start, stop;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    if (rate <= 0.0) {
        GST_DEBUG_OBJECT(demux, "only forward playback is supported");
        return FALSE;
    }
    if (format == GST_FORMAT_DEFAULT) {
        if (startType == GST_SEEK_TYPE_SET && !FramesToTime(st, start, &start)) return FALSE;
        if (stopType == GST_SEEK_TYPE_SET && stop >= 0 && !FramesToTime(st, stop, &stop)) return FALSE;
        if (startType == GST_SEEK_TYPE_END || stopType == GST_SEEK_TYPE_END) return FALSE;
    } else if (format != GST_FORMAT_TIME) {
        return FALSE;
    }
    if (startType == GST_SEEK_TYPE_END || stopType == GST_SEEK_TYPE_END) return FALSE;

    GstSegment seg = st->segment;
    gboolean update = FALSE;
    if (!gst_segment_do_seek(&seg, rate, GST_FORMAT_TIME, flags, startType, start, stopType, stop, &update))
        return FALSE;
    Position target;
    if (!LocateTime(st, seg.start, &target)) return FALSE;
    if (flags & (GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE)) {
        // Every DV frame is a key frame: start at the frame that holds the position.
        seg.start = target.pts;
    }
    seg.time = seg.start;
    seg.position = seg.start;

    GST_OBJECT_LOCK(demux);
    st->seekPending = true;
    st->seekTarget = target;
    st->seekSegment = seg;
    st->seekSeqnum = gst_event_get_seqnum(event);
    GST_OBJECT_UNLOCK(demux);

    const GstSeekFlags upFlags = static_cast<GstSeekFlags>(flags & GST_SEEK_FLAG_FLUSH);
    GstEvent* up = gst_event_new_seek(1.0, GST_FORMAT_BYTES, upFlags, GST_SEEK_TYPE_SET,
                                      static_cast<gint64>(target.offset), GST_SEEK_TYPE_NONE, -1);
    gst_event_set_seqnum(up, gst_event_get_seqnum(event));
    const gboolean ok = gst_pad_push_event(demux->sinkpad, up);
    if (!ok) {
        GST_OBJECT_LOCK(demux);
        st->seekPending = false;
        GST_OBJECT_UNLOCK(demux);
    }
    GST_DEBUG_OBJECT(demux, "seek to frame %" G_GINT64_FORMAT " at offset %" G_GUINT64_FORMAT ": %d",
                     target.frame, target.offset, ok);
    return ok;
}

gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    GstDifkitDemux* demux = GST_DIFKIT_DEMUX(parent);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
        const gboolean ok = HandleSeek(demux, event);
        gst_event_unref(event);
        return ok;
    }
    return gst_pad_event_default(pad, parent, event);
}

gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
    GstDifkitDemux* demux = GST_DIFKIT_DEMUX(parent);
    DemuxState* st = demux->st;
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_POSITION: {
        GstFormat format;
        gst_query_parse_position(query, &format, nullptr);
        if (format == GST_FORMAT_TIME) {
            gst_query_set_position(query, format, static_cast<gint64>(st->segment.position));
            return TRUE;
        }
        if (format == GST_FORMAT_DEFAULT) {
            gst_query_set_position(query, format, st->next.frame > 0 ? st->next.frame - 1 : 0);
            return TRUE;
        }
        return FALSE;
    }
    case GST_QUERY_DURATION: {
        GstFormat format;
        gst_query_parse_duration(query, &format, nullptr);
        if (format != GST_FORMAT_TIME && format != GST_FORMAT_DEFAULT) return FALSE;
        gint64 bytes = 0;
        int64_t frames = 0;
        GstClockTime time = 0;
        if (!gst_pad_peer_query_duration(demux->sinkpad, GST_FORMAT_BYTES, &bytes) || bytes <= 0 ||
            !EstimateEnd(st, static_cast<uint64_t>(bytes), &frames, &time))
            return FALSE;
        gst_query_set_duration(query, format, format == GST_FORMAT_TIME ? static_cast<gint64>(time) : frames);
        return TRUE;
    }
    case GST_QUERY_SEEKING: {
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
    default:
        return gst_pad_query_default(pad, parent, query);
    }
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
    GstDifkitDemux* demux = GST_DIFKIT_DEMUX(element);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) ResetStream(demux);
    const GstStateChangeReturn ret =
        GST_ELEMENT_CLASS(gst_difkit_demux_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        ResetStream(demux);
        RemovePads(demux);
    }
    return ret;
}

void Finalize(GObject* object) {
    GstDifkitDemux* demux = GST_DIFKIT_DEMUX(object);
    g_object_unref(demux->st->adapter);
    gst_flow_combiner_free(demux->st->combiner);
    delete demux->st;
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
    gst_element_class_add_static_pad_template(element, &videoTemplate);
    gst_element_class_add_static_pad_template(element, &audioTemplate);
    gst_element_class_set_static_metadata(
        element, "difkit DV demuxer", "Codec/Demuxer",
        "Cuts raw DV streams (DV25, DV50, DV100, mixed systems) into whole frames", "difkit");
}

static void gst_difkit_demux_init(GstDifkitDemux* demux) {
    demux->st = new DemuxState();
    demux->st->adapter = gst_adapter_new();
    demux->st->combiner = gst_flow_combiner_new();
    gst_segment_init(&demux->st->segment, GST_FORMAT_TIME);
    demux->sinkpad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(demux->sinkpad, SinkChain);
    gst_pad_set_event_function(demux->sinkpad, SinkEvent);
    gst_element_add_pad(GST_ELEMENT(demux), demux->sinkpad);
}
