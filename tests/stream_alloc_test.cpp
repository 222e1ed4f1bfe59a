// The stream reader allocates nothing per frame on a clean stream: after the first
// frames, reading more frames calls no allocation function. Its own program, because
// it replaces the global operator new to count.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "stream/stream_reader.h"
#include "support/fixtures.h"

namespace {
std::atomic<long> gAllocations{0};
}

void* operator new(size_t n) {
    ++gAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

TEST(StreamAlloc, NothingPerFrameOnACleanStream) {
    for (const char* file : {"sd625_420.dv", "hd1080_60.dv"}) {
        const std::vector<uint8_t> clip = difkit_test::LoadFixture(file);
        difkit::DVStreamReader reader;
        long before = 0;
        int frames = 0;
        for (int round = 0; round < 12; ++round) {
            if (round == 2) before = gAllocations.load();
            const uint8_t* p = clip.data();
            size_t n = clip.size();
            while (n > 0) {
                const size_t used = reader.Feed(p, n < 5000 ? n : 5000);
                p += used;
                n -= used;
                while (const difkit::DVStreamFrame* f = reader.Next()) frames += f->missing == 0;
            }
        }
        EXPECT_EQ(gAllocations.load() - before, 0) << file;
        EXPECT_GE(frames, 11) << file;
    }
}

}  // namespace
