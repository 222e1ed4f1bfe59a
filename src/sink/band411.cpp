// SPDX-License-Identifier: BSD-2-Clause
// Full-size 4:1:1 output: macroblocks are stored in a band buffer while the frame is
// decoded (their chroma needs the right-hand neighbour's), then each line is assembled,
// its chroma interpolated and the line converted: on one thread by the put completing
// its band, else by ConvertRows after the decode.
//
// Band b holds picture lines 8b..8b+7: 23 chunks of 384 bytes, chunk c < 22 for columns
// 32c..32c+31 and chunk 22 for the 16-pixel edge column 704..719; chunk row r is 32 luma,
// 8 Cb, 8 Cr bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/frame_trace.h"
#include "sink/assemble411.h"
#include "sink/block_rows.h"
#include "sink/sink.h"

namespace difkit {

namespace {

constexpr int kRowBytes = DV_BAND_ROW_BYTES;
constexpr int kLead = 384;  // before the first band; never used
// After the last band: a black margin (the line kernels read chunks 0..22 of a band only).
constexpr int kTrail = 384;
constexpr size_t kSlack = 912;  // lead, trail and the alignment step
static_assert(kSlack >= kLead + kTrail + 15, "band buffer slack too small");

// Black in every output format: Y 16, Cb = Cr = 128, in the chunk row layout.
void fillBlack(uint8_t* p, size_t bytes) {
    uint8_t row[kRowBytes];
    std::memset(row, 16, 32);
    std::memset(row + 32, 128, 16);
    size_t i = 0;
    for (; i + kRowBytes <= bytes; i += kRowBytes) std::memcpy(p + i, row, kRowBytes);
    std::memcpy(p + i, row, bytes - i);
}

// Edge chunk chroma: four samples, then the fourth twice more, so that interpolation
// towards the right edge ends on the edge sample itself.
inline void edgeChroma(uint8_t* out, const uint8_t* in) {
    std::memcpy(out, in, 4);
    out[4] = out[5] = in[3];
}

// The band states of a frame, cleared, at the first cache line boundary from `at`.
DVBandState* startBandStates(uint8_t* at, int32_t bands) {
    constexpr uintptr_t kAlign = alignof(DVBandState);
    auto* states = reinterpret_cast<DVBandState*>((reinterpret_cast<uintptr_t>(at) + kAlign - 1) & ~(kAlign - 1));
    for (int32_t b = 0; b < bands; ++b) {
        DVBandState* state = new (&states[b]) DVBandState;
        state->puts = 0;
        state->converted = 0;
    }
    return states;
}

}  // namespace

int32_t DVSinkBegin411(DVOutputSink* s, uint8_t* dst, int32_t pitch, int32_t width, int32_t height) {
    const int32_t lines = DVSinkPictureLines(s->dvType, 0);
    const int32_t offset = DVSinkOriginOffset(height, s->dvType, s->wide, lines);
    if (DVSinkCheckDestination(dst, pitch, width, height, offset, lines, 720, s->bytesPerPixel) != DV_SINK_READY)
        return DV_SINK_BAD_DESTINATION;
    const int32_t r = DVSinkBegin(s, dst, pitch, width, height);
    if (r != DV_SINK_READY) return r;

    // One band per 8 picture lines: only the lines the picture covers are converted, and
    // destination lines below it (a taller destination) are left as they were.
    const int32_t bands = lines / 8;
    const size_t bandBytes = static_cast<size_t>(bands) * DV_BAND_BYTES;
    const size_t mapBytes = static_cast<size_t>(bands) * DV_BAND_CHUNKS;
    const size_t stateBytes = static_cast<size_t>(bands) * sizeof(DVBandState);
    // A sink bound again keeps one buffer.
    void* alloc = DVSinkAllocBuffer(s, bandBytes + kSlack + mapBytes + alignof(DVBandState) + stateBytes);
    if (!alloc) return DV_SINK_NO_MEMORY;
    const uintptr_t a = (reinterpret_cast<uintptr_t>(alloc) + 15) & ~uintptr_t{15};
    s->buffer = reinterpret_cast<uint8_t*>(a) + kLead;
    // Lead and trail are black from the start; the chunks only once the frame is decoded,
    // those no macroblock was put in (DVPrepare411Bands).
    fillBlack(s->buffer - kLead, kLead);
    fillBlack(s->buffer + bandBytes, kTrail);
    s->chunkMap = static_cast<uint8_t*>(alloc) + bandBytes + kSlack;
    std::memset(s->chunkMap, 0, mapBytes);
    s->bands = startBandStates(s->chunkMap + mapBytes, bands);
    s->blackPending = 1;
    s->bandCount = bands;
    s->limitX = 720;
    s->limitY = bands * 8;
    return DV_SINK_READY;
}

namespace {

void convertLines(DVOutputSink* s, int32_t thread, uint32_t first, uint32_t end);

// Counts a chunk put into `band`; the put that completes the band converts it, when every
// chunk of it was put (a position put twice may complete the count early; Finish then
// converts the band).
void bandChunkPut(DVOutputSink* s, int32_t thread, int32_t band) {
    if (s->ConvertRows) return;  // several threads: converted after the decode
    if (++s->bands[band].puts != DV_BAND_CHUNKS) return;
    const uint8_t* map = s->chunkMap + static_cast<ptrdiff_t>(band) * DV_BAND_CHUNKS;
    for (int c = 0; c < DV_BAND_CHUNKS; ++c)
        if (!map[c]) return;
    if (thread < 0 || thread >= s->threadCount) return;
    DV_TRACE(thread, BandStart);
    convertLines(s, thread, static_cast<uint32_t>(band) * 8, static_cast<uint32_t>(band) * 8 + 8);
    DV_TRACE(thread, BandEnd);
    s->bands[band].converted = 1;
}

}  // namespace

void DVPut411Bands(DVOutputSink* s, int32_t thread, int32_t x, int32_t y, const uint8_t* blocks) {
    if (x < 0 || y < 0) return;
    const int32_t band = y / 8;
    if (x < 704) {
        if (band >= s->bandCount) return;
        const ptrdiff_t index = static_cast<ptrdiff_t>(band) * DV_BAND_CHUNKS + x / 32;
        s->chunkMap[index] = 1;
        uint8_t* chunk = s->buffer + index * DV_BAND_CHUNK_BYTES;
        // Chunk rows are 16-byte aligned: each row is three 16-byte stores.
        for (int r = 0; r < 8; ++r) {
            uint8_t* row = chunk + r * kRowBytes;
            DVGather8x2(row, DVBlockRow(blocks, 0, r), DVBlockRow(blocks, 1, r));
            DVGather8x2(row + 16, DVBlockRow(blocks, 2, r), DVBlockRow(blocks, 3, r));
            DVGather8x2(row + 32, DVBlockRow(blocks, 5, r), DVBlockRow(blocks, 4, r));
        }
        bandChunkPut(s, thread, band);
        return;
    }
    // Edge macroblock, 16x16: its upper half goes to this band's edge chunk, its lower
    // half to the next band's. Chroma columns 0-3 serve the upper, 4-7 the lower lines.
    if (x > 704 || band + 1 >= s->bandCount) return;
    const ptrdiff_t index = static_cast<ptrdiff_t>(band) * DV_BAND_CHUNKS + 22;
    s->chunkMap[index] = 1;
    s->chunkMap[index + DV_BAND_CHUNKS] = 1;
    uint8_t* upper = s->buffer + index * DV_BAND_CHUNK_BYTES;
    uint8_t* lower = upper + DV_BAND_BYTES;
    for (int r = 0; r < 8; ++r) {
        const uint8_t* cb = DVBlockRow(blocks, 5, r);
        const uint8_t* cr = DVBlockRow(blocks, 4, r);
        uint8_t* up = upper + r * kRowBytes;
        std::memcpy(up, DVBlockRow(blocks, 0, r), 8);
        std::memcpy(up + 8, DVBlockRow(blocks, 1, r), 8);
        edgeChroma(up + 32, cb);
        edgeChroma(up + 40, cr);
        uint8_t* lo = lower + r * kRowBytes;
        std::memcpy(lo, DVBlockRow(blocks, 2, r), 8);
        std::memcpy(lo + 8, DVBlockRow(blocks, 3, r), 8);
        edgeChroma(lo + 32, cb + 4);
        edgeChroma(lo + 40, cr + 4);
    }
    bandChunkPut(s, thread, band);
    bandChunkPut(s, thread, band + 1);
}

void DVPrepare411Bands(DVOutputSink* s) {
    if (!s->blackPending) return;
    s->blackPending = 0;
    const size_t chunks = static_cast<size_t>(s->bandCount) * DV_BAND_CHUNKS;
    size_t i = 0;
    for (; i + 8 <= chunks; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, s->chunkMap + i, 8);
        if (eight == 0x0101010101010101u) continue;  // all eight put
        for (size_t j = i; j < i + 8; ++j)
            if (!s->chunkMap[j]) fillBlack(s->buffer + j * DV_BAND_CHUNK_BYTES, DV_BAND_CHUNK_BYTES);
    }
    for (; i < chunks; ++i)
        if (!s->chunkMap[i]) fillBlack(s->buffer + i * DV_BAND_CHUNK_BYTES, DV_BAND_CHUNK_BYTES);
}

