// DV video inside AVI, QuickTime/MOV and Matroska files, read through libavformat's
// demuxers: every packet of the DV video stream is one frame.
#include "support/failure.h"
#include "support/input/frame_source.h"

#if DIFKIT_HAVE_AVFORMAT
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace difkit_support {
namespace {

class ContainerSource : public FrameSource {
public:
    explicit ContainerSource(const std::string& path) : name_(path) {
        av_log_set_level(AV_LOG_QUIET);
        if (avformat_open_input(&ctx_, path.c_str(), nullptr, nullptr) < 0) {
            ctx_ = nullptr;
            throw Failure(kExitNotDV, path + ": not DV data and not a container libavformat can read");
        }
        try {
            FindStream(path);
        } catch (...) {
            avformat_close_input(&ctx_);
            throw;
        }
    }
    ~ContainerSource() override {
        av_packet_free(&packet_);
        if (ctx_) avformat_close_input(&ctx_);
    }

    void FindStream(const std::string& path) {
        if (avformat_find_stream_info(ctx_, nullptr) < 0)
            throw Failure(kExitNotDV, path + ": cannot read the container's streams");
        for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
            if (ctx_->streams[i]->codecpar->codec_id == AV_CODEC_ID_DVVIDEO) {
                stream_ = static_cast<int>(i);
                break;
            }
        }
        if (stream_ < 0)
            throw Failure(kExitNotDV, path + ": the " + std::string(ctx_->iformat->name) +
                                          " file has no DV video stream");
        packet_ = av_packet_alloc();
        if (!packet_) throw Failure(kExitFailure, path + ": out of memory");
        container_ = ctx_->iformat->long_name ? ctx_->iformat->long_name : ctx_->iformat->name;
        estimated_ = ctx_->streams[stream_]->nb_frames;
    }

    bool Next(Frame* frame) override {
        while (av_read_frame(ctx_, packet_) >= 0) {
            if (packet_->stream_index != stream_ || packet_->size <= 0) {
                av_packet_unref(packet_);
                continue;
            }
            frame->data.assign(packet_->data, packet_->data + packet_->size);
            frame->offset = packet_->pos >= 0 ? static_cast<uint64_t>(packet_->pos) : UINT64_MAX;
            frame->expected = FrameBytesFromHeader(frame->data.data(), frame->data.size());
            frame->truncated = frame->expected && frame->data.size() < frame->expected;
            av_packet_unref(packet_);
            return true;
        }
        return false;
    }

    int64_t EstimatedFrames() const override { return estimated_ > 0 ? estimated_ : 0; }
    std::string Container() const override { return container_; }

private:
    std::string name_;
    AVFormatContext* ctx_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    std::string container_;
    int64_t estimated_ = 0;
};

}  // namespace

bool HaveContainerSupport() { return true; }

std::unique_ptr<FrameSource> OpenContainer(const std::string& path) {
    return std::make_unique<ContainerSource>(path);
}

}  // namespace difkit_support

#else

namespace difkit_support {

bool HaveContainerSupport() { return false; }
std::unique_ptr<FrameSource> OpenContainer(const std::string&) { return nullptr; }

}  // namespace difkit_support

#endif
