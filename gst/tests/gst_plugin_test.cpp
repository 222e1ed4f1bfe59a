// SPDX-License-Identifier: BSD-2-Clause
// The difkit GStreamer plugin against the difkit tool: every committed clip through
// difkitdemux ! difkitdec and through containers, the formats, the properties,
// timestamps, seeking, mixed and damaged streams. Pictures are compared byte for byte
// with `difkit decode --as raw`.
#include <gst/app/gstappsink.h>
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "support/fixtures.h"

using difkit_test::FixturePath;
using difkit_test::LoadFixture;

namespace {

std::string g_tmp;  // this process's scratch directory

std::string TempPath(const std::string& name) { return g_tmp + "/" + name; }

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Bytes that never start a DIF frame (no header or subcode block id).
std::vector<uint8_t> Junk(size_t n, uint8_t seed = 7) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
        if ((b & 0xF0) == 0x10 || b == 0x3F) b = 0xAA;
    }
    return v;
}

// Uniformly random bytes, as a file of random data has.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// `difkit decode --as raw` of a file: all decoded pictures, one after another.
bool ToolDecode(const std::string& file, const std::string& args, std::vector<uint8_t>* out) {
#ifdef DIFKIT_CLI_PATH
    const std::string raw = TempPath("tool.raw");
    const std::string cmd = std::string("'") + DIFKIT_CLI_PATH + "' decode '" + file + "' --as raw -q " + args +
                            " -o '" + raw + "' 2>/dev/null";
    if (difkit_test::RunCommand(cmd) != 0) return false;
    *out = ReadFile(raw);
    return true;
#else
    (void)file, (void)args, (void)out;
    return false;
#endif
}

#ifdef DIFKIT_CLI_PATH
#define REQUIRE_TOOL()
#else
#define REQUIRE_TOOL() GTEST_SKIP() << "the difkit tool is not part of this build"
#endif

// The sample data of `difkit audio FILE --pair P` (a 16-bit stereo WAV).
bool ToolAudio(const std::string& file, int pair, std::vector<uint8_t>* out) {
#ifdef DIFKIT_CLI_PATH
    const std::string wav = TempPath("tool.wav");
    const std::string cmd = std::string("'") + DIFKIT_CLI_PATH + "' audio '" + file + "' -q --pair " +
                            std::to_string(pair) + " -o '" + wav + "' 2>/dev/null";
    if (difkit_test::RunCommand(cmd) != 0) return false;
    const std::vector<uint8_t> w = ReadFile(wav);
    for (size_t i = 12; i + 8 <= w.size();) {
        const uint32_t n =
            uint32_t(w[i + 4]) | uint32_t(w[i + 5]) << 8 | uint32_t(w[i + 6]) << 16 | uint32_t(w[i + 7]) << 24;
        if (std::equal(w.begin() + static_cast<std::ptrdiff_t>(i), w.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                       "data")) {
            const size_t end = std::min(w.size(), i + 8 + n);
            out->assign(w.begin() + static_cast<std::ptrdiff_t>(i) + 8, w.begin() + static_cast<std::ptrdiff_t>(end));
            return true;
        }
        i += 8 + n + (n & 1);
    }
    return false;
#else
    (void)file, (void)pair, (void)out;
    return false;
#endif
}

struct Picture {
    std::vector<uint8_t> bytes;  // rows packed without padding; for sound, the samples; for DV, the frame
    bool audio = false;
    bool compressed = false;  // a DV frame from the demuxer's video pad
    bool corrupted = false;   // flagged GST_BUFFER_FLAG_CORRUPTED
    int rate = 0, channels = 0;
    GstClockTime pts = GST_CLOCK_TIME_NONE;
    GstClockTime duration = GST_CLOCK_TIME_NONE;
    GstVideoInfo info;
};

struct Outcome {
    std::vector<Picture> pictures;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    std::vector<GstStructure*> warningDetails;
    int qosMessages = 0;
    std::vector<std::string> demuxCaps;  // caps seen on the demuxer's video pad
    bool eos = false;

    Outcome() = default;
    Outcome(const Outcome&) = delete;
    Outcome& operator=(const Outcome&) = delete;
    ~Outcome() {
        for (GstStructure* s : warningDetails)
            if (s) gst_structure_free(s);
    }
    bool HasWarning(const std::string& text) const {
        for (const auto& w : warnings)
            if (w.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<uint8_t> AllBytes() const {
        std::vector<uint8_t> all;
        for (const auto& p : pictures) all.insert(all.end(), p.bytes.begin(), p.bytes.end());
        return all;
    }
};

Picture FromSample(GstSample* sample) {
    Picture pic;
    GstBuffer* buf = gst_sample_get_buffer(sample);
    pic.pts = GST_BUFFER_PTS(buf);
    pic.duration = GST_BUFFER_DURATION(buf);
    pic.corrupted = GST_BUFFER_FLAG_IS_SET(buf, GST_BUFFER_FLAG_CORRUPTED);
    const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    const bool dv = gst_structure_has_name(s, "video/x-dv");
    if (gst_structure_has_name(s, "audio/x-raw") || dv) {
        pic.audio = !dv;
        pic.compressed = dv;
        gst_structure_get_int(s, "rate", &pic.rate);
        gst_structure_get_int(s, "channels", &pic.channels);
        GstMapInfo map;
        EXPECT_TRUE(gst_buffer_map(buf, &map, GST_MAP_READ));
        pic.bytes.assign(map.data, map.data + map.size);
        gst_buffer_unmap(buf, &map);
        return pic;
    }
    EXPECT_TRUE(gst_video_info_from_caps(&pic.info, gst_sample_get_caps(sample)));
    GstVideoFrame vf;
    if (!gst_video_frame_map(&vf, &pic.info, buf, GST_MAP_READ)) {
        ADD_FAILURE() << "cannot map a picture";
        return pic;
    }
    const size_t row = static_cast<size_t>(GST_VIDEO_INFO_WIDTH(&pic.info)) *
                       static_cast<size_t>(GST_VIDEO_FORMAT_INFO_PSTRIDE(pic.info.finfo, 0));
    const auto* p = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&vf, 0));
    for (int y = 0; y < GST_VIDEO_INFO_HEIGHT(&pic.info); ++y, p += GST_VIDEO_FRAME_PLANE_STRIDE(&vf, 0))
        pic.bytes.insert(pic.bytes.end(), p, p + row);
    gst_video_frame_unmap(&vf);
    return pic;
}

void Collect(GstBus* bus, Outcome* run) {
    while (GstMessage* m = gst_bus_pop(bus)) {
        switch (GST_MESSAGE_TYPE(m)) {
            case GST_MESSAGE_WARNING: {
                GError* err = nullptr;
                gchar* debug = nullptr;
                gst_message_parse_warning(m, &err, &debug);
                run->warnings.push_back(std::string(err->message) + " | " + (debug ? debug : ""));
                const GstStructure* details = nullptr;
                gst_message_parse_warning_details(m, &details);
                run->warningDetails.push_back(details ? gst_structure_copy(details) : nullptr);
                g_error_free(err);
                g_free(debug);
                break;
            }
            case GST_MESSAGE_ERROR: {
                GError* err = nullptr;
                gchar* debug = nullptr;
                gst_message_parse_error(m, &err, &debug);
                run->errors.push_back(std::string(err->message) + " | " + (debug ? debug : ""));
                g_error_free(err);
                g_free(debug);
                break;
            }
            case GST_MESSAGE_QOS: ++run->qosMessages; break;
            case GST_MESSAGE_EOS: run->eos = true; break;
            default: break;
        }
        gst_message_unref(m);
    }
}

