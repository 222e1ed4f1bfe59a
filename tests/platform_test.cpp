// SPDX-License-Identifier: BSD-2-Clause
// The platform layer as the decoder relies on it, on whichever backend is built (POSIX
// or Win32): a recursive lock, manual-reset events, threads, the processor count and
// the profile reader's cut and default.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/platform.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using namespace difkit;

void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

TEST(Platform, LockIsRecursiveAndExcludesOtherThreads) {
    DVLock* lock = DVLockCreate();
    ASSERT_NE(lock, nullptr);
    DVLockEnter(lock);
    DVLockEnter(lock);  // the owner enters again without blocking
    std::atomic<bool> entered{false};
    std::thread other([&] {
        DVLockEnter(lock);
        entered = true;
        DVLockLeave(lock);
    });
    DVLockLeave(lock);
    pause();
    EXPECT_FALSE(entered) << "another thread entered while the lock was still held once";
    DVLockLeave(lock);
    other.join();
    EXPECT_TRUE(entered);
    DVLockDestroy(lock);
    DVLockDestroy(nullptr);
}

TEST(Platform, EventsResetManually) {
    DVEvent* ev = DVEventCreate();
    ASSERT_NE(ev, nullptr);
    std::atomic<int> passed{0};
    auto waiter = [&] {
        DVEventWait(ev);
        ++passed;
    };
    std::thread a(waiter), b(waiter);
    pause();
    EXPECT_EQ(passed, 0) << "a new event is signalled";
    DVEventSet(ev);  // releases every waiter and stays signalled
    a.join();
    b.join();
    EXPECT_EQ(passed, 2);
    DVEventWait(ev);
    DVEventWait(ev);
    DVEventReset(ev);
    std::thread c(waiter);
    pause();
    EXPECT_EQ(passed, 2) << "the event stayed signalled after a reset";
    DVEventSet(ev);
    c.join();
    EXPECT_EQ(passed, 3);
    DVEventDestroy(ev);
    DVEventDestroy(nullptr);
}

// A wait that polls first ends at the set, not before, whatever its poll; it reports a
// set it saw while polling, and one it slept through.
TEST(Platform, SpinningWaitsEndAtTheSet) {
    for (const int32_t spin : {0, 50, 2000}) {
        SCOPED_TRACE(spin);
        DVEvent* ev = DVEventCreate();
        ASSERT_NE(ev, nullptr);
        std::atomic<int> passed{0};
        std::atomic<bool> polled{false};
        std::thread waiter([&] {
            polled = DVEventWaitSpin(ev, spin);
            ++passed;
        });
        pause();
        EXPECT_EQ(passed, 0) << "the wait ended before the event was set";
        DVEventSet(ev);
        waiter.join();
        EXPECT_EQ(passed, 1);
        if (spin == 0) {
            EXPECT_FALSE(polled) << "a set 50 ms after the wait counted as seen while polling";
        }
        EXPECT_TRUE(DVEventWaitSpin(ev, spin)) << "a signalled event was not seen at once";
        DVEventDestroy(ev);
    }
}

uint32_t addOne(void* arg) {
    ++*static_cast<std::atomic<int>*>(arg);
    return 0;
}

TEST(Platform, ThreadsRunTheirProcedureAndAreJoined) {
    std::atomic<int> runs{0};
    DVThread* threads[7];
    for (DVThread*& t : threads) {
        t = DVThreadStart(addOne, &runs);
        ASSERT_NE(t, nullptr);
    }
    for (DVThread* t : threads) DVThreadJoin(t);
    EXPECT_EQ(runs, 7);
    DVThreadJoin(nullptr);
}

TEST(Platform, CreationFailuresOnRequest) {
    DVPlatformFailCreations(2);
    EXPECT_EQ(DVEventCreate(), nullptr);
    std::atomic<int> runs{0};
    EXPECT_EQ(DVThreadStart(addOne, &runs), nullptr);
    DVEvent* ev = DVEventCreate();  // the third creation works again
    EXPECT_NE(ev, nullptr);
    DVEventDestroy(ev);
    EXPECT_EQ(runs, 0);
}

TEST(Platform, ProcessorCountIsTheSystems) {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_EQ(DVGetProcessorCount(), static_cast<int>(info.dwNumberOfProcessors));
#else
    EXPECT_EQ(DVGetProcessorCount(), static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
#endif
    EXPECT_GE(DVGetProcessorCount(), 1);
}

// Writes section/key = value in the backend's profile for the fixture's lifetime.
class ProfileValue : public ::testing::Test {
protected:
    static constexpr const char* kSection = "DIFKIT_PLATFORM_TEST";
#ifdef _WIN32
    void Set(const char* key, const char* value) { ASSERT_TRUE(WriteProfileStringA(kSection, key, value)); }
    void TearDown() override { WriteProfileStringA(kSection, nullptr, nullptr); }  // the whole section
#else
    void SetUp() override {
        path_ = testing::TempDir() + "difkit_platform_test.ini";
        const char* old = std::getenv("DIFKIT_PROFILE");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("DIFKIT_PROFILE", path_.c_str(), 1);
    }
    void Set(const char* key, const char* value) {
        FILE* f = std::fopen(path_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "[%s]\n%s=%s\n", kSection, key, value);
        std::fclose(f);
    }
    void TearDown() override {
        if (hadOld_) setenv("DIFKIT_PROFILE", old_.c_str(), 1);
        else unsetenv("DIFKIT_PROFILE");
        std::remove(path_.c_str());
    }
    std::string path_, old_;
    bool hadOld_ = false;
#endif
};

TEST_F(ProfileValue, IsCutToTheBufferAndMissingIsEmpty) {
    Set("Key", "abcdef");
    char buf[8];
    DVReadProfileString(kSection, "Key", buf, sizeof buf);
    EXPECT_STREQ(buf, "abcdef");
    DVReadProfileString(kSection, "Key", buf, 4);
    EXPECT_STREQ(buf, "abc");
    DVReadProfileString(kSection, "Key", buf, 1);
    EXPECT_STREQ(buf, "");
    std::memset(buf, 'x', sizeof buf);
    DVReadProfileString(kSection, "Other", buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    std::memset(buf, 'x', sizeof buf);
    DVReadProfileString("DIFKIT_NO_SUCH_SECTION", "Key", buf, sizeof buf);
    EXPECT_STREQ(buf, "");
}

}  // namespace
