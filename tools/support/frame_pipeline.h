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
#include <deque>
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

    // `workers` < 1 counts as 1. Jobs in flight are at most twice the workers.
    FramePipeline(int workers, Work work) : work_(std::move(work)), workers_(workers < 1 ? 1 : workers) {
        if (workers_ == 1) return;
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
        if (static_cast<int>(slots_.size()) >= 2 * workers_) DeliverFinished(deliver, true);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slots_.push_back(Slot{std::move(job), false, false, nullptr});
        }
        workReady_.notify_one();
    }

    // Waits for every queued job and delivers them all, in order.
    void Finish(const Deliver& deliver) {
        while (!slots_.empty()) DeliverFinished(deliver, true);
    }

private:
    struct Slot {
        Job job;
        bool taken;  // a worker has it
        bool done;
        std::exception_ptr error;
    };

    // Delivers the finished jobs at the front; with `wait`, first waits until the front
    // job is finished (so at least one is delivered when any is queued).
    void DeliverFinished(const Deliver& deliver, bool wait) {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (wait) jobDone_.wait(lock, [this] { return slots_.empty() || slots_.front().done; });
            if (slots_.empty() || !slots_.front().done) return;
            // Finished slots are never touched by workers again; the front one can be
            // delivered outside the lock, then dropped (std::deque keeps the rest in place).
            Slot& front = slots_.front();
            lock.unlock();
            if (front.error) std::rethrow_exception(front.error);
            deliver(front.job);
            lock.lock();
            slots_.pop_front();
            wait = false;
        }
    }

    void WorkerLoop(int worker) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Slot* slot = nullptr;
            workReady_.wait(lock, [&] {
                if (stop_) return true;
                for (auto& s : slots_)
                    if (!s.taken) {
                        slot = &s;
                        return true;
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
    std::deque<Slot> slots_;  // in submission order; guarded by mutex_
    bool stop_ = false;
};

}  // namespace difkit_support
