// SPDX-License-Identifier: BSD-2-Clause
// Concealment of damaged and missing macroblocks and the damage map of a handle.
#include "driver/conceal.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "driver/driver.h"
#include "sink/sink.h"

namespace difkit {

// The handle's settings and the samples kept for concealment.
struct DVHandleDamage {
    DVConcealMode mode = DVConcealMode::Off;
    DVDamageMap* map = nullptr;
    // Kept samples: valid for the key below; slots x blockBytes bytes from `kept`.
    int32_t keyType = -1;
    int32_t keyHalf = -1;
    int32_t keySwap = -1;
    int32_t columns = 0;
    int32_t blockBytes = 0;
    int32_t* cellSlot = nullptr;
    void* keptAlloc = nullptr;
    uint8_t* kept = nullptr;
};

namespace {

// Highlight: magenta (Cb 212, Cr 234) with a luma checker of 4 x 4 samples (Y 105 and 40),
// which no picture content is mistaken for, not even a magenta colour bar. Blocks Y0-Y3,
// then the chroma blocks in the decoder's order: Cr, Cb (standard definition) or Cr, Cr,
// Cb, Cb (high definition). At half size a block's 4 x 4 samples are one checker cell.
struct HighlightBlocks {
    alignas(16) uint8_t sd[6 * 64];
    alignas(16) uint8_t hd[8 * 64];
};

constexpr uint8_t highlightLuma(int i) { return ((i % 8) / 4 + (i % 64) / 32) % 2 ? 40 : 105; }

constexpr HighlightBlocks makeHighlight() {
    HighlightBlocks h{};
    for (int i = 0; i < 6 * 64; ++i) h.sd[i] = i < 256 ? highlightLuma(i) : i < 320 ? 234 : 212;
    for (int i = 0; i < 8 * 64; ++i) h.hd[i] = i < 256 ? highlightLuma(i) : i < 384 ? 234 : 212;
    return h;
}

constexpr HighlightBlocks kHighlight = makeHighlight();

void releaseKept(DVHandleDamage* d) {
    std::free(d->keptAlloc);
    std::free(d->cellSlot);
    d->keptAlloc = nullptr;
    d->kept = nullptr;
    d->cellSlot = nullptr;
    d->keyType = d->keyHalf = d->keySwap = -1;
}

// Keys the kept samples to (type, half, swap): unchanged when they already are, else
// rebuilt, every slot mid-grey. The slots cover every position the type's table has, in
// both halves of a 720-line table. False when out of memory (nothing kept then).
bool prepareKept(DVHandleDamage* d, int typeByte, bool half, bool swap) {
    if (d->kept && d->keyType == typeByte && d->keyHalf == (half ? 1 : 0) && d->keySwap == (swap ? 1 : 0)) return true;
    releaseKept(d);
    const DVPlacement* table = DVPlacementTable(typeByte);
    const int sequences = DVDifSequences(typeByte);
    if (!table || sequences <= 0) return false;
    const int entries = 135 * sequences * ((typeByte == 0x14 || typeByte == 0x15) ? 2 : 1);
    int32_t maxX = 0, maxY = 0;
    for (int e = 0; e < entries; ++e) {
        if (table[e].x < 0) continue;
        if (table[e].x > maxX) maxX = table[e].x;
        if (table[e].y > maxY) maxY = table[e].y;
    }
    const int32_t columns = maxX / 16 + 1;
    const int32_t cells = columns * (maxY / 8 + 1);
    auto* cellSlot = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(cells)));
    if (!cellSlot) return false;
    for (int32_t c = 0; c < cells; ++c) cellSlot[c] = -1;
    int32_t slots = 0;
    for (int e = 0; e < entries; ++e) {
        if (table[e].x < 0) continue;
        int32_t& slot = cellSlot[(table[e].y / 8) * columns + table[e].x / 16];
        if (slot < 0) slot = slots++;
    }
    const int32_t blockBytes = (DVTypeIsHD(typeByte) ? 8 : 6) * 64;
    const size_t bytes = static_cast<size_t>(slots) * static_cast<size_t>(blockBytes);
    void* alloc = std::malloc(bytes + 15);
    if (!alloc) {
        std::free(cellSlot);
        return false;
    }
    d->keptAlloc = alloc;
    d->kept = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(alloc) + 15) & ~uintptr_t{15});
    std::memset(d->kept, 128, bytes);
    d->cellSlot = cellSlot;
    d->columns = columns;
    d->blockBytes = blockBytes;
    d->keyType = typeByte;
    d->keyHalf = half ? 1 : 0;
    d->keySwap = swap ? 1 : 0;
    return true;
}