GstPadProbeReturn RecordCaps(GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstEvent* e = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(e) == GST_EVENT_CAPS) {
        GstCaps* caps;
        gst_event_parse_caps(e, &caps);
        gchar* s = gst_caps_to_string(caps);
        static_cast<Outcome*>(data)->demuxCaps.push_back(s);
        g_free(s);
    }
    return GST_PAD_PROBE_OK;
}

void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
    if (GST_PAD_IS_SRC(pad) && std::string(GST_PAD_NAME(pad)) == "video")
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, RecordCaps, data, nullptr);
}

// Runs a pipeline ending in "appsink name=out" to its end. `seek`, when given, runs
// once the pipeline has prerolled (pictures pulled before it are dropped).
void RunPipeline(const std::string& launch, Outcome* run, const std::function<void(GstElement*)>& seek = {}) {
    GError* err = nullptr;
    GstElement* pipeline = gst_parse_launch(launch.c_str(), &err);
    ASSERT_TRUE(pipeline) << launch << ": " << (err ? err->message : "?");
    if (err) g_error_free(err);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    ASSERT_TRUE(sink);
    g_object_set(sink, "sync", FALSE, nullptr);
    if (GstElement* demux = gst_bin_get_by_name(GST_BIN(pipeline), "demux")) {
        g_signal_connect(demux, "pad-added", G_CALLBACK(OnPadAdded), run);
        gst_object_unref(demux);
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    if (seek) {
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
        const GstStateChangeReturn r = gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND);
        Collect(bus, run);
        if (r == GST_STATE_CHANGE_SUCCESS) seek(pipeline);
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (int idle = 0; idle < 100 && run->errors.empty();) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 100 * GST_MSECOND);
        Collect(bus, run);
        if (sample) {
            run->pictures.push_back(FromSample(sample));
            gst_sample_unref(sample);
            idle = 0;
            continue;
        }
        if (gst_app_sink_is_eos(GST_APP_SINK(sink))) {
            // The sink holds its end of stream before the pipeline posts it, and going to
            // NULL flushes the bus: wait for the message.
            for (int wait = 0; wait < 500 && !run->eos && run->errors.empty(); ++wait) {
                g_usleep(10 * 1000);
                Collect(bus, run);
            }
            break;
        }
        ++idle;
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    Collect(bus, run);
    gst_object_unref(bus);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
}

std::string DemuxDecode(const std::string& file, const std::string& decoderArgs = "", const std::string& caps = "") {
    return "filesrc location=\"" + file + "\" ! difkitdemux name=demux ! difkitdec " + decoderArgs + " ! " +
           (caps.empty() ? "" : caps + " ! ") + "appsink name=out";
}

GstClockTime FrameTime(int64_t frames, int num, int den) {
    return gst_util_uint64_scale(static_cast<guint64>(frames), GST_SECOND * static_cast<guint64>(den),
                                 static_cast<guint64>(num));
}

// What each committed clip decodes to.
struct Expected {
    const char* file;
    int width, height;  // display size
    int fpsN, fpsD;
    int parN, parD;
    GstVideoInterlaceMode mode;
    GstVideoFieldOrder order;
    const char* colorimetry;
    const char* dvType;
};
const GstVideoInterlaceMode kI = GST_VIDEO_INTERLACE_MODE_INTERLEAVED;
const GstVideoInterlaceMode kP = GST_VIDEO_INTERLACE_MODE_PROGRESSIVE;
const GstVideoFieldOrder kBff = GST_VIDEO_FIELD_ORDER_BOTTOM_FIELD_FIRST;
const GstVideoFieldOrder kTff = GST_VIDEO_FIELD_ORDER_TOP_FIELD_FIRST;
const GstVideoFieldOrder kNone = GST_VIDEO_FIELD_ORDER_UNKNOWN;
const Expected kExpected[] = {
    {"sd625_420.dv", 720, 576, 25, 1, 16, 15, kI, kBff, "bt601", "dv25-420-625"},
    {"sd625_420_wide.dv", 720, 576, 25, 1, 64, 45, kI, kBff, "bt601", "dv25-420-625"},
    {"sd625_420_32k.dv", 720, 576, 25, 1, 16, 15, kI, kBff, "bt601", "dv25-420-625"},
    {"sd625_411.dv", 720, 576, 25, 1, 16, 15, kI, kBff, "bt601", "dv25-411-625"},
    {"sd525_411.dv", 720, 480, 30000, 1001, 8, 9, kI, kBff, "bt601", "dv25-411-525"},
    {"sd525_411_wide.dv", 720, 480, 30000, 1001, 32, 27, kI, kBff, "bt601", "dv25-411-525"},
    {"dv50_625.dv", 720, 576, 25, 1, 16, 15, kI, kBff, "bt601", "dv50-625"},
    {"dv50_525.dv", 720, 480, 30000, 1001, 8, 9, kI, kBff, "bt601", "dv50-525"},
    {"hd720_50.dv", 1280, 720, 50, 1, 1, 1, kP, kNone, "bt709", "dv100-720p-50"},
    {"hd720_60.dv", 1280, 720, 60000, 1001, 1, 1, kP, kNone, "bt709", "dv100-720p-60"},
    {"hd1080_50.dv", 1920, 1080, 25, 1, 1, 1, kI, kTff, "bt709", "dv100-1080i-50"},
    {"hd1080_60.dv", 1920, 1080, 30000, 1001, 1, 1, kI, kTff, "bt709", "dv100-1080i-60"},
};

void PrintTo(const Expected& e, std::ostream* os) { *os << e.file; }

class EveryClip : public ::testing::TestWithParam<Expected> {};

// Caps, timestamps and pictures of every clip through difkitdemux ! difkitdec.
TEST_P(EveryClip, DemuxAndDecodeGiveTheToolsPictures) {
    REQUIRE_TOOL();
    const Expected& e = GetParam();
    const std::string file = FixturePath(e.file);
    std::vector<uint8_t> want;
    ASSERT_TRUE(ToolDecode(file, "", &want));
    Outcome run;
    RunPipeline(DemuxDecode(file), &run);
    ASSERT_TRUE(run.errors.empty()) << run.errors[0];
    EXPECT_TRUE(run.warnings.empty()) << run.warnings[0];
    ASSERT_FALSE(run.pictures.empty());
    EXPECT_EQ(run.AllBytes(), want);
    for (size_t i = 0; i < run.pictures.size(); ++i) {
        const Picture& p = run.pictures[i];
        EXPECT_EQ(GST_VIDEO_INFO_FORMAT(&p.info), GST_VIDEO_FORMAT_UYVY);
        EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&p.info), e.width);
        EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&p.info), e.height);
        EXPECT_EQ(p.info.fps_n, e.fpsN);
        EXPECT_EQ(p.info.fps_d, e.fpsD);
        EXPECT_EQ(p.info.par_n, e.parN);
        EXPECT_EQ(p.info.par_d, e.parD);
        EXPECT_EQ(GST_VIDEO_INFO_INTERLACE_MODE(&p.info), e.mode);
        EXPECT_EQ(GST_VIDEO_INFO_FIELD_ORDER(&p.info), e.order);
        EXPECT_TRUE(gst_video_colorimetry_matches(&p.info.colorimetry, e.colorimetry));
        EXPECT_EQ(p.pts, FrameTime(static_cast<int64_t>(i), e.fpsN, e.fpsD));
        EXPECT_EQ(p.duration, FrameTime(static_cast<int64_t>(i) + 1, e.fpsN, e.fpsD) - p.pts);
    }
    ASSERT_EQ(run.demuxCaps.size(), 1u);
    EXPECT_NE(run.demuxCaps[0].find("systemstream=(boolean)false"), std::string::npos) << run.demuxCaps[0];
    EXPECT_NE(run.demuxCaps[0].find(std::string("dv-type=(string)") + e.dvType), std::string::npos) << run.demuxCaps[0];
}

