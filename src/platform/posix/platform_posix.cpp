// SPDX-License-Identifier: BSD-2-Clause
// POSIX backend of the platform layer (pthreads, an INI file for the profile).
#include "platform/platform.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace difkit {

namespace {
// Bound of the poll before a wait sleeps, and of its first part, which only pauses.
constexpr std::chrono::microseconds kSpinTime{50};
constexpr std::chrono::microseconds kPauseTime{20};

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}
}  // namespace

struct DVLock {
    pthread_mutex_t mutex;
};

DVLock* DVLockCreate() {
    DVLock* lock = new (std::nothrow) DVLock;
    if (!lock) return nullptr;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(&lock->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        delete lock;
        return nullptr;
    }
    return lock;
}

void DVLockEnter(DVLock* lock) { pthread_mutex_lock(&lock->mutex); }
void DVLockLeave(DVLock* lock) { pthread_mutex_unlock(&lock->mutex); }

void DVLockDestroy(DVLock* lock) {
    if (!lock) return;
    pthread_mutex_destroy(&lock->mutex);
    delete lock;
}

// A wait first polls the flag, as the frame hand-overs between the decoding threads
// mostly complete within microseconds and a sleep and wake-up costs more than the poll;
// only a waiter that sleeps takes the mutex, counted in `sleepers`, so that a set or reset
// nobody sleeps through is one store (the flag has a cache line of its own, which the
// pollers read). A waiter counts itself before it looks at the flag under the mutex and a
// setter looks at the count after it set the flag (both sequentially consistent), so one
// of them sees the other: the setter takes the mutex and wakes the sleeper.
struct alignas(64) DVEvent {
    std::atomic<bool> signalled{false};
    std::atomic<int32_t> sleepers{0};
    alignas(64) pthread_mutex_t mutex;
    pthread_cond_t cond;
};

DVEvent* DVEventCreate() {
    if (DVPlatformCreationShouldFail()) return nullptr;
    DVEvent* ev = new (std::nothrow) DVEvent;
    if (!ev) return nullptr;
    if (pthread_mutex_init(&ev->mutex, nullptr) != 0) {
        delete ev;
        return nullptr;
    }
    if (pthread_cond_init(&ev->cond, nullptr) != 0) {
        pthread_mutex_destroy(&ev->mutex);
        delete ev;
        return nullptr;
    }
    return ev;
}

void DVEventSet(DVEvent* ev) {
    ev->signalled.store(true, std::memory_order_seq_cst);
    if (ev->sleepers.load(std::memory_order_seq_cst) == 0) return;
    pthread_mutex_lock(&ev->mutex);
    pthread_cond_broadcast(&ev->cond);
    pthread_mutex_unlock(&ev->mutex);
}

void DVEventReset(DVEvent* ev) { ev->signalled.store(false, std::memory_order_relaxed); }

bool DVEventWaitSpin(DVEvent* ev, int32_t spinMicroseconds) {
    const auto start = std::chrono::steady_clock::now();
    const std::chrono::microseconds spin{spinMicroseconds};
    bool yielding = false;
    for (int i = 1;; ++i) {
        if (ev->signalled.load(std::memory_order_acquire)) return true;
        // Past the first microseconds the poll lets other threads of its processor run
        // between looks, so that on a busy machine it does not hold up the very thread
        // it waits for.
        if (yielding) std::this_thread::yield();
        else cpuRelax();
        if (i % 64 == 0 || yielding) {
            const auto waited = std::chrono::steady_clock::now() - start;
            if (waited > spin) break;
            yielding = waited > kPauseTime;
        }
    }
    pthread_mutex_lock(&ev->mutex);
    ev->sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (!ev->signalled.load(std::memory_order_seq_cst)) pthread_cond_wait(&ev->cond, &ev->mutex);
    ev->sleepers.fetch_sub(1, std::memory_order_relaxed);
    pthread_mutex_unlock(&ev->mutex);
    return false;
}

