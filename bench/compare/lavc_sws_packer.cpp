// SPDX-License-Identifier: BSD-2-Clause
#include "lavc_sws_packer.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace difkit_compare {

LavcSwsPacker::LavcSwsPacker(int width, int height)
    : width_(width), height_(height), picture_(static_cast<size_t>(width) * height * 2) {}

LavcSwsPacker::~LavcSwsPacker() { sws_freeContext(ctx_); }

bool LavcSwsPacker::Pack(const AVFrame* frame) {
    // The context is made on the first frame (the source format is known only then) and
    // kept while the frames keep their size and format.
    ctx_ = sws_getCachedContext(ctx_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width_,
                                height_, AV_PIX_FMT_UYVY422, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!ctx_) return false;
    uint8_t* const dst[4] = {picture_.data(), nullptr, nullptr, nullptr};
    const int dstPitch[4] = {2 * width_, 0, 0, 0};
    return sws_scale(ctx_, frame->data, frame->linesize, 0, frame->height, dst, dstPitch) == height_;
}

}  // namespace difkit_compare