// The same frames out of QuickTime, AVI and Matroska files made from the clip.
TEST_P(EveryClip, ContainersGiveTheToolsPictures) {
    REQUIRE_TOOL();
    if (!difkit_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not found: no container files to read";
    const Expected& e = GetParam();
    const std::string file = FixturePath(e.file);
    std::vector<uint8_t> want;
    ASSERT_TRUE(ToolDecode(file, "", &want));
    const struct {
        const char* ext;
        const char* demuxer;
    } containers[] = {{"mov", "qtdemux"}, {"avi", "avidemux"}, {"mkv", "matroskademux"}};
    for (const auto& c : containers) {
        SCOPED_TRACE(c.ext);
        const std::string made = TempPath(std::string("clip.") + c.ext);
        ASSERT_EQ(
            difkit_test::RunCommand("ffmpeg -v error -y -f dv -i '" + file + "' -map 0:v -c copy '" + made + "' 2>&1"),
            0);
        Outcome run;
        RunPipeline("filesrc location=\"" + made + "\" ! " + c.demuxer + " ! difkitdec ! appsink name=out", &run);
        ASSERT_TRUE(run.errors.empty()) << run.errors[0];
        EXPECT_EQ(run.AllBytes(), want);
        ASSERT_FALSE(run.pictures.empty());
        EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&run.pictures[0].info), e.width);
        EXPECT_EQ(run.pictures[0].pts, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, EveryClip, ::testing::ValuesIn(kExpected), [](const auto& param) {
    std::string n = param.param.file;
    return n.substr(0, n.find('.'));
});

// Each GStreamer format against the tool's FourCC, negotiated through GstHarness.
struct FormatCase {
    const char* gstFormat;
    const char* fourcc;
};
const FormatCase kFormatCases[] = {
    {"UYVY", "UYVY"}, {"YUY2", "YUY2"}, {"VUYA", "VUYA"},  {"BGRx", "BGR4"},
    {"BGRA", "BGRA"}, {"BGR", "BGR3"},  {"RGB16", "R565"}, {"RGB15", "R555"},
};

void PrintTo(const FormatCase& f, std::ostream* os) { *os << f.gstFormat << " / " << f.fourcc; }

class EveryFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(EveryFormat, HarnessNegotiatesItAndMatchesTheTool) {
    REQUIRE_TOOL();
    const FormatCase& fc = GetParam();
    for (const char* clip : {"sd625_420.dv", "hd1080_50.dv"}) {
        SCOPED_TRACE(clip);
        std::vector<uint8_t> want;
        ASSERT_TRUE(ToolDecode(FixturePath(clip), std::string("--format ") + fc.fourcc + " --frames 0", &want));
        const std::vector<uint8_t> all = LoadFixture(clip);
        const size_t frameBytes = std::string(clip) == "hd1080_50.dv" ? 576000 : 144000;

        GstHarness* h = gst_harness_new("difkitdec");
        gst_harness_set_src_caps_str(h, "video/x-dv, systemstream=(boolean)false");
        gst_harness_set_sink_caps_str(h, (std::string("video/x-raw, format=") + fc.gstFormat).c_str());
        GstBuffer* in = gst_buffer_new_memdup(all.data(), frameBytes);
        GST_BUFFER_PTS(in) = 0;
        GST_BUFFER_DURATION(in) = 40 * GST_MSECOND;
        ASSERT_EQ(gst_harness_push(h, in), GST_FLOW_OK);
        GstBuffer* out = gst_harness_pull(h);
        ASSERT_TRUE(out);
        GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
        GstVideoInfo info;
        ASSERT_TRUE(gst_video_info_from_caps(&info, caps));
        EXPECT_STREQ(gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info)), fc.gstFormat);
        if (GST_VIDEO_INFO_IS_RGB(&info)) {
            EXPECT_EQ(info.colorimetry.matrix, GST_VIDEO_COLOR_MATRIX_RGB);
            EXPECT_EQ(info.colorimetry.range, GST_VIDEO_COLOR_RANGE_0_255);
        }
        GstSample* sample = gst_sample_new(out, caps, nullptr, nullptr);
        const Picture pic = FromSample(sample);
        EXPECT_EQ(pic.bytes, want);
        gst_sample_unref(sample);
        gst_caps_unref(caps);
        gst_buffer_unref(out);
        gst_harness_teardown(h);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, ::testing::ValuesIn(kFormatCases),
                         [](const auto& param) { return std::string(param.param.gstFormat); });

// Without a format from downstream the decoder writes UYVY; a list from downstream is
// taken in its order.
TEST(Negotiation, DefaultIsUyvyAndDownstreamOrderWins) {
    const std::vector<uint8_t> all = LoadFixture("sd625_420.dv");
    const struct {
        const char* sinkCaps;
        GstVideoFormat want;
    } cases[] = {
        {"video/x-raw", GST_VIDEO_FORMAT_UYVY},
        {"video/x-raw, format={ BGRA, UYVY }", GST_VIDEO_FORMAT_BGRA},
        {"video/x-raw, format={ I420, YUY2 }", GST_VIDEO_FORMAT_YUY2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sinkCaps);
        GstHarness* h = gst_harness_new("difkitdec");
        gst_harness_set_src_caps_str(h, "video/x-dv, systemstream=(boolean)false");
        gst_harness_set_sink_caps_str(h, c.sinkCaps);
        ASSERT_EQ(gst_harness_push(h, gst_buffer_new_memdup(all.data(), 144000)), GST_FLOW_OK);
        GstBuffer* out = gst_harness_pull(h);
        ASSERT_TRUE(out);
        gst_buffer_unref(out);
        GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
        GstVideoInfo info;
        ASSERT_TRUE(gst_video_info_from_caps(&info, caps));
        EXPECT_EQ(GST_VIDEO_INFO_FORMAT(&info), c.want);
        gst_caps_unref(caps);
        gst_harness_teardown(h);
    }
}

