// SPDX-License-Identifier: BSD-2-Clause
// Worker threads of a frame decode and their hand-over with the driver.
//
// Events are manual-reset; whoever waits on one resets it right after the wait. A
// handle-less worker lives for one frame and has evDecodeDone and evConvertGo; a
// handle's worker persists between frames and also has evFrameDone, evWake, evExited.
#include <chrono>

#include "base/frame_trace.h"
#include "driver/segment_loop.h"
#include "driver/thread_slot.h"
#include "sink/sink.h"

namespace difkit {
namespace {

// Polls of the hand-overs before a wait sleeps, in microseconds: a sleep and wake-up
// costs several microseconds on each side, and a sleeping worker woken by the caller
// starts that much later. Within a frame a wait lasts about as long as the threads'
// shares differ, so it polls long. A worker waiting for the next frame polls long only
// when the frame before came within that time (frames decoded back to back), and briefly
// otherwise, so that the workers of a handle decoding now and then, or idle, sleep.
constexpr int32_t kInFrameSpin = 500;
constexpr int32_t kNextFrameSpin = 500;
constexpr int32_t kIdleSpin = 50;

void waitAndReset(DVEvent* ev) {
    DVEventWaitSpin(ev, kInFrameSpin);
    DVEventReset(ev);
}

// Waits for the next frame, polling for `*spin` microseconds; sets *spin for the next wait.
void waitForFrame(DVThreadSlot* slot, int32_t* spin) {
    const auto start = std::chrono::steady_clock::now();
    DVEventWaitSpin(slot->evWake, *spin);
    DVEventReset(slot->evWake);
    const auto waited = std::chrono::steady_clock::now() - start;
    *spin = waited < std::chrono::microseconds(kNextFrameSpin) ? kNextFrameSpin : kIdleSpin;
}

// One frame of a worker: decode, report, wait for every thread, convert its band. A
// sink without ConvertRows has no conversion phase, so the worker does not wait for
// one (the driver does not release it either).
void runBody(DVThreadSlot* slot) {
    DVDecodeSegments(slot);
    DVEventSet(slot->evDecodeDone);
    DVOutputSink* sink = slot->sink;
    if (!sink->ConvertRows) return;
    waitAndReset(slot->evConvertGo);
    DVConvertSlotRows(slot);
}

uint32_t workerProc(void* arg) {
    DVThreadSlot* slot = static_cast<DVThreadSlot*>(arg);
    if (!slot->persistent) {
        runBody(slot);
        return 0;
    }
    int32_t spin = kIdleSpin;
    do {
        if (!slot->quit) runBody(slot);
        DVEventSet(slot->evFrameDone);
        waitForFrame(slot, &spin);
        DV_TRACE(slot->threadIndex, Awake);
    } while (!slot->quit);
    DVEventSet(slot->evExited);
    return 0;
}

void destroyEvent(DVEvent*& ev) {
    if (ev) DVEventDestroy(ev);
    ev = nullptr;
}

void destroyEvents(DVThreadSlot* slot) {
    destroyEvent(slot->evDecodeDone);
    destroyEvent(slot->evConvertGo);
    destroyEvent(slot->evFrameDone);
    destroyEvent(slot->evWake);
    destroyEvent(slot->evExited);
}

// Creates the slot's events and thread; on any failure closes what was made and leaves
// the slot without a worker.
bool createWorker(DVThreadSlot* slot, bool persistent) {
    slot->evDecodeDone = DVEventCreate();
    slot->evConvertGo = DVEventCreate();
    bool ok = slot->evDecodeDone && slot->evConvertGo;
    if (persistent) {
        slot->evFrameDone = DVEventCreate();
        slot->evWake = DVEventCreate();
        slot->evExited = DVEventCreate();
        ok = ok && slot->evFrameDone && slot->evWake && slot->evExited;
    }
    if (ok) {
        slot->started = 1;
        slot->thread = DVThreadStart(workerProc, slot);
        ok = slot->thread != nullptr;
    }
    if (!ok) {
        slot->started = 0;
        slot->thread = nullptr;
        destroyEvents(slot);
    }
    return ok;
}

}  // namespace

void DVConvertSlotRows(DVThreadSlot* slot) {
    DVOutputSink* sink = slot->sink;
    DVWorkQueue* queue = slot->queue;
    DV_TRACE(slot->threadIndex, ConvertStart);
    for (;;) {
        const int32_t first = queue->nextRow.fetch_add(queue->rowChunk, std::memory_order_relaxed);
        if (first >= queue->rows) {
            DV_TRACE(slot->threadIndex, ConvertEnd);
            return;
        }
        const int32_t count = queue->rows - first > queue->rowChunk ? queue->rowChunk : queue->rows - first;
        sink->ConvertRows(sink, slot->threadIndex, static_cast<uint32_t>(first), static_cast<uint32_t>(count));
    }
}

bool DVWorkerLaunch(DVThreadSlot* slot, bool persistent) {
    if (!persistent) {
        slot->persistent = 0;
        return createWorker(slot, false);
    }
    slot->persistent = 1;
    if (slot->started) {
        DVEventSet(slot->evWake);
        return true;
    }
    return createWorker(slot, true);
}

void DVWorkerWaitDecoded(DVThreadSlot* slot) { waitAndReset(slot->evDecodeDone); }

void DVWorkerReleaseConvert(DVThreadSlot* slot) { DVEventSet(slot->evConvertGo); }

void DVWorkerWaitFrame(DVThreadSlot* slot) {
    if (slot->persistent) {
        waitAndReset(slot->evFrameDone);
        return;
    }
    DVThreadJoin(slot->thread);
    slot->thread = nullptr;
    slot->started = 0;
    destroyEvents(slot);
}

void DVStopWorkers(DVThreadSlot* slots) {
    if (!slots) return;
    for (int i = 1; i < DV_MAX_THREADS; ++i) {
        DVThreadSlot* slot = &slots[i];
        if (!slot->started) continue;
        slot->quit = 1;
        DVEventSet(slot->evWake);
        DVEventWait(slot->evExited);
        DVThreadJoin(slot->thread);
        slot->thread = nullptr;
        slot->started = 0;
        destroyEvents(slot);
    }
}

}  // namespace difkit
