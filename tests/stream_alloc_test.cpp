// SPDX-License-Identifier: BSD-2-Clause
// The stream reader allocates nothing per frame on a clean stream: after the first
// frames, reading more frames calls no allocation function, also when the frames' bytes
// are taken by swapping buffers with the reader and those buffers go round. Its own program, because
// it replaces the global operator new to count.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "stream/stream_reader.h"
#include "support/fixtures.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DIFKIT_COUNT_ALLOCATIONS 0  // the sanitizers own operator new
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DIFKIT_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef DIFKIT_COUNT_ALLOCATIONS
#define DIFKIT_COUNT_ALLOCATIONS 1
#endif

namespace {
std::atomic<long> gAllocations{0};
}

#if DIFKIT_COUNT_ALLOCATIONS
void* operator new(size_t n) {
    ++gAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#endif

namespace {

TEST(StreamAlloc, NothingPerFrameOnACleanStream) {
    if (!DIFKIT_COUNT_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under a sanitizer";
    for (const bool take : {false, true}) {
        for (const char* file : {"sd625_420.dv", "hd1080_60.dv"}) {
            SCOPED_TRACE(std::string(file) + (take ? ", taken" : ", copied"));
            const std::vector<uint8_t> clip = difkit_test::LoadFixture(file);
            difkit::DVStreamReader reader;
            std::vector<uint8_t> pool[3];  // the caller's frame buffers, in turn
            long before = 0;
            int frames = 0;
            // The first rounds allocate the reader's buffers and the pool's (the
            // one-frame clip takes four frames for that).
            for (int round = 0; round < 14; ++round) {
                if (round == 4) before = gAllocations.load();
                const uint8_t* p = clip.data();
                size_t n = clip.size();
                while (n > 0) {
                    const size_t used = reader.Feed(p, n < 5000 ? n : 5000);
                    p += used;
                    n -= used;
                    while (const difkit::DVStreamFrame* f = reader.Next()) {
                        frames += f->missing == 0;
                        if (take && !reader.TakeFrameBytes(&pool[frames % 3])) ADD_FAILURE() << "not taken";
                    }
                }
            }
            EXPECT_EQ(gAllocations.load() - before, 0);
            EXPECT_GE(frames, 11);
        }
    }
}

}  // namespace