namespace {

// Row `line % 8` of chunk 0 of the line's band.
inline const uint8_t* bandRow(const DVOutputSink* s, uint32_t line) {
    return s->buffer + static_cast<ptrdiff_t>(line / 8) * DV_BAND_BYTES + static_cast<ptrdiff_t>(line % 8) * kRowBytes;
}

// Assembles, interpolates and converts picture lines [first, end) with thread `thread`'s
// converter. Each line reads only its band, so threads may convert disjoint bands at once.
template <bool kFull>
void convertLinesAs(DVOutputSink* s, int32_t thread, uint32_t first, uint32_t end) {
    const DVAssemble411Dsp& dsp = DVGetAssemble411Dsp();
    DVConverter* c = s->converters[thread];
    // Packed 4:2:2 only rearranges the half-width lines: one pass from the band rows.
    if (const DVAssemble411PackFn pack = kFull ? nullptr : DVAssemble411PackFor(c)) {
        for (uint32_t line = first; line < end; ++line)
            pack(bandRow(s, line), s->origin + static_cast<ptrdiff_t>(line) * s->pitch);
        return;
    }
    alignas(16) uint8_t lineY[736];
    alignas(16) uint8_t lineCb[736];
    alignas(16) uint8_t lineCr[736];
    c->pixelCount = 720;
    c->srcY = lineY;
    c->srcCb = lineCb;
    c->srcCr = lineCr;
    for (uint32_t line = first; line < end; ++line) {
        c->dst = s->origin + static_cast<ptrdiff_t>(line) * s->pitch;
        if (kFull) {
            dsp.to444(bandRow(s, line), lineY, lineCb, lineCr);
            c->convertLineFull(c);
        } else {
            dsp.to422(bandRow(s, line), lineY, lineCb, lineCr);
            c->convertLine(c);
        }
    }
}

// Full-width chroma when the sink finishes that way.
void convertLines(DVOutputSink* s, int32_t thread, uint32_t first, uint32_t end) {
    if (s->Finish == DVAssemble411To444) convertLinesAs<true>(s, thread, first, end);
    else convertLinesAs<false>(s, thread, first, end);
}

// True when the band was converted as it was completed and no put came after.
inline bool bandDone(const DVOutputSink* s, uint32_t band) {
    return s->bands[band].converted && s->bands[band].puts == DV_BAND_CHUNKS;
}

// After the last put: paints the chunks never put black and converts, on the calling
// thread, the bands that were not converted when they were completed.
template <bool kFull>
void finishBands(DVOutputSink* s) {
    DVPrepare411Bands(s);
    for (int32_t band = 0; band < s->bandCount; ++band) {
        const uint32_t first = static_cast<uint32_t>(band) * 8;
        if (!bandDone(s, static_cast<uint32_t>(band))) convertLinesAs<kFull>(s, 0, first, first + 8);
    }
}

}  // namespace

void DVConvert411BandRows(DVOutputSink* s, int32_t thread, uint32_t first, uint32_t count) {
    const uint32_t lines = static_cast<uint32_t>(s->bandCount) * 8;
    if (first >= lines || thread < 0 || thread >= s->threadCount) return;
    const uint32_t end = count > lines - first ? lines : first + count;
    DV_TRACE(thread, BandStart);
    convertLines(s, thread, first, end);
    DV_TRACE(thread, BandEnd);
}

void DVAssemble411To422(DVOutputSink* s) { finishBands<false>(s); }
void DVAssemble411To444(DVOutputSink* s) { finishBands<true>(s); }

}  // namespace difkit
