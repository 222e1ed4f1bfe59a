// SPDX-License-Identifier: BSD-2-Clause
// Frame assembly: placing blocks by ID, deciding where a frame ends, finishing it.
#include "stream/frame_assembler.h"

#include <cstring>

#include "base/geometry.h"

namespace difkit {
namespace {

constexpr int kVauxSourceBlock = 5;         // VAUX block 2: the source and source-control packs
constexpr int kControlBlocks = 6;           // positions 0 to 5: header, subcode, VAUX
constexpr DVBlockKey kKeyByte1 = 0x00FF00;  // the sequence and channel bits of a key

int roundChannels(int n) { return n > 2 ? 4 : n; }

bool held(uint8_t s) { return s == DV_BLOCK_PRESENT || s == DV_BLOCK_WRONG_ID; }

// Layout of a type with geometry: sequences per channel from the 60 Hz bit, channels
// from the type's sequence count; false for a type without geometry.
bool layoutOfType(DVTypeCode type, int blocks, DVFrameLayout* out) {
    int typeByte = DVTypeByte(type);
    if (typeByte == 0x01) typeByte = 0x03;
    const int total = DVDifSequences(typeByte);
    if (total <= 0) return false;
    const int sequences = (typeByte & 1) ? 10 : 12;
    *out = {total / sequences, sequences, blocks};
    return true;
}

}  // namespace

DVFrameAssembler::DVFrameAssembler() {
    for (int pos = 0; pos < DV_SEQUENCE_BLOCKS; ++pos) positionKeys_[pos] = DVKeyAt({0, 0, pos}) & ~kKeyByte1;
    outState_.resize(DV_MAX_FRAME_SLOTS);
    perSequence_.resize(DV_MAX_CHANNELS * DV_MAX_CHANNEL_SEQUENCES);
}

void DVFrameAssembler::Reset() {
    previous_.valid = false;
    started_ = takeable_ = false;
}

void DVFrameAssembler::Begin(uint64_t offset) {
    Buffer& b = buffer_;
    if (b.state.empty()) b.state.resize(DV_MAX_FRAME_SLOTS);
    std::memset(b.state.data(), DV_BLOCK_ABSENT, b.state.size());
    SetLayout(previous_.valid ? previous_.layout : DVFrameLayout{});
    takeable_ = false;
    started_ = true;
    known_ = false;
    cursor_ = lastSlot_ = -1;
    present_ = repeated_ = wrongId_ = stray_ = 0;
    std::memset(seqRepeated_, 0, sizeof seqRepeated_);
    std::memset(seqWrongId_, 0, sizeof seqWrongId_);
    maxChannel_ = maxSequence_ = 0;
    anyHeader_ = false;
    offset_ = end_ = offset;
    next_ = {0, 0, b.layout.FirstPosition()};
    nextKey_ = DVKeyAt(next_);
}

// A buffer too small for `to` grows to its size (not the largest frame's: the buffers
// that go round through a caller then stay the size of the stream's frames).
void DVFrameAssembler::SetLayout(const DVFrameLayout& to) {
    if (buffer_.data.size() < to.Bytes()) buffer_.data.resize(to.Bytes());
    buffer_.layout = to;
}

void DVFrameAssembler::Relayout(const DVFrameLayout& to) {
    Buffer& b = buffer_;
    if (scratch_.data.size() < to.Bytes()) scratch_.data.resize(to.Bytes());
    // Blocks already filled in go along too (a relayout after the control blocks are
    // filled): their slots are no longer absent, so nothing would fill them again.
    for (int slot = 0; slot < DV_MAX_FRAME_SLOTS; ++slot) {
        if (b.state[slot] == DV_BLOCK_ABSENT) continue;
        const DVBlockPlace p = DVPlaceOfSlot(slot);
        if (!to.Contains(p)) {  // no room for it in a frame of this type
            if (held(b.state[slot])) {
                if (b.state[slot] == DV_BLOCK_WRONG_ID) --wrongId_;
                --present_;
                ++stray_;
            }
            b.state[slot] = DV_BLOCK_ABSENT;
            continue;
        }
        std::memcpy(scratch_.data.data() + to.Offset(p), b.data.data() + b.layout.Offset(p), DV_BLOCK_BYTES);
    }
    b.data.swap(scratch_.data);
    b.layout = to;
}

// The type from the first sequence's header and VAUX source block, once both are here.
void DVFrameAssembler::DetectFromFirstSequence() {
    Buffer& b = buffer_;
    const bool full = b.layout.blocks == DV_SEQUENCE_BLOCKS;
    if ((full && !held(b.state[0])) || !held(b.state[kVauxSourceBlock])) return;
    const DVTypeCode type = DVDetectType(b.data.data(), b.layout.Bytes(), 0);
    DVFrameLayout l;
    if (!layoutOfType(type, b.layout.blocks, &l)) return;
    if (l.sequences != b.layout.sequences || l.channels < b.layout.channels) Relayout(l);
    SetLayout(l);
    known_ = true;
    lastSlot_ = DVSlotOf({l.channels - 1, l.sequences - 1, DV_SEQUENCE_BLOCKS - 1});
}

DVFrameAssembler::Placed DVFrameAssembler::Place(const DVBlockPlace& place, const uint8_t* block, bool predicted,
                                                 uint64_t offset) {
    Buffer& b = buffer_;
    const int slot = DVSlotOf(place);
    if (present_ > 0 && slot <= cursor_ && cursor_ - slot >= kReorderWindow) return Placed::kNewFrame;
    if (present_ == 0) offset_ = offset;
    end_ = offset + DV_BLOCK_BYTES;
    if (known_ && !b.layout.Contains(place) && place.position >= b.layout.FirstPosition()) {
        ++stray_;
        return Placed::kPlaced;
    }
    DVFrameLayout grown = b.layout;
    if (place.sequence >= grown.sequences) grown.sequences = DV_MAX_CHANNEL_SEQUENCES;
    if (place.position == 0) grown.blocks = DV_SEQUENCE_BLOCKS;
    if (grown != b.layout) Relayout(grown);
    if (place.channel >= b.layout.channels) {
        grown = b.layout;
        grown.channels = roundChannels(place.channel + 1);
        SetLayout(grown);
    }

    uint8_t& st = b.state[slot];
    const int seq = place.channel * DV_MAX_CHANNEL_SEQUENCES + place.sequence;
    if (st == DV_BLOCK_PRESENT || (st == DV_BLOCK_WRONG_ID && predicted)) {
        ++repeated_;
        ++seqRepeated_[seq];
        if (slot == cursor_) next_ = DVNextPlace(place, b.layout), nextKey_ = DVKeyAt(next_);
        return Placed::kRepeated;
    }
    if (st == DV_BLOCK_WRONG_ID) {  // a clean copy replaces the one with a corrupted ID
        --wrongId_;
        --seqWrongId_[seq];
        --present_;
        ++repeated_;
        ++seqRepeated_[seq];
    }
    uint8_t* out = b.data.data() + b.layout.Offset(place);
    std::memcpy(out, block, DV_BLOCK_BYTES);
    if (predicted) {
        DVWriteId(place, block[0], out);
        ++wrongId_;
        ++seqWrongId_[seq];
    }
    st = predicted ? DV_BLOCK_WRONG_ID : DV_BLOCK_PRESENT;
    ++present_;
    if (place.position == 0) anyHeader_ = true;
    if (place.channel > maxChannel_) maxChannel_ = place.channel;
    if (place.sequence > maxSequence_) maxSequence_ = place.sequence;
    if (slot >= cursor_) {
        cursor_ = slot;
        next_ = DVNextPlace(place, b.layout);
        nextKey_ = DVKeyAt(next_);
    }
    if (!known_ && place.channel == 0 && place.sequence == 0 &&
        (place.position == 0 || place.position == kVauxSourceBlock)) {
        DetectFromFirstSequence();
        next_ = DVNextPlace(DVPlaceOfSlot(cursor_), b.layout);
        nextKey_ = DVKeyAt(next_);
    }
    return Placed::kPlaced;
}

size_t DVFrameAssembler::PlaceRun(const uint8_t* blocks, size_t count, uint64_t offset) {
    Buffer& b = buffer_;
    if (present_ == 0) return 0;
    const uint32_t start = b.layout.Offset(next_);
    size_t n = 0;
    // A sequence at a time: from the expected position to the first block that is not
    // the expected one, or needs Place (a header block; the first sequence's VAUX source
    // block while the type is open), or that the count leaves out.
    while (n < count) {
        const DVBlockPlace p = next_;
        if (p.position == 0 || DVSlotOf(p) <= cursor_ || b.layout.Offset(p) != start + n * DV_BLOCK_BYTES) break;
        int end = DV_SEQUENCE_BLOCKS;
        if (!known_ && p.channel == 0 && p.sequence == 0 && p.position <= kVauxSourceBlock) end = kVauxSourceBlock;
        if (static_cast<size_t>(end - p.position) > count - n) end = p.position + static_cast<int>(count - n);
        uint8_t* state = b.state.data() + DVSlotOf({p.channel, p.sequence, 0});
        const DVBlockKey sequenceKey = DVKeyAt({p.channel, p.sequence, 0}) & kKeyByte1;
        const uint8_t* block = blocks + n * DV_BLOCK_BYTES;
        int pos = p.position;
        for (; pos < end; ++pos, block += DV_BLOCK_BYTES) {
            if (DVKeyOf(block) != (positionKeys_[pos] | sequenceKey) || state[pos] != DV_BLOCK_ABSENT) break;
            state[pos] = DV_BLOCK_PRESENT;
        }
        if (pos == p.position) break;
        n += static_cast<size_t>(pos - p.position);
        const DVBlockPlace last{p.channel, p.sequence, pos - 1};
        if (p.channel > maxChannel_) maxChannel_ = p.channel;
        if (p.sequence > maxSequence_) maxSequence_ = p.sequence;
        cursor_ = DVSlotOf(last);
        next_ = DVNextPlace(last, b.layout);
        nextKey_ = DVKeyAt(next_);
        if (pos < DV_SEQUENCE_BLOCKS || Complete()) break;
    }
    if (n == 0) return 0;
    std::memcpy(b.data.data() + start, blocks, n * DV_BLOCK_BYTES);
    present_ += static_cast<uint32_t>(n);
    end_ = offset + n * DV_BLOCK_BYTES;
    return n;
}

// Blocks per sequence and sequences per channel of a frame whose own header and VAUX did
// not settle them; the channel count follows from the type once control blocks are in.
void DVFrameAssembler::FinalLayout() {
    Buffer& b = buffer_;
    const Buffer& prev = previous_;
    DVFrameLayout l = b.layout;
    l.blocks = anyHeader_ ? DV_SEQUENCE_BLOCKS : (prev.valid ? prev.layout.blocks : DV_SEQUENCE_BLOCKS - 1);
    int sequences = prev.valid ? prev.layout.sequences : (maxSequence_ >= 10 ? 12 : 10);
    for (int s = 0; s < DV_MAX_CHANNEL_SEQUENCES && anyHeader_; ++s) {
        const DVBlockPlace h{0, s, 0};
        if (!held(b.state[DVSlotOf(h)])) continue;
        sequences = (b.data[b.layout.Offset(h) + 3] & 0x80) ? 12 : 10;  // DSF
        break;
    }
    l.sequences = maxSequence_ >= sequences ? DV_MAX_CHANNEL_SEQUENCES : sequences;
    l.channels = roundChannels(maxChannel_ + 1);
    if (l != b.layout) Relayout(l);

    const DVFrameView previous = previous_.valid ? View(previous_) : DVFrameView{};
    DVFillControlBlocks(View(b), previous);
    DVFrameLayout typed;
    if (layoutOfType(DVDetectType(b.data.data(), b.layout.Bytes(), 0), l.blocks, &typed) &&
        typed.sequences == l.sequences && typed.channels != l.channels) {
        Relayout(typed);
        DVFillControlBlocks(View(b), previous);
    }
}

DVStreamFrame* DVFrameAssembler::Finish() {
    Buffer& b = buffer_;
    if (!known_) FinalLayout();
    else DVFillControlBlocks(View(b), previous_.valid ? View(previous_) : DVFrameView{});
    DVFillEssenceBlocks(View(b));
    BuildRecord();
    KeepControlBlocks();
    started_ = false;
    takeable_ = true;
    return &frame_;
}

// The finished frame's layout, slot states and control blocks, at their places, as the
// source of the next frame's lost control blocks (the only blocks taken from it).
void DVFrameAssembler::KeepControlBlocks() {
    const Buffer& b = buffer_;
    Buffer& p = previous_;
    const DVFrameLayout& l = b.layout;
    // Read back only at this layout's places: it grows to the largest frame kept.
    if (p.data.size() < l.Bytes()) p.data.resize(l.Bytes());
    const int first = l.FirstPosition();
    const size_t bytes = static_cast<size_t>(kControlBlocks - first) * DV_BLOCK_BYTES;
    for (int c = 0; c < l.channels; ++c) {
        for (int s = 0; s < l.sequences; ++s) {
            const uint32_t at = l.Offset({c, s, first});
            std::memcpy(p.data.data() + at, b.data.data() + at, bytes);
        }
    }
    p.state.swap(buffer_.state);  // Begin clears (or first makes) the one left to buffer_
    p.layout = l;
    p.valid = true;
}

bool DVFrameAssembler::TakeData(std::vector<uint8_t>* into) {
    if (!takeable_) return false;
    buffer_.data.resize(frame_.bytes);
    buffer_.data.swap(*into);
    frame_.data = nullptr;
    takeable_ = false;
    return true;
}

void DVFrameAssembler::BuildRecord() {
    const Buffer& b = buffer_;
    const DVFrameLayout& l = b.layout;
    DVStreamFrame& f = frame_;
    f = DVStreamFrame{};
    f.data = b.data.data();
    f.bytes = l.Bytes();
    f.type = DVDetectType(f.data, f.bytes, 0);
    f.offset = offset_;
    f.end = end_;
    f.channels = l.channels;
    f.sequencesPerChannel = l.sequences;
    f.blocksPerSequence = l.blocks;
    f.repeated = repeated_;
    f.wrongId = wrongId_;
    f.stray = stray_;
    uint32_t n = 0;
    for (int c = 0; c < l.channels; ++c) {
        for (int s = 0; s < l.sequences; ++s) {
            DVSequenceBlocks& q = perSequence_[static_cast<size_t>(c * l.sequences + s)];
            q = DVSequenceBlocks{};
            q.repeated = seqRepeated_[c * DV_MAX_CHANNEL_SEQUENCES + s];
            q.wrongId = seqWrongId_[c * DV_MAX_CHANNEL_SEQUENCES + s];
            const int first = l.FirstPosition();
            const size_t count = static_cast<size_t>(DV_SEQUENCE_BLOCKS - first);
            const uint8_t* st = b.state.data() + DVSlotOf({c, s, first});
            std::memcpy(&outState_[n], st, count);
            n += static_cast<uint32_t>(count);
            f.present += static_cast<uint32_t>(count);
            if (!std::memchr(st, DV_BLOCK_FILLED, count)) continue;
            for (int pos = first; pos < DV_SEQUENCE_BLOCKS; ++pos) {
                if (st[pos - first] != DV_BLOCK_FILLED) continue;
                ++q.missing[DVSectionAt(pos)];
                --f.present;
            }
        }
    }
    f.blocks = n;
    f.missing = n - f.present;
    f.shortFrame = outState_[n - 1] == DV_BLOCK_FILLED;
    const uint8_t* first = b.state.data();  // channel 0, sequence 0
    f.headerFilled = l.blocks == DV_SEQUENCE_BLOCKS && first[0] == DV_BLOCK_FILLED;
    f.subcodeFilled = first[1] == DV_BLOCK_FILLED || first[2] == DV_BLOCK_FILLED;
    f.vauxFilled = first[3] == DV_BLOCK_FILLED || first[4] == DV_BLOCK_FILLED || first[5] == DV_BLOCK_FILLED;
    f.blockState = outState_.data();
    f.perSequence = perSequence_.data();
}

}  // namespace difkit
