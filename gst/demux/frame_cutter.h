// SPDX-License-Identifier: BSD-2-Clause
// Cuts a raw DIF stream, fed in buffers of any size, into whole frames with the library's
// stream reader: it finds the stream by the IDs of its blocks, places every block where
// its ID says, and hands out each frame at its type's full size, lost blocks filled (lost
// video blocks as damaged macroblocks, which the decoder leaves out). What the transfer
// lost in a frame comes with it; bytes that are not DIF blocks are skipped and counted.
#pragma once

#include <gst/gst.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "stream/stream_frame.h"

namespace difkit {
class DVStreamReader;
}

namespace difkit_gst {

// What the transfer lost in one frame and since the frame before it.
struct FrameLoss {
    uint32_t blocks = 0;     // blocks of a whole frame of its type
    uint32_t missing = 0;    // filled in
    uint32_t repeated = 0;   // further copies dropped
    uint32_t wrongId = 0;    // received with a corrupted ID, placed where the sequence predicted it
    uint32_t stray = 0;      // IDs outside the frame's type, dropped
    uint64_t junkBytes = 0;  // bytes skipped since the previous frame's last block, up to this frame's last
    uint64_t junkFrom = 0;   // stream offset of the first of them
    uint32_t junkSpans = 0;
    uint32_t lostBefore = 0;  // frames judged lost between the previous frame and this one
    bool shortFrame = false;  // its blocks stopped early

    bool Any() const { return missing || repeated || wrongId || stray || junkBytes || lostBefore; }
};

// One frame cut from the stream.
struct CutFrame {
    GstBuffer* buffer = nullptr;  // the whole frame; the caller owns it
    uint64_t offset = 0;          // stream offset of its first block read
    uint32_t bytes = 0;           // bytes in `buffer`: a whole frame of its type
    FrameLoss loss;
};

// Bytes skipped after the last frame: how many, from which stream offset.
struct SkippedBytes {
    uint64_t count = 0;
    uint64_t from = 0;
};

enum class CutStatus {
    kFrame,     // a frame was cut
    kNeedData,  // more input is needed; at the end of the stream, everything was used
    kNotDv,     // no frame in the first kFirstSearch bytes of the stream (returned once; the stream is
                // refused from then on)
};

class FrameCutter {
public:
    // Leading bytes without a run of DIF blocks accepted before the stream's first frame.
    static constexpr uint64_t kFirstSearch = 1u << 20;

    FrameCutter();
    ~FrameCutter();
    FrameCutter(const FrameCutter&) = delete;
    FrameCutter& operator=(const FrameCutter&) = delete;

    // Appends the buffer's bytes to the stream; takes the buffer. Dropped once refused.
    void Push(GstBuffer* buffer);

    // The next frame, once the reader has it; with `eos`, the input ends here: the last
    // frame comes out too, and what follows it is counted for TakeSkipped.
    CutStatus Next(bool eos, CutFrame* frame);

    // Junk after the last frame, known once Next(eos) has given kNeedData (count 0 when
    // none); forgets it.
    SkippedBytes TakeSkipped();

    // Drops the bytes not yet cut and the frame being read; the stream offset stays.
    void Flush();
    // Flush, and the next byte pushed is at stream offset `offset`.
    void Restart(uint64_t offset);
    // A new stream: Restart(0), no frame found yet and not refused.
    void Reset();

    bool FoundFrame() const { return found_; }
    bool Refused() const { return refused_; }
    // Stream offset of the first byte not yet read.
    uint64_t Offset() const;
    // The reader's counts since the last Flush or Restart; final after Next(eos) gave kNeedData.
    const difkit::DVStreamSummary& Summary() const;
    // Fragments (runs of blocks too short to be a frame) since the last frame cut.
    uint64_t FragmentsSinceFrame() const { return Summary().fragments - fragmentsAtFrame_; }

private:
    void Take(const difkit::DVStreamFrame& f, CutFrame* frame);
    bool LooksLikeNoDv() const;
    void FeedQueued();
    void DropQueued();
    void TakeTrailing();

    std::unique_ptr<difkit::DVStreamReader> reader_;  // out of line: its internals stay out of the plugin's headers
    std::deque<GstBuffer*> queue_;                    // pushed, not yet read whole
    size_t frontUsed_ = 0;                            // bytes of queue_.front() read
    uint64_t base_ = 0;                               // stream offset of the reader's first byte
    uint64_t fragmentsAtFrame_ = 0;
    bool finished_ = false;  // the reader was told the input ended
    bool drained_ = false;   // ... and has given out everything
    bool found_ = false;     // a frame has been found in this stream
    bool refused_ = false;
    SkippedBytes skipped_;
};

}  // namespace difkit_gst
