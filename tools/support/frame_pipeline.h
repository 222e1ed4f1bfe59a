// SPDX-License-Identifier: BSD-2-Clause
// Several frames in flight: jobs are worked on by a set of worker threads (each worker
// keeps its own decoder handle, named by its worker number) and handed back to the
// calling thread strictly in the order they were submitted, so output is written in
// frame order while the frames decode at the machine's speed.
//
// With one worker the pipeline runs in order on the calling thread instead: every job is
// worked on and delivered before Submit returns, all on worker 0. Work that depends on
// the frame before it (a picture kept from frame to frame on one handle) uses that mode.
//
// An exception thrown by the work is carried to the calling thread and rethrown when its
// job's turn to be delivered comes; an exception thrown by `deliver` leaves the pipeline
// to be destroyed (the destructor lets running work finish and drops the rest).
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace difkit_support {

template <class Job>
class FramePipeline {
public:
    using Work = std::function<void(int worker, Job& job)>;
    using Deliver = std::function<void(Job& job)>;

    // `workers` < 1 counts as 1. Jobs in flight are at most twice the workers; their
    // slots are made here and reused, so queueing a job allocates nothing.
    FramePipeline(int workers, Work work) : work_(std::move(work)), workers_(workers < 1 ? 1 : workers) {
        if (workers_ == 1) return;
        ring_.resize(2 * static_cast<size_t>(workers_));
        threads_.reserve(static_cast<size_t>(workers_));
        for (int i = 0; i < workers_; ++i) threads_.emplace_back([this, i] { WorkerLoop(i); });
    }

    ~FramePipeline() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        workReady_.notify_all();
        for (auto& t : threads_) t.join();
    }

    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    bool InOrder() const { return workers_ == 1; }

    // Queues `job`. Jobs that are finished by now (or, when the pipeline is full, the
    // oldest one once it is finished) go to `deliver` first, in submission order.
    void Submit(Job job, const Deliver& deliver) {
        if (InOrder()) {
            work_(0, job);
            deliver(job);
            return;
        }
        DeliverFinished(deliver, false);
        if (count_ == ring_.size()) DeliverFinished(deliver, true);  // only this thread changes count_
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Slot& slot = ring_[(head_ + count_) % ring_.size()];
            slot.job = std::move(job);
            slot.taken = slot.done = false;
            slot.error = nullptr;
            ++count_;
        }
        workReady_.notify_one();
    }

    // Waits for every queued job and delivers them all, in order.
    void Finish(const Deliver& deliver) {
        while (count_ > 0) DeliverFinished(deliver, true);
    }

private:
    struct Slot {
        Job job;
        bool taken = false;  // a worker has it
        bool done = false;
        std::exception_ptr error;
    };

    // Delivers the finished jobs at the front; with `wait`, first waits until the front
    // job is finished (so at least one is delivered when any is queued).
    void DeliverFinished(const Deliver& deliver, bool wait) {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (wait) jobDone_.wait(lock, [this] { return count_ == 0 || ring_[head_].done; });
            if (count_ == 0 || !ring_[head_].done) return;
            // Finished slots are never touched by workers again, and only this thread
            // queues: the front one can be delivered outside the lock, then freed.
            Slot& front = ring_[head_];
            lock.unlock();
            if (front.error) std::rethrow_exception(front.error);
            deliver(front.job);
            lock.lock();
            head_ = (head_ + 1) % ring_.size();
            --count_;
            wait = false;
        }
    }

    void WorkerLoop(int worker) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Slot* slot = nullptr;
            workReady_.wait(lock, [&] {
                if (stop_) return true;
                for (size_t i = 0; i < count_; ++i) {
                    Slot& s = ring_[(head_ + i) % ring_.size()];
                    if (!s.taken) {
                        slot = &s;
                        return true;
                    }
                }
                return false;
            });
            if (stop_) return;
            slot->taken = true;
            lock.unlock();
            std::exception_ptr error;
            try {
                work_(worker, slot->job);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            slot->error = error;
            slot->done = true;
            jobDone_.notify_all();
        }
    }

    Work work_;
    const int workers_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable workReady_, jobDone_;
    // The queued jobs, in submission order: ring_[(head_ + i) % size] for i < count_;
    // guarded by mutex_.
    std::vector<Slot> ring_;
    size_t head_ = 0, count_ = 0;
    bool stop_ = false;
};

}  // namespace difkit_support
