// Merging takes: windows, judging threads, alignment steps and the merged frames.
#include "merge/merger.h"

#include <algorithm>
#include <thread>

#include "merge/merge_align.h"
#include "qc/qc_frame.h"

namespace difkit {
namespace {

// A take whose first frames at the same keys all show other pictures is refused at once.
constexpr uint64_t kEarlyRefusal = 8;

}  // namespace

struct DVMerger::Entry {
    DVMergeInput in;
    DVMergeCopy copy;
    uint64_t index = 0;
    bool judged = false;
};

DVMerger::DVMerger(int takes, DVMergeReadFn read, const DVMergeOptions& options)
    : takes_(std::min(std::max(takes, 1), DV_MERGE_MAX_TAKES)), read_(std::move(read)), options_(options) {
    options_.threads = std::max(options_.threads, 1);
    options_.window = std::max<size_t>(options_.window, 4);
    window_.resize(static_cast<size_t>(takes_));
    ended_.assign(static_cast<size_t>(takes_), false);
    previousPaired_.assign(static_cast<size_t>(takes_), false);
    totals_.take.resize(static_cast<size_t>(takes_));
    for (int i = 0; i < options_.threads; ++i) scratch_.push_back(new DVQcScratch);
}

DVMerger::~DVMerger() {
    for (DVQcScratch* s : scratch_) delete s;
}

std::unique_ptr<DVMerger::Entry> DVMerger::NewEntry() {
    if (spare_.empty()) return std::make_unique<Entry>();
    std::unique_ptr<Entry> e = std::move(spare_.back());
    spare_.pop_back();
    e->judged = false;
    return e;
}

// Refills every window that has fallen to half, then judges what was read.
void DVMerger::Fill() {
    for (int t = 0; t < takes_; ++t) {
        auto& w = window_[static_cast<size_t>(t)];
        if (ended_[static_cast<size_t>(t)] || w.size() > options_.window / 2) continue;
        while (w.size() < options_.window) {
            std::unique_ptr<Entry> e = NewEntry();
            if (!read_(t, &e->in)) {
                ended_[static_cast<size_t>(t)] = true;
                spare_.push_back(std::move(e));
                break;
            }
            DVStreamFrame& r = e->in.record;
            r.data = e->in.data.data();
            r.bytes = static_cast<uint32_t>(e->in.data.size());
            r.blocks = std::min<uint32_t>(r.blocks, static_cast<uint32_t>(e->in.blockState.size()));
            r.blockState = e->in.blockState.data();
            r.perSequence = nullptr;
            if (r.type == 0) r.type = DVDetectType(r.data, r.bytes, 0);
            e->index = totals_.take[static_cast<size_t>(t)].framesRead++;
            w.push_back(std::move(e));
        }
    }
    JudgePending();
}

void DVMerger::JudgePending() {
    std::vector<Entry*> pending;
    for (auto& w : window_)
        for (auto& e : w)
            if (!e->judged) pending.push_back(e.get());
    if (pending.empty()) return;
    auto work = [&](size_t worker) {
        for (size_t i = worker; i < pending.size(); i += scratch_.size()) {
            Entry* e = pending[i];
            DVMergeJudge(e->in.data.data(), e->in.record, scratch_[worker], &e->copy);
            e->judged = true;
        }
    };
    const size_t threads = std::min(scratch_.size(), pending.size());
    std::vector<std::thread> pool;
    for (size_t i = 1; i < threads; ++i) pool.emplace_back(work, i);
    work(0);
    for (std::thread& th : pool) th.join();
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
    if (DVMergeDecide(keysA_.data(), keysA_.size(), keysB_.data(), keysB_.size(), previousPaired) !=
        DVMergeStep::kPair)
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
            for (int t = 0; t < takes_; ++t) {
                auto& w = window_[static_cast<size_t>(t)];
                while (!w.empty() || !ended_[static_cast<size_t>(t)]) {
                    totals_.take[static_cast<size_t>(t)].framesLeftOut += w.size();
                    for (auto& e : w) spare_.push_back(std::move(e));
                    w.clear();
                    Fill();
                }
            }
            return nullptr;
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
