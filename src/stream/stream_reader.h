// SPDX-License-Identifier: BSD-2-Clause
// DVStreamReader: cuts a raw DIF byte stream into whole frames by the IDs of its blocks.
//
// It finds the stream by a run of blocks whose IDs follow each other as a DIF sequence
// does (dif_sync.h), then reads block by block: each block goes to the place its ID names
// in a full-size frame, so dropped, repeated or misordered blocks shift nothing; a frame
// ends where the IDs go back to the start of a frame (or at its last block, once its type
// is known); what it lost is filled in and recorded (stream_frame.h). Bytes that are not
// blocks are skipped and reported as junk spans.
//
// Feeding is incremental and chunk-independent: any chunk sizes give the same frames and
// records. Memory is bounded (three 576,000-byte frame buffers at most, allocated at the
// first block; a few hundred bytes kept between chunks); nothing is allocated per frame
// on a clean stream, also when frames are taken with TakeFrameBytes and their buffers
// come back to it. Not thread-safe: one reader per stream and thread.
//
//     DVStreamReader reader;
//     for each chunk (p, n):
//         while (n > 0) {
//             size_t used = reader.Feed(p, n);
//             p += used, n -= used;
//             while (const DVStreamFrame* f = reader.Next()) use(f);
//         }
//     reader.Finish();
//     while (const DVStreamFrame* f = reader.Next()) use(f);
//     reader.Summary();  // final now
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stream/byte_window.h"
#include "stream/dif_block_id.h"
#include "stream/frame_assembler.h"
#include "stream/stream_frame.h"

namespace difkit {

class DVStreamReader {
public:
    DVStreamReader() = default;
    DVStreamReader(const DVStreamReader&) = delete;
    DVStreamReader& operator=(const DVStreamReader&) = delete;

    // Reads data[0, size) (data may be null when size is 0) as the next bytes of the
    // stream and returns how many it consumed: all `size`, or fewer (possibly 0) when a
    // frame became ready, which Next() then returns; feed the rest after that. While a
    // ready frame has not been taken, and after Finish, it consumes nothing. Keeps at most
    // a few hundred bytes of the input (copied) until the next call; never reads past size.
    size_t Feed(const uint8_t* data, size_t size);

    // Marks the end of the input. Next() then decides the bytes still kept and hands out
    // the last frame.
    void Finish();

    // The next ready frame, or null when none is ready (feed more, or after Finish: all
    // frames are out and Summary() is final). The frame and everything it points to belong
    // to the reader and stay valid until the next call of Feed, Finish, Next or Reset.
    const DVStreamFrame* Next();

    // Takes the bytes of the frame Next() just returned instead of copying them: swaps
    // them with `*bytes`. Afterwards `*bytes` holds exactly the frame's `bytes` bytes,
    // which the reader never reads or changes again, the frame's `data` is null (the rest
    // of the record stays valid as above), and the reader goes on in the storage `*bytes`
    // had, of any size: it grows only when a frame needs more, so buffers that go back
    // and forth between the caller and the reader are not allocated again. Only before
    // the next Feed, Finish, Next or Reset; false (nothing done) otherwise.
    bool TakeFrameBytes(std::vector<uint8_t>* bytes);

    // Counts so far; outcome is set once Next() has returned null after Finish.
    const DVStreamSummary& Summary() const { return summary_; }

    // Junk spans after the last frame's last block (after the input start when there was
    // no frame), in input order; complete once Summary() is final. Valid until the next
    // call of Feed, Finish, Next or Reset.
    const DVJunkSpan* TrailingSpans(size_t* count) const {
        *count = concluded_ ? pendingJunk_.size() : 0;
        return pendingJunk_.data();
    }

    // Starts a new stream (keeps the allocated buffers).
    void Reset();

private:
    enum class Step { kConsumed, kNeedMore, kLost, kNewFrame };

    size_t Process(const DVByteWindow& w, bool final);
    Step InSync(const DVByteWindow& w, size_t at, bool final);
    Step PlaceAt(const DVBlockPlace& place, const uint8_t* block, bool predicted, uint64_t offset);
    void Keep(const DVByteWindow& w, size_t from);
    void AddJunk(uint64_t offset, uint64_t length);
    void FinishFrame();
    const DVStreamFrame* HandOut();
    void Conclude();

    static constexpr size_t kKeepBytes = 512;  // > the look-ahead of a sync run (320)

public:
    // Junk spans kept between two frames; further ones are merged into the last (which
    // then also covers the fragments between them).
    static constexpr size_t kMaxSpans = 8192;

private:
    DVFrameAssembler assembler_;
    uint8_t kept_[kKeepBytes] = {};
    size_t keptBytes_ = 0;
    uint64_t consumed_ = 0;  // input offset of the first kept byte
    bool inSync_ = false;
    bool ready_ = false;
    bool handedOut_ = false;  // Next returned frame_, and nothing was called since
    bool finished_ = false;
    bool drained_ = false;  // after Finish: the kept bytes are decided
    bool concluded_ = false;
    DVStreamFrame* frame_ = nullptr;
    uint32_t lastFrameBytes_ = 0;
    uint64_t fragmentsPending_ = 0;        // fragments dropped since the last frame
    std::vector<DVJunkSpan> pendingJunk_;  // since the last frame's end
    std::vector<DVJunkSpan> shownJunk_;    // the ready frame's
    DVStreamSummary summary_;
};

}  // namespace difkit