// The decoder's properties give the tool's pictures with the same options, and caps
// that describe them.
TEST(Properties, MatchTheToolsOptions) {
    REQUIRE_TOOL();
    const struct {
        const char* clip;
        const char* props;
        const char* toolArgs;
        int width, height, parN, parD;
        GstVideoInterlaceMode mode;
        GstVideoFieldOrder order;
    } cases[] = {
        {"sd625_420.dv", "half-size=true", "--half", 360, 288, 16, 15, kP, kNone},
        {"hd1080_60.dv", "half-size=true", "--half", 960, 540, 1, 1, kP, kNone},
        {"sd625_420.dv", "swap-fields=true", "--swap-fields", 720, 576, 16, 15, kI, kTff},
        {"hd1080_50.dv", "swap-fields=true", "--swap-fields", 1920, 1080, 1, 1, kI, kBff},
        {"sd525_411.dv", "fast=true", "--fast", 720, 480, 8, 9, kI, kBff},
        {"sd625_420_wide.dv", "no-wide=true", "--no-wide", 720, 576, 16, 15, kI, kBff},
        {"sd625_420_wide.dv", "half-size=true", "--half", 360, 288, 64, 45, kP, kNone},
        {"dv50_625.dv", "threads=1", "--threads 1", 720, 576, 16, 15, kI, kBff},
        {"hd720_50.dv", "threads=3", "--threads 3", 1280, 720, 1, 1, kP, kNone},
        {"hd1080_50.dv", "threads=8", "--threads 8", 1920, 1080, 1, 1, kI, kTff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " " + c.props);
        std::vector<uint8_t> want;
        ASSERT_TRUE(ToolDecode(FixturePath(c.clip), c.toolArgs, &want));
        Outcome run;
        RunPipeline(DemuxDecode(FixturePath(c.clip), c.props), &run);
        ASSERT_TRUE(run.errors.empty()) << run.errors[0];
        ASSERT_FALSE(run.pictures.empty());
        EXPECT_EQ(run.AllBytes(), want);
        const GstVideoInfo& info = run.pictures[0].info;
        EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&info), c.width);
        EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&info), c.height);
        EXPECT_EQ(info.par_n, c.parN);
        EXPECT_EQ(info.par_d, c.parD);
        EXPECT_EQ(GST_VIDEO_INFO_INTERLACE_MODE(&info), c.mode);
        EXPECT_EQ(GST_VIDEO_INFO_FIELD_ORDER(&info), c.order);
    }
}

// A stream that changes system and type from frame to frame: each frame has its own caps
// and duration, and times add up.
TEST(Demux, MixedStreamKeepsEachFramesTypeAndTime) {
    REQUIRE_TOOL();
    const std::string file = TempPath("mixed.dv");
    WriteFile(file, Concat({LoadFixture("sd625_420.dv"), LoadFixture("sd525_411.dv"), LoadFixture("hd720_50.dv"),
                            LoadFixture("dv50_625.dv")}));
    std::vector<uint8_t> want;
    ASSERT_TRUE(ToolDecode(file, "", &want));
    Outcome run;
    RunPipeline(DemuxDecode(file), &run);
    ASSERT_TRUE(run.errors.empty()) << run.errors[0];
    ASSERT_EQ(run.pictures.size(), 7u);
    EXPECT_EQ(run.AllBytes(), want);
    const GstClockTime sd525 = FrameTime(1, 30000, 1001), hd = FrameTime(1, 50, 1);
    const GstClockTime pts[] = {0,
                                40 * GST_MSECOND,
                                80 * GST_MSECOND,
                                80 * GST_MSECOND + sd525,
                                80 * GST_MSECOND + FrameTime(2, 30000, 1001),
                                80 * GST_MSECOND + FrameTime(2, 30000, 1001) + hd,
                                120 * GST_MSECOND + FrameTime(2, 30000, 1001) + hd};
    const int heights[] = {576, 576, 480, 480, 720, 576, 576};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(run.pictures[i].pts, pts[i]) << i;
        EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&run.pictures[i].info), heights[i]) << i;
    }
    EXPECT_EQ(run.demuxCaps.size(), 4u);
}

// The demuxer's transfer-loss warning about frame `frame` (null when none): its details.
const GstStructure* LossDetails(const Outcome& run, gint64 frame) {
    for (const GstStructure* d : run.warningDetails) {
        gint64 f = -1;
        if (d && gst_structure_has_field(d, "missing-blocks") && gst_structure_get_int64(d, "frame", &f) && f == frame)
            return d;
    }
    return nullptr;
}

guint DetailUint(const GstStructure* d, const char* field) {
    guint v = 0;
    EXPECT_TRUE(gst_structure_get_uint(d, field, &v)) << field;
    return v;
}

guint64 DetailUint64(const GstStructure* d, const char* field) {
    guint64 v = 0;
    EXPECT_TRUE(gst_structure_get_uint64(d, field, &v)) << field;
    return v;
}

// Non-DV bytes before, between and after frames are skipped and reported with the frame
// that follows them (the trailing ones at the end); a cut-short last frame goes on
// whole-size with its lost macroblocks left out by the decoder.
TEST(Demux, SkipsNonDvBytesAndPassesCutShortFrames) {
    REQUIRE_TOOL();
    const std::vector<uint8_t> clip = LoadFixture("sd625_420.dv");
    const std::vector<uint8_t> f0(clip.begin(), clip.begin() + 144000), f1(clip.begin() + 144000, clip.end());
    const std::string file = TempPath("junk.dv");
    std::vector<uint8_t> cut = f1;
    cut.resize(100000);
    WriteFile(file, Concat({Junk(5000, 1), f0, Junk(333, 2), f1, cut}));
    std::vector<uint8_t> want;
    ASSERT_TRUE(ToolDecode(FixturePath("sd625_420.dv"), "", &want));
    Outcome run;
    RunPipeline(DemuxDecode(file), &run);
    ASSERT_TRUE(run.errors.empty()) << run.errors[0];
    ASSERT_EQ(run.pictures.size(), 3u);
    EXPECT_EQ(Concat({run.pictures[0].bytes, run.pictures[1].bytes}), want);
    EXPECT_EQ(run.pictures[2].pts, 80 * GST_MSECOND);
    EXPECT_TRUE(run.HasWarning("frame 0 at offset 5000: 5000 bytes of non-DV data skipped at offset 0"))
        << run.warnings[0];
    EXPECT_TRUE(run.HasWarning("frame 1 at offset 149333: 333 bytes of non-DV data skipped at offset 149000"));
    // 1250 of 1800 blocks arrived: sequences 0-7 and 50 blocks of sequence 8, whose 41
    // video blocks leave 94 + 3 x 135 macroblocks out.
    EXPECT_TRUE(run.HasWarning("frame 2 at offset 293333: 550 of 1800 DIF blocks missing (cut short)"));
    EXPECT_TRUE(run.HasWarning("frame 2: 499 of 1620 macroblocks damaged"));

    const std::string trailing = TempPath("trailing.dv");
    WriteFile(trailing, Concat({clip, Junk(70, 3)}));
    Outcome run2;
    RunPipeline(DemuxDecode(trailing), &run2);
    EXPECT_EQ(run2.pictures.size(), 2u);
    EXPECT_TRUE(run2.HasWarning("skipped 70 trailing bytes of non-DV data at offset 288000"));
    EXPECT_EQ(run2.warnings.size(), 1u);
}

