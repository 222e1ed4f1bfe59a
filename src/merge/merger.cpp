// SPDX-License-Identifier: BSD-2-Clause
// Merging takes: windows, judging threads, alignment steps and the merged frames.
#include "merge/merger.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "merge/merge_align.h"
#include "qc/qc_frame.h"

namespace difkit {
namespace {

// A take whose first frames at the same keys all show other pictures is refused at once.
constexpr uint64_t kEarlyRefusal = 8;

// FNV-1a over the frame's 8-byte words in four interleaved lanes (so that the multiplies
// overlap), folded with its size: equal bytes give equal hashes.
uint64_t FrameHash(const std::vector<uint8_t>& data) {
    constexpr uint64_t kPrime = 1099511628211ull;
    uint64_t h[4] = {14695981039346656037ull, 1, 2, 3};
    const uint8_t* p = data.data();
    const size_t quads = data.size() / 32;
    for (size_t i = 0; i < quads; ++i, p += 32)
        for (int k = 0; k < 4; ++k) {
            uint64_t w;
            std::memcpy(&w, p + 8 * k, 8);
            h[k] = (h[k] ^ w) * kPrime;
        }
    uint64_t r = data.size();
    for (uint64_t lane : h) r = (r ^ lane) * kPrime;
    for (const uint8_t* end = data.data() + data.size(); p < end; ++p) r = (r ^ *p) * kPrime;
    return r;
}

}  // namespace

struct DVMerger::Entry {
    DVMergeInput in;
    DVMergeCopy copy;
    int take = 0;
    uint64_t index = 0;
    uint64_t hash = 0;
    // Guarded by Shared::lock:
    bool judged = false;
    bool checked = false;           // its bitstream check is done (copy.bitErrors is final)
    int pins = 0;                   // judging threads reading its bytes or waiting for its check
    std::vector<Entry*> sameBytes;  // frames of its bytes waiting for its check
};

// What the reading and judging threads share with the merge. Each take's reader fills
// entries from `spare` and appends them to its `arrived` list and to `jobs`; the judging
// threads take jobs in the order read; the merge moves judged frames from the head of
// `arrived` into its windows and gives them back once merged. Takes of one tape mostly
// hold byte-identical frames: a frame whose bytes another frame being held already has
// takes that frame's bitstream check (the check gives the same answer for the same bytes)
// and skips its own; `byBytes` finds them.
struct DVMerger::Shared {
    DVMergeReadFn read;
    size_t capacity = 0;  // frames a take holds at most: read, judged or in the window
    std::mutex lock;
    std::condition_variable readable, judgeable, mergeable;
    std::vector<std::unique_ptr<Entry>> all;
    std::vector<Entry*> spare;
    std::vector<std::deque<Entry*>> arrived;
    std::vector<size_t> held;
    std::vector<char> readDone;
    std::deque<Entry*> jobs;
    std::unordered_map<uint64_t, Entry*> byBytes;
    std::exception_ptr failure;
    bool stop = false;
    std::vector<std::unique_ptr<DVQcScratch>> scratch;  // per judging thread
    std::vector<std::thread> threads;

    void Read(int take);
    void Judge(size_t worker);
    void JudgeOne(Entry* e, DVQcScratch* qc);
    void Done(Entry* e, DVQcScratch* qc);
};

void DVMerger::Shared::Read(int take) {
    const size_t t = static_cast<size_t>(take);
    for (uint64_t index = 0;; ++index) {
        Entry* e = nullptr;
        {
            std::unique_lock<std::mutex> g(lock);
            readable.wait(g, [&] { return stop || held[t] < capacity; });
            if (stop) return;
            if (spare.empty()) {
                all.push_back(std::make_unique<Entry>());
                e = all.back().get();
            } else {
                e = spare.back();
                spare.pop_back();
            }
            ++held[t];
        }
        bool more = false;
        std::exception_ptr thrown;
        try {
            more = read(take, &e->in);
        } catch (...) {
            thrown = std::current_exception();
        }
        if (!more) {
            std::lock_guard<std::mutex> g(lock);
            spare.push_back(e);
            --held[t];
            readDone[t] = 1;
            if (thrown && !failure) failure = thrown;
            mergeable.notify_all();
            return;
        }
        DVStreamFrame& r = e->in.record;
        r.data = e->in.data.data();
        r.bytes = static_cast<uint32_t>(std::min<size_t>(e->in.data.size(), UINT32_MAX));
        r.blocks = std::min<uint32_t>(r.blocks, static_cast<uint32_t>(e->in.blockState.size()));
        // Blocks are judged and merged by their places: a record whose blocks do not fit
        // its bytes in whole sequences has none to judge.
        const bool fits =
            (r.blocksPerSequence == DV_SEQUENCE_BLOCKS || r.blocksPerSequence == DV_SEQUENCE_BLOCKS - 1) &&
            r.blocks % static_cast<uint32_t>(r.blocksPerSequence) == 0 && r.blocks <= r.bytes / DV_BLOCK_BYTES;
        if (!fits) r.blocks = 0;
        r.blockState = e->in.blockState.data();
        r.perSequence = nullptr;
        if (r.type == 0) r.type = DVDetectType(r.data, r.bytes, 0);
        e->take = take;
        e->index = index;
        {
            std::lock_guard<std::mutex> g(lock);
            e->judged = e->checked = false;
            e->pins = 0;
            arrived[t].push_back(e);
            jobs.push_back(e);
        }
        judgeable.notify_one();
    }
}

void DVMerger::Shared::Judge(size_t worker) {
    for (;;) {
        Entry* e = nullptr;
        {
            std::unique_lock<std::mutex> g(lock);
            judgeable.wait(g, [&] { return stop || !jobs.empty(); });
            if (stop) return;
            e = jobs.front();
            jobs.pop_front();
        }
        JudgeOne(e, scratch[worker].get());
    }
}

// Marks `e` judged, and judges the frames that waited for its bitstream check.
void DVMerger::Shared::Done(Entry* e, DVQcScratch* qc) {
    std::vector<Entry*> waiting;
    {
        std::lock_guard<std::mutex> g(lock);
        e->judged = e->checked = true;
        waiting.swap(e->sameBytes);
    }
    mergeable.notify_all();
    for (Entry* w : waiting) {
        DVMergeJudge(w->in.data.data(), w->in.record, qc, &w->copy, &e->copy.bitErrors);
        std::lock_guard<std::mutex> g(lock);
        w->judged = true;
        --e->pins;
    }
    if (!waiting.empty()) mergeable.notify_all();
}

void DVMerger::Shared::JudgeOne(Entry* e, DVQcScratch* qc) {
    e->hash = FrameHash(e->in.data);
    Entry* donor = nullptr;
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = byBytes.find(e->hash);
        if (it == byBytes.end()) byBytes.emplace(e->hash, e);
        else ++(donor = it->second)->pins;
    }
    // A pinned frame stays in the merge's hands, its bytes unchanged.
    if (donor && donor->in.data == e->in.data) {
        {
            std::lock_guard<std::mutex> g(lock);
            if (!donor->checked) {
                donor->sameBytes.push_back(e);
                return;
            }
        }
        DVMergeJudge(e->in.data.data(), e->in.record, qc, &e->copy, &donor->copy.bitErrors);
        {
            std::lock_guard<std::mutex> g(lock);
            e->judged = true;
            --donor->pins;
        }
        mergeable.notify_all();
        return;
    }
    if (donor) {
        {
            std::lock_guard<std::mutex> g(lock);
            --donor->pins;
        }
        mergeable.notify_all();
    }
    DVMergeJudge(e->in.data.data(), e->in.record, qc, &e->copy, nullptr);
    Done(e, qc);
}

