// Cuts a raw DIF stream, fed in buffers of any size, into frames: each frame's length
// comes from its own header, so streams that mix systems and DV types are cut correctly.
// Non-DV bytes before a frame start are skipped and counted for the caller to report.
#pragma once

#include <gst/base/gstadapter.h>

#include <cstddef>
#include <cstdint>

namespace difkit_gst {

// One frame cut from the stream.
struct CutFrame {
    GstBuffer* buffer = nullptr;  // its bytes; the caller owns it
    uint64_t offset = 0;          // stream offset of its first byte
    size_t bytes = 0;             // bytes in `buffer`
    uint32_t wholeBytes = 0;      // bytes of a whole frame of its type: more than `bytes` when the stream
                                  // ends inside the frame
};

// Non-DV bytes skipped: how many, from which stream offset.
struct SkippedBytes {
    uint64_t count = 0;
    uint64_t from = 0;
};

enum class CutStatus {
    kFrame,     // a frame was cut
    kNeedData,  // more input is needed; at the end of the stream, everything was used
    kNotDv,     // no frame start in the first kFirstSearch bytes of the stream
};

class FrameCutter {
  public:
    // Leading non-DV bytes accepted before the stream's first frame.
    static constexpr uint64_t kFirstSearch = 1u << 20;

    FrameCutter();
    ~FrameCutter();
    FrameCutter(const FrameCutter&) = delete;
    FrameCutter& operator=(const FrameCutter&) = delete;

    // Appends the buffer's bytes to the stream; takes the buffer.
    void Push(GstBuffer* buffer);

    // The next frame, once all of it is there; with `eos`, also a cut-short last frame,
    // and bytes that cannot start a frame are skipped to the end.
    CutStatus Next(bool eos, CutFrame* frame);

    // The bytes skipped since the last call (count 0 when none); forgets them.
    SkippedBytes TakeSkipped();

    // Drops the bytes not yet cut and the skipped count; the stream offset stays.
    void Flush();
    // Flush, and the next byte pushed is at stream offset `offset`.
    void Restart(uint64_t offset);
    // A new stream: Restart(0) and no frame found yet.
    void Reset();

    bool FoundFrame() const { return found_; }
    // Stream offset of the first byte not yet cut or skipped.
    uint64_t Offset() const { return offset_; }

  private:
    uint32_t WholeBytesAtHead(size_t avail);
    bool Resync(bool eos);
    void Skip(size_t n);

    GstAdapter* adapter_;
    uint64_t offset_ = 0;  // stream offset of the adapter's first byte
    bool found_ = false;   // a frame start has been found
    SkippedBytes skipped_;
};

}  // namespace difkit_gst
