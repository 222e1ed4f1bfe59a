// SPDX-License-Identifier: BSD-2-Clause
// Operating-system services the decoder needs: a recursive lock, manual-reset events
// with unlimited waits, threads, the processor count, the profile value and the debug
// message. One backend per system (posix/, win32/); nothing above this layer includes a
// system header for these services.
#pragma once

#include <cstddef>
#include <cstdint>

namespace difkit {

struct DVLock;   // recursive: the owning thread may enter again
struct DVEvent;  // manual reset: stays signalled until reset
struct DVThread;

DVLock* DVLockCreate();  // null when out of memory
void DVLockEnter(DVLock* lock);
void DVLockLeave(DVLock* lock);
void DVLockDestroy(DVLock* lock);

DVEvent* DVEventCreate();  // non-signalled; null on failure
void DVEventSet(DVEvent* ev);
void DVEventReset(DVEvent* ev);
void DVEventWait(DVEvent* ev);  // waits without time limit until signalled
// Waits without time limit like DVEventWait, first polling for up to `spinMicroseconds`
// before it sleeps. True when the event came within the poll (no sleep and wake-up).
bool DVEventWaitSpin(DVEvent* ev, int32_t spinMicroseconds);
void DVEventDestroy(DVEvent* ev);

using DVThreadProc = uint32_t (*)(void* arg);
DVThread* DVThreadStart(DVThreadProc proc, void* arg);  // null on failure
void DVThreadJoin(DVThread* thread);                    // waits for the end, then frees the record

int DVGetProcessorCount();  // at least 1

// Reads the profile value `key` of `section` (Windows: GetProfileStringA; POSIX: an INI
// file, see the backend) into buf (always zero-terminated, cut at
// size - 1 bytes). Missing value: the empty string.
void DVReadProfileString(const char* section, const char* key, char* buf, size_t size);

// The one diagnostic: written to the platform's debug channel (Windows: the debugger
// through OutputDebugStringA; POSIX: stderr, only when DIFKIT_DEBUG is set and non-empty).
void DVDebugMessage(const char* text);

// Test hook: makes the next `count` thread or event creations fail (0 turns it off).
// Lets tests prove that the decoder copes when workers cannot be created.
void DVPlatformFailCreations(int count);
// Used by the backends: true when the creation at hand is one the test hook fails.
bool DVPlatformCreationShouldFail();

}  // namespace difkit
