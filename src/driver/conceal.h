// SPDX-License-Identifier: BSD-2-Clause
// Concealment of damaged and missing macroblocks, and the damage map, per decoder handle.
//
// With concealment on, a handle keeps the decoded samples of every macroblock of the
// last frame it decoded. A macroblock that a later frame of the same type, size and field
// order leaves out (damaged, or missing from a short frame) is handed to the sink with
// those kept samples, exactly as if it had been decoded again: the output there is what
// the previous frame showed, conversion and chroma interpolation with the current
// neighbours included. Without such a frame (the first, or after a change of type, size
// or field order) the replacement is mid-grey (Y, Cb, Cr = 128). The highlight mode
// puts a magenta checker instead, for review. The decode status is not changed by either:
// it still reports the damage (2, or 0 when every macroblock was damaged; the picture is
// then written all the same, and the damage map says so).
#pragma once

#include <cstdint>

#include "base/damage_map.h"

struct DVDecHandle;

namespace difkit {

struct DVOutputSink;

enum class DVConcealMode : int32_t {
    Off = 0,        // damaged macroblocks are left out (the default)
    Previous = 1,   // replaced by the previous frame's macroblock, grey without one
    Highlight = 2,  // replaced by a magenta checker macroblock
};

// Chooses the concealment of every later decode on `handle`. The kept samples (up to
// 3.3 MB for 1080-line frames) are allocated by the first decode that needs them and
// freed when concealment is turned off or the handle is destroyed. False for a null
// handle or when out of memory.
bool DVDecSetConcealment(DVDecHandle* handle, DVConcealMode mode);
DVConcealMode DVDecConcealment(const DVDecHandle* handle);

// Every later decode on `handle` fills *map (null: no map). The map belongs to the
// caller and must outlive its use; it is written only while a decode runs on the handle.
// A decode that refuses the frame before reaching its macroblocks leaves the map empty
// (pictureWritten 0, typeByte -1).
bool DVDecSetDamageMap(DVDecHandle* handle, DVDamageMap* map);

// --- used by the decoder -------------------------------------------------------------

// Per-handle state behind the two settings; owned by the handle.
struct DVHandleDamage;
void DVHandleDamageFree(DVHandleDamage* state);

// What the segment loop records and conceals during one decode; null in a slot when
// the handle has neither a map nor concealment.
struct DVDecodeTrack {
    DVDamageMap* map;
    DVConcealMode mode;
    uint8_t* kept;            // Previous: the kept samples, blockBytes per slot
    const int32_t* cellSlot;  // slot of a placement cell ((y / 8) * columns + x / 16)
    int32_t columns;
    int32_t blockBytes;  // 6 or 8 blocks of 64 bytes
};

// Empties the handle's map (if any): called as a decode on the handle starts.
void DVTrackForget(DVDecHandle* handle);
// Sets up `track` for a frame whose sink is bound: geometry typeByte with `table` (the
// half in use), half size, field exchange. False when the handle has neither map nor
// concealment (the slots then get no track). Concealment is left off for the frame when
// its kept samples cannot be allocated.
bool DVTrackBegin(DVDecHandle* handle, DVDecodeTrack* track, int typeByte, const DVPlacement* table, bool half,
                  bool swapFields);
// The frame's picture is written (or the decode gave up after binding the sink).
void DVTrackEnd(DVDecodeTrack* track, bool written);

// Segment loop hooks. Macroblock m (DIF order) was decoded into `blocks`.
void DVTrackDecoded(const DVDecodeTrack* track, int32_t m, int sta, int32_t x, int32_t y, const uint8_t* blocks);
// Macroblock m was left out (fate DV_MB_DAMAGED or DV_MB_MISSING): recorded, and with
// concealment its replacement is handed to the sink.
void DVTrackLeftOut(const DVDecodeTrack* track, DVOutputSink* sink, int32_t thread, int32_t m, int sta, uint8_t fate,
                    int32_t x, int32_t y);

}  // namespace difkit
