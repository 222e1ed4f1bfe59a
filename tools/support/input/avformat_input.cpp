// SPDX-License-Identifier: BSD-2-Clause
// DV video inside AVI, QuickTime/MOV and Matroska files, read through libavformat's
// demuxers: every packet of the DV video stream goes through a DIF stream reader of its
// own, so a packet is checked and cut like a raw stream (a short packet gives a truncated
// frame with its missing blocks filled in, a packet without DV is skipped).
#include "support/failure.h"
#include "support/input/frame_source.h"

#if DIFKIT_HAVE_AVFORMAT
#include "stream/stream_reader.h"
#include "support/avlib/av_loader.h"

namespace difkit_support {
namespace {

class ContainerSource : public FrameSource {
public:
    ContainerSource(const std::string& path, const std::string& name)
        : av_(AvLibraries(name + ": reading AVI/MOV/MKV")), name_(name) {
        av_.av_log_set_level(AV_LOG_QUIET);
        if (av_.avformat_open_input(&ctx_, path.c_str(), nullptr, nullptr) < 0) {
            ctx_ = nullptr;
            throw Failure(kExitNotDV, name + ": not DV data and not a container libavformat can read");
        }
        try {
            FindStream();
        } catch (...) {
            av_.avformat_close_input(&ctx_);
            throw;
        }
    }
    ~ContainerSource() override {
        av_.av_packet_free(&packet_);
        if (ctx_) av_.avformat_close_input(&ctx_);
    }

    bool Next(Frame* frame) override {
        for (;;) {
            if (havePacket_) {
                if (const difkit::DVStreamFrame* f = Step()) {
                    ++packetFrames_;
                    TakeStreamFrame(*f, base_, name_, frame);
                    frame->truncated = f->shortFrame;
                    totals_.lostFrames += f->lostBefore;
                    for (size_t i = 0; i < f->junkCount; ++i)
                        ++totals_.junkSpans, totals_.junkBytes += f->junk[i].length;
                    return true;
                }
                EndPacket();
            }
            if (!ReadPacket()) return false;
        }
    }

    int64_t EstimatedFrames() const override { return estimated_ > 0 ? estimated_ : 0; }
    std::string Container() const override { return container_; }
    const InputTotals& Totals() const override { return totals_; }

private:
    void FindStream() {
        if (av_.avformat_find_stream_info(ctx_, nullptr) < 0)
            throw Failure(kExitNotDV, name_ + ": cannot read the container's streams");
        for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
            if (ctx_->streams[i]->codecpar->codec_id == AV_CODEC_ID_DVVIDEO) {
                stream_ = static_cast<int>(i);
                break;
            }
        }
        if (stream_ < 0)
            throw Failure(kExitNotDV,
                          name_ + ": the " + std::string(ctx_->iformat->name) + " file has no DV video stream");
        packet_ = av_.av_packet_alloc();
        if (!packet_) throw Failure(kExitFailure, name_ + ": out of memory");
        container_ = ctx_->iformat->long_name ? ctx_->iformat->long_name : ctx_->iformat->name;
        estimated_ = ctx_->streams[stream_]->nb_frames;
    }

    // The next packet of the DV stream into a fresh reader; false at the end.
    bool ReadPacket() {
        int status;
        while ((status = av_.av_read_frame(ctx_, packet_)) >= 0) {
            if (packet_->stream_index == stream_ && packet_->size > 0) {
                havePacket_ = true;
                fed_ = 0;
                finished_ = false;
                packetFrames_ = 0;
                base_ = packet_->pos >= 0 ? static_cast<uint64_t>(packet_->pos) : UINT64_MAX;
                reader_.Reset();
                return true;
            }
            av_.av_packet_unref(packet_);
        }
        // What could be read is kept; an error other than the end is said, not taken for it.
        if (status != AVERROR_EOF) {
            char why[AV_ERROR_MAX_STRING_SIZE] = {};
            av_.av_strerror(status, why, sizeof why);
            Warn(name_ + ": the container could not be read to its end (" + why +
                 "); frames after this point are lost");
        }
        return false;
    }

    // The packet's next frame, or null once it has none left.
    const difkit::DVStreamFrame* Step() {
        for (;;) {
            if (const difkit::DVStreamFrame* f = reader_.Next()) return f;
            if (finished_) return nullptr;
            const size_t size = static_cast<size_t>(packet_->size);
            if (fed_ < size) {
                fed_ += reader_.Feed(packet_->data + fed_, size - fed_);
            } else {
                reader_.Finish();
                finished_ = true;
            }
        }
    }

    void EndPacket() {
        const difkit::DVStreamSummary& s = reader_.Summary();
        const std::string at = base_ == UINT64_MAX ? "" : " at offset " + std::to_string(base_);
        if (packetFrames_ == 0)
            Warn(name_ + ": packet of " + std::to_string(packet_->size) + " bytes" + at +
                 " skipped: " + NotDVReason(s));
        else if (s.trailingJunk)
            Warn(name_ + ": skipped " + std::to_string(s.trailingJunk) +
                 " trailing bytes of non-DV data in the packet" + at);
        totals_.bytes += static_cast<uint64_t>(packet_->size);
        totals_.junkSpans += packetFrames_ ? (s.trailingJunk ? 1 : 0) : 1;
        totals_.junkBytes += packetFrames_ ? s.trailingJunk : static_cast<uint64_t>(packet_->size);
        av_.av_packet_unref(packet_);
        havePacket_ = false;
    }

    const AvFunctions& av_;
    std::string name_;
    AVFormatContext* ctx_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    std::string container_;
    int64_t estimated_ = 0;
    difkit::DVStreamReader reader_;
    bool havePacket_ = false, finished_ = false;
    size_t fed_ = 0;
    uint64_t base_ = 0;
    int packetFrames_ = 0;
    InputTotals totals_;
};

}  // namespace

bool HaveContainerSupport() { return true; }

std::string ContainerLibrary() { return BuiltAvSonames().name[kAvFormat]; }

std::unique_ptr<FrameSource> OpenContainer(const std::string& path, const std::string& name) {
    return std::make_unique<ContainerSource>(path, name);
}

}  // namespace difkit_support

#else

namespace difkit_support {

bool HaveContainerSupport() { return false; }
std::string ContainerLibrary() { return ""; }
std::unique_ptr<FrameSource> OpenContainer(const std::string&, const std::string&) { return nullptr; }

}  // namespace difkit_support

#endif