// Frames that lost blocks in the transfer come out of the demuxer whole-size, every block
// that arrived in its place, lost video blocks marked damaged (STA 0xF), flagged
// corrupted and told on the bus with the counts; the frames around them are untouched.
TEST(Demux, FramesThatLostBlocksStayWholeAndAreReported) {
    REQUIRE_TOOL();
    const std::vector<uint8_t> clip = LoadFixture("sd625_420.dv");
    const std::vector<uint8_t> a(clip.begin(), clip.begin() + 144000), b(clip.begin() + 144000, clip.end());
    std::vector<uint8_t> dropped = a;  // 10,000 bytes (blocks 625-749) lost inside the frame
    dropped.erase(dropped.begin() + 50000, dropped.begin() + 60000);
    std::vector<uint8_t> overwritten = b;  // its first 500 bytes: blocks 0-6 lose their IDs
    const std::vector<uint8_t> noise = RandomBytes(500, 11);
    std::copy(noise.begin(), noise.end(), overwritten.begin());
    const struct {
        const char* name;
        std::vector<uint8_t> stream;
        int damaged;              // the frame that lost blocks
        size_t lostFrom, lostTo;  // the blocks it lost
        guint missing;
        guint64 junkBefore;        // junk reported with the frame after the junk between frames 0 and 1
        guint64 junkDamaged;       // ... and with the damaged frame
        guint damagedMacroblocks;  // what the decoder leaves out (0: the picture is the clean one)
    } cases[] = {
        {"10,000 bytes dropped inside frame 2", Concat({a, Junk(1000, 4), b, dropped, b}), 2, 625, 750, 125, 1000, 0,
         118},
        // Only control and audio blocks are lost: the header and VAUX are refilled from
        // the other sequences and the picture is whole.
        {"the first 500 bytes of frame 1 overwritten", Concat({a, overwritten, a, b}), 1, 0, 7, 7, 560, 560, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = TempPath("lost.dv");
        WriteFile(file, c.stream);
        Outcome run;
        RunPipeline("filesrc location=\"" + file + "\" ! difkitdemux name=demux demux.video ! appsink name=out", &run);
        ASSERT_TRUE(run.errors.empty()) << run.errors[0];
        ASSERT_EQ(run.pictures.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const Picture& p = run.pictures[static_cast<size_t>(i)];
            const std::vector<uint8_t>& clean = i % 2 ? b : a;
            ASSERT_TRUE(p.compressed);
            ASSERT_EQ(p.bytes.size(), 144000u);
            EXPECT_EQ(p.corrupted, i == c.damaged);
            if (i != c.damaged) {
                EXPECT_EQ(p.bytes, clean);
                continue;
            }
            for (size_t k = 0; k < 1800; ++k) {
                const size_t pos = k % 150;
                const bool lost = k >= c.lostFrom && k < c.lostTo, video = pos >= 6 && (pos - 6) % 16 != 0;
                if (!lost) {
                    const auto at = static_cast<std::ptrdiff_t>(80 * k);
                    EXPECT_TRUE(std::equal(clean.begin() + at, clean.begin() + at + 80, p.bytes.begin() + at))
                        << "block " << k;
                } else if (video) {
                    EXPECT_EQ(p.bytes[80 * k + 3] >> 4, 0xF) << "block " << k;
                }
            }
        }
        const GstStructure* d = LossDetails(run, c.damaged);
        ASSERT_TRUE(d) << (run.warnings.empty() ? "no warning" : run.warnings[0]);
        EXPECT_EQ(DetailUint(d, "missing-blocks"), c.missing);
        EXPECT_EQ(DetailUint(d, "blocks"), 1800u);
        EXPECT_EQ(DetailUint(d, "repeated-blocks"), 0u);
        EXPECT_EQ(DetailUint64(d, "junk-bytes"), c.junkDamaged);
        EXPECT_EQ(DetailUint(d, "lost-frames"), 0u);
        const GstStructure* before = LossDetails(run, 1);
        ASSERT_TRUE(before);
        EXPECT_EQ(DetailUint64(before, "junk-bytes"), c.junkBefore);
        EXPECT_FALSE(LossDetails(run, 0));
        EXPECT_FALSE(LossDetails(run, 3));

        // Through the decoder: the untouched frames give the clean pictures, the damaged
        // one shows with only the lost macroblocks left out.
        std::vector<uint8_t> want;
        ASSERT_TRUE(ToolDecode(FixturePath("sd625_420.dv"), "", &want));
        Outcome decoded;
        RunPipeline(DemuxDecode(file), &decoded);
        ASSERT_TRUE(decoded.errors.empty()) << decoded.errors[0];
        ASSERT_EQ(decoded.pictures.size(), 4u);
        const size_t half = want.size() / 2;
        for (int i = 0; i < 4; ++i) {
            if (i == c.damaged && c.damagedMacroblocks > 0) continue;
            const auto from = want.begin() + static_cast<std::ptrdiff_t>(i % 2 ? half : 0);
            EXPECT_TRUE(std::equal(from, from + static_cast<std::ptrdiff_t>(half),
                                   decoded.pictures[static_cast<size_t>(i)].bytes.begin()))
                << "picture " << i;
        }
        EXPECT_EQ(decoded.HasWarning("macroblocks damaged"), c.damagedMacroblocks > 0);
        if (c.damagedMacroblocks > 0) {
            EXPECT_TRUE(decoded.HasWarning("frame " + std::to_string(c.damaged) + ": " +
                                           std::to_string(c.damagedMacroblocks) + " of 1620 macroblocks damaged"));
        }
    }
}

// Input that is not DV ends with an error message, never a crash or a hang.
TEST(Demux, RefusesInputWithoutDv) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"garbage", Junk(1u << 21), "Not DV data"},
        {"random, under a megabyte", RandomBytes(300000, 5), "Not DV data"},
        {"short", Junk(1000), "No DV frames"},
        {"empty", {}, "Empty input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = TempPath(std::string(c.name) + ".dv");
        WriteFile(file, c.bytes);
        Outcome run;
        RunPipeline(DemuxDecode(file), &run);
        EXPECT_TRUE(run.pictures.empty());
        ASSERT_FALSE(run.errors.empty());
        EXPECT_NE(run.errors[0].find(c.error), std::string::npos) << run.errors[0];
    }
}

// Frames the reader can see were lost are counted: a frame's worth of junk between two
// frames, and a last frame of too few blocks to pass on.
TEST(Demux, CountsLostFrames) {
    const std::vector<uint8_t> clip = LoadFixture("sd625_420.dv");
    const std::string file = TempPath("lostframes.dv");
    const std::vector<uint8_t> stub(clip.begin(), clip.begin() + 5000);
    WriteFile(file, Concat({clip, RandomBytes(144000, 12), clip, stub}));
    Outcome run;
    RunPipeline("filesrc location=\"" + file + "\" ! difkitdemux name=demux demux.video ! appsink name=out", &run);
    ASSERT_TRUE(run.errors.empty()) << run.errors[0];
    EXPECT_EQ(run.pictures.size(), 4u);
    const GstStructure* d = LossDetails(run, 2);
    ASSERT_TRUE(d);
    EXPECT_EQ(DetailUint(d, "lost-frames"), 1u);
    EXPECT_EQ(DetailUint64(d, "junk-bytes"), 144000u);
    EXPECT_EQ(DetailUint(d, "missing-blocks"), 0u);
    EXPECT_TRUE(
        run.HasWarning("frame 2 at offset 432000: 144000 bytes of non-DV data skipped at offset 288000; "
                       "1 frame lost before it"));
    EXPECT_TRUE(run.HasWarning("1 frame lost at the end")) << run.warnings.back();
}

