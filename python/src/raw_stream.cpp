// SPDX-License-Identifier: BSD-2-Clause
// Raw DV on the stream reader. Frames are handed out in order while they are asked for in
// order; any other frame is read again from the start of the frame before it, so that the
// reader has that frame's blocks to fill lost header blocks from, as a straight read has.
#include <cstring>
#include <stdexcept>

#include "byte_input.h"
#include "errors.h"
#include "frame_reader.h"
#include "stream/stream_reader.h"
#include "support/input/frame_source.h"

namespace difkit_python {
namespace {

constexpr size_t kChunk = 1u << 20;

class RawStream : public FrameReader {
public:
    explicit RawStream(std::unique_ptr<ByteInput> in) : in_(std::move(in)), chunk_(kChunk) {}

    void Open() {
        if (in_->Seekable()) {
            Index();
            Restart(0, 0);
        } else {
            pending_ = Pull(0);
            if (!pending_) FailNotDV();
        }
    }

    int64_t Count() const override { return indexed_ ? static_cast<int64_t>(offsets_.size()) : -1; }
    int64_t NextIndex() const override { return next_; }
    std::string Container() const override { return "raw DV"; }
    const difkit::DVStreamSummary* Summary() const override { return indexed_ ? &summary_ : nullptr; }

    bool Read(int64_t index, FramePtr* frame, FramePtr* before) override {
        if (!indexed_) return ReadInOrder(index, frame, before);
        if (index < 0 || index >= Count()) return false;
        if (index != next_) {
            const int64_t start = index > 0 ? index - 1 : 0;
            Restart(offsets_[static_cast<size_t>(start)], start);
        }
        // After a restart, frames before the one asked for are the one before it.
        for (;;) {
            FramePtr f = Pull(next_);
            if (!f) return false;
            ++next_;
            if (f->offset < static_cast<int64_t>(offsets_[static_cast<size_t>(index)]) && next_ <= index) {
                last_ = f;
                continue;
            }
            auto fixed = std::make_shared<FrameData>(*f);
            fixed->index = index;
            next_ = index + 1;
            *before = index > 0 ? last_ : nullptr;
            last_ = fixed;
            *frame = fixed;
            return true;
        }
    }

    void FailNotDV() const { throw NotDVFailure(in_->Name() + ": " + difkit_support::NotDVReason(reader_.Summary())); }

private:
    bool ReadInOrder(int64_t index, FramePtr* frame, FramePtr* before) {
        if (index != next_)
            throw std::out_of_range(in_->Name() + ": a stream that cannot seek gives its frames in order only (frame " +
                                    std::to_string(next_) + " is next)");
        FramePtr f = pending_ ? std::move(pending_) : Pull(index);
        pending_.reset();
        if (!f) return false;
        *before = last_;
        last_ = f;
        *frame = f;
        ++next_;
        return true;
    }

    // One pass over the whole input: the offset of every frame, and the summary.
    void Index() {
        Restart(0, 0);
        for (;;) {
            const difkit::DVStreamFrame* f = NextStreamFrame();
            if (!f) break;
            offsets_.push_back(base_ + f->offset);
        }
        summary_ = reader_.Summary();
        if (offsets_.empty()) FailNotDV();
        indexed_ = true;
    }

    void Restart(uint64_t offset, int64_t index) {
        in_->Seek(offset);
        reader_.Reset();
        base_ = offset;
        chunkPos_ = chunkLen_ = 0;
        eof_ = finished_ = false;
        next_ = index;
        last_.reset();
    }

    // The next frame of the stream reader (valid until the next call), null at the end.
    const difkit::DVStreamFrame* NextStreamFrame() {
        for (;;) {
            if (const difkit::DVStreamFrame* f = reader_.Next()) return f;
            if (finished_) return nullptr;
            if (chunkPos_ == chunkLen_) {
                if (eof_) {
                    reader_.Finish();
                    finished_ = true;
                    continue;
                }
                chunkPos_ = 0;
                chunkLen_ = in_->Read(chunk_.data(), chunk_.size());
                eof_ = chunkLen_ == 0;
                continue;
            }
            chunkPos_ += reader_.Feed(chunk_.data() + chunkPos_, chunkLen_ - chunkPos_);
        }
    }

    FramePtr Pull(int64_t index) {
        const difkit::DVStreamFrame* f = NextStreamFrame();
        if (!f) return nullptr;
        auto d = std::make_shared<FrameData>();
        d->bytes.assign(f->data, f->data + f->bytes);
        d->source = in_->Name();
        d->index = index;
        d->offset = static_cast<int64_t>(base_ + f->offset);
        d->expected = f->bytes;
        d->filledBlocks = f->missing;
        d->repeatedBlocks = f->repeated;
        d->wrongIdBlocks = f->wrongId;
        d->lostBefore = f->lostBefore;
        d->junkBefore = f->junkBefore;
        d->blocksPerSequence = f->blocksPerSequence;
        if (f->blockState) d->blockState.assign(f->blockState, f->blockState + f->blocks);
        return d;
    }

    std::unique_ptr<ByteInput> in_;
    difkit::DVStreamReader reader_;
    std::vector<uint8_t> chunk_;
    size_t chunkPos_ = 0, chunkLen_ = 0;
    uint64_t base_ = 0;  // input offset the reader started at
    bool eof_ = false, finished_ = false;
    bool indexed_ = false;
    std::vector<uint64_t> offsets_;
    difkit::DVStreamSummary summary_;
    int64_t next_ = 0;  // the frame the reader hands out next
    FramePtr last_;     // the frame handed out last
    FramePtr pending_;  // the first frame of a stream that cannot seek, read on open
};

}  // namespace

std::unique_ptr<FrameReader> OpenRawStream(std::unique_ptr<ByteInput> input) {
    auto r = std::make_unique<RawStream>(std::move(input));
    r->Open();
    return r;
}

std::string ContainerKind(const uint8_t* p, size_t n) {
    if (n >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "AVI ", 4) == 0) return "an AVI file";
    static const char* const kAtoms[] = {"ftyp", "moov", "mdat", "wide", "free"};
    for (const char* atom : kAtoms)
        if (n >= 8 && std::memcmp(p + 4, atom, 4) == 0) return "a QuickTime/MOV file";
    if (n >= 4 && p[0] == 0x1A && p[1] == 0x45 && p[2] == 0xDF && p[3] == 0xA3) return "a Matroska file";
    return "";
}

}  // namespace difkit_python
