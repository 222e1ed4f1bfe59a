// SPDX-License-Identifier: BSD-2-Clause
// DV in a container, written through libavformat (loaded by support/avlib when the first
// container is written).
#include "output/container_writer.h"

#include <cstdio>
#include <cstring>

#include "audio/audio_decode.h"
#include "output/output_file.h"
#include "support/failure.h"
#include "support/frame_desc.h"

#if DIFKIT_HAVE_AVFORMAT
#include "support/avlib/av_loader.h"
#endif

namespace difkit_cli {

using namespace difkit_support;

std::string ContainerFormatOf(const std::string& name) {
    if (HasExtension(name, ".mov")) return "mov";
    if (HasExtension(name, ".mkv")) return "matroska";
    if (HasExtension(name, ".avi")) return "avi";
    return "";
}

#if DIFKIT_HAVE_AVFORMAT

namespace {

std::string AvError(const AvFunctions& av, int e) {
    char s[AV_ERROR_MAX_STRING_SIZE] = {};
    av.av_strerror(e, s, sizeof s);
    return s;
}

std::string Two(int v) {
    char s[16];
    std::snprintf(s, sizeof s, "%02d", v);
    return s;
}

AVPixelFormat PixelFormatOf(int typeByte) {
    if (typeByte == 0x00) return AV_PIX_FMT_YUV420P;
    if (typeByte == 0x02 || typeByte == 0x03) return AV_PIX_FMT_YUV411P;
    return AV_PIX_FMT_YUV422P;
}

}  // namespace

struct ContainerWriter::State {
    explicit State(const AvFunctions& functions) : av(functions) {}
    // Here rather than in ~ContainerWriter, so that a constructor that throws frees what it
    // made too.
    ~State() {
        av.av_packet_free(&packet);
        if (ctx) {
            if (ctx->pb) {
                av.av_freep(&ctx->pb->buffer);
                av.avio_context_free(&ctx->pb);
            }
            av.avformat_free_context(ctx);
        }
    }

    const AvFunctions& av;
    std::unique_ptr<OutputFile> file;
    ContainerInfo info;
    AVFormatContext* ctx = nullptr;
    AVPacket* packet = nullptr;
    AVStream* video = nullptr;
    std::vector<AVStream*> audio;  // one per channel pair
    FrameDesc first;
    int64_t frames = 0;
    std::vector<int64_t> samples;  // written per audio track
    std::unique_ptr<difkit::DVAudioFrame> sound = std::make_unique<difkit::DVAudioFrame>();
    std::vector<int16_t> pcm;
    bool started = false;

    void Start(const uint8_t* frame, uint32_t size);
    void AddStreams();
    void SetMetadata();
    void WriteAudio();
    void Write(AVStream* st, const void* data, size_t bytes, int64_t pts, int64_t duration);
};

namespace {

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int WritePacket(void* opaque, const uint8_t* buf, int size) {
#else
int WritePacket(void* opaque, uint8_t* buf, int size) {
#endif
    FILE* f = static_cast<OutputFile*>(opaque)->get();
    return std::fwrite(buf, 1, size_t(size), f) == size_t(size) ? size : AVERROR(EIO);
}

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
    FILE* f = static_cast<OutputFile*>(opaque)->get();
    if (whence & AVSEEK_SIZE) {
        const long here = std::ftell(f);
        if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return AVERROR(EIO);
        const long size = std::ftell(f);
        std::fseek(f, here, SEEK_SET);
        return size;
    }
    whence &= ~AVSEEK_FORCE;
    if (std::fseek(f, long(offset), whence) != 0) return AVERROR(EIO);
    return std::ftell(f);
}

}  // namespace

bool HaveContainerOutput() { return true; }

void LoadContainerOutput(const std::string& name) { AvLibraries(name + ": writing MOV/MKV/AVI"); }

ContainerWriter::ContainerWriter(const std::string& name, const ContainerInfo& info)
    : s_(std::make_unique<State>(AvLibraries(name + ": writing MOV/MKV/AVI"))) {
    const AvFunctions& av = s_->av;
    s_->info = info;
    s_->file = std::make_unique<OutputFile>(name, true);
    if (av.avformat_alloc_output_context2(&s_->ctx, nullptr, info.format.c_str(), nullptr) < 0 || !s_->ctx)
        throw Failure(kExitFailure, name + ": libavformat cannot write " + info.format);
    constexpr int kBuffer = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av.av_malloc(kBuffer));
    s_->ctx->pb =
        buffer ? av.avio_alloc_context(buffer, kBuffer, 1, s_->file.get(), nullptr, WritePacket, SeekFile) : nullptr;
    if (!s_->ctx->pb) {
        av.av_free(buffer);
        throw Failure(kExitFailure, "out of memory");
    }
    s_->ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    s_->packet = av.av_packet_alloc();
    if (!s_->packet) throw Failure(kExitFailure, "out of memory");
}

