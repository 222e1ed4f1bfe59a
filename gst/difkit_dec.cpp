// SPDX-License-Identifier: BSD-2-Clause
// difkitdec: decodes whole DV frames (from difkitdemux, qtdemux, avidemux, matroskademux)
// into packed pictures with one library handle per element. The picture is the tool's:
// the display size (high definition resampled to 1280 or 1920 wide), halved at half size,
// in the format downstream prefers among those the library writes (UYVY when downstream
// takes any). A frame whose type, size or settings change the picture renegotiates.
#include "difkit_dec.h"

#include <difkit/difkit.h>
#include <gst/video/video.h>

#include "base/damage.h"
#include "base/dv_type.h"
#include "base/thread_limit.h"
#include "driver/conceal.h"
#include "driver/driver.h"
#include "frame_caps.h"
#include "support/decode_settings.h"
#include "support/frame_desc.h"
#include "support/output_format.h"

GST_DEBUG_CATEGORY_STATIC(difkit_dec_debug);
#define GST_CAT_DEFAULT difkit_dec_debug

namespace {

using difkit_support::DecodeSettings;
using difkit_support::OutputFormat;

// A library FourCC that GStreamer has a format for.
struct OutFormat {
    const char* fourcc;
    GstVideoFormat format;
    const OutputFormat& Library() const { return *difkit_support::FindFormat(fourcc); }
};

// The first is the default.
const OutFormat kFormats[] = {
    {"UYVY", GST_VIDEO_FORMAT_UYVY},  {"YUY2", GST_VIDEO_FORMAT_YUY2},  {"VUYA", GST_VIDEO_FORMAT_VUYA},
    {"BGR4", GST_VIDEO_FORMAT_BGRx},  {"BGRA", GST_VIDEO_FORMAT_BGRA},  {"BGR3", GST_VIDEO_FORMAT_BGR},
    {"R565", GST_VIDEO_FORMAT_RGB16}, {"R555", GST_VIDEO_FORMAT_RGB15},
};
constexpr int kFormatCount = sizeof kFormats / sizeof kFormats[0];

const OutFormat* FindFormat(GstVideoFormat f) {
    for (const OutFormat& o : kFormats)
        if (o.format == f) return &o;
    return nullptr;
}

// What the current output caps were made from; a frame that differs renegotiates.
struct OutputKey {
    const OutFormat* format = nullptr;
    int width = 0, height = 0;
    int parN = 0, parD = 0;
    int fpsN = 0, fpsD = 0;
    GstVideoInterlaceMode mode = GST_VIDEO_INTERLACE_MODE_PROGRESSIVE;
    GstVideoFieldOrder order = GST_VIDEO_FIELD_ORDER_UNKNOWN;
    bool hd = false;
    bool operator==(const OutputKey& o) const {
        return format == o.format && width == o.width && height == o.height && parN == o.parN && parD == o.parD &&
               fpsN == o.fpsN && fpsD == o.fpsD && mode == o.mode && order == o.order && hd == o.hd;
    }
};

enum {
    PROP_0,
    PROP_HALF_SIZE,
    PROP_THREADS,
    PROP_SWAP_FIELDS,
    PROP_FAST,
    PROP_NO_WIDE,
    PROP_CONCEAL,
};

GType ConcealType() {
    static GType type = 0;
    if (g_once_init_enter(&type)) {
        // Values, names and descriptions of the shared concealment modes.
        static GEnumValue values[4] = {};
        int i = 0;
        for (const auto& m : difkit_support::kConcealModes)
            values[i++] = GEnumValue{static_cast<gint>(m.mode), m.description, m.name};
        g_once_init_leave(&type, g_enum_register_static("GstDifkitDecConceal", values));
    }
    return type;
}

}  // namespace

struct _GstDifkitDec {
    GstVideoDecoder parent;
    DVDecHandle* handle;
    DecodeSettings settings;  // under the object lock
    OutputKey output;
    difkit::DVConcealMode concealApplied;  // the mode the handle has
    difkit::DVDamageMap* damageMap;        // what the last decode did, with concealment on
};

G_DEFINE_TYPE(GstDifkitDec, gst_difkit_dec, GST_TYPE_VIDEO_DECODER)

namespace {

// QuickTime's 720-line DV100 sample types (dvhq 50 Hz, dvhp 59.94 Hz) reach us from
// qtdemux under their FourCCs.
GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-dv, systemstream = (boolean) false; video/x-gst-fourcc-dvhq; video/x-gst-fourcc-dvhp"));

GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("{ UYVY, YUY2, VUYA, BGRx, BGRA, BGR, RGB16, RGB15 }")));

