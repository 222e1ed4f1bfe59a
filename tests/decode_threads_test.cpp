// SPDX-License-Identifier: BSD-2-Clause
// Worker threads: persistent workers across frames, handles used in parallel, stopping
// idle workers, and workers that cannot be created.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "driver/driver.h"
#include "platform/platform.h"
#include "support/decode_support.h"
#include "support/fixtures.h"

namespace {

using namespace difkit_test;

struct Clip {
    const char* file;
    uint32_t frameBytes;
    int width, height;
    const char* fourcc;
};

const Clip kClips[] = {
    {"sd625_420.dv", 144000, 720, 576, "UYVY"}, {"sd525_411.dv", 120000, 720, 480, "BGR4"},
    {"dv50_625.dv", 288000, 360, 288, "YUY2"},  {"hd1080_60.dv", 480000, 1920, 1080, "UYVY"},
    {"hd720_50.dv", 288000, 1280, 720, "BGR3"},
};

struct Reference {
    std::vector<uint8_t> frame;
    std::vector<uint8_t> picture;
};

const std::vector<Reference>& references() {
    static const std::vector<Reference> refs = [] {
        std::vector<Reference> r;
        for (const Clip& c : kClips) {
            Reference ref;
            ref.frame = FixtureFrame(c.file, c.frameBytes);
            DecodeRequest q;
            q.frame = ref.frame.data();
            q.frameSize = static_cast<uint32_t>(ref.frame.size());
            q.width = c.width;
            q.height = c.height;
            q.fourcc = c.fourcc;
            q.flags = DVDEC_SINGLE_THREAD;
            ref.picture = Decode(q).picture;
            r.push_back(std::move(ref));
        }
        return r;
    }();
    return refs;
}

// Decodes clip i and reports whether the picture equals the single-thread reference.
bool decodesLikeReference(size_t i, DVDecHandle* handle, uint32_t flags = 0) {
    const Clip& c = kClips[i];
    const Reference& ref = references()[i];
    DecodeRequest q;
    q.frame = ref.frame.data();
    q.frameSize = static_cast<uint32_t>(ref.frame.size());
    q.width = c.width;
    q.height = c.height;
    q.fourcc = c.fourcc;
    q.flags = flags;
    q.handle = handle;
    const DecodeResult got = Decode(q);
    return got.status == 1 && got.guardsIntact && got.picture == ref.picture;
}

struct ThreadOverride {
    explicit ThreadOverride(int n) { difkit::DVSetThreadCountOverride(n); }
    ~ThreadOverride() { difkit::DVSetThreadCountOverride(0); }
};

TEST(DecodeThreads, ManyFramesThroughOneHandle) {
    references();
    DVDecHandle* h = DVNewDec();
    ASSERT_NE(h, nullptr);
    // Single-threaded first, then growing and shrinking thread counts: idle workers wait
    // and are woken again by later frames.
    const int counts[] = {1, 8, 2, 8, 3, 5, 8, 1, 4};
    for (int round = 0; round < 60; ++round) {
        const int n = counts[round % 9];
        ThreadOverride force(n);
        const size_t clip = static_cast<size_t>(round) % (sizeof kClips / sizeof kClips[0]);
        ASSERT_TRUE(decodesLikeReference(clip, h, n == 1 ? DVDEC_SINGLE_THREAD : 0))
            << "round " << round << " threads " << n;
    }
    DVDoneDec(h);
}

TEST(DecodeThreads, HandlesAndHandlelessCallsInParallel) {
    references();
    ThreadOverride force(4);
    // Callers 0-3 own a handle each, 4 and 5 share one (their calls are serialised),
    // 6 and 7 decode without a handle.
    DVDecHandle* shared = DVNewDec();
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, shared, &ok] {
            DVDecHandle* own = t < 4 ? DVNewDec() : nullptr;
            DVDecHandle* h = t < 4 ? own : (t < 6 ? shared : nullptr);
            int good = 0;
            for (int i = 0; i < 12; ++i) {
                good += decodesLikeReference(static_cast<size_t>(t + i) % 5, h) ? 1 : 0;
            }
            if (own) DVDoneDec(own);
            ok[static_cast<size_t>(t)] = good;
        });
    }
    for (auto& th : threads) th.join();
    DVDoneDec(shared);
    for (int t = 0; t < 8; ++t) EXPECT_EQ(ok[static_cast<size_t>(t)], 12) << "caller " << t;
}

