// SPDX-License-Identifier: BSD-2-Clause
// The tool's frame pipeline: jobs worked on several threads, delivered in order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/frame_pipeline.h"

namespace {

using difkit_support::FramePipeline;

struct Job {
    int index = 0;
    int result = 0;
    int worker = -1;
};

TEST(FramePipeline, DeliversEveryJobOnceInSubmissionOrder) {
    for (int workers : {2, 3, 8}) {
        std::atomic<int> running{0}, most{0};
        FramePipeline<Job> p(workers, [&](int worker, Job& j) {
            const int now = ++running;
            for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {}
            // Later jobs often finish first.
            std::this_thread::sleep_for(std::chrono::microseconds((j.index * 7919) % 5 * 300));
            j.result = j.index * j.index;
            j.worker = worker;
            --running;
        });
        std::vector<int> order;
        auto deliver = [&](Job& j) {
            EXPECT_EQ(j.result, j.index * j.index);
            EXPECT_GE(j.worker, 0);
            EXPECT_LT(j.worker, workers);
            order.push_back(j.index);
        };
        for (int i = 0; i < 200; ++i) p.Submit(Job{i, 0, -1}, deliver);
        p.Finish(deliver);
        ASSERT_EQ(order.size(), 200u) << workers;
        for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i) << workers;
        EXPECT_GT(most.load(), 1) << workers << " workers never ran two jobs at once";
        EXPECT_LE(most.load(), workers);
    }
}

TEST(FramePipeline, OneWorkerRunsInOrderOnTheCallingThread) {
    const auto caller = std::this_thread::get_id();
    int worked = 0, delivered = 0;
    FramePipeline<Job> p(1, [&](int worker, Job& j) {
        EXPECT_EQ(worker, 0);
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(j.index, worked);  // the previous job is done and delivered
        EXPECT_EQ(delivered, worked);
        ++worked;
    });
    EXPECT_TRUE(p.InOrder());
    for (int i = 0; i < 10; ++i) {
        p.Submit(Job{i, 0, -1}, [&](Job& j) { EXPECT_EQ(j.index, delivered++); });
        EXPECT_EQ(delivered, i + 1);  // delivered before Submit returns
    }
}

TEST(FramePipeline, WorkErrorReachesTheCallerInTurn) {
    FramePipeline<Job> p(4, [](int, Job& j) {
        if (j.index == 5) throw std::runtime_error("frame 5");
    });
    std::vector<int> order;
    auto deliver = [&](Job& j) { order.push_back(j.index); };
    try {
        for (int i = 0; i < 20; ++i) p.Submit(Job{i, 0, -1}, deliver);
        p.Finish(deliver);
        FAIL() << "the error was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "frame 5");
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    // Destroying the pipeline with jobs still queued returns.
}

}  // namespace
