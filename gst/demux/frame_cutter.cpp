// Cuts a raw DIF stream into frames with the library's frame-boundary facts.
#include "demux/frame_cutter.h"

#include <algorithm>

#include "base/frame_bounds.h"

namespace difkit_gst {
namespace {

constexpr size_t kBlock = 80;
constexpr size_t kHeadBytes = 6 * kBlock;  // header, subcode and VAUX blocks

}  // namespace

FrameCutter::FrameCutter() : adapter_(gst_adapter_new()) {}

FrameCutter::~FrameCutter() { g_object_unref(adapter_); }

void FrameCutter::Push(GstBuffer* buffer) { gst_adapter_push(adapter_, buffer); }

void FrameCutter::Flush() {
    gst_adapter_clear(adapter_);
    skipped_.count = 0;
}

void FrameCutter::Restart(uint64_t offset) {
    Flush();
    offset_ = offset;
}

void FrameCutter::Reset() {
    Restart(0);
    found_ = false;
}

SkippedBytes FrameCutter::TakeSkipped() {
    const SkippedBytes s = skipped_;
    skipped_.count = 0;
    return s;
}

CutStatus FrameCutter::Next(bool eos, CutFrame* frame) {
    for (;;) {
        const size_t avail = gst_adapter_available(adapter_);
        if (avail == 0 || (avail < kHeadBytes && !eos)) return CutStatus::kNeedData;
        const uint32_t bytes = WholeBytesAtHead(avail);
        if (bytes == 0) {
            const bool found = Resync(eos);
            if (!found_ && skipped_.count >= kFirstSearch) return CutStatus::kNotDv;
            if (!found) return CutStatus::kNeedData;
            continue;
        }
        if (avail < bytes && !eos) return CutStatus::kNeedData;
        found_ = true;
        frame->offset = offset_;
        frame->bytes = std::min<size_t>(avail, bytes);
        frame->wholeBytes = bytes;
        frame->buffer = gst_adapter_take_buffer(adapter_, frame->bytes);
        offset_ += frame->bytes;
        return CutStatus::kFrame;
    }
}

// Size of a whole frame starting at the adapter's first byte, 0 when none starts there.
uint32_t FrameCutter::WholeBytesAtHead(size_t avail) {
    const size_t n = std::min(avail, kHeadBytes);
    const uint8_t* head = static_cast<const uint8_t*>(gst_adapter_map(adapter_, n));
    const uint32_t bytes = difkit::DVFrameBytesFromHeader(head, n);
    gst_adapter_unmap(adapter_);
    return bytes;
}

void FrameCutter::Skip(size_t n) {
    if (n == 0) return;
    if (skipped_.count == 0) skipped_.from = offset_;
    skipped_.count += n;
    gst_adapter_flush(adapter_, n);
    offset_ += n;
}

// Drops bytes up to the next frame start. True when one was found; false when more data
// is needed (or, at the end, everything left was dropped).
bool FrameCutter::Resync(bool eos) {
    const size_t avail = gst_adapter_available(adapter_);
    const uint8_t* p = static_cast<const uint8_t*>(gst_adapter_map(adapter_, avail));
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
    gst_adapter_unmap(adapter_);
    Skip(std::min(i, avail));
    return found;
}

}  // namespace difkit_gst
