// SPDX-License-Identifier: BSD-2-Clause
// The demuxer's time line: index of frames read, timing of the next frame, seek targets
// and duration estimates.
#include "demux/timeline.h"

#include <algorithm>

namespace difkit_gst {
namespace {

constexpr uint64_t kSecond = 1000000000u;

uint64_t AddHeld(uint64_t a, uint64_t b) { return b > kTimelineMax || a > kTimelineMax - b ? kTimelineMax : a + b; }

uint64_t MulHeld(uint64_t a, uint64_t b) { return b != 0 && a > kTimelineMax / b ? kTimelineMax : a * b; }

// Time of `frames` frames at num/den frames a second.
uint64_t FramesTime(uint64_t frames, int num, int den) {
    return ScaleFloor(frames, kSecond * static_cast<uint64_t>(den), static_cast<uint64_t>(num));
}

// Whole frames at num/den frames a second in `time`.
uint64_t TimeFrames(uint64_t time, int num, int den) {
    return ScaleFloor(time, static_cast<uint64_t>(num), kSecond * static_cast<uint64_t>(den));
}

}  // namespace

uint64_t ScaleFloor(uint64_t value, uint64_t num, uint64_t den) {
    if (den == 0) return UINT64_MAX;
    // The 128-bit product hi:lo from 32-bit halves.
    const uint64_t a1 = value >> 32, a0 = value & 0xFFFFFFFFu;
    const uint64_t b1 = num >> 32, b0 = num & 0xFFFFFFFFu;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    uint64_t lo = (p00 & 0xFFFFFFFFu) | (mid << 32);
    uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
    if (hi >= den) return UINT64_MAX;  // the quotient needs more than 64 bits
    // Long division one bit at a time; the remainder hi stays below den.
    uint64_t q = 0;
    for (int i = 0; i < 64; ++i) {
        const bool carry = (hi >> 63) != 0;
        hi = (hi << 1) | (lo >> 63);
        lo <<= 1;
        q <<= 1;
        if (carry || hi >= den) {
            hi -= den;
            q |= 1;
        }
    }
    return q;
}

void DemuxTimeline::Clear() {
    std::lock_guard<std::mutex> lock(lock_);
    index_.clear();
    next_ = TimelinePosition{};
    runPts_ = 0;
    runFrame_ = 0;
    runNum_ = 0;
}

void DemuxTimeline::MoveTo(const TimelinePosition& at) {
    std::lock_guard<std::mutex> lock(lock_);
    next_ = at;
    runPts_ = at.pts;
    runFrame_ = at.frame;
    runNum_ = 0;  // the next frame starts a run
}

FrameStamp DemuxTimeline::Advance(uint64_t offset, uint32_t bytes, int rateNum, int rateDen) {
    std::lock_guard<std::mutex> lock(lock_);
    if (rateNum != runNum_ || rateDen != runDen_) {
        runPts_ = next_.pts;
        runFrame_ = next_.frame;
        runNum_ = rateNum, runDen_ = rateDen;
    }
    auto timeOf = [&](int64_t frame) {
        return AddHeld(runPts_, FramesTime(static_cast<uint64_t>(frame - runFrame_), rateNum, rateDen));
    };
    FrameStamp s;
    s.frame = next_.frame;
    s.pts = timeOf(s.frame);
    const uint64_t end = timeOf(s.frame + 1);
    s.duration = end - s.pts;
    if (next_.exact && s.frame == static_cast<int64_t>(index_.size()))
        index_.push_back(TimelineEntry{offset, bytes, s.frame, s.pts, s.duration, rateNum, rateDen});
    next_.frame = s.frame + 1;
    next_.pts = end;
    return s;
}

int64_t DemuxTimeline::NextFrame() const {
    std::lock_guard<std::mutex> lock(lock_);
    return next_.frame;
}

bool DemuxTimeline::LocateFrame(int64_t frame, TimelinePosition* out) const {
    std::lock_guard<std::mutex> lock(lock_);
    return LocateFrameLocked(frame, out);
}

bool DemuxTimeline::LocateFrameLocked(int64_t frame, TimelinePosition* out) const {
    if (index_.empty()) return false;
    // Below the largest number, so that the frame after it has one too.
    frame = std::max<int64_t>(0, std::min(frame, static_cast<int64_t>(kTimelineMax - 1)));
    if (frame < static_cast<int64_t>(index_.size())) {
        const TimelineEntry& e = index_[static_cast<size_t>(frame)];
        *out = TimelinePosition{e.offset, e.frame, e.pts, true};
        return true;
    }
    const TimelineEntry& last = index_.back();
    const uint64_t k = static_cast<uint64_t>(frame - last.frame);
    out->offset = AddHeld(last.offset, MulHeld(k, last.bytes));
    out->frame = frame;
    out->pts = AddHeld(last.pts, FramesTime(k, last.rateNum, last.rateDen));
    out->exact = false;
    return true;
}

bool DemuxTimeline::LocateTime(uint64_t time, TimelinePosition* out) const {
    std::lock_guard<std::mutex> lock(lock_);
    if (index_.empty()) return false;
    const TimelineEntry& last = index_.back();
    int64_t frame = 0;
    if (time < last.pts + last.duration) {
        auto it = std::upper_bound(index_.begin(), index_.end(), time,
                                   [](uint64_t t, const TimelineEntry& e) { return t < e.pts; });
        frame = it == index_.begin() ? 0 : (it - 1)->frame;
    } else {
        const uint64_t more = TimeFrames(time - last.pts, last.rateNum, last.rateDen);
        frame = static_cast<int64_t>(AddHeld(static_cast<uint64_t>(last.frame), more));
    }
    return LocateFrameLocked(frame, out);
}

TimelinePosition DemuxTimeline::AtOffset(uint64_t offset) const {
    std::lock_guard<std::mutex> lock(lock_);
    for (const TimelineEntry& e : index_)
        if (e.offset == offset) return TimelinePosition{e.offset, e.frame, e.pts, true};
    return TimelinePosition{offset, 0, 0, false};
}

bool DemuxTimeline::EstimateEnd(uint64_t bytes, int64_t* frames, uint64_t* time) const {
    std::lock_guard<std::mutex> lock(lock_);
    if (index_.empty()) return false;
    const TimelineEntry& last = index_.back();
    const uint64_t end = last.offset + last.bytes;
    const uint64_t rest = bytes > end ? bytes - end : 0;
    const uint64_t more = last.bytes ? rest / last.bytes + (rest % last.bytes != 0) : 0;
    *frames = static_cast<int64_t>(AddHeld(static_cast<uint64_t>(last.frame) + 1, more));
    *time = AddHeld(last.pts + last.duration, FramesTime(more, last.rateNum, last.rateDen));
    return true;
}

}  // namespace difkit_gst