// The frames out of the demuxer's video pad when `stream` is pushed in buffers of the
// given sizes (cycled; 0: in one buffer).
std::vector<std::vector<uint8_t>> DemuxInBuffers(const std::vector<uint8_t>& stream, const std::vector<size_t>& sizes) {
    GstHarness* h = gst_harness_new_with_padnames("difkitdemux", "sink", nullptr);
    g_signal_connect(h->element, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer harness) {
                         if (std::string(GST_PAD_NAME(pad)) == "video")
                             gst_harness_add_element_src_pad(static_cast<GstHarness*>(harness), pad);
                     }),
                     h);
    gst_harness_set_src_caps_str(h, "video/x-dv, systemstream=(boolean)true");
    size_t next = 0;
    for (size_t at = 0; at < stream.size(); ++next) {
        const size_t n = sizes.empty() ? stream.size() : std::min(sizes[next % sizes.size()], stream.size() - at);
        EXPECT_EQ(gst_harness_push(h, gst_buffer_new_memdup(stream.data() + at, n)), GST_FLOW_OK) << at;
        at += n;
    }
    gst_harness_push_event(h, gst_event_new_eos());  // false: the audio pads are not linked
    std::vector<std::vector<uint8_t>> frames;
    while (GstBuffer* b = gst_harness_try_pull(h)) {
        GstMapInfo map;
        EXPECT_TRUE(gst_buffer_map(b, &map, GST_MAP_READ));
        frames.emplace_back(map.data, map.data + map.size);
        gst_buffer_unmap(b, &map);
        gst_buffer_unref(b);
    }
    gst_harness_teardown(h);
    return frames;
}

// The same frames whatever the sizes of the buffers upstream pushes, from one byte on.
TEST(Demux, FramesDoNotDependOnBufferSizes) {
    const std::vector<uint8_t> clip = LoadFixture("sd625_420.dv");
    std::vector<uint8_t> dropped(clip.begin(), clip.begin() + 144000);
    dropped.erase(dropped.begin() + 50000, dropped.begin() + 60000);
    const std::vector<uint8_t> stream = Concat({Junk(3000, 8), clip, RandomBytes(1000, 8), dropped, clip});
    const std::vector<std::vector<uint8_t>> whole = DemuxInBuffers(stream, {});
    ASSERT_EQ(whole.size(), 5u);
    std::mt19937 rng(3);
    std::vector<size_t> sizes = {1, 1, 79, 80, 81, 511, 512, 513};
    for (int i = 0; i < 200; ++i) sizes.push_back(1 + rng() % 20000);
    EXPECT_TRUE(DemuxInBuffers(stream, sizes) == whole);
}

// Random data pushed buffer after buffer is refused with one error: the buffers after it
// fail without another message, and so does the end of the stream.
TEST(Demux, RefusesRandomDataOnce) {
    GstHarness* h = gst_harness_new_with_padnames("difkitdemux", "sink", nullptr);
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(h->element, bus);
    gst_harness_set_src_caps_str(h, "video/x-dv, systemstream=(boolean)true");
    const std::vector<uint8_t> random = RandomBytes(4096 * 400, 9);
    int refused = 0;
    for (size_t at = 0; at < random.size(); at += 4096)
        refused += gst_harness_push(h, gst_buffer_new_memdup(random.data() + at, 4096)) == GST_FLOW_ERROR;
    EXPECT_TRUE(gst_harness_push_event(h, gst_event_new_eos()));
    Outcome run;
    Collect(bus, &run);
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_NE(run.errors[0].find("Not DV data."), std::string::npos) << run.errors[0];
    // Refused once a megabyte held no run of DIF blocks: the buffers from there on.
    EXPECT_GT(refused, 100);
    EXPECT_LT(refused, 400 - 256 + 2);
    gst_harness_teardown(h);
    gst_object_unref(bus);
}

// Every frame of a long run of damaged frames (every other one after junk) is counted, but
// the warnings come at most ten in a row, then one per 25 frames summing up the frames
// between.
TEST(Demux, LossWarningsAreRateLimitedAndSumUp) {
    const std::vector<uint8_t> clip = LoadFixture("sd625_420.dv");
    std::vector<uint8_t> stream;
    for (int i = 0; i < 40; ++i) stream = Concat({stream, Junk(100, static_cast<uint8_t>(i)), clip});
    const std::string file = TempPath("lossy.dv");
    WriteFile(file, stream);
    Outcome run;
    RunPipeline("filesrc location=\"" + file + "\" ! difkitdemux name=demux demux.video ! appsink name=out", &run);
    ASSERT_TRUE(run.errors.empty()) << run.errors[0];
    EXPECT_EQ(run.pictures.size(), 80u);
    guint frames = 0;
    guint64 junk = 0;
    size_t warnings = 0;
    for (const GstStructure* d : run.warningDetails) {
        if (!d || !gst_structure_has_field(d, "missing-blocks")) continue;
        ++warnings;
        frames += DetailUint(d, "frames");
        junk += DetailUint64(d, "junk-bytes");
    }
    EXPECT_EQ(frames, 40u);  // the frames after the junk
    EXPECT_EQ(junk, 4000u);
    EXPECT_LE(warnings, 10u + 80u / 25u + 1u);  // ten, one per 25 frames read, and the rest at the end
    EXPECT_TRUE(run.HasWarning(" with loss)")) << run.warnings.back();
}

// Seeks in time and in frames, before and after the whole stream was read once, in a
// stream of one type, in a mixed one and in one with junk between frames.
TEST(Demux, SeeksInTimeAndFrames) {
    const std::vector<uint8_t> sd625 = LoadFixture("sd625_420.dv"), sd525 = LoadFixture("sd525_411.dv");
    const std::string uniform = TempPath("ten.dv");
    WriteFile(uniform, Concat({sd625, sd625, sd625, sd625, sd625}));
    const std::string mixed = TempPath("mixed6.dv");
    WriteFile(mixed, Concat({sd625, sd525, sd625}));
    const std::string junky = TempPath("junky.dv");  // frames 2 and 4 after junk
    WriteFile(junky, Concat({sd625, Junk(1000, 5), sd625, Junk(500, 6), RandomBytes(300, 7), sd625}));
    const GstClockTime f525 = FrameTime(1, 30000, 1001);

    const GstSeekFlags flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    const struct {
        const char* name;
        std::string file;
        GstFormat format;
        gint64 position;
        bool readFirst;  // play to the end before seeking
        size_t pictures;
        GstClockTime firstPts;
        int firstHeight;
    } cases[] = {
        {"time", uniform, GST_FORMAT_TIME, 280 * GST_MSECOND, false, 3, 280 * GST_MSECOND, 576},
        // The frame that holds the position comes first, clipped to the segment's start.
        {"inside a frame", uniform, GST_FORMAT_TIME, 290 * GST_MSECOND, false, 3, 290 * GST_MSECOND, 576},
        {"frames", uniform, GST_FORMAT_DEFAULT, 5, false, 5, 200 * GST_MSECOND, 576},
        {"back to the start", uniform, GST_FORMAT_TIME, 0, true, 10, 0, 576},
        {"mixed, into 525", mixed, GST_FORMAT_TIME, static_cast<gint64>(80 * GST_MSECOND + f525), true, 3,
         80 * GST_MSECOND + f525, 480},
        {"mixed, frames", mixed, GST_FORMAT_DEFAULT, 4, true, 2, 80 * GST_MSECOND + FrameTime(2, 30000, 1001), 576},
        {"junk between frames, frames", junky, GST_FORMAT_DEFAULT, 3, true, 3, 120 * GST_MSECOND, 576},
        {"junk between frames, time", junky, GST_FORMAT_TIME, 170 * GST_MSECOND, true, 2, 170 * GST_MSECOND, 576},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome run;
        bool seeked = false;
        RunPipeline(DemuxDecode(c.file), &run, [&](GstElement* pipeline) {
            if (c.readFirst) {
                // Read the whole stream once in PAUSED through a frame-stepping-free path:
                // a seek to the end builds the index, then back.
                gst_element_set_state(pipeline, GST_STATE_PLAYING);
                GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
                while (GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GST_SECOND)) gst_sample_unref(s);
                gst_object_unref(sink);
                gst_element_set_state(pipeline, GST_STATE_PAUSED);
                gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND);
            }
            seeked = gst_element_seek_simple(pipeline, c.format, flags, c.position);
            gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND);
        });
        ASSERT_TRUE(seeked);
        ASSERT_TRUE(run.errors.empty()) << run.errors[0];
        // The preroll picture of the start may come before the seek's pictures.
        size_t first = 0;
        while (first < run.pictures.size() && run.pictures[first].pts != c.firstPts) ++first;
        ASSERT_LT(first, run.pictures.size());
        EXPECT_EQ(run.pictures.size() - first, c.pictures);
        EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&run.pictures[first].info), c.firstHeight);
    }
}