ContainerWriter::~ContainerWriter() = default;

void ContainerWriter::State::AddStreams() {
    const std::string& name = file->name();
    video = av.avformat_new_stream(ctx, nullptr);
    if (!video) throw Failure(kExitFailure, "out of memory");
    AVCodecParameters* v = video->codecpar;
    v->codec_type = AVMEDIA_TYPE_VIDEO;
    v->codec_id = AV_CODEC_ID_DVVIDEO;
    v->width = first.codedWidth;
    v->height = first.codedHeight;
    v->format = PixelFormatOf(first.typeByte);
    v->field_order = first.progressive ? AV_FIELD_PROGRESSIVE : first.fieldOrder == "tff" ? AV_FIELD_TT : AV_FIELD_BB;
    int num = 0, den = 0;
    if (PixelAspect(first, false, &num, &den))
        v->sample_aspect_ratio = video->sample_aspect_ratio = AVRational{num, den};
    if (first.rate.num <= 0) throw Failure(kExitFailure, name + ": the first frame has no frame rate");
    video->time_base = AVRational{int(first.rate.den), int(first.rate.num)};
    video->avg_frame_rate = video->r_frame_rate = AVRational{int(first.rate.num), int(first.rate.den)};
    for (int p = 0; p < info.audioPairs; ++p) {
        AVStream* a = av.avformat_new_stream(ctx, nullptr);
        if (!a) throw Failure(kExitFailure, "out of memory");
        AVCodecParameters* c = a->codecpar;
        c->codec_type = AVMEDIA_TYPE_AUDIO;
        c->codec_id = AV_CODEC_ID_PCM_S16LE;
        c->sample_rate = info.audioRate;
        av.av_channel_layout_default(&c->ch_layout, 2);
        c->bits_per_coded_sample = 16;
        c->block_align = 4;
        c->bit_rate = int64_t(info.audioRate) * 32;
        a->time_base = AVRational{1, info.audioRate};
        audio.push_back(a);
    }
    samples.assign(audio.size(), 0);
}

// The time code where the container keeps one (a QuickTime time code track, a Matroska
// tag) and the recording date and time as the creation time (the camera's clock, without
// a time zone; AVI keeps the date).
void ContainerWriter::State::SetMetadata() {
    const difkit::DVTimecode& tc = info.timecode;
    if (tc.valid) {
        const std::string text =
            Two(tc.hours) + ":" + Two(tc.minutes) + ":" + Two(tc.seconds) + (tc.dropFrame ? ";" : ":") + Two(tc.frames);
        av.av_dict_set(&ctx->metadata, "timecode", text.c_str(), 0);
    }
    const difkit::DVRecordingDate& r = info.recording;
    if (r.dateValid) {
        const std::string date = std::to_string(r.year) + "-" + Two(r.month) + "-" + Two(r.day);
        const std::string time = r.timeValid ? Two(r.hours) + ":" + Two(r.minutes) + ":" + Two(r.seconds) : "00:00:00";
        if (info.format == "avi") av.av_dict_set(&ctx->metadata, "date", date.c_str(), 0);
        else av.av_dict_set(&ctx->metadata, "creation_time", (date + "T" + time + ".000000Z").c_str(), 0);
    }
}

