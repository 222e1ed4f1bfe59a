// SPDX-License-Identifier: BSD-2-Clause
// The stream reader's byte loop: searching, reading in step, handing out frames.
#include "stream/stream_reader.h"

#include <cstring>

#include "stream/dif_sync.h"

namespace difkit {
namespace {

// A block whose ID differs from the predicted one in at most this many of the 20
// compared bits is taken for a corrupted copy of it (a random ID is that near about
// once in 150); a block further off is not placed on prediction.
constexpr int kCorruptedIdBits = 4;

// The fewest blocks that make a frame worth passing on: one DIF sequence's worth.
constexpr uint32_t kMinFrameBlocks = 149;

}  // namespace

void DVStreamReader::Reset() {
    assembler_.Reset();
    keptBytes_ = 0;
    consumed_ = 0;
    inSync_ = ready_ = handedOut_ = finished_ = drained_ = concluded_ = false;
    frame_ = nullptr;
    lastFrameBytes_ = 0;
    fragmentsPending_ = 0;
    pendingJunk_.clear();
    shownJunk_.clear();
    summary_ = DVStreamSummary{};
}

void DVStreamReader::AddJunk(uint64_t offset, uint64_t length) {
    if (length == 0) return;
    summary_.junkBytes += length;
    if (!pendingJunk_.empty()) {
        DVJunkSpan& last = pendingJunk_.back();
        if (last.offset + last.length == offset) {
            last.length += length;
            return;
        }
    }
    if (pendingJunk_.size() >= kMaxSpans) {  // memory stays bounded between frames
        DVJunkSpan& last = pendingJunk_.back();
        last.length = offset + length - last.offset;
        return;
    }
    pendingJunk_.push_back({offset, length});
    ++summary_.junkSpans;
}

void DVStreamReader::FinishFrame() {
    if (assembler_.Present() < kMinFrameBlocks) {
        if (assembler_.Present() > 0) {
            ++summary_.fragments;
            summary_.fragmentBlocks += assembler_.Present();
            ++fragmentsPending_;
        }
        assembler_.Discard();
        return;
    }
    DVStreamFrame* f = assembler_.Finish();
    // The spans up to the frame's last block are its own; later ones wait for the next.
    shownJunk_.clear();
    size_t keep = 0;
    for (const DVJunkSpan& s : pendingJunk_) {
        if (s.offset < f->end) {
            shownJunk_.push_back(s);
            if (s.offset < f->offset) f->junkBefore += s.length;
        } else {
            pendingJunk_[keep++] = s;
        }
    }
    pendingJunk_.resize(keep);
    f->junk = shownJunk_.data();
    f->junkCount = shownJunk_.size();
    // Frames lost between this one and the previous: dropped fragments, and whole frames'
    // worth of junk between them.
    uint64_t lost = fragmentsPending_;
    if (lastFrameBytes_ && f->junkBefore >= lastFrameBytes_) lost += f->junkBefore / lastFrameBytes_;
    f->lostBefore = static_cast<uint32_t>(lost);
    summary_.lostFrames += lost;
    fragmentsPending_ = 0;
    f->index = summary_.frames++;
    lastFrameBytes_ = f->bytes;
    frame_ = f;
    ready_ = true;
}

DVStreamReader::Step DVStreamReader::PlaceAt(const DVBlockPlace& place, const uint8_t* block, bool predicted,
                                             uint64_t offset) {
    if (!assembler_.Started()) assembler_.Begin(offset);
    if (assembler_.Place(place, block, predicted, offset) == DVFrameAssembler::Placed::kNewFrame) {
        FinishFrame();
        return Step::kNewFrame;  // the block is read again, into the next frame
    }
    if (assembler_.Complete()) FinishFrame();
    return Step::kConsumed;
}

// One block at window position `at` while in step.
DVStreamReader::Step DVStreamReader::InSync(const DVByteWindow& w, size_t at, bool final) {
    uint8_t scratch[DV_BLOCK_BYTES];
    const uint8_t* block = w.Bytes(at, DV_BLOCK_BYTES, scratch);
    const uint64_t offset = consumed_ + at;
    if (!assembler_.Started()) assembler_.Begin(offset);
    const DVBlockKey expected = assembler_.ExpectedKey();
    const DVBlockPlace expectedPlace = assembler_.Expected();
    if (DVKeyOf(block) == expected) return PlaceAt(expectedPlace, block, false, offset);

    // Anything else is judged with the next block's ID.
    const bool haveNext = at + 2 * DV_BLOCK_BYTES <= w.Size();
    if (!haveNext && !final) return Step::kNeedMore;
    uint8_t nextScratch[3];
    const uint8_t* next = haveNext ? w.Bytes(at + DV_BLOCK_BYTES, 3, nextScratch) : nullptr;
    DVBlockPlace own{0, 0, 0};
    const bool valid = DVPlaceOf(block, &own);
    const int cursor = assembler_.Cursor();
    const int distance = DVSlotOf(own) - cursor;
    const bool near =
        cursor < 0 || (distance <= DVFrameAssembler::kReorderWindow && -distance <= DVFrameAssembler::kReorderWindow);
    if (valid && next && DVFollows(own, next)) return PlaceAt(own, block, false, offset);                  // a jump
    if (valid && near && (!next || DVKeyOf(next) == expected)) return PlaceAt(own, block, false, offset);  // late
    if (next && DVKeyDistance(DVKeyOf(block), expected) <= kCorruptedIdBits && DVFollows(expectedPlace, next))
        return PlaceAt(expectedPlace, block, true, offset);  // its ID corrupted
    return Step::kLost;
}

size_t DVStreamReader::Process(const DVByteWindow& w, bool final) {
    size_t i = 0;
    while (!ready_) {
        if (!inSync_) {
            DVBlockPlace first;
            size_t checked = 0;
            const size_t at = DVFindSync(w, i, &first, &checked);
            if (at == w.Size()) {
                const size_t junkEnd = final ? w.Size() : checked;
                AddJunk(consumed_ + i, junkEnd - i);
                i = junkEnd;
                break;
            }
            AddJunk(consumed_ + i, at - i);
            i = at;
            inSync_ = true;
        }
        if (i + DV_BLOCK_BYTES > w.Size()) {
            if (final) {
                AddJunk(consumed_ + i, w.Size() - i);
                i = w.Size();
            }
            break;
        }
        // Clean run: blocks that are where they are expected, straight from the chunk.
        if (i >= w.keptBytes && assembler_.Started()) {
            size_t k = i - w.keptBytes;
            const size_t placed =
                assembler_.PlaceRun(w.chunk + k, (w.chunkBytes - k) / DV_BLOCK_BYTES, consumed_ + w.keptBytes + k);
            k += placed * DV_BLOCK_BYTES;
            if (placed && assembler_.Complete()) FinishFrame();
            i = w.keptBytes + k;
            if (ready_) break;
            if (i + DV_BLOCK_BYTES > w.Size()) continue;
        }
        const Step step = InSync(w, i, final);
        if (step == Step::kNeedMore) break;
        if (step == Step::kConsumed) i += DV_BLOCK_BYTES;
        if (step == Step::kLost) inSync_ = false;
    }
    return i;
}

// Keeps window bytes [from, Size()) for the next call.
void DVStreamReader::Keep(const DVByteWindow& w, size_t from) {
    const size_t n = w.Size() - from;
    uint8_t copy[kKeepBytes];
    for (size_t k = 0; k < n && k < kKeepBytes; ++k) copy[k] = w.At(from + k);
    keptBytes_ = n < kKeepBytes ? n : kKeepBytes;
    std::memcpy(kept_, copy, keptBytes_);
    consumed_ += from;
}

size_t DVStreamReader::Feed(const uint8_t* data, size_t size) {
    handedOut_ = false;
    if (ready_ || finished_ || size == 0 || !data) return 0;
    const DVByteWindow w{kept_, keptBytes_, data, size};
    const size_t used = Process(w, false);
    if (ready_ && used < w.Size()) {
        // Stopped at a frame: the unread chunk bytes stay the caller's.
        const size_t keptLeft = used < keptBytes_ ? keptBytes_ - used : 0;
        const size_t chunkUsed = used > keptBytes_ ? used - keptBytes_ : 0;
        std::memmove(kept_, kept_ + (keptBytes_ - keptLeft), keptLeft);
        keptBytes_ = keptLeft;
        consumed_ += used;
        summary_.bytes += chunkUsed;
        return chunkUsed;
    }
    Keep(w, used);
    summary_.bytes += size;
    return size;
}

void DVStreamReader::Finish() {
    handedOut_ = false;
    finished_ = true;
}

// After the last frame: trailing junk and the outcome.
void DVStreamReader::Conclude() {
    for (const DVJunkSpan& s : pendingJunk_) summary_.trailingJunk += s.length;
    if (summary_.frames > 0) summary_.trailingFragments = fragmentsPending_;
    if (summary_.frames > 0) summary_.outcome = DVStreamOutcome::kDV;
    else if (summary_.bytes == 0) summary_.outcome = DVStreamOutcome::kEmpty;
    else if (summary_.bytes < DV_SEQUENCE_BLOCKS * DV_BLOCK_BYTES - DV_BLOCK_BYTES)
        summary_.outcome = DVStreamOutcome::kTooShort;
    else summary_.outcome = DVStreamOutcome::kNoSync;
    concluded_ = true;
}

const DVStreamFrame* DVStreamReader::HandOut() {
    ready_ = false;
    handedOut_ = true;
    return frame_;
}

const DVStreamFrame* DVStreamReader::Next() {
    handedOut_ = false;
    if (ready_) return HandOut();
    if (!finished_ || concluded_) return nullptr;
    while (!drained_) {
        const DVByteWindow w{kept_, keptBytes_, nullptr, 0};
        const size_t used = Process(w, true);
        std::memmove(kept_, kept_ + used, keptBytes_ - used);
        keptBytes_ -= used;
        consumed_ += used;
        if (keptBytes_ == 0 && !ready_) drained_ = true;
        if (ready_) return HandOut();
    }
    if (assembler_.Started()) {
        FinishFrame();
        if (ready_) return HandOut();
    }
    Conclude();
    return nullptr;
}

bool DVStreamReader::TakeFrameBytes(std::vector<uint8_t>* bytes) {
    if (!handedOut_) return false;
    handedOut_ = false;
    return assembler_.TakeData(bytes);
}

}  // namespace difkit
