// SPDX-License-Identifier: BSD-2-Clause
// Whole inputs through the stream reader: from a FILE*, from a callback that fails part
// way, and stopped by the frame callback.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "stream/stream_source.h"
#include "support/fixtures.h"
#include "support/stream_support.h"

namespace {

using namespace difkit;
using namespace difkit_test;

struct Seen {
    std::vector<std::vector<uint8_t>> frames;
    size_t stopAfter = 1000;
};

bool keep(void* context, const DVStreamFrame& f) {
    Seen* s = static_cast<Seen*>(context);
    s->frames.emplace_back(f.data, f.data + f.bytes);
    return s->frames.size() < s->stopAfter;
}

struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t pos = 0;
    size_t failAt = SIZE_MAX;  // a read error once this far
};

long readMemory(void* context, uint8_t* buffer, size_t capacity) {
    Memory* m = static_cast<Memory*>(context);
    if (m->pos >= m->failAt) return -1;
    size_t n = m->bytes->size() - m->pos;
    if (n > capacity) n = capacity;
    if (n > 7777) n = 7777;  // short reads, as from a pipe
    std::memcpy(buffer, m->bytes->data() + m->pos, n);
    m->pos += n;
    return static_cast<long>(n);
}

std::vector<uint8_t> stream() {
    std::vector<uint8_t> s(1234, 0x42);
    const std::vector<uint8_t> clip = LoadFixture("dv50_625.dv");
    for (int i = 0; i < 3; ++i) s.insert(s.end(), clip.begin(), clip.end());
    s.erase(s.begin() + 300000, s.begin() + 300080);  // one block of frame 1
    return s;
}

TEST(StreamSource, FileGivesTheFramesOfAnyChunking) {
    const std::vector<uint8_t> s = stream();
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(s.data(), 1, s.size(), f), s.size());
    std::rewind(f);
    DVStreamReader reader;
    Seen seen;
    EXPECT_EQ(DVReadStreamFile(reader, f, keep, &seen, 4096), DVStreamReadResult::kEnd);
    std::fclose(f);
    const ReadStream want = ReadInChunks(s, s.size());
    ASSERT_EQ(seen.frames.size(), want.frames.size());
    for (size_t i = 0; i < seen.frames.size(); ++i) EXPECT_TRUE(seen.frames[i] == want.frames[i].data) << i;
    EXPECT_EQ(reader.Summary().frames, 6u);
    EXPECT_EQ(reader.Summary().junkBytes, 1234u);
}

TEST(StreamSource, ReadErrorAndStop) {
    const std::vector<uint8_t> s = stream();
    DVStreamReader reader;
    Memory failing{&s, 0, 700000};
    Seen seen;
    EXPECT_EQ(DVReadStream(reader, readMemory, &failing, keep, &seen), DVStreamReadResult::kReadError);
    EXPECT_EQ(seen.frames.size(), 3u);  // two whole, and the one cut by the failure
    EXPECT_EQ(reader.Summary().outcome, DVStreamOutcome::kDV);

    Memory whole{&s};
    Seen stopping;
    stopping.stopAfter = 2;
    EXPECT_EQ(DVReadStream(reader, readMemory, &whole, keep, &stopping), DVStreamReadResult::kStopped);
    EXPECT_EQ(stopping.frames.size(), 2u);
}

}  // namespace
