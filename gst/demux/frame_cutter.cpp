// SPDX-License-Identifier: BSD-2-Clause
// Cuts a raw DIF stream into whole frames with the library's stream reader.
#include "demux/frame_cutter.h"

#include "stream/stream_reader.h"

GST_DEBUG_CATEGORY_EXTERN(difkit_demux_debug);
#define GST_CAT_DEFAULT difkit_demux_debug

namespace difkit_gst {
namespace {

constexpr uint64_t kLargestFrame = uint64_t{difkit::DV_MAX_FRAME_SLOTS} * difkit::DV_BLOCK_BYTES;

}  // namespace

FrameCutter::FrameCutter() : reader_(new difkit::DVStreamReader()) {}

FrameCutter::~FrameCutter() { DropQueued(); }

uint64_t FrameCutter::Offset() const { return base_ + reader_->Summary().bytes; }

const difkit::DVStreamSummary& FrameCutter::Summary() const { return reader_->Summary(); }

void FrameCutter::Push(GstBuffer* buffer) {
    if (refused_ || finished_) {
        gst_buffer_unref(buffer);
        return;
    }
    queue_.push_back(buffer);
}

void FrameCutter::DropQueued() {
    for (GstBuffer* b : queue_) gst_buffer_unref(b);
    queue_.clear();
    frontUsed_ = 0;
}

void FrameCutter::Flush() {
    DropQueued();
    base_ = Offset();
    reader_->Reset();
    fragmentsAtFrame_ = 0;
    finished_ = drained_ = false;
    skipped_ = SkippedBytes{};
}

void FrameCutter::Restart(uint64_t offset) {
    Flush();
    base_ = offset;
}

void FrameCutter::Reset() {
    Restart(0);
    found_ = refused_ = false;
}

SkippedBytes FrameCutter::TakeSkipped() {
    const SkippedBytes s = skipped_;
    skipped_ = SkippedBytes{};
    return s;
}

CutStatus FrameCutter::Next(bool eos, CutFrame* frame) {
    while (!refused_) {
        if (const difkit::DVStreamFrame* f = reader_->Next()) {
            Take(*f, frame);
            return CutStatus::kFrame;
        }
        if (finished_) {
            if (!drained_) TakeTrailing();
            drained_ = true;
            break;
        }
        if (LooksLikeNoDv()) {
            refused_ = true;
            DropQueued();
            return CutStatus::kNotDv;
        }
        if (!queue_.empty()) {
            FeedQueued();
        } else if (eos) {
            reader_->Finish();
            finished_ = true;
        } else {
            break;
        }
    }
    return CutStatus::kNeedData;
}

// Feeds the reader from the first queued buffer; it takes all of it or stops at a frame.
void FrameCutter::FeedQueued() {
    GstBuffer* front = queue_.front();
    GstMapInfo map;
    bool done = true;
    if (gst_buffer_map(front, &map, GST_MAP_READ)) {
        frontUsed_ += reader_->Feed(map.data + frontUsed_, map.size - frontUsed_);
        done = frontUsed_ >= map.size;
        gst_buffer_unmap(front, &map);
    } else {
        GST_WARNING("an unreadable input buffer of %" G_GSIZE_FORMAT " bytes was dropped", gst_buffer_get_size(front));
    }
    if (!done) return;
    gst_buffer_unref(front);
    queue_.pop_front();
    frontUsed_ = 0;
}

// No frame yet, and more junk than a stream may start with, or (for input that keeps
// syncing without ever making a frame) more bytes than that junk and two frames.
bool FrameCutter::LooksLikeNoDv() const {
    if (found_) return false;
    const difkit::DVStreamSummary& s = reader_->Summary();
    return s.junkBytes > kFirstSearch || s.bytes > kFirstSearch + 2 * kLargestFrame;
}

void FrameCutter::Take(const difkit::DVStreamFrame& f, CutFrame* frame) {
    frame->buffer = gst_buffer_new_memdup(f.data, f.bytes);
    frame->offset = base_ + f.offset;
    frame->bytes = f.bytes;
    FrameLoss& loss = frame->loss;
    loss = FrameLoss{};
    loss.blocks = f.blocks;
    loss.missing = f.missing;
    loss.repeated = f.repeated;
    loss.wrongId = f.wrongId;
    loss.stray = f.stray;
    loss.lostBefore = f.lostBefore;
    loss.shortFrame = f.shortFrame;
    loss.junkSpans = static_cast<uint32_t>(f.junkCount);
    for (size_t i = 0; i < f.junkCount; ++i) loss.junkBytes += f.junk[i].length;
    if (f.junkCount > 0) loss.junkFrom = base_ + f.junk[0].offset;
    fragmentsAtFrame_ = reader_->Summary().fragments;
    found_ = true;
}

void FrameCutter::TakeTrailing() {
    size_t n = 0;
    const difkit::DVJunkSpan* spans = reader_->TrailingSpans(&n);
    skipped_ = SkippedBytes{};
    for (size_t i = 0; i < n; ++i) skipped_.count += spans[i].length;
    if (n > 0) skipped_.from = base_ + spans[0].offset;
}

}  // namespace difkit_gst