// decodebin picks the plugin's elements for raw DV and for DV in QuickTime, DV100 too.
TEST(Autoplug, DecodebinUsesTheDemuxerAndDecoder) {
    REQUIRE_TOOL();
    std::vector<std::string> inputs = {FixturePath("hd1080_50.dv"), FixturePath("dv50_525.dv")};
    if (difkit_test::HaveFfmpeg()) {
        const std::string mov = TempPath("auto.mov");
        ASSERT_EQ(difkit_test::RunCommand("ffmpeg -v error -y -f dv -i '" + FixturePath("hd720_60.dv") +
                                          "' -map 0:v -c copy '" + mov + "' 2>&1"),
                  0);
        inputs.push_back(mov);
    }
    for (const std::string& file : inputs) {
        SCOPED_TRACE(file);
        std::vector<uint8_t> want;
        ASSERT_TRUE(ToolDecode(file, "", &want));
        Outcome run;
        RunPipeline("filesrc location=\"" + file + "\" ! decodebin ! video/x-raw ! appsink name=out", &run);
        ASSERT_TRUE(run.errors.empty()) << run.errors[0];
        EXPECT_EQ(run.AllBytes(), want);
    }
}

// Every channel pair on its own pad: the samples of `difkit audio --pair`, timed with
// their frames; a cut-short last frame still gives its (concealed) sound, as the tool's.
TEST(Demux, AudioPadsGiveTheToolsSamples) {
    REQUIRE_TOOL();
    const std::vector<uint8_t> clip = LoadFixture("sd625_420.dv");
    const std::string cut = TempPath("cut.dv");
    WriteFile(cut, Concat({clip, std::vector<uint8_t>(clip.begin(), clip.begin() + 100000)}));
    const struct {
        std::string file;
        int pair;
        int rate;
        size_t buffers;
        int fpsN, fpsD;
    } cases[] = {
        {FixturePath("sd625_420.dv"), 0, 48000, 2, 25, 1},
        {FixturePath("sd625_420_32k.dv"), 0, 32000, 2, 25, 1},
        {FixturePath("sd525_411.dv"), 0, 48000, 2, 30000, 1001},
        {FixturePath("sd525_411_12bit.dv"), 0, 32000, 0, 30000, 1001},
        {FixturePath("sd525_411_12bit.dv"), 1, 32000, 0, 30000, 1001},
        {FixturePath("dv50_625.dv"), 0, 48000, 2, 25, 1},
        {FixturePath("dv50_525.dv"), 0, 48000, 2, 30000, 1001},
        {FixturePath("hd1080_50.dv"), 0, 48000, 1, 25, 1},
        {FixturePath("hd1080_60.dv"), 0, 48000, 1, 30000, 1001},
        {cut, 0, 48000, 3, 25, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " pair " + std::to_string(c.pair));
        std::vector<uint8_t> want;
        ASSERT_TRUE(ToolAudio(c.file, c.pair, &want));
        Outcome run;
        RunPipeline("filesrc location=\"" + c.file + "\" ! difkitdemux name=demux demux.audio_" +
                        std::to_string(c.pair) + " ! appsink name=out",
                    &run);
        ASSERT_TRUE(run.errors.empty()) << run.errors[0];
        ASSERT_FALSE(run.pictures.empty());
        if (c.buffers) {
            EXPECT_EQ(run.pictures.size(), c.buffers);
        }
        EXPECT_EQ(run.AllBytes(), want);
        for (size_t i = 0; i < run.pictures.size(); ++i) {
            EXPECT_TRUE(run.pictures[i].audio);
            EXPECT_EQ(run.pictures[i].rate, c.rate);
            EXPECT_EQ(run.pictures[i].channels, 2);
            EXPECT_EQ(run.pictures[i].pts, FrameTime(static_cast<int64_t>(i), c.fpsN, c.fpsD));
        }
    }
}

// A change of sample rate between frames is a change of caps on the pair's pad.
TEST(Demux, AudioRateChangeRenegotiates) {
    const std::string file = TempPath("rates.dv");
    WriteFile(file, Concat({LoadFixture("sd625_420.dv"), LoadFixture("sd625_420_32k.dv")}));
    Outcome run;
    RunPipeline("filesrc location=\"" + file + "\" ! difkitdemux name=demux demux.audio_0 ! appsink name=out", &run);
    ASSERT_TRUE(run.errors.empty()) << run.errors[0];
    ASSERT_EQ(run.pictures.size(), 4u);
    const int rates[] = {48000, 48000, 32000, 32000};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(run.pictures[i].rate, rates[i]);
        EXPECT_EQ(run.pictures[i].bytes.size(), static_cast<size_t>(rates[i] / 25 * 4));
    }
}

// A seek with a stop position ends the stream there.
TEST(Demux, SeekStopEndsTheStream) {
    const std::vector<uint8_t> sd625 = LoadFixture("sd625_420.dv");
    const std::string file = TempPath("ten-stop.dv");
    WriteFile(file, Concat({sd625, sd625, sd625, sd625, sd625}));
    Outcome run;
    bool seeked = false;
    RunPipeline(DemuxDecode(file), &run, [&](GstElement* pipeline) {
        seeked = gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME,
                                  static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                  GST_SEEK_TYPE_SET, static_cast<gint64>(80 * GST_MSECOND), GST_SEEK_TYPE_SET,
                                  static_cast<gint64>(200 * GST_MSECOND));
        gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND);
    });
    ASSERT_TRUE(seeked);
    ASSERT_TRUE(run.errors.empty()) << run.errors[0];
    EXPECT_TRUE(run.eos);
    std::vector<GstClockTime> pts;
    for (const auto& p : run.pictures) pts.push_back(p.pts);
    // The preroll picture of the start may come first.
    if (!pts.empty() && pts[0] == 0) pts.erase(pts.begin());
    EXPECT_EQ(pts, (std::vector<GstClockTime>{80 * GST_MSECOND, 120 * GST_MSECOND, 160 * GST_MSECOND}));
}

