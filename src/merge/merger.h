// SPDX-License-Identifier: BSD-2-Clause
// Merging several takes of one tape: each take's frames are read ahead on a thread of its
// own, judged block by block on worker threads (DVMergeJudge) as they come, aligned with
// the other takes (DVMergeDecide) over a window of a few seconds, checked to show the
// same pictures, and merged block by block (DVMergeChooseBlocks). Reading, judging and
// merging overlap; memory stays at twice the window per take whatever the takes' length.
// The steps see exactly the window's frames, so the output does not depend on the
// threads' timing or number.
//
// The first take is the reference: the output holds its frames, in its order. With
// `unionAll`, frames only other takes hold are merged in where they fall, and when the
// reference ends the next take that still has frames leads.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "merge/merge_blocks.h"
#include "merge/merge_copy.h"
#include "stream/stream_frame.h"

namespace difkit {

// One frame of a take as read: whole-size bytes and the stream reader's record of it
// (record.data and record.blockState are set by the merger to point at the vectors).
struct DVMergeInput {
    std::vector<uint8_t> data;
    std::vector<uint8_t> blockState;
    DVStreamFrame record;
};

// Fills the take's next frame; false at its end. Each take is read on a thread of its own,
// so it is called for different takes at once, never for one take on two threads at once.
// What it throws ends the merge (Next() throws it).
using DVMergeReadFn = std::function<bool(int take, DVMergeInput* frame)>;

struct DVMergeOptions {
    int threads = 1;     // judging threads
    size_t window = 80;  // frames of each take an alignment step sees; a take holds twice that at most
    bool unionAll = false;
};

struct DVMergedFrame {
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;
    uint64_t index = 0;                       // in the output
    int leader = 0;                           // the take whose frame this is (its blocks' default)
    DVMergeKey key;                           // the leader's
    int64_t takeFrame[DV_MERGE_MAX_TAKES];    // frame index in each take; -1: not there
    uint32_t takeFaults[DV_MERGE_MAX_TAKES];  // faulty blocks of each take's copy
    uint32_t supplied[DV_MERGE_MAX_TAKES];    // blocks taken from each take
    DVMergeFrameResult result;                // supplied is by copy there; use the field above
    uint32_t conflictTake[8][2];              // (chosen take, other take) of result.conflictList
};

struct DVMergeTakeTotals {
    uint64_t framesRead = 0;
    uint64_t framesUsed = 0;     // merged into the output
    uint64_t framesLeftOut = 0;  // read but not in the output (frames the reference lacks)
    uint64_t faultsBefore = 0;   // faulty blocks of its copies that are in the output
    uint64_t faultsAfter = 0;    // faulty blocks left in the merged frames it had
    uint64_t blocksSupplied = 0;
    uint64_t agree = 0;     // frames paired whose shared clean pictures agree
    uint64_t disagree = 0;  // frames at the same keys holding another picture (or format)
};

struct DVMergeTotals {
    uint64_t frames = 0;
    uint64_t framesDamagedBefore = 0;  // output frames whose leader's copy had faults
    uint64_t fullyRecovered = 0;       // of those, merged without any fault
    uint64_t repaired = 0;             // blocks
    uint64_t faultsLeft = 0;           // blocks
    uint64_t framesDamagedAfter = 0;
    uint64_t conflicts = 0;
    std::vector<DVMergeTakeTotals> take;
};

class DVMerger {
public:
    // Starts a reading thread per take and `options.threads` judging threads.
    DVMerger(int takes, DVMergeReadFn read, const DVMergeOptions& options);
    ~DVMerger();
    DVMerger(const DVMerger&) = delete;
    DVMerger& operator=(const DVMerger&) = delete;

    // The next merged frame (valid until the next call), or null at the end or when a take
    // was found to be of another tape (then Refusal() says which and why). What the read
    // function threw is thrown here.
    const DVMergedFrame* Next();
    const DVMergeTotals& Totals() const { return totals_; }
    // After the end: the first take (index > 0) that shares no frame with the others or
    // whose frames at the same keys hold other pictures; -1 when every take fits.
    int Refused(std::string* why) const;

private:
    struct Entry;
    struct Shared;
    void Pull(int take, size_t upTo);
    void Fill();
    void Recycle(Entry* e);
    bool Pairs(int leader, int take, bool previousPaired);
    const DVMergedFrame* Emit(int leader, const std::vector<int>& partners);

    int takes_;
    DVMergeOptions options_;
    std::unique_ptr<Shared> shared_;  // the reading and judging threads and what they hand over
    // The frames each alignment step sees: judged, in the take's order, at most
    // options.window of them. Only the thread calling Next() touches these.
    std::vector<std::deque<Entry*>> window_;
    std::vector<char> ended_;
    std::vector<bool> previousPaired_;
    std::vector<uint8_t> out_;
    std::vector<DVMergeKey> keysA_, keysB_;
    DVMergedFrame frame_;
    DVMergeTotals totals_;
    int reference_ = 0;
    bool refused_ = false;
};

}  // namespace difkit