// The format downstream lists first among ours; UYVY when it does not restrict the format.
const OutFormat* ChooseFormat(GstVideoDecoder* dec) {
    GstPad* src = GST_VIDEO_DECODER_SRC_PAD(dec);
    GstCaps* peer = gst_pad_peer_query_caps(src, nullptr);
    GstCaps* allowed = nullptr;
    if (peer) {
        GstCaps* ours = gst_pad_get_pad_template_caps(src);
        // Downstream's order of preference is kept.
        allowed = gst_caps_intersect_full(peer, ours, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(ours);
        gst_caps_unref(peer);
    }
    const OutFormat* first = nullptr;
    bool seen[kFormatCount] = {};
    int count = 0;
    bool unrestricted = !allowed || gst_caps_is_any(allowed);
    auto add = [&](const gchar* name) {
        const OutFormat* f = name ? FindFormat(gst_video_format_from_string(name)) : nullptr;
        if (!f) return;
        const int i = static_cast<int>(f - kFormats);
        if (!seen[i]) {
            seen[i] = true;
            ++count;
            if (!first) first = f;
        }
    };
    for (guint i = 0; allowed && !unrestricted && i < gst_caps_get_size(allowed); ++i) {
        const GstStructure* s = gst_caps_get_structure(allowed, i);
        const GValue* v = gst_structure_get_value(s, "format");
        if (!v) {
            unrestricted = true;
        } else if (G_VALUE_HOLDS_STRING(v)) {
            add(g_value_get_string(v));
        } else if (GST_VALUE_HOLDS_LIST(v)) {
            for (guint j = 0; j < gst_value_list_get_size(v); ++j) {
                const GValue* e = gst_value_list_get_value(v, j);
                if (G_VALUE_HOLDS_STRING(e)) add(g_value_get_string(e));
            }
        }
    }
    if (allowed) gst_caps_unref(allowed);
    if (unrestricted || count == kFormatCount || !first) return &kFormats[0];
    return first;
}

void SetColorimetry(GstVideoInfo* info, bool hd, bool rgb) {
    gst_video_colorimetry_from_string(&info->colorimetry,
                                      hd ? GST_VIDEO_COLORIMETRY_BT709 : GST_VIDEO_COLORIMETRY_BT601);
    if (rgb) {
        // RGB is full range; the primaries and transfer stay those of the source.
        info->colorimetry.range = GST_VIDEO_COLOR_RANGE_0_255;
        info->colorimetry.matrix = GST_VIDEO_COLOR_MATRIX_RGB;
    }
}

bool Negotiate(GstVideoDecoder* vdec, const OutputKey& key) {
    GstDifkitDec* dec = GST_DIFKIT_DEC(vdec);
    GstVideoCodecState* state = gst_video_decoder_set_output_state(
        vdec, key.format->format, static_cast<guint>(key.width), static_cast<guint>(key.height), nullptr);
    if (!state) return false;
    GstVideoInfo* info = &state->info;
    info->par_n = key.parN, info->par_d = key.parD;
    info->fps_n = key.fpsN, info->fps_d = key.fpsD;
    GST_VIDEO_INFO_INTERLACE_MODE(info) = key.mode;
    GST_VIDEO_INFO_FIELD_ORDER(info) = key.order;
    SetColorimetry(info, key.hd, GST_VIDEO_FORMAT_INFO_IS_RGB(info->finfo));
    gst_video_codec_state_unref(state);
    dec->output = key;
    if (!gst_video_decoder_negotiate(vdec)) {
        dec->output = OutputKey{};
        return false;
    }
    return true;
}

GstFlowReturn Drop(GstVideoDecoder* vdec, GstVideoCodecFrame* frame, const char* why) {
    GST_WARNING_OBJECT(vdec, "frame %u dropped: %s", frame->system_frame_number, why);
    // Posts the QoS message that says a frame was dropped.
    return gst_video_decoder_drop_frame(vdec, frame);
}

// The output the frame needs; renegotiates when it is not the current one. False when
// downstream refuses it.
bool EnsureOutput(GstVideoDecoder* vdec, const difkit_support::FrameDesc& d, const DecodeSettings& s, OutputKey* key) {
    GstDifkitDec* dec = GST_DIFKIT_DEC(vdec);
    key->format = dec->output.format;
    if (!key->format || gst_pad_check_reconfigure(GST_VIDEO_DECODER_SRC_PAD(vdec))) {
        key->format = ChooseFormat(vdec);
        // The base class renegotiates its allocation on the same flag.
        gst_pad_mark_reconfigure(GST_VIDEO_DECODER_SRC_PAD(vdec));
    }
    difkit_support::PictureSize(d, s.half, &key->width, &key->height);
    difkit_gst::PixelAspectOf(d, s.noWide, &key->parN, &key->parD);
    key->fpsN = static_cast<int>(d.rate.num), key->fpsD = static_cast<int>(d.rate.den);
    key->mode = difkit_gst::InterlaceOf(d, s.half);
    key->order = difkit_gst::FieldOrderOf(d, s.half, s.swapFields);
    key->hd = difkit::DVTypeIsHD(d.typeByte);
    return *key == dec->output || Negotiate(vdec, *key);
}

// Gives the handle the concealment mode of the settings (with the damage map it needs).
void ApplyConcealment(GstDifkitDec* dec, difkit::DVConcealMode mode) {
    if (mode == dec->concealApplied) return;
    const bool off = mode == difkit::DVConcealMode::Off;
    if (difkit::DVDecSetConcealment(dec->handle, mode) &&
        difkit::DVDecSetDamageMap(dec->handle, off ? nullptr : dec->damageMap))
        dec->concealApplied = mode;
}

// Decodes the frame into the mapped output picture; the library's status, and whether the
// picture was written (with concealment, a frame damaged everywhere is still written whole)
// and the frame's damage.
int32_t DecodeInto(GstDifkitDec* dec, const GstMapInfo& in, uint32_t size, const difkit_support::FrameDesc& d,
                   const DecodeSettings& s, const OutputKey& key, GstVideoFrame* vf, bool* written,
                   difkit::DVDamageReport* damage) {
    uint8_t* pixels = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(vf, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(vf, 0);
    const OutputFormat& f = key.format->Library();
    // Without concealment the decoder leaves damaged macroblocks out: they show black, not
    // whatever the recycled buffer held.
    *damage = difkit::DVScanDamage(in.data, size, d.typeCode);
    if (damage->damaged > 0 && s.conceal == difkit::DVConcealMode::Off)
        difkit_support::FillBlack(pixels, static_cast<size_t>(stride), key.width, key.height, f);
    ApplyConcealment(dec, s.conceal);
    difkit::DVSetHandleThreadCount(dec->handle, s.threads);
    const int32_t status = DVDecompressBuffer(dec->handle, in.data, size, pixels, stride, key.width, key.height,
                                              difkit_support::DecodeFlags(s), f.Code(), 0, nullptr);
    *written = status != DVDEC_STATUS_FAILED ||
               (dec->concealApplied != difkit::DVConcealMode::Off && dec->damageMap->pictureWritten);
    return status;
}

// Tells the application about a damaged frame with a warning message it can read.
void ReportDamage(GstDifkitDec* dec, GstVideoCodecFrame* frame, const difkit::DVDamageReport& damage) {
    const guint count = damage.damaged > 0 ? damage.damaged : 1;
    GST_ELEMENT_WARNING_WITH_DETAILS(
        dec, STREAM, DECODE, ("Damaged DV frame."),
        ("frame %u: %u of %u macroblocks damaged", frame->system_frame_number, count, damage.macroblocks),
        ("damaged-macroblocks", G_TYPE_UINT, count, "macroblocks", G_TYPE_UINT, damage.macroblocks, "frame",
         G_TYPE_UINT, frame->system_frame_number, nullptr));
}

// Allocates and maps the output picture; GST_FLOW_OK with `vf` mapped, or what to return
// (the frame released or dropped).
GstFlowReturn MapOutput(GstVideoDecoder* vdec, GstVideoCodecFrame* frame, GstVideoFrame* vf) {
    const GstFlowReturn ret = gst_video_decoder_allocate_output_frame(vdec, frame);
    if (ret != GST_FLOW_OK) {
        gst_video_decoder_release_frame(vdec, frame);
        return ret;
    }
    GstVideoCodecState* state = gst_video_decoder_get_output_state(vdec);
    const bool mapped = gst_video_frame_map(vf, &state->info, frame->output_buffer, GST_MAP_WRITE);
    gst_video_codec_state_unref(state);
    return mapped ? GST_FLOW_OK : Drop(vdec, frame, "output not writable");
}

GstFlowReturn DecodeMapped(GstVideoDecoder* vdec, GstVideoCodecFrame* frame, const GstMapInfo& in) {
    GstDifkitDec* dec = GST_DIFKIT_DEC(vdec);
    GST_OBJECT_LOCK(dec);
    const DecodeSettings s = dec->settings;
    GST_OBJECT_UNLOCK(dec);
    const uint32_t size = in.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(in.size);
    const difkit_support::FrameDesc d = difkit_support::DescribeFrame(in.data, size);
    if (!d.known) return Drop(vdec, frame, "not a DV frame of a known type");
    OutputKey key;
    if (!EnsureOutput(vdec, d, s, &key)) {
        gst_video_decoder_release_frame(vdec, frame);
        return GST_FLOW_NOT_NEGOTIATED;
    }
    GstVideoFrame vf;
    const GstFlowReturn mapped = MapOutput(vdec, frame, &vf);
    if (mapped != GST_FLOW_OK) return mapped;
    bool written = false;
    difkit::DVDamageReport damage{};
    const int32_t status = DecodeInto(dec, in, size, d, s, key, &vf, &written, &damage);
    gst_video_frame_unmap(&vf);
    if (!written) return Drop(vdec, frame, "could not be decoded");
    if (status != DVDEC_STATUS_OK) ReportDamage(dec, frame, damage);
    return gst_video_decoder_finish_frame(vdec, frame);
}

GstFlowReturn HandleFrame(GstVideoDecoder* vdec, GstVideoCodecFrame* frame) {
    // Late frames are not decoded when downstream says so through QoS.
    if (gst_video_decoder_get_max_decode_time(vdec, frame) < 0) return Drop(vdec, frame, "late");
    GstMapInfo in;
    if (!gst_buffer_map(frame->input_buffer, &in, GST_MAP_READ)) return Drop(vdec, frame, "input not readable");
    // The input buffer stays referenced by the frame until the frame is finished or dropped.
    GstBuffer* input = gst_buffer_ref(frame->input_buffer);
    const GstFlowReturn ret = DecodeMapped(vdec, frame, in);
    gst_buffer_unmap(input, &in);
    gst_buffer_unref(input);
    return ret;
}

gboolean Open(GstVideoDecoder* vdec) {
    GstDifkitDec* dec = GST_DIFKIT_DEC(vdec);
    dec->handle = DVNewDec();
    if (!dec->handle) {
        GST_ELEMENT_ERROR(dec, RESOURCE, FAILED, ("Could not create a DV decoder."), (nullptr));
        return FALSE;
    }
    return TRUE;
}

gboolean Close(GstVideoDecoder* vdec) {
    GstDifkitDec* dec = GST_DIFKIT_DEC(vdec);
    DVDoneDec(dec->handle);
    dec->handle = nullptr;
    dec->concealApplied = difkit::DVConcealMode::Off;
    return TRUE;
}

gboolean Start(GstVideoDecoder* vdec) {
    GstDifkitDec* dec = GST_DIFKIT_DEC(vdec);
    dec->output = OutputKey{};
    return TRUE;
}

// Every frame is decoded as it arrives: nothing is held back to drain.
GstFlowReturn Drain(GstVideoDecoder* /*vdec*/) { return GST_FLOW_OK; }

gboolean SetFormat(GstVideoDecoder* /*vdec*/, GstVideoCodecState* /*state*/) {
    // Everything the picture needs is read from each frame itself.
    return TRUE;
}

gboolean DecideAllocation(GstVideoDecoder* vdec, GstQuery* query) {
    if (!GST_VIDEO_DECODER_CLASS(gst_difkit_dec_parent_class)->decide_allocation(vdec, query)) return FALSE;
    // The decoder writes any stride, so padded buffers of downstream pools are fine.
    GstBufferPool* pool = nullptr;
    if (gst_query_get_n_allocation_pools(query) > 0)
        gst_query_parse_nth_allocation_pool(query, 0, &pool, nullptr, nullptr, nullptr);
    if (!pool) return TRUE;
    if (gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr)) {
        GstStructure* config = gst_buffer_pool_get_config(pool);
        gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
        gst_buffer_pool_set_config(pool, config);
    }
    gst_object_unref(pool);
    return TRUE;
}

// Seeks in frames go upstream as they are: a demuxer that counts frames (difkitdemux)
// lands exactly even where the frame rate changes; others get the base class's seek.
gboolean SrcEvent(GstVideoDecoder* vdec, GstEvent* event) {
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
        GstFormat format;
        gst_event_parse_seek(event, nullptr, &format, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (format == GST_FORMAT_DEFAULT &&
            gst_pad_push_event(GST_VIDEO_DECODER_SINK_PAD(vdec), gst_event_ref(event))) {
            gst_event_unref(event);
            return TRUE;
        }
    }
    return GST_VIDEO_DECODER_CLASS(gst_difkit_dec_parent_class)->src_event(vdec, event);
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    GstDifkitDec* dec = GST_DIFKIT_DEC(object);
    GST_OBJECT_LOCK(dec);
    switch (id) {
        case PROP_HALF_SIZE: dec->settings.half = g_value_get_boolean(value); break;
        case PROP_THREADS: dec->settings.threads = static_cast<int>(g_value_get_uint(value)); break;
        case PROP_SWAP_FIELDS: dec->settings.swapFields = g_value_get_boolean(value); break;
        case PROP_FAST: dec->settings.fast = g_value_get_boolean(value); break;
        case PROP_NO_WIDE: dec->settings.noWide = g_value_get_boolean(value); break;
        case PROP_CONCEAL: dec->settings.conceal = difkit_support::ConcealModeFromValue(g_value_get_enum(value)); break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
    GST_OBJECT_UNLOCK(dec);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    GstDifkitDec* dec = GST_DIFKIT_DEC(object);
    GST_OBJECT_LOCK(dec);
    switch (id) {
        case PROP_HALF_SIZE: g_value_set_boolean(value, dec->settings.half); break;
        case PROP_THREADS: g_value_set_uint(value, static_cast<guint>(dec->settings.threads)); break;
        case PROP_SWAP_FIELDS: g_value_set_boolean(value, dec->settings.swapFields); break;
        case PROP_FAST: g_value_set_boolean(value, dec->settings.fast); break;
        case PROP_NO_WIDE: g_value_set_boolean(value, dec->settings.noWide); break;
        case PROP_CONCEAL: g_value_set_enum(value, static_cast<gint>(dec->settings.conceal)); break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
    GST_OBJECT_UNLOCK(dec);
}

void Finalize(GObject* object) {
    delete GST_DIFKIT_DEC(object)->damageMap;
    G_OBJECT_CLASS(gst_difkit_dec_parent_class)->finalize(object);
}

void BoolProperty(GObjectClass* object, guint id, const char* name, const char* nick, const char* blurb) {
    g_object_class_install_property(
        object, id,
        g_param_spec_boolean(
            name, nick, blurb, FALSE,
            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING)));
}

}  // namespace

static void gst_difkit_dec_class_init(GstDifkitDecClass* klass) {
    GST_DEBUG_CATEGORY_INIT(difkit_dec_debug, "difkitdec", 0, "difkit DV video decoder");
    GObjectClass* object = G_OBJECT_CLASS(klass);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstVideoDecoderClass* vdec = GST_VIDEO_DECODER_CLASS(klass);
    object->finalize = Finalize;
    object->set_property = SetProperty;
    object->get_property = GetProperty;

    BoolProperty(object, PROP_HALF_SIZE, "half-size", "Half size", "Decode at half width and half height");
    g_object_class_install_property(
        object, PROP_THREADS,
        g_param_spec_uint(
            "threads", "Threads", "Decoding threads per frame (0 = one per processor, at most 8)", 0,
            difkit::DV_MAX_THREADS, 0,
            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING)));
    BoolProperty(object, PROP_SWAP_FIELDS, "swap-fields", "Swap fields", "Exchange the two fields of the picture");
    BoolProperty(object, PROP_FAST, "fast", "Fast",
                 "Standard definition: decode each block from its own bits only (faster, slightly softer)");
    BoolProperty(object, PROP_NO_WIDE, "no-wide", "Ignore 16:9", "Ignore the 16:9 signal of the frames");
    g_object_class_install_property(
        object, PROP_CONCEAL,
        g_param_spec_enum(
            "conceal", "Conceal", "What damaged macroblocks show", ConcealType(),
            static_cast<gint>(difkit::DVConcealMode::Off),
            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING)));

    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(element, "difkit DV video decoder", "Codec/Decoder/Video",
                                          "Decodes DV25, DV50 and DV100 (720p, 1080i) video frames", "difkit");

    vdec->open = Open;
    vdec->close = Close;
    vdec->start = Start;
    vdec->set_format = SetFormat;
    vdec->handle_frame = HandleFrame;
    vdec->drain = Drain;
    vdec->decide_allocation = DecideAllocation;
    vdec->src_event = SrcEvent;
}

static void gst_difkit_dec_init(GstDifkitDec* dec) {
    dec->handle = nullptr;
    dec->concealApplied = difkit::DVConcealMode::Off;
    dec->damageMap = new difkit::DVDamageMap();
    dec->settings = DecodeSettings{};
    dec->output = OutputKey{};
    gst_video_decoder_set_packetized(GST_VIDEO_DECODER(dec), TRUE);
    gst_video_decoder_set_needs_format(GST_VIDEO_DECODER(dec), TRUE);
}