TEST(DecodeThreads, DoneDecStopsIdleWorkers) {
    references();
    for (int n : {8, 2}) {
        DVDecHandle* h = DVNewDec();
        {
            ThreadOverride force(8);
            ASSERT_TRUE(decodesLikeReference(0, h));
        }
        {
            ThreadOverride force(n);  // with 2, workers 2..7 stay idle
            ASSERT_TRUE(decodesLikeReference(1, h));
        }
        DVDoneDec(h);  // returns only once every worker has left
    }
    DVDoneDec(DVNewDec());  // never used: nothing to stop
}

// Persistent workers are created once: later frames on the handle create no thread or
// event (a pending creation failure is still there afterwards).
TEST(DecodeThreads, PersistentWorkersAreCreatedOnce) {
    references();
    ThreadOverride force(8);
    DVDecHandle* h = DVNewDec();
    ASSERT_TRUE(decodesLikeReference(0, h));
    difkit::DVPlatformFailCreations(1);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(decodesLikeReference(static_cast<size_t>(i) % 5, h));
    difkit::DVEvent* ev = difkit::DVEventCreate();
    EXPECT_EQ(ev, nullptr) << "a decode on the handle created a thread or an event";
    difkit::DVEventDestroy(ev);
    difkit::DVPlatformFailCreations(0);
    DVDoneDec(h);
}

// A worker whose event or thread cannot be created: the calling thread decodes that
// share itself and the picture stays the same.
TEST(DecodeThreads, WorkerCreationFailuresKeepThePicture) {
    references();
    ThreadOverride force(8);
    for (int failures : {1, 2, 3, 7, 20, 1000}) {
        for (size_t clip : {size_t{0}, size_t{1}, size_t{3}}) {
            difkit::DVPlatformFailCreations(failures);
            EXPECT_TRUE(decodesLikeReference(clip, nullptr)) << failures << " failures";
            difkit::DVPlatformFailCreations(failures);
            DVDecHandle* h = DVNewDec();  // the handle's lock may take one failure
            if (!h) {
                difkit::DVPlatformFailCreations(0);
                h = DVNewDec();
                difkit::DVPlatformFailCreations(failures);
            }
            ASSERT_NE(h, nullptr);
            EXPECT_TRUE(decodesLikeReference(clip, h)) << failures << " failures, handle";
            difkit::DVPlatformFailCreations(0);
            EXPECT_TRUE(decodesLikeReference(clip, h)) << "after failures, handle";
            DVDoneDec(h);
        }
    }
    difkit::DVPlatformFailCreations(0);
}

// The band buffer and planes of a handle's frames live in the handle: one allocation,
// grown for the largest frame and then reused by every later frame of any type.
TEST(DecodeThreads, HandleReusesOneWorkBuffer) {
    references();
    DVDecHandle* h = DVNewDec();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(decodesLikeReference(1, h));  // full-size 4:1:1: band buffer
    const void* band = h->workBuffer.alloc;
    EXPECT_NE(band, nullptr);
    ASSERT_TRUE(decodesLikeReference(1, h));
    EXPECT_EQ(h->workBuffer.alloc, band);
    ASSERT_TRUE(decodesLikeReference(3, h));  // 1080-line planes need more
    const void* planes = h->workBuffer.alloc;
    const size_t bytes = h->workBuffer.bytes;
    for (size_t clip = 0; clip < sizeof kClips / sizeof kClips[0]; ++clip) {
        ASSERT_TRUE(decodesLikeReference(clip, h, clip % 2 ? DVDEC_SINGLE_THREAD : 0)) << clip;
        EXPECT_EQ(h->workBuffer.alloc, planes) << clip;
        EXPECT_EQ(h->workBuffer.bytes, bytes) << clip;
    }
    DVDoneDec(h);
}

}  // namespace