// Duration in time and frames, and seekability, from the stream's size and its frames.
TEST(Demux, AnswersDurationAndSeekingQueries) {
    const std::vector<uint8_t> sd625 = LoadFixture("sd625_420.dv");
    const std::string file = TempPath("ten-q.dv");
    WriteFile(file, Concat({sd625, sd625, sd625, sd625, sd625}));
    Outcome run;
    gint64 time = -1, frames = -1;
    gboolean seekable = FALSE;
    RunPipeline(DemuxDecode(file), &run, [&](GstElement* pipeline) {
        EXPECT_TRUE(gst_element_query_duration(pipeline, GST_FORMAT_TIME, &time));
        GstElement* demux = gst_bin_get_by_name(GST_BIN(pipeline), "demux");
        EXPECT_TRUE(gst_element_query_duration(demux, GST_FORMAT_DEFAULT, &frames));
        GstQuery* q = gst_query_new_seeking(GST_FORMAT_TIME);
        EXPECT_TRUE(gst_element_query(demux, q));
        gst_query_parse_seeking(q, nullptr, &seekable, nullptr, nullptr);
        gst_query_unref(q);
        gst_object_unref(demux);
    });
    EXPECT_EQ(time, static_cast<gint64>(400 * GST_MSECOND));
    EXPECT_EQ(frames, 10);
    EXPECT_TRUE(seekable);
    EXPECT_EQ(run.pictures.size(), 10u);
}

// Damaged macroblocks: the frame is shown and a warning gives the count; frames that
// cannot be decoded (every macroblock damaged, too short, no whole DIF sequence) are
// dropped with a QoS message; random bytes never crash the decoder.
TEST(Decoder, DamagedAndUndecodableFrames) {
    const std::vector<uint8_t> clip = LoadFixture("sd625_420.dv");
    const std::vector<uint8_t> good(clip.begin(), clip.begin() + 144000);
    std::vector<uint8_t> damaged = good;
    for (int m : {3, 100, 700}) damaged[difkit::DVDifOffsets150[m]] |= 0x10;
    std::vector<uint8_t> dead = good;
    for (int m = 0; m < 1620; ++m) dead[difkit::DVDifOffsets150[m]] |= 0x10;
    const std::vector<uint8_t> tiny(good.begin(), good.begin() + 100);
    const std::vector<uint8_t> partial(good.begin(), good.begin() + 5000);
    const std::vector<uint8_t> random = Junk(144000);

    GstHarness* h = gst_harness_new("difkitdec");
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(h->element, bus);
    gst_harness_set_src_caps_str(h, "video/x-dv, systemstream=(boolean)false");
    gst_harness_set_sink_caps_str(h, "video/x-raw, format=UYVY");
    const std::vector<uint8_t>* frames[] = {&damaged, &dead, &tiny, &partial, &random, &good};
    int i = 0;
    for (const std::vector<uint8_t>* f : frames) {
        GstBuffer* in = gst_buffer_new_memdup(f->data(), f->size());
        GST_BUFFER_PTS(in) = static_cast<GstClockTime>(i++) * 40 * GST_MSECOND;
        GST_BUFFER_DURATION(in) = 40 * GST_MSECOND;
        EXPECT_EQ(gst_harness_push(h, in), GST_FLOW_OK);
    }
    Outcome run;
    Collect(bus, &run);
    std::vector<GstClockTime> pts;
    while (GstBuffer* b = gst_harness_try_pull(h)) {
        pts.push_back(GST_BUFFER_PTS(b));
        gst_buffer_unref(b);
    }
    // The damaged frame first, the good one last; random bytes may decode as damage.
    ASSERT_GE(pts.size(), 2u);
    EXPECT_EQ(pts.front(), 0u);
    EXPECT_EQ(pts.back(), 5 * 40 * GST_MSECOND);
    EXPECT_EQ(run.qosMessages + static_cast<int>(pts.size()), 6);
    EXPECT_GE(run.qosMessages, 3);
    ASSERT_FALSE(run.warningDetails.empty());
    guint count = 0;
    ASSERT_TRUE(run.warningDetails[0] && gst_structure_get_uint(run.warningDetails[0], "damaged-macroblocks", &count));
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(run.HasWarning("frame 0: 3 of 1620 macroblocks damaged")) << run.warnings[0];
    gst_harness_teardown(h);
    gst_object_unref(bus);
}

// Concealment: damaged macroblocks show the previous frame's (or a checker), the same
// pictures as `difkit decode --conceal` / `--highlight`; a frame damaged everywhere is
// then shown too.
TEST(Decoder, ConcealPropertyMatchesTheTool) {
    REQUIRE_TOOL();
    const std::vector<uint8_t> clip = LoadFixture("sd625_420.dv");
    std::vector<uint8_t> spots(clip.begin() + 144000, clip.end());
    for (int seg = 3; seg < 12 * 27; seg += 7)
        for (int m = 5 * seg; m < 5 * seg + 5; ++m)
            spots[difkit::DVDifOffsets150[m]] = static_cast<uint8_t>(spots[difkit::DVDifOffsets150[m]] | 0xF0);
    std::vector<uint8_t> dead(clip.begin(), clip.begin() + 144000);
    for (int m = 0; m < 1620; ++m) dead[difkit::DVDifOffsets150[m]] |= 0xF0;
    const std::string file = TempPath("conceal.dv");
    WriteFile(file, Concat({std::vector<uint8_t>(clip.begin(), clip.begin() + 144000), spots, dead}));
    for (const auto& c : {std::make_pair("previous", "--conceal"), std::make_pair("highlight", "--highlight")}) {
        SCOPED_TRACE(c.first);
        std::vector<uint8_t> want;
        ASSERT_TRUE(ToolDecode(file, c.second, &want));
        Outcome run;
        RunPipeline(DemuxDecode(file, std::string("conceal=") + c.first), &run);
        ASSERT_TRUE(run.errors.empty()) << run.errors[0];
        EXPECT_EQ(run.pictures.size(), 3u);
        EXPECT_EQ(run.AllBytes(), want);
        EXPECT_EQ(run.qosMessages, 0);
        EXPECT_EQ(run.warnings.size(), 2u);
    }
}

}  // namespace

// LeakSanitizer builds: GLib keeps a few process-lifetime allocations that even
// gst_deinit() does not free; they are not the plugin's.
extern "C" const char* __lsan_default_suppressions();
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\n";
}

int main(int argc, char** argv) {
    // Hermetic: this build's plugin, and a registry of this run only.
    char tmpl[] = "/tmp/difkit-gst-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    g_tmp = tmpl;
    setenv("GST_REGISTRY", (g_tmp + "/registry.bin").c_str(), 1);
    setenv("GST_PLUGIN_PATH", DIFKIT_GST_PLUGIN_DIR, 1);
    setenv("GST_REGISTRY_FORK", "no", 1);
    gst_init(&argc, &argv);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = 1;
    if (GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), "difkit")) {
        gst_object_unref(plugin);
        rc = RUN_ALL_TESTS();
    } else {
        std::fprintf(stderr, "the difkit plugin was not found in %s\n", DIFKIT_GST_PLUGIN_DIR);
    }
    difkit_test::RunCommand("rm -rf '" + g_tmp + "'");
    gst_deinit();
    return rc;
}
