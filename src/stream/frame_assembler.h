// SPDX-License-Identifier: BSD-2-Clause
// Assembles frames from blocks placed by their IDs: a frame buffer, the states of its
// slots, the frame boundary decided by the IDs, and the record of the finished frame.
// Of each finished frame its control blocks (header, subcode, VAUX) and slot states are
// kept as the source of the next frame's lost control blocks, so the finished frame's
// bytes can be handed over to the caller (TakeData) without the assembler reading them
// again. Nothing is allocated after the first frame unless a frame needs a larger buffer
// than the one it is assembled in.
#pragma once

#include <cstdint>
#include <vector>

#include "stream/block_fill.h"
#include "stream/frame_layout.h"
#include "stream/stream_frame.h"

namespace difkit {

class DVFrameAssembler {
public:
    enum class Placed { kPlaced, kRepeated, kNewFrame };

    // A block further back than this from the furthest block placed (in transmission
    // order) belongs to a new frame; nearer ones are late or repeated blocks.
    static constexpr int kReorderWindow = 16;

    DVFrameAssembler();

    // Starts a frame whose first block is read at input `offset`.
    void Begin(uint64_t offset);
    bool Started() const { return started_; }
    uint32_t Present() const { return present_; }
    // Furthest slot placed (DVSlotOf), -1 before the first block.
    int Cursor() const { return cursor_; }

    // Puts the 80-byte block read at input `offset` at `place`. With `predicted` the
    // block's own ID was corrupted: it is rewritten to the place's. kNewFrame (nothing
    // done) when the block starts a new frame.
    Placed Place(const DVBlockPlace& place, const uint8_t* block, bool predicted, uint64_t offset);

    // Places the blocks of blocks[0, count x 80), read from input `offset` on, that each
    // have the expected ID and need none of Place's decisions (the next slot onwards,
    // nothing to detect or move), up to the first that does not or the one that
    // completes the frame; they land in the frame buffer with one copy. The count placed.
    size_t PlaceRun(const uint8_t* blocks, size_t count, uint64_t offset);

    // True when the block just placed is the last one of a frame whose type its own
    // header and VAUX blocks gave.
    bool Complete() const { return known_ && cursor_ == lastSlot_; }

    // Where the next block is expected, and the key of its ID.
    DVBlockPlace Expected() const { return next_; }
    DVBlockKey ExpectedKey() const { return nextKey_; }

    // Fills the lost blocks and builds the record (pointing into this object). The junk
    // spans and frame counts are the caller's to fill in.
    DVStreamFrame* Finish();

    // Swaps the finished frame's buffer (the last Finish's, resized to its bytes) with
    // `*into`, whose storage the next frame is assembled in; the record's data pointer
    // is cleared. Only between Finish and the next Begin; false (nothing done) otherwise.
    bool TakeData(std::vector<uint8_t>* into);

    // Drops the frame being assembled (too few blocks to pass on); the previous frame
    // stays the source of lost control blocks.
    void Discard() { started_ = false; }

    // Forgets the previous frame (a new stream).
    void Reset();

private:
    struct Buffer {
        std::vector<uint8_t> data;   // at least layout.Bytes()
        std::vector<uint8_t> state;  // DV_MAX_FRAME_SLOTS entries
        DVFrameLayout layout;
        bool valid = false;  // previous_: holds a finished frame's control blocks
    };
    void SetLayout(const DVFrameLayout& to);
    void Relayout(const DVFrameLayout& to);
    void KeepControlBlocks();
    void DetectFromFirstSequence();
    void FinalLayout();
    void BuildRecord();
    DVFrameView View(Buffer& b) { return {b.data.data(), b.layout, b.state.data()}; }

    Buffer buffer_;          // the frame being assembled; after Finish the finished one, until Begin
    Buffer previous_;        // the last finished frame's layout, slot states and control blocks
    Buffer scratch_;         // Relayout's target
    bool takeable_ = false;  // buffer_ holds the finished frame
    bool started_ = false;
    bool known_ = false;  // layout from this frame's own header and VAUX
    int cursor_ = -1;     // furthest slot placed
    int lastSlot_ = -1;
    DVBlockPlace next_{0, 0, 0};
    DVBlockKey nextKey_ = 0;
    uint32_t present_ = 0;
    uint32_t repeated_ = 0;
    uint32_t wrongId_ = 0;
    uint32_t stray_ = 0;
    uint16_t seqRepeated_[DV_MAX_CHANNELS * DV_MAX_CHANNEL_SEQUENCES] = {};
    uint16_t seqWrongId_[DV_MAX_CHANNELS * DV_MAX_CHANNEL_SEQUENCES] = {};
    int maxChannel_ = 0;
    int maxSequence_ = 0;
    bool anyHeader_ = false;
    uint64_t offset_ = 0;
    uint64_t end_ = 0;

    DVBlockKey positionKeys_[DV_SEQUENCE_BLOCKS];  // the key of each position, less byte 1
    DVStreamFrame frame_;
    std::vector<uint8_t> outState_;
    std::vector<DVSequenceBlocks> perSequence_;
};

}  // namespace difkit