void DVEventWait(DVEvent* ev) { DVEventWaitSpin(ev, static_cast<int32_t>(kSpinTime.count())); }

void DVEventDestroy(DVEvent* ev) {
    if (!ev) return;
    pthread_cond_destroy(&ev->cond);
    pthread_mutex_destroy(&ev->mutex);
    delete ev;
}

struct DVThread {
    pthread_t id;
    DVThreadProc proc;
    void* arg;
};

namespace {
void* threadTrampoline(void* p) {
    DVThread* t = static_cast<DVThread*>(p);
    t->proc(t->arg);
    return nullptr;
}
}  // namespace

DVThread* DVThreadStart(DVThreadProc proc, void* arg) {
    if (DVPlatformCreationShouldFail()) return nullptr;
    DVThread* t = new (std::nothrow) DVThread;
    if (!t) return nullptr;
    t->proc = proc;
    t->arg = arg;
    if (pthread_create(&t->id, nullptr, threadTrampoline, t) != 0) {
        delete t;
        return nullptr;
    }
    return t;
}

void DVThreadJoin(DVThread* thread) {
    if (!thread) return;
    pthread_join(thread->id, nullptr);
    delete thread;
}

int DVGetProcessorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

namespace {
std::string profilePath() {
    const char* p = std::getenv("DIFKIT_PROFILE");
    if (p && *p) return p;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/difkit.ini";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/difkit.ini";
    return std::string();
}

// Trims spaces, tabs and line ends at both ends of [b, e).
void trim(const char*& b, const char*& e) {
    while (b < e && (*b == ' ' || *b == '\t' || *b == '\r' || *b == '\n')) ++b;
    while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r' || e[-1] == '\n')) --e;
}

bool equalsNoCase(const char* b, const char* e, const char* s) {
    size_t n = std::strlen(s);
    if (static_cast<size_t>(e - b) != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char a = b[i], c = s[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (a != c) return false;
    }
    return true;
}
}  // namespace

// INI rules: "[section]" lines open a section; "key=value" lines inside it; ';' or '#'
// at the start of a line is a comment. Section and key names ignore case, as profile
// names do; the value is kept as written, less surrounding blanks (or quotes).
void DVReadProfileString(const char* section, const char* key, char* buf, size_t size) {
    if (!buf || size == 0) return;
    buf[0] = '\0';
    std::string path = profilePath();
    if (path.empty()) return;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return;
    char line[4096];
    bool inSection = false;
    while (std::fgets(line, sizeof line, f)) {
        const char* b = line;
        const char* e = line + std::strlen(line);
        trim(b, e);
        if (b == e || *b == ';' || *b == '#') continue;
        if (*b == '[') {
            const char* close = static_cast<const char*>(std::memchr(b, ']', static_cast<size_t>(e - b)));
            if (!close) continue;
            const char* nb = b + 1;
            const char* ne = close;
            trim(nb, ne);
            inSection = equalsNoCase(nb, ne, section);
            continue;
        }
        if (!inSection) continue;
        const char* eq = static_cast<const char*>(std::memchr(b, '=', static_cast<size_t>(e - b)));
        if (!eq) continue;
        const char* kb = b;
        const char* ke = eq;
        trim(kb, ke);
        if (!equalsNoCase(kb, ke, key)) continue;
        const char* vb = eq + 1;
        const char* ve = e;
        trim(vb, ve);
        // A value in double quotes keeps its blanks.
        if (ve - vb >= 2 && *vb == '"' && ve[-1] == '"') {
            ++vb;
            --ve;
        }
        size_t n = static_cast<size_t>(ve - vb);
        if (n > size - 1) n = size - 1;
        std::memcpy(buf, vb, n);
        buf[n] = '\0';
        break;
    }
    std::fclose(f);
}

void DVDebugMessage(const char* text) {
    const char* on = std::getenv("DIFKIT_DEBUG");
    if (!on || !*on) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

}  // namespace difkit