DVMerger::DVMerger(int takes, DVMergeReadFn read, const DVMergeOptions& options)
    : takes_(std::min(std::max(takes, 1), DV_MERGE_MAX_TAKES)), options_(options), shared_(std::make_unique<Shared>()) {
    options_.threads = std::max(options_.threads, 1);
    options_.window = std::max<size_t>(options_.window, 4);
    const size_t n = static_cast<size_t>(takes_);
    window_.resize(n);
    ended_.assign(n, 0);
    previousPaired_.assign(n, false);
    totals_.take.resize(n);
    Shared& s = *shared_;
    s.read = std::move(read);
    s.capacity = 2 * options_.window;
    s.arrived.resize(n);
    s.held.assign(n, 0);
    s.readDone.assign(n, 0);
    for (int i = 0; i < options_.threads; ++i) s.scratch.push_back(std::make_unique<DVQcScratch>());
    for (int t = 0; t < takes_; ++t) s.threads.emplace_back([&s, t] { s.Read(t); });
    for (size_t i = 0; i < s.scratch.size(); ++i) s.threads.emplace_back([&s, i] { s.Judge(i); });
}

DVMerger::~DVMerger() {
    Shared& s = *shared_;
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.stop = true;
    }
    s.readable.notify_all();
    s.judgeable.notify_all();
    for (std::thread& th : s.threads) th.join();
}

// Moves the take's judged frames, in order, into its window until it holds `upTo` or the
// take has no more; marks the take ended when its window stays empty.
void DVMerger::Pull(int take, size_t upTo) {
    const size_t t = static_cast<size_t>(take);
    if (ended_[t]) return;
    Shared& s = *shared_;
    auto& w = window_[t];
    auto& arrived = s.arrived[t];
    std::unique_lock<std::mutex> g(s.lock);
    while (w.size() < upTo) {
        s.mergeable.wait(g, [&] {
            return s.failure || (!arrived.empty() && arrived.front()->judged) || (arrived.empty() && s.readDone[t]);
        });
        if (s.failure) std::rethrow_exception(s.failure);
        if (arrived.empty()) break;
        for (; w.size() < upTo && !arrived.empty() && arrived.front()->judged; arrived.pop_front()) {
            w.push_back(arrived.front());
            ++totals_.take[t].framesRead;
        }
    }
    if (w.empty()) ended_[t] = 1;
}

// Every take's window full, or holding all the take has left.
void DVMerger::Fill() {
    for (int t = 0; t < takes_; ++t) Pull(t, options_.window);
}

// Gives a merged or left-out frame back to its reader.
void DVMerger::Recycle(Entry* e) {
    Shared& s = *shared_;
    {
        std::unique_lock<std::mutex> g(s.lock);
        auto it = s.byBytes.find(e->hash);
        if (it != s.byBytes.end() && it->second == e) s.byBytes.erase(it);
        s.mergeable.wait(g, [&] { return e->pins == 0; });
        s.spare.push_back(e);
        --s.held[static_cast<size_t>(e->take)];
    }
    s.readable.notify_all();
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
        Recycle(w.front());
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
                for (Pull(t, options_.window); !w.empty(); Pull(t, options_.window)) {
                    totals_.take[static_cast<size_t>(t)].framesLeftOut += w.size();
                    for (Entry* e : w) Recycle(e);
                    w.clear();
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
            Recycle(w.front());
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
