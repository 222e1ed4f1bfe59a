// SPDX-License-Identifier: BSD-2-Clause
// Line conversion of the high-definition planes: each destination line is plane line L,
// copied (packed lines: unpacked) into the thread's line areas (where the unplaced tiles
// are painted and the resamplers have their margins), stretched horizontally (3:4, 2:3
// or not at all) and converted by the thread's line kernel. Threads run on disjoint bands of lines. Plane
// line L is only read, and read whole before destination line L is written: planes
// staged in the destination are overwritten by the picture line by line.
#include <cstddef>
#include <cstring>

#include "sink/hd_sink.h"
#include "sink/place_yuv.h"
#include "sink/resample.h"

namespace difkit {

namespace {

enum class Stretch { None, ThreeToFour, TwoToThree };

// Asks for the cache lines of `bytes` bytes from p. The macroblocks filled the planes in
// stream order, all over the picture, so by the time a line is converted it has mostly
// left the nearer caches; fetching the next line while this one is converted hides that.
inline void prefetch(const uint8_t* p, int bytes) {
#if defined(__GNUC__) || defined(__clang__)
    for (int k = 0; k < bytes; k += 64) __builtin_prefetch(p + k);
#else
    (void)p;
    (void)bytes;
#endif
}

// Paints black, in the copy y, cb, cr of plane line L, the tiles no macroblock filled.
void paintUnplaced(const DVOutputSink* s, uint32_t L, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    const int32_t cols = DVHDTileColumns(s);
    const uint8_t* tiles = DVHDTileMap(s) + static_cast<ptrdiff_t>((L << s->halfSize) / DV_HD_TILE_H) * cols;
    if (!std::memchr(tiles, 0, static_cast<size_t>(cols))) return;
    const int32_t tw = DV_HD_TILE_W >> s->halfSize;
    for (int32_t c = 0; c < cols; ++c) {
        if (tiles[c]) continue;
        std::memset(y + c * tw, 16, static_cast<size_t>(tw));
        std::memset(cb + c * tw / 2, 128, static_cast<size_t>(tw / 2));
        std::memset(cr + c * tw / 2, 128, static_cast<size_t>(tw / 2));
    }
}

template <Stretch K>
void convertRows(DVOutputSink* s, int32_t thread, uint32_t first, uint32_t count) {
    if (count == 0 || static_cast<uint32_t>(thread) >= static_cast<uint32_t>(s->threadCount)) return;
    // Only the lines below the origin that Begin validated.
    const uint32_t limit = static_cast<uint32_t>(s->limitY);
    if (first >= limit) return;
    const uint32_t end = count > limit - first ? limit : first + count;

    DVConverter* c = s->converters[thread];
    c->pixelCount = s->width;
    c->dst = s->origin + static_cast<ptrdiff_t>(first) * s->pitch;
    const int n = s->codedWidth >> s->halfSize;
    const int nc = s->codedChromaWidth >> s->halfSize;

    // The copies of the plane line, with the resamplers' 16-byte margins, and their output.
    alignas(16) uint8_t copyY[16 + DV_HD_MAX_LINE + 16];
    alignas(16) uint8_t copyCb[16 + DV_HD_MAX_LINE / 2 + 16];
    alignas(16) uint8_t copyCr[16 + DV_HD_MAX_LINE / 2 + 16];
    alignas(16) uint8_t areaY[DV_HD_MAX_LINE];
    alignas(16) uint8_t areaCb[DV_HD_MAX_LINE / 2];
    alignas(16) uint8_t areaCr[DV_HD_MAX_LINE / 2];
    uint8_t* const y = copyY + 16;
    uint8_t* const cb = copyCb + 16;
    uint8_t* const cr = copyCr + 16;
    const bool packed = s->packedPlanes != 0;
    const DVUnpackYuvFn unpack = DVGetPlaceYuvDsp().unpackUyvy;
    DVResampleFn resample = nullptr;
    if constexpr (K == Stretch::ThreeToFour) resample = DVGetResampleDsp().resample3to4;
    if constexpr (K == Stretch::TwoToThree) resample = DVGetResampleDsp().resample2to3;

    for (uint32_t L = first; L < end; ++L) {
        const uint8_t* py = s->planeY + static_cast<ptrdiff_t>(L) * s->strideY;
        if (packed) {
            if (L + 1 < end) prefetch(py + s->strideY, 2 * n);
            unpack(py, n, y, cb, cr);
        } else {
            const uint8_t* pcb = s->planeCb + static_cast<ptrdiff_t>(L) * s->strideC;
            const uint8_t* pcr = s->planeCr + static_cast<ptrdiff_t>(L) * s->strideC;
            if (L + 1 < end) {
                prefetch(py + s->strideY, n);
                prefetch(pcb + s->strideC, nc);
                prefetch(pcr + s->strideC, nc);
            }
            std::memcpy(y, py, static_cast<size_t>(n));
            std::memcpy(cb, pcb, static_cast<size_t>(nc));
            std::memcpy(cr, pcr, static_cast<size_t>(nc));
        }
        paintUnplaced(s, L, y, cb, cr);
        if constexpr (K == Stretch::None) {
            c->srcY = y;
            c->srcCb = cb;
            c->srcCr = cr;
        } else {
            resample(y, n, areaY);
            resample(cb, nc, areaCb);
            resample(cr, nc, areaCr);
            c->srcY = areaY;
            c->srcCb = areaCb;
            c->srcCr = areaCr;
        }
        c->convertLine(c);
        c->dst += s->pitch;
    }
}

}  // namespace

void DVConvertRowsCopy(DVOutputSink* s, int32_t thread, uint32_t first, uint32_t count) {
    convertRows<Stretch::None>(s, thread, first, count);
}

void DVConvertRows3to4(DVOutputSink* s, int32_t thread, uint32_t first, uint32_t count) {
    convertRows<Stretch::ThreeToFour>(s, thread, first, count);
}

void DVConvertRows2to3(DVOutputSink* s, int32_t thread, uint32_t first, uint32_t count) {
    convertRows<Stretch::TwoToThree>(s, thread, first, count);
}

void DVConvertAllRows(DVOutputSink* s) {
    if (s->ConvertRows && s->planeY) s->ConvertRows(s, 0, 0, static_cast<uint32_t>(s->codedLines >> s->halfSize));
}

}  // namespace difkit
