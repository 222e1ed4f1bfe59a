// SPDX-License-Identifier: BSD-2-Clause
#include "lavc_dv_decoder.h"

#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace difkit_compare {

LavcDVDecoder::LavcDVDecoder(int threads) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    if (!codec) throw std::runtime_error("libavcodec has no DV decoder");
    ctx_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!ctx_ || !frame_ || !packet_) throw std::runtime_error("libavcodec: out of memory");
    ctx_->thread_count = threads;
    ctx_->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(ctx_, codec, nullptr) < 0) throw std::runtime_error("libavcodec: cannot open the DV decoder");
}

LavcDVDecoder::~LavcDVDecoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
}

bool LavcDVDecoder::Decode(const uint8_t* data, uint32_t size) {
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = static_cast<int>(size);
    const int sent = avcodec_send_packet(ctx_, packet_);
    packet_->data = nullptr;
    packet_->size = 0;
    if (sent < 0) return false;
    return avcodec_receive_frame(ctx_, frame_) == 0;
}

const uint8_t* LavcDVDecoder::Luma() const { return frame_->data[0]; }
int LavcDVDecoder::LumaPitch() const { return frame_->linesize[0]; }
int LavcDVDecoder::Width() const { return frame_->width; }
int LavcDVDecoder::Height() const { return frame_->height; }

std::string LavcDVDecoder::Version() {
    const unsigned v = avcodec_version();
    return std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

}  // namespace difkit_compare