DVHandleDamage* stateOf(DVDecHandle* handle) {
    if (!handle) return nullptr;
    if (!handle->damage) handle->damage = new (std::nothrow) DVHandleDamage;
    return handle->damage;
}

// Holds the handle's lock for one scope: settings never change under a running decode.
class HandleLock {
public:
    explicit HandleLock(DVDecHandle* h) : lock_(h ? h->lock : nullptr) {
        if (lock_) DVLockEnter(lock_);
    }
    ~HandleLock() {
        if (lock_) DVLockLeave(lock_);
    }
    HandleLock(const HandleLock&) = delete;
    HandleLock& operator=(const HandleLock&) = delete;

private:
    DVLock* lock_;
};

uint8_t* keptBlocks(const DVDecodeTrack* t, int32_t x, int32_t y) {
    return t->kept +
           static_cast<size_t>(t->blockBytes) * static_cast<size_t>(t->cellSlot[(y / 8) * t->columns + x / 16]);
}

}  // namespace

void DVHandleDamageFree(DVHandleDamage* state) {
    if (!state) return;
    releaseKept(state);
    delete state;
}

bool DVDecSetConcealment(DVDecHandle* handle, DVConcealMode mode) {
    if (!handle) return false;
    HandleLock lock(handle);
    DVHandleDamage* d = stateOf(handle);
    if (!d) return false;
    d->mode = mode;
    if (mode != DVConcealMode::Previous) releaseKept(d);
    return true;
}

DVConcealMode DVDecConcealment(const DVDecHandle* handle) {
    return handle && handle->damage ? handle->damage->mode : DVConcealMode::Off;
}

bool DVDecSetDamageMap(DVDecHandle* handle, DVDamageMap* map) {
    if (!handle) return false;
    HandleLock lock(handle);
    DVHandleDamage* d = stateOf(handle);
    if (!d) return false;
    d->map = map;
    if (map) DVDamageMapClear(map);
    return true;
}

void DVTrackForget(DVDecHandle* handle) {
    if (handle && handle->damage && handle->damage->map) DVDamageMapClear(handle->damage->map);
}

bool DVTrackBegin(DVDecHandle* handle, DVDecodeTrack* track, int typeByte, const DVPlacement* table, bool half,
                  bool swapFields) {
    DVHandleDamage* d = handle ? handle->damage : nullptr;
    if (!d || (!d->map && d->mode == DVConcealMode::Off)) return false;
    *track = DVDecodeTrack{d->map, d->mode, nullptr, nullptr, 0, DVTypeIsHD(typeByte) ? 512 : 384};
    if (d->mode == DVConcealMode::Previous) {
        if (prepareKept(d, typeByte, half, swapFields)) {
            track->kept = d->kept;
            track->cellSlot = d->cellSlot;
            track->columns = d->columns;
        } else {
            track->mode = DVConcealMode::Off;
        }
    }
    if (track->map) DVDamageMapStart(track->map, typeByte, table);
    return track->map || track->mode != DVConcealMode::Off;
}

void DVTrackEnd(DVDecodeTrack* track, bool written) {
    if (track->map) DVDamageMapFinish(track->map, written);
}

void DVTrackDecoded(const DVDecodeTrack* track, int32_t m, int sta, int32_t x, int32_t y, const uint8_t* blocks) {
    if (track->map) track->map->mb[m] = DVMacroblockDamage{DV_MB_DECODED, static_cast<uint8_t>(sta), 0, 0};
    if (track->kept) std::memcpy(keptBlocks(track, x, y), blocks, static_cast<size_t>(track->blockBytes));
}

void DVTrackLeftOut(const DVDecodeTrack* track, DVOutputSink* sink, int32_t thread, int32_t m, int sta, uint8_t fate,
                    int32_t x, int32_t y) {
    const uint8_t* blocks = nullptr;
    if (track->mode == DVConcealMode::Previous && track->kept) {
        blocks = keptBlocks(track, x, y);
    } else if (track->mode == DVConcealMode::Highlight) {
        blocks = track->blockBytes == 512 ? kHighlight.hd : kHighlight.sd;
    }
    if (track->map) {
        track->map->mb[m] = DVMacroblockDamage{fate, static_cast<uint8_t>(fate == DV_MB_MISSING ? 0 : sta),
                                               static_cast<uint8_t>(blocks ? 1 : 0), 0};
    }
    if (blocks) sink->PutMacroblock(sink, thread, x, y, blocks);
}

}  // namespace difkit
