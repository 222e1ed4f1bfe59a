// SPDX-License-Identifier: BSD-2-Clause
// Win32 backend of the platform layer: critical sections, kernel events and threads,
// the processor count from GetSystemInfo, the profile value from win.ini (or wherever
// the system maps it) and the debugger channel for the diagnostic.
#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <climits>
#include <new>

namespace difkit {

// A critical section is recursive: the owning thread may enter it again.
struct DVLock {
    CRITICAL_SECTION section;
};

DVLock* DVLockCreate() {
    DVLock* lock = new (std::nothrow) DVLock;
    if (!lock) return nullptr;
    InitializeCriticalSection(&lock->section);
    return lock;
}

void DVLockEnter(DVLock* lock) { EnterCriticalSection(&lock->section); }
void DVLockLeave(DVLock* lock) { LeaveCriticalSection(&lock->section); }

void DVLockDestroy(DVLock* lock) {
    if (!lock) return;
    DeleteCriticalSection(&lock->section);
    delete lock;
}

// An event is the kernel event object itself: DVEvent* is its HANDLE.
namespace {
HANDLE eventHandle(DVEvent* ev) { return static_cast<HANDLE>(ev); }
}  // namespace

DVEvent* DVEventCreate() {
    if (DVPlatformCreationShouldFail()) return nullptr;
    // No security attributes, manual reset, not signalled, no name.
    HANDLE h = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return h ? static_cast<DVEvent*>(h) : nullptr;
}

void DVEventSet(DVEvent* ev) { SetEvent(eventHandle(ev)); }
void DVEventReset(DVEvent* ev) { ResetEvent(eventHandle(ev)); }
void DVEventWait(DVEvent* ev) { WaitForSingleObject(eventHandle(ev), INFINITE); }

bool DVEventWaitSpin(DVEvent* ev, int32_t spinMicroseconds) {
    // The event's state is only readable through a zero-time wait.
    const auto start = std::chrono::steady_clock::now();
    const std::chrono::microseconds spin{spinMicroseconds};
    for (int i = 1;; ++i) {
        if (WaitForSingleObject(eventHandle(ev), 0) == WAIT_OBJECT_0) return true;
        YieldProcessor();
        if (i % 16 == 0 && std::chrono::steady_clock::now() - start > spin) break;
    }
    WaitForSingleObject(eventHandle(ev), INFINITE);
    return false;
}

void DVEventDestroy(DVEvent* ev) {
    if (ev) CloseHandle(eventHandle(ev));
}

struct DVThread {
    HANDLE handle;
    DVThreadProc proc;
    void* arg;
};

namespace {
DWORD WINAPI threadTrampoline(LPVOID p) {
    DVThread* t = static_cast<DVThread*>(p);
    return static_cast<DWORD>(t->proc(t->arg));
}
}  // namespace

DVThread* DVThreadStart(DVThreadProc proc, void* arg) {
    if (DVPlatformCreationShouldFail()) return nullptr;
    DVThread* t = new (std::nothrow) DVThread;
    if (!t) return nullptr;
    t->proc = proc;
    t->arg = arg;
    // No security attributes, default stack size, no creation flags.
    t->handle = CreateThread(nullptr, 0, threadTrampoline, t, 0, nullptr);
    if (!t->handle) {
        delete t;
        return nullptr;
    }
    return t;
}

void DVThreadJoin(DVThread* thread) {
    if (!thread) return;
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    delete thread;
}

int DVGetProcessorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

void DVReadProfileString(const char* section, const char* key, char* buf, size_t size) {
    if (!buf || size == 0) return;
    buf[0] = '\0';
    const DWORD capacity = size > UINT_MAX ? UINT_MAX : static_cast<DWORD>(size);
    // The result is always terminated and cut to fit; a missing value yields "".
    GetProfileStringA(section, key, "", buf, capacity);
}

void DVDebugMessage(const char* text) { OutputDebugStringA(text); }

}  // namespace difkit
