// SPDX-License-Identifier: BSD-2-Clause
// Merging several takes of one tape: each take's frames are read ahead into a window of
// a few seconds, judged block by block on worker threads (DVMergeJudge), aligned with the
// other takes (DVMergeDecide), checked to show the same pictures, and merged block by
// block (DVMergeChooseBlocks). Memory stays at the windows whatever the takes' length.
//
// The first take is the reference: the output holds its frames, in its order. With
// `unionAll`, frames only other takes hold are merged in where they fall, and when the
// reference ends the next take that still has frames leads.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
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

// Fills the take's next frame; false at its end. Called for different takes at once (one
// thread per take), never for one take on two threads at once. What it throws ends that
// take's reading and is thrown again by DVMerger::Next on the caller's thread.
using DVMergeReadFn = std::function<bool(int take, DVMergeInput* frame)>;

struct DVMergeOptions {
    int threads = 1;     // judging threads
    size_t window = 80;  // frames read ahead per take: a quarter of it at least, twice at most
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
    DVMerger(int takes, DVMergeReadFn read, const DVMergeOptions& options);
    ~DVMerger();
    DVMerger(const DVMerger&) = delete;
    DVMerger& operator=(const DVMerger&) = delete;

    // The next merged frame (valid until the next call), or null at the end or when a take
    // was found to be of another tape (then Refusal() says which and why). Throws what the
    // read function threw; the merger is then only to be destroyed.
    const DVMergedFrame* Next();
    const DVMergeTotals& Totals() const { return totals_; }
    // After the end: the first take (index > 0) that shares no frame with the others or
    // whose frames at the same keys hold other pictures; -1 when every take fits.
    int Refused(std::string* why) const;

private:
    struct Entry;
    void Fill();
    void Launch();
    void Collect();
    void ReadBatch();
    void JudgePending(const std::vector<Entry*>& pending);
    template <typename F>
    void Spread(size_t count, F&& work);
    bool Pairs(int leader, int take, bool previousPaired);
    const DVMergedFrame* Emit(int leader, const std::vector<int>& partners);
    std::unique_ptr<Entry> NewEntry();

    int takes_;
    DVMergeReadFn read_;
    DVMergeOptions options_;
    std::vector<std::deque<std::unique_ptr<Entry>>> window_;
    std::vector<char> ended_;
    std::thread prefetch_;  // judges ahead_ and reads reading_ while the merge goes on
    bool prefetching_ = false;
    std::vector<std::vector<std::unique_ptr<Entry>>> ahead_;    // read, judged by the running batch
    std::vector<std::vector<std::unique_ptr<Entry>>> reading_;  // read by the running batch
    std::vector<char> aheadEnd_, readNow_, readEnd_;            // the take's end is after ahead_ / reading_ / read
    std::vector<std::exception_ptr> readError_;                 // what the take's read threw in the batch
    std::vector<Entry*> donors_;  // frames of the windows whose bitstream check the batch may take
    std::vector<bool> previousPaired_;
    std::vector<std::unique_ptr<Entry>> spare_;
    std::vector<DVQcScratch*> scratch_;
    std::vector<uint8_t> out_;
    std::vector<DVMergeKey> keysA_, keysB_;
    DVMergedFrame frame_;
    DVMergeTotals totals_;
    int reference_ = 0;
    bool refused_ = false;
};

}  // namespace difkit
