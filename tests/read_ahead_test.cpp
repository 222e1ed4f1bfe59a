// SPDX-License-Identifier: BSD-2-Clause
// The tool's read-ahead of regular files: every byte in order whatever the chunking, an
// early stop that does not wait for the rest of the file, a read error reported after the
// bytes read before it, and a forked copy that fails cleanly instead of waiting forever
// for a thread that stayed in the parent.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/failure.h"
#include "support/input/read_ahead.h"

namespace {

using difkit_support::Failure;
using difkit_support::ReadAhead;

struct TempFile {
    std::string path;
    explicit TempFile(const std::vector<uint8_t>& bytes) {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/difkit-read-ahead-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (!f) return;
        if (!bytes.empty()) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
    }
    ~TempFile() { std::remove(path.c_str()); }
};

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 12345;
    for (auto& b : v) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 23);
    return v;
}

TEST(ReadAheadTest, HandsOverEveryByteInOrder) {
    struct Case {
        size_t bytes, chunk;
        int depth;
    };
    for (const Case c :
         {Case{10001, 1000, 2}, Case{4096, 4096, 4}, Case{1, 64, 3}, Case{0, 64, 2}, Case{65536, 7, 2}}) {
        const std::vector<uint8_t> bytes = pattern(c.bytes);
        TempFile file(bytes);
        FILE* f = std::fopen(file.path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> got;
        {
            ReadAhead ahead(f, file.path, c.chunk, c.depth);
            const uint8_t* data = nullptr;
            while (const size_t n = ahead.Next(&data)) {
                ASSERT_LE(n, c.chunk);
                got.insert(got.end(), data, data + n);
            }
            const uint8_t* again = nullptr;
            EXPECT_EQ(ahead.Next(&again), 0u) << "the end stays the end";
        }
        std::fclose(f);
        EXPECT_EQ(got, bytes) << c.bytes << " bytes in chunks of " << c.chunk;
    }
}

TEST(ReadAheadTest, StopsEarlyWithoutReadingTheRest) {
    const std::vector<uint8_t> bytes = pattern(1 << 20);
    TempFile file(bytes);
    FILE* f = std::fopen(file.path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    {
        ReadAhead ahead(f, file.path, 4096, 3);
        const uint8_t* data = nullptr;
        ASSERT_EQ(ahead.Next(&data), 4096u);
        EXPECT_TRUE(std::equal(data, data + 4096, bytes.begin()));
    }  // the reading thread stops with at most `depth` chunks read
    EXPECT_LE(std::ftell(f), 4 * 4096);
    std::fclose(f);
}

TEST(ReadAheadTest, ReportsAReadError) {
    // Reading a directory fails (EISDIR) where reading a file would not.
    const char* dir = std::getenv("TMPDIR");
    FILE* f = std::fopen(dir && *dir ? dir : "/tmp", "rb");
    if (!f) GTEST_SKIP() << "this system does not open a directory as a stream";
    {
        ReadAhead ahead(f, "the-input", 4096, 2);
        const uint8_t* data = nullptr;
        try {
            ahead.Next(&data);
            ADD_FAILURE() << "no error reported";
        } catch (const Failure& e) {
            EXPECT_NE(std::string(e.what()).find("the-input: read error"), std::string::npos) << e.what();
        }
    }
    std::fclose(f);
}

TEST(ReadAheadTest, AForkedCopyFailsInsteadOfWaiting) {
#if defined(_WIN32)
    GTEST_SKIP() << "no fork";
#else
    const std::vector<uint8_t> bytes = pattern(1 << 16);
    TempFile file(bytes);
    FILE* f = std::fopen(file.path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    {
        ReadAhead ahead(f, file.path, 4096, 2);
        const uint8_t* data = nullptr;
        ASSERT_EQ(ahead.Next(&data), 4096u);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Exit status: 0 when Next() refused and the destructor returned, 1 when Next()
            // gave data; a hang is caught by the parent's time limit below.
            int status = 1;
            try {
                const uint8_t* d = nullptr;
                ahead.Next(&d);
            } catch (const Failure&) {
                status = 0;
            }
            ahead.~ReadAhead();
            _exit(status);
        }
        int status = -1;
        bool ended = false;
        for (int waited = 0; waited < 100 && !ended; ++waited) {
            ended = waitpid(child, &status, WNOHANG) == child;
            if (!ended) usleep(50 * 1000);
        }
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the forked copy hung";
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        ASSERT_EQ(ahead.Next(&data), 4096u) << "the parent reads on";
        EXPECT_TRUE(std::equal(data, data + 4096, bytes.begin() + 4096));
    }
    std::fclose(f);
#endif
}

}  // namespace
