// SPDX-License-Identifier: BSD-2-Clause
// Merging takes: windows, judging threads, alignment steps and the merged frames.
#include "merge/merger.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <utility>

#include "merge/merge_align.h"
#include "qc/qc_frame.h"

namespace difkit {
namespace {

// A take whose first frames at the same keys all show other pictures is refused at once.
constexpr uint64_t kEarlyRefusal = 8;

// FNV-1a over the frame's 8-byte words and its size: equal bytes give equal hashes.
uint64_t FrameHash(const std::vector<uint8_t>& data) {
    uint64_t h = 14695981039346656037ull ^ data.size();
    const size_t words = data.size() / 8;
    for (size_t i = 0; i < words; ++i) {
        uint64_t w;
        std::memcpy(&w, data.data() + 8 * i, 8);
        h = (h ^ w) * 1099511628211ull;
    }
    for (size_t i = 8 * words; i < data.size(); ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

}  // namespace

struct DVMerger::Entry {
    DVMergeInput in;
    DVMergeCopy copy;
    uint64_t index = 0;
    uint64_t hash = 0;
    const Entry* donor = nullptr;  // the frame of the same bytes whose bitstream check it takes
    bool judged = false;
};

DVMerger::DVMerger(int takes, DVMergeReadFn read, const DVMergeOptions& options)
    : takes_(std::min(std::max(takes, 1), DV_MERGE_MAX_TAKES)), read_(std::move(read)), options_(options) {
    options_.threads = std::max(options_.threads, 1);
    options_.window = std::max<size_t>(options_.window, 4);
    window_.resize(static_cast<size_t>(takes_));
    ended_.assign(static_cast<size_t>(takes_), 0);
    readEnd_.assign(static_cast<size_t>(takes_), 0);
    aheadEnd_.assign(static_cast<size_t>(takes_), 0);
    readNow_.assign(static_cast<size_t>(takes_), 0);
    ahead_.resize(static_cast<size_t>(takes_));
    previousPaired_.assign(static_cast<size_t>(takes_), false);
    totals_.take.resize(static_cast<size_t>(takes_));
    for (int i = 0; i < options_.threads; ++i) scratch_.push_back(new DVQcScratch);
}

DVMerger::~DVMerger() {
    if (prefetching_) prefetch_.join();
    for (DVQcScratch* s : scratch_) delete s;
}

std::unique_ptr<DVMerger::Entry> DVMerger::NewEntry() {
    if (spare_.empty()) return std::make_unique<Entry>();
    std::unique_ptr<Entry> e = std::move(spare_.back());
    spare_.pop_back();
    e->judged = false;
    return e;
}

// Keeps the windows filled: the next frames of every take are read and judged on other
// threads while the merge goes on; the merge waits for them only when a window runs low.
void DVMerger::Fill() {
    auto low = [&](size_t level) {
        for (int t = 0; t < takes_; ++t)
            if (!ended_[static_cast<size_t>(t)] && window_[static_cast<size_t>(t)].size() < level) return true;
        return false;
    };
    if (prefetching_) {
        if (!low(options_.window / 4 + 1)) return;
        Collect();
    }
    while (low(options_.window / 2)) {
        Launch();
        Collect();
    }
    for (int t = 0; t < takes_; ++t)
        if (!ended_[static_cast<size_t>(t)]) {
            Launch();
            break;
        }
}

// Starts reading and judging the next batch of every take that has not ended.
void DVMerger::Launch() {
    const size_t batch = options_.window / 2;
    reading_.clear();
    reading_.resize(static_cast<size_t>(takes_));
    // A take whose window is full (one waiting for the reference to reach it) reads
    // nothing: a take never holds more than twice options.window frames.
    for (int t = 0; t < takes_; ++t) {
        const size_t held = window_[static_cast<size_t>(t)].size() + ahead_[static_cast<size_t>(t)].size();
        if (!readEnd_[static_cast<size_t>(t)] && held < options_.window)
            for (size_t i = 0; i < batch; ++i) reading_[static_cast<size_t>(t)].push_back(NewEntry());
    }
    // The frames in the windows stay alive and unchanged until Collect: consumed ones wait
    // in spare_, which only this thread reuses, after Collect.
    donors_.clear();
    for (auto& w : window_)
        for (auto& e : w) donors_.push_back(e.get());
    prefetching_ = true;
    prefetch_ = std::thread([this] { ReadBatch(); });
}

// Waits for the batch and appends the judged frames to the windows; the frames just read
// are judged in the next batch.
void DVMerger::Collect() {
    if (!prefetching_) return;
    prefetch_.join();
    prefetching_ = false;
    for (int t = 0; t < takes_; ++t) {
        const size_t i = static_cast<size_t>(t);
        for (auto& e : ahead_[i]) {
            e->index = totals_.take[i].framesRead++;
            window_[i].push_back(std::move(e));
        }
        if (aheadEnd_[i]) ended_[i] = 1;
        aheadEnd_[i] = readNow_[i];
        readEnd_[i] = readEnd_[i] || readNow_[i];
    }
    ahead_ = std::move(reading_);
    reading_.clear();
    for (std::exception_ptr& e : readError_)
        if (e) std::rethrow_exception(std::exchange(e, nullptr));
}

// A batch: the frames read last time are judged while each take reads its next frames on
// its own thread (the read function is called for different takes at once, never for one
// take twice at once).
void DVMerger::ReadBatch() {
    std::vector<Entry*> pending;
    for (auto& list : ahead_)
        for (auto& e : list) pending.push_back(e.get());
    std::thread judge([&] { JudgePending(pending); });
    readNow_.assign(static_cast<size_t>(takes_), 0);
    readError_.assign(static_cast<size_t>(takes_), nullptr);
    auto readTake = [&](int t) {
        auto& list = reading_[static_cast<size_t>(t)];
        size_t got = 0;
        try {
            for (; got < list.size(); ++got) {
                Entry& e = *list[got];
                if (!read_(t, &e.in)) break;
                DVStreamFrame& r = e.in.record;
                r.data = e.in.data.data();
                r.bytes = static_cast<uint32_t>(std::min<size_t>(e.in.data.size(), UINT32_MAX));
                r.blocks = std::min<uint32_t>(r.blocks, static_cast<uint32_t>(e.in.blockState.size()));
                // Blocks are judged and merged by their places: a record whose blocks do
                // not fit its bytes in whole sequences has none to judge.
                const bool fits =
                    (r.blocksPerSequence == DV_SEQUENCE_BLOCKS || r.blocksPerSequence == DV_SEQUENCE_BLOCKS - 1) &&
                    r.blocks % static_cast<uint32_t>(r.blocksPerSequence) == 0 && r.blocks <= r.bytes / DV_BLOCK_BYTES;
                if (!fits) r.blocks = 0;
                r.blockState = e.in.blockState.data();
                r.perSequence = nullptr;
                if (r.type == 0) r.type = DVDetectType(r.data, r.bytes, 0);
            }
        } catch (...) {
            readError_[static_cast<size_t>(t)] = std::current_exception();
        }
        if (got < list.size()) readNow_[static_cast<size_t>(t)] = 1;
        list.resize(got);
    };
    std::vector<std::thread> readers;
    std::vector<int> toRead;
    for (int t = 0; t < takes_; ++t)
        if (!reading_[static_cast<size_t>(t)].empty()) toRead.push_back(t);
    for (size_t i = 1; i < toRead.size(); ++i) readers.emplace_back(readTake, toRead[i]);
    if (!toRead.empty()) readTake(toRead[0]);
    for (std::thread& th : readers) th.join();
    judge.join();
}

// Runs `work(i)` for i in [0, count) on the judging threads.
template <typename F>
void DVMerger::Spread(size_t count, F&& work) {
    const size_t threads = std::min(scratch_.size(), count);
    auto run = [&](size_t worker) {
        for (size_t i = worker; i < count; i += threads) work(i, worker);
    };
    std::vector<std::thread> pool;
    for (size_t i = 1; i < threads; ++i) pool.emplace_back(run, i);
    if (threads > 0) run(0);
    for (std::thread& th : pool) th.join();
}

// Judges the frames read. Takes of one tape mostly hold byte-identical frames: a frame
// whose bytes another frame in the windows already has takes that frame's bitstream check
// (the check gives the same answer for the same bytes) and skips its own.
void DVMerger::JudgePending(const std::vector<Entry*>& pending) {
    if (pending.empty()) return;
    Spread(pending.size(), [&](size_t i, size_t) { pending[i]->hash = FrameHash(pending[i]->in.data); });
    std::unordered_map<uint64_t, Entry*> seen;
    for (Entry* e : donors_) seen.emplace(e->hash, e);
    std::vector<Entry*> first, copies;
    for (Entry* e : pending) {
        auto it = seen.find(e->hash);
        if (it != seen.end() && it->second->in.data == e->in.data) {
            e->donor = it->second;
            copies.push_back(e);
        } else {
            e->donor = nullptr;
            seen.emplace(e->hash, e);
            first.push_back(e);
        }
    }
    auto judge = [&](Entry* e, size_t worker) {
        DVMergeJudge(e->in.data.data(), e->in.record, scratch_[worker], &e->copy,
                     e->donor ? &e->donor->copy.bitErrors : nullptr);
        e->judged = true;
    };
    Spread(first.size(), [&](size_t i, size_t worker) { judge(first[i], worker); });
    Spread(copies.size(), [&](size_t i, size_t worker) { judge(copies[i], worker); });
}

// Whether the heads of `leader` and `take` are the same frame; counts the pictures that
// agree or not.
bool DVMerger::Pairs(int leader, int take, bool previousPaired) {
    auto& a = window_[static_cast<size_t>(leader)];
    auto& b = window_[static_cast<size_t>(take)];
    if (a.empty() || b.empty()) return false;
    keysA_.clear();
    keysB_.clear();
    for (auto& e : a) keysA_.push_back(e->copy.key);
    for (auto& e : b) keysB_.push_back(e->copy.key);
    if (DVMergeDecide(keysA_.data(), keysA_.size(), keysB_.data(), keysB_.size(), previousPaired) != DVMergeStep::kPair)
        return false;
    const DVMergeCopy& x = a.front()->copy;
    const DVMergeCopy& y = b.front()->copy;
    DVMergeTakeTotals& tt = totals_.take[static_cast<size_t>(take)];
    uint32_t compared = 0, differ = 0;
    const bool sameLayout = x.bytes == y.bytes && x.fault.size() == y.fault.size() &&
                            x.blocksPerSequence == y.blocksPerSequence && x.type == y.type;
    if (sameLayout) DVMergeCompareVideo(x, y, &compared, &differ);
    if (!sameLayout || DVMergeDifferentPicture(compared, differ)) {
        ++tt.disagree;
        if (tt.disagree >= kEarlyRefusal && tt.agree == 0) refused_ = true;
        return false;
    }
    ++tt.agree;
    return true;
}

const DVMergedFrame* DVMerger::Emit(int leader, const std::vector<int>& partners) {
    const DVMergeCopy* copies[DV_MERGE_MAX_TAKES];
    int takeOf[DV_MERGE_MAX_TAKES];
    int n = 0;
    takeOf[n] = leader;
    copies[n++] = &window_[static_cast<size_t>(leader)].front()->copy;
    for (int t : partners) {
        takeOf[n] = t;
        copies[n++] = &window_[static_cast<size_t>(t)].front()->copy;
    }
    out_.resize(copies[0]->bytes);
    DVMergedFrame& f = frame_;
    DVMergeChooseBlocks(copies, n, out_.data(), &f.result);
    f.data = out_.data();
    f.bytes = copies[0]->bytes;
    f.index = totals_.frames++;
    f.leader = leader;
    f.key = copies[0]->key;
    for (int t = 0; t < DV_MERGE_MAX_TAKES; ++t) f.takeFrame[t] = -1, f.takeFaults[t] = 0, f.supplied[t] = 0;
    for (int i = 0; i < n; ++i) {
        const int t = takeOf[i];
        Entry& e = *window_[static_cast<size_t>(t)].front();
        f.takeFrame[t] = static_cast<int64_t>(e.index);
        f.takeFaults[t] = e.copy.errors;
        f.supplied[t] = f.result.supplied[i];
        DVMergeTakeTotals& tt = totals_.take[static_cast<size_t>(t)];
        ++tt.framesUsed;
        tt.faultsBefore += e.copy.errors;
        tt.faultsAfter += f.result.faultsLeft;
        tt.blocksSupplied += f.result.supplied[i];
    }
    for (size_t i = 0; i < f.result.conflictList.size() && i < 8; ++i) {
        f.conflictTake[i][0] = static_cast<uint32_t>(takeOf[f.result.conflictList[i].chosen]);
        f.conflictTake[i][1] = static_cast<uint32_t>(takeOf[f.result.conflictList[i].other]);
    }
    const bool damagedBefore = copies[0]->errors > 0;
    totals_.framesDamagedBefore += damagedBefore;
    totals_.fullyRecovered += damagedBefore && f.result.faultsLeft == 0;
    totals_.framesDamagedAfter += f.result.faultsLeft > 0;
    totals_.repaired += f.result.repaired;
    totals_.faultsLeft += f.result.faultsLeft;
    totals_.conflicts += f.result.conflicts;
    // The heads are consumed once the merged bytes are out of them.
    for (int i = 0; i < n; ++i) {
        auto& w = window_[static_cast<size_t>(takeOf[i])];
        spare_.push_back(std::move(w.front()));
        w.pop_front();
    }
    return &f;
}

const DVMergedFrame* DVMerger::Next() {
    for (;;) {
        if (refused_) return nullptr;
        Fill();
        if (window_[static_cast<size_t>(reference_)].empty()) {
            if (options_.unionAll) {
                int next = -1;
                for (int t = reference_ + 1; t < takes_ && next < 0; ++t)
                    if (!window_[static_cast<size_t>(t)].empty()) next = t;
                if (next >= 0) {
                    reference_ = next;
                    continue;
                }
            }
            // The reference has ended: what the other takes still hold is left out.
            for (;;) {
                Collect();
                bool more = false;
                for (int t = 0; t < takes_; ++t) {
                    auto& w = window_[static_cast<size_t>(t)];
                    totals_.take[static_cast<size_t>(t)].framesLeftOut += w.size();
                    for (auto& e : w) spare_.push_back(std::move(e));
                    w.clear();
                    more = more || !ended_[static_cast<size_t>(t)];
                }
                if (!more) return nullptr;
                Launch();
            }
        }
        // A take whose head comes before the reference's: dropped, or in union mode it
        // leads a frame of its own.
        int leader = reference_;
        bool dropped = false;
        auto& ref = window_[static_cast<size_t>(reference_)];
        keysA_.clear();
        for (auto& e : ref) keysA_.push_back(e->copy.key);
        for (int t = reference_ + 1; t < takes_ && leader == reference_; ++t) {
            auto& w = window_[static_cast<size_t>(t)];
            if (w.empty()) continue;
            keysB_.clear();
            for (auto& e : w) keysB_.push_back(e->copy.key);
            if (DVMergeDecide(keysA_.data(), keysA_.size(), keysB_.data(), keysB_.size(),
                              previousPaired_[static_cast<size_t>(t)]) != DVMergeStep::kTakeOnly)
                continue;
            if (options_.unionAll) {
                leader = t;
                break;
            }
            ++totals_.take[static_cast<size_t>(t)].framesLeftOut;
            spare_.push_back(std::move(w.front()));
            w.pop_front();
            previousPaired_[static_cast<size_t>(t)] = false;
            dropped = true;
            break;
        }
        if (dropped) continue;
        std::vector<int> partners;
        for (int t = reference_; t < takes_; ++t) {
            if (t == leader) continue;
            const bool paired = Pairs(leader, t, previousPaired_[static_cast<size_t>(t)]);
            if (refused_) return nullptr;
            if (paired) partners.push_back(t);
            if (leader == reference_) previousPaired_[static_cast<size_t>(t)] = paired;
        }
        return Emit(leader, partners);
    }
}

int DVMerger::Refused(std::string* why) const {
    for (int t = 1; t < takes_; ++t) {
        const DVMergeTakeTotals& tt = totals_.take[static_cast<size_t>(t)];
        if (tt.agree > 0 && tt.agree >= tt.disagree) continue;
        if (why) {
            *why = tt.disagree > 0 ? "its frames at the same time codes hold other pictures: another recording"
                                   : "it shares no frame with the others: another tape or another part of it";
        }
        return t;
    }
    return -1;
}

}  // namespace difkit