void ContainerWriter::State::Start(const uint8_t* frame, uint32_t size) {
    first = DescribeFrame(frame, size);
    if (!first.known) throw Failure(kExitFailure, file->name() + ": the first frame is not of a known DV type");
    AddStreams();
    SetMetadata();
    const int e = av.avformat_write_header(ctx, nullptr);
    if (e < 0) throw Failure(kExitFailure, file->name() + ": cannot start the container: " + AvError(av, e));
    started = true;
}

void ContainerWriter::State::Write(AVStream* st, const void* data, size_t bytes, int64_t pts, int64_t duration) {
    av.av_packet_unref(packet);
    if (av.av_new_packet(packet, int(bytes)) < 0) throw Failure(kExitFailure, "out of memory");
    std::memcpy(packet->data, data, bytes);
    packet->stream_index = st->index;
    packet->pts = packet->dts = pts;
    packet->duration = duration;
    packet->flags |= AV_PKT_FLAG_KEY;
    const AVRational from =
        st == video ? AVRational{int(first.rate.den), int(first.rate.num)} : AVRational{1, info.audioRate};
    av.av_packet_rescale_ts(packet, from, st->time_base);
    const int e = av.av_interleaved_write_frame(ctx, packet);
    if (e < 0) throw Failure(kExitFailure, file->name() + ": write error: " + AvError(av, e));
}

// Each track's samples of the frame: the pair's own when present at the track's rate,
// else silence of one frame period, so the tracks keep the pictures' time.
void ContainerWriter::State::WriteAudio() {
    if (audio.empty()) return;
    const int64_t per = int64_t(info.audioRate) * first.rate.den;
    const int64_t period = ((frames + 1) * per) / first.rate.num - (frames * per) / first.rate.num;
    for (size_t p = 0; p < audio.size(); ++p) {
        const difkit::DVAudioPair& pair = sound->pair[p];
        const bool use = int(p) < sound->pairSlots && pair.present && pair.sampleRate == info.audioRate;
        const int64_t n = use ? pair.samples : period;
        pcm.assign(size_t(n) * 2, 0);
        if (use) std::memcpy(pcm.data(), pair.pcm, size_t(n) * 4);
        Write(audio[p], pcm.data(), pcm.size() * 2, samples[p], n);
        samples[p] += n;
    }
}

void ContainerWriter::Add(const uint8_t* frame, uint32_t size) {
    State& s = *s_;
    if (!s.started) s.Start(frame, size);
    const FrameDesc d = DescribeFrame(frame, size);
    if (d.known && (d.typeByte != s.first.typeByte || size != s.first.frameBytes))
        throw Failure(kExitFailure, s.file->name() + ": frame " + std::to_string(s.frames) + " is " + d.typeName +
                                        ", the file holds " + s.first.typeName +
                                        "; one container holds one DV type (split at --at format)");
    if (size != s.first.frameBytes)
        throw Failure(kExitFailure, s.file->name() + ": frame " + std::to_string(s.frames) + " is not a whole frame");
    s.Write(s.video, frame, size, s.frames, 1);
    difkit::DVDecodeAudio(frame, size, s.sound.get());
    s.WriteAudio();
    ++s.frames;
}

void ContainerWriter::Commit() {
    State& s = *s_;
    if (!s.started) throw Failure(kExitFailure, s.file->name() + ": no frame to write");
    int e = s.av.av_write_trailer(s.ctx);
    if (e >= 0) s.av.avio_flush(s.ctx->pb);
    if (e >= 0 && s.ctx->pb->error < 0) e = s.ctx->pb->error;
    if (e < 0) throw Failure(kExitFailure, s.file->name() + ": cannot complete the container: " + AvError(s.av, e));
    s.file->Commit();
}

#else

struct ContainerWriter::State {};

bool HaveContainerOutput() { return false; }
void LoadContainerOutput(const std::string&) {}

ContainerWriter::ContainerWriter(const std::string& name, const ContainerInfo&) {
    throw Failure(kExitFailure, name + ": this build writes raw DV only (.dv, .dif); containers need libavformat");
}
ContainerWriter::~ContainerWriter() = default;
void ContainerWriter::Add(const uint8_t*, uint32_t) {}
void ContainerWriter::Commit() {}

#endif

}  // namespace difkit_cli
