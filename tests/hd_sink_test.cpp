// SPDX-License-Identifier: BSD-2-Clause
// High-definition output sinks driven directly: the choice of path from the destination
// width, where the planes lie (staged in the destination or allocated), the refused
// destinations, placement of synthetic macroblocks into the planes and into the
// destination, and the line conversion on any split into thread bands, with either pitch
// sign and guard bytes around every line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/kernel_isa.h"
#include "base/out_format.h"
#include "sink/hd_sink.h"
#include "sink/resample.h"
#include "sink/sink.h"

using namespace difkit;

namespace {

constexpr uint8_t kSentinel = 0xCD;

// A destination of `lines` lines of |pitch| bytes with guard bytes around it; line 0 is
// the top line whatever the sign of the pitch.
struct Dest {
    static constexpr int kGuard = 64;
    int lines, absPitch, pitch;
    std::vector<uint8_t> mem;
    Dest(int lines_, int pitch_)
        : lines(lines_),
          absPitch(pitch_ < 0 ? -pitch_ : pitch_),
          pitch(pitch_),
          mem(static_cast<size_t>(lines_) * absPitch + 2 * kGuard, kSentinel) {}
    uint8_t* line(int i) {
        const int stored = pitch < 0 ? lines - 1 - i : i;
        return mem.data() + kGuard + static_cast<size_t>(stored) * absPitch;
    }
    uint8_t* first() { return line(0); }  // what Begin receives
    bool guardsIntact(int lineBytes) {
        for (int i = 0; i < kGuard; ++i)
            if (mem[i] != kSentinel || mem[mem.size() - 1 - i] != kSentinel) return false;
        for (int L = 0; L < lines; ++L)
            for (int i = lineBytes; i < absPitch; ++i)
                if (line(L)[i] != kSentinel) return false;
        return true;
    }
    bool untouched() {
        for (uint8_t b : mem)
            if (b != kSentinel) return false;
        return true;
    }
};

struct SinkPtr {
    DVOutputSink* s;
    explicit SinkPtr(DVOutputSink* p) : s(p) {}
    ~SinkPtr() {
        if (s) s->Destroy(s);
    }
    SinkPtr(const SinkPtr&) = delete;
    SinkPtr& operator=(const SinkPtr&) = delete;
    DVOutputSink* operator->() const { return s; }
};

// Eight decoded blocks with a distinct value at every (block, row, column).
struct Blocks {
    alignas(16) uint8_t b[8 * 64];
    explicit Blocks(int seed = 0) {
        for (int i = 0; i < 8 * 64; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed * 13 + 1);
    }
    uint8_t at(int k, int r, int c) const { return b[k * 64 + r * 8 + c]; }
};

bool staged(const DVOutputSink* s) { return s->planeY == s->origin; }
int planeLines(const DVOutputSink* s) { return s->codedLines >> s->halfSize; }
int planeWidth(const DVOutputSink* s) { return s->codedWidth >> s->halfSize; }

// Fills the planes with a sentinel, so that every byte placement writes shows: the whole
// stride area of allocated planes, the plane lines (2n bytes each) of staged ones.
void poisonPlanes(DVOutputSink* s) {
    if (!staged(s)) {
        std::memset(s->planeY, kSentinel, static_cast<size_t>(DVHDTileMap(s) - s->planeY));
        return;
    }
    for (int L = 0; L < planeLines(s); ++L)
        std::memset(s->planeY + L * s->pitch, kSentinel, static_cast<size_t>(2 * planeWidth(s)));
}

// Sentinel bytes left of what poisonPlanes filled, and how many it filled.
std::pair<long, long> sentinelsLeft(const DVOutputSink* s) {
    if (!staged(s)) {
        const uint8_t* p = s->planeY;
        const uint8_t* map = DVHDTileMap(s);
        return {static_cast<long>(std::count(p, map, kSentinel)), static_cast<long>(map - p)};
    }
    long left = 0;
    const int bytes = 2 * planeWidth(s);
    for (int L = 0; L < planeLines(s); ++L)
        left += static_cast<long>(std::count(s->planeY + L * s->pitch, s->planeY + L * s->pitch + bytes, kSentinel));
    return {left, static_cast<long>(bytes) * planeLines(s)};
}

// Samples of the planes, in whichever layout they are (packed: UYVY lines).
uint8_t planeY(const DVOutputSink* s, int L, int X) {
    if (s->packedPlanes) return s->planeY[L * s->strideY + 2 * X + 1];
    return s->planeY[L * s->strideY + X];
}
uint8_t planeCr(const DVOutputSink* s, int L, int X) {
    if (s->packedPlanes) return s->planeY[L * s->strideY + 4 * X + 2];
    return s->planeCr[L * s->strideC + X];
}
uint8_t planeCb(const DVOutputSink* s, int L, int X) {
    if (s->packedPlanes) return s->planeY[L * s->strideY + 4 * X];
    return s->planeCb[L * s->strideC + X];
}

enum class Path { Direct, Copy, R3to4, R2to3 };

struct BeginCase {
    int type, width, height, ctorHalf;
    Path path;
    int half;     // halfSize after Begin
    bool staged;  // planes in the destination: each of its lines holds a plane line
};

const BeginCase kBeginCases[] = {
    {0x25, 1920, 1080, 0, Path::R2to3, 0, true},
    {0x25, 1280, 1080, 0, Path::Direct, 0, false},
    {0x24, 1440, 1080, 0, Path::Direct, 0, false},
    {0x24, 1920, 1080, 0, Path::R3to4, 0, true},
    {0x15, 1280, 720, 0, Path::R3to4, 0, true},
    {0x15, 1440, 720, 0, Path::R2to3, 0, true},
    {0x14, 720, 720, 0, Path::R2to3, 0, false},  // 720 pixels cannot hold 960 samples
    {0x24, 960, 540, 1, Path::R3to4, 1, true},
    {0x25, 960, 540, 1, Path::R2to3, 1, true},
    {0x14, 640, 360, 1, Path::R3to4, 1, true},
    {0x14, 480, 360, 1, Path::Copy, 1, true},
    {0x24, 720, 540, 1, Path::Copy, 1, true},
    {0x25, 640, 540, 1, Path::Copy, 1, true},
    {0x14, 960, 720, 0, Path::Direct, 0, false},
    {0x15, 640, 300, 0, Path::R3to4, 1, false},  // a width that forces half resolution; 300 < 360 lines
    {0x24, 360, 540, 1, Path::R3to4, 1, false},  // narrower than the resampled line
    {0x15, 1000, 720, 0, Path::R3to4, 0, true},  // width need not be a multiple of 16
};

DVSinkConvertRowsFn rowsOf(Path p) {
    switch (p) {
        case Path::Copy: return DVConvertRowsCopy;
        case Path::R3to4: return DVConvertRows3to4;
        case Path::R2to3: return DVConvertRows2to3;
        default: return nullptr;
    }
}

TEST(HDSinkBegin, ChoosesPathFromDestinationWidth) {
    for (const BeginCase& c : kBeginCases) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type << std::dec << " " << c.width << "x"
                                        << c.height);
        SinkPtr s(DVNewSink(DVOutUYVY, 2, c.type, c.ctorHalf, 0));
        ASSERT_NE(s.s, nullptr);
        EXPECT_EQ(s->Finish, DVConvertAllRows);  // the constructor's choice
        Dest d(c.height, c.width * 2 + 16);
        ASSERT_EQ(s->Begin(s.s, d.first(), d.pitch, c.width, c.height), DV_SINK_READY);
        const DVHDGeometry* g = DVHDGeometryOf(c.type);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(s->codedWidth, g->codedWidth);
        EXPECT_EQ(s->codedLines, g->codedLines);
        EXPECT_EQ(s->halfSize, c.half);
        const bool is1080 = g->codedLines == 1080;
        if (c.path == Path::Direct) {
            EXPECT_EQ(s->PutMacroblock, is1080 ? DVPutDirect1080i : DVPutDirect720p);
            EXPECT_EQ(s->ConvertRows, nullptr);
            EXPECT_EQ(s->Finish, DVSinkNothing);
            EXPECT_EQ(s->bufferAlloc, nullptr);
            EXPECT_EQ(s->planeY, nullptr);
        } else {
            EXPECT_EQ(s->ConvertRows, rowsOf(c.path));
            EXPECT_EQ(s->Finish, DVConvertAllRows);
            if (c.half) EXPECT_EQ(s->PutMacroblock, is1080 ? DVPutPlanes1080iHalf : DVPutPlanes720pHalf);
            else if (c.staged) EXPECT_EQ(s->PutMacroblock, is1080 ? DVPutPacked1080i : DVPutPacked720p);
            else EXPECT_EQ(s->PutMacroblock, is1080 ? DVPutPlanes1080i : DVPutPlanes720p);
            ASSERT_NE(s->bufferAlloc, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(s->buffer) % 16, 0u);
            const int n = g->codedWidth >> c.half;
            EXPECT_EQ(s->packedPlanes, c.staged && !c.half);  // full size staged: UYVY lines
            if (c.staged) {
                EXPECT_EQ(s->planeY, d.first());
                EXPECT_EQ(s->planeCr, c.half ? s->planeY + n : nullptr);
                EXPECT_EQ(s->planeCb, c.half ? s->planeY + n + n / 2 : nullptr);
                EXPECT_EQ(s->strideY, d.pitch);
                EXPECT_EQ(s->strideC, d.pitch);
                EXPECT_EQ(DVHDTileMap(s.s), s->buffer);
            } else {
                EXPECT_EQ(s->planeY, s->buffer + 32);
                EXPECT_EQ(s->planeCr, s->planeY + g->strideY * g->codedLines);
                EXPECT_EQ(s->planeCb, s->planeCr + g->strideC * g->codedLines);
                EXPECT_EQ(s->strideY - s->codedWidth, 64);
                EXPECT_EQ(s->strideC - s->codedChromaWidth, 64);
                EXPECT_EQ(DVHDTileMap(s.s), s->planeCb + g->strideC * g->codedLines);
            }
            // No macroblock is marked placed yet.
            const uint8_t* map = DVHDTileMap(s.s);
            EXPECT_EQ(DVHDTileBytes(s.s), g->codedWidth / 16 * (g->codedLines / 8));
            EXPECT_EQ(std::count(map, map + DVHDTileBytes(s.s), 0), DVHDTileBytes(s.s));
        }
        EXPECT_TRUE(d.untouched());  // Begin writes nothing
        EXPECT_EQ(s->End(s.s), 0);
        EXPECT_EQ(s->bufferAlloc, nullptr);
    }
}

struct RefusalCase {
    const char* what;
    int type, width, height, pitch;
    bool nullDst;
    int ctorHalf;
};

const RefusalCase kRefusals[] = {
    {"null destination", 0x25, 1920, 1080, 3840, true, 0},
    {"zero width", 0x25, 0, 1080, 3840, false, 0},
    {"negative width", 0x25, -1920, 1080, 3840, false, 0},
    {"zero height", 0x25, 1920, 0, 3840, false, 0},
    {"negative height", 0x24, 1920, -5, 3840, false, 0},
    {"pitch below the line", 0x25, 1920, 1080, 3838, false, 0},
    {"negative pitch below the line", 0x25, 1920, 1080, -3838, false, 0},
    {"wider than the 2:3 line", 0x25, 1936, 1080, 4000, false, 0},
    {"wider than the 3:4 line", 0x15, 1296, 720, 2600, false, 0},
    {"wider than the half line", 0x24, 976, 540, 2000, false, 1},
    {"more lines than the planes", 0x25, 1920, 1088, 3840, false, 0},
    {"more lines than the half planes", 0x14, 640, 361, 1280, false, 1},
    {"direct path, fewer lines", 0x25, 1280, 1072, 2560, false, 0},
    {"direct path, short pitch", 0x24, 1440, 1080, 2878, false, 0},
    {"direct path at half size", 0x14, 960, 540, 1920, false, 1},
    {"direct path, pitch short for BGRA", 0x14, 960, 720, 3000, false, 0},
};

TEST(HDSinkBegin, RefusesDestinationsThatCannotHoldThePicture) {
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.what);
        const bool bgra = std::strstr(c.what, "BGRA") != nullptr;
        SinkPtr s(DVNewSink(bgra ? DVOutRGB32 : DVOutUYVY, 1, c.type, c.ctorHalf, 0));
        ASSERT_NE(s.s, nullptr);
        const int lines = c.height > 0 ? c.height : 1;
        Dest d(lines, c.pitch);
        EXPECT_EQ(s->Begin(s.s, c.nullDst ? nullptr : d.first(), c.pitch, c.width, c.height), DV_SINK_BAD_DESTINATION);
        EXPECT_EQ(s->bufferAlloc, nullptr);
        EXPECT_TRUE(d.untouched());
    }
}

TEST(HDSinkPlacement, FullSizeMacroblocksLandInThePlanes) {
    for (int type : {0x14, 0x24, 0x25}) {
        SCOPED_TRACE(type);
        SinkPtr s(DVNewSink(DVOutUYVY, 1, type, 0, 0));
        Dest d(type == 0x14 ? 720 : 1080, 3840);
        ASSERT_EQ(s->Begin(s.s, d.first(), d.pitch, 1920 * (type == 0x14 ? 2 : 3) / 3, d.lines), DV_SINK_READY);
        poisonPlanes(s.s);
        const Blocks b(1);
        const int x = 48, y = 32;
        s->PutMacroblock(s.s, 0, x, y, b.b);
        const uint8_t* map = DVHDTileMap(s.s);
        const int cols = DVHDTileColumns(s.s);
        EXPECT_EQ(map[(y / 8) * cols + x / 16], 1);
        EXPECT_EQ(map[(y / 8 + 1) * cols + x / 16], 1);
        EXPECT_EQ(std::count(map, map + DVHDTileBytes(s.s), 0), DVHDTileBytes(s.s) - 2);
        for (int r = 0; r < 16; ++r) {
            for (int c = 0; c < 16; ++c) {
                const int k = (r < 8 ? 0 : 2) + (c < 8 ? 0 : 1);
                ASSERT_EQ(planeY(s.s, y + r, x + c), b.at(k, r & 7, c & 7)) << r << "," << c;
            }
            for (int c = 0; c < 8; ++c) {
                ASSERT_EQ(planeCr(s.s, y + r, x / 2 + c), b.at(r < 8 ? 4 : 5, r & 7, c));
                ASSERT_EQ(planeCb(s.s, y + r, x / 2 + c), b.at(r < 8 ? 6 : 7, r & 7, c));
            }
        }
        // Neighbours are not written.
        EXPECT_EQ(planeY(s.s, y - 1, x), kSentinel);
        EXPECT_EQ(planeY(s.s, y + 16, x), kSentinel);
        EXPECT_EQ(planeY(s.s, y, x + 16), kSentinel);
        EXPECT_EQ(planeCr(s.s, y, x / 2 + 8), kSentinel);
        EXPECT_EQ(planeCb(s.s, y, x / 2 - 1), kSentinel);
    }
}

TEST(HDSinkPlacement, BottomRowOf1080LinesIs32By8) {
    for (int half : {0, 1}) {
        SCOPED_TRACE(half);
        SinkPtr s(DVNewSink(DVOutUYVY, 1, 0x25, half, 0));
        const int w = half ? 960 : 1920, h = half ? 540 : 1080;
        Dest d(h, w * 2);
        ASSERT_EQ(s->Begin(s.s, d.first(), d.pitch, w, h), DV_SINK_READY);
        ASSERT_EQ(s->halfSize, half);
        poisonPlanes(s.s);
        const Blocks b(2);
        const int x = 1248;  // the last 32 columns of 1280
        s->PutMacroblock(s.s, 0, x, 1072, b.b);
        const uint8_t* map = DVHDTileMap(s.s);
        EXPECT_EQ(map[134 * 80 + 78], 1);
        EXPECT_EQ(map[134 * 80 + 79], 1);
        const int n = half ? 4 : 8, hx = x >> half, hy = 1072 >> half;
        for (int r = 0; r < n; ++r) {
            for (int k = 0; k < 4; ++k)
                for (int c = 0; c < n; ++c) ASSERT_EQ(planeY(s.s, hy + r, hx + n * k + c), b.at(k, r, c));
            for (int c = 0; c < n; ++c) {
                ASSERT_EQ(planeCr(s.s, hy + r, x / (2 << half) + c), b.at(4, r, c));
                ASSERT_EQ(planeCr(s.s, hy + r, x / (2 << half) + n + c), b.at(5, r, c));
                ASSERT_EQ(planeCb(s.s, hy + r, x / (2 << half) + c), b.at(6, r, c));
                ASSERT_EQ(planeCb(s.s, hy + r, x / (2 << half) + n + c), b.at(7, r, c));
            }
        }
        EXPECT_EQ(planeY(s.s, hy - 1, hx), kSentinel);
    }
}

TEST(HDSinkPlacement, HalfSizeMacroblocksLandInThePlanes) {
    SinkPtr s(DVNewSink(DVOutUYVY, 1, 0x14, 1, 0));
    Dest d(360, 1280);
    ASSERT_EQ(s->Begin(s.s, d.first(), d.pitch, 640, 360), DV_SINK_READY);
    const Blocks b(3);
    const int x = 944, y = 704;  // the bottom-right macroblock
    s->PutMacroblock(s.s, 0, x, y, b.b);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const int k = (r < 4 ? 0 : 2) + (c < 4 ? 0 : 1);
            ASSERT_EQ(planeY(s.s, y / 2 + r, x / 2 + c), b.at(k, r & 3, c & 3));
        }
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(planeCr(s.s, y / 2 + r, x / 4 + c), b.at(r < 4 ? 4 : 5, r & 3, c));
            ASSERT_EQ(planeCb(s.s, y / 2 + r, x / 4 + c), b.at(r < 4 ? 6 : 7, r & 3, c));
        }
    }
}

TEST(HDSinkPlacement, MacroblocksOutsideThePictureAreLeftOut) {
    struct Case {
        int type, half, x, y;
    };
    const Case cases[] = {
        {0x14, 0, 960, 0},  {0x14, 0, 0, 720},        {0x14, 0, 952, 0},     {0x14, 0, -16, 0},
        {0x14, 1, 960, 0},  {0x14, 0, 0, 1072},       {0x25, 0, 1264, 1072}, {0x25, 1, 1264, 1072},
        {0x24, 0, 0, 1080}, {0x24, 0, 0x7FFFFFF0, 0}, {0x25, 0, 0, -8},      {0x24, 0, 8, 0},
        {0x24, 1, 0, 4},    {0x25, 0, 1240, 1072},  // off the grid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.half << " " << c.x << "," << c.y);
        SinkPtr s(DVNewSink(DVOutUYVY, 1, c.type, c.half, 0));
        const DVHDGeometry* g = DVHDGeometryOf(c.type);
        const int lines = g->codedLines >> c.half;
        Dest d(lines, 4096);
        ASSERT_EQ(s->Begin(s.s, d.first(), d.pitch, c.half ? 360 : 1920 - (c.type == 0x14) * 640, lines),
                  DV_SINK_READY);
        poisonPlanes(s.s);
        const Blocks b(4);
        s->PutMacroblock(s.s, 0, c.x, c.y, b.b);
        const std::pair<long, long> left = sentinelsLeft(s.s);
        EXPECT_EQ(left.first, left.second);
        const uint8_t* map = DVHDTileMap(s.s);
        EXPECT_EQ(std::count(map, map + DVHDTileBytes(s.s), 0), DVHDTileBytes(s.s));
    }
}

// UYVY bytes of pixel i of a destination line.
inline uint8_t lumaAt(const uint8_t* line, int i) { return line[2 * i + 1]; }
inline uint8_t cbAt(const uint8_t* line, int i) { return line[4 * (i / 2)]; }
inline uint8_t crAt(const uint8_t* line, int i) { return line[4 * (i / 2) + 2]; }

TEST(HDSinkDirect, MacroblocksAreConvertedIntoTheDestination) {
    for (int pitchSign : {1, -1}) {
        SCOPED_TRACE(pitchSign);
        SinkPtr s(DVNewSink(DVOutUYVY, 2, 0x25, 0, 0));
        Dest d(1080, pitchSign * (1280 * 2 + 32));
        ASSERT_EQ(s->Begin(s.s, d.first(), d.pitch, 1280, 1080), DV_SINK_READY);
        const Blocks b(5), e(6);
        s->PutMacroblock(s.s, 1, 1264, 1056, b.b);  // 16x16, bottom-right of the 16-line rows
        s->PutMacroblock(s.s, 0, 1248, 1072, e.b);  // 32x8, bottom-right corner
        for (int r = 0; r < 16; ++r) {
            const uint8_t* line = d.line(1056 + r) + 1264 * 2;
            for (int c = 0; c < 16; ++c) {
                const int k = (r < 8 ? 0 : 2) + (c < 8 ? 0 : 1);
                ASSERT_EQ(lumaAt(line, c), b.at(k, r & 7, c & 7));
                ASSERT_EQ(crAt(line, c), b.at(r < 8 ? 4 : 5, r & 7, c / 2));
                ASSERT_EQ(cbAt(line, c), b.at(r < 8 ? 6 : 7, r & 7, c / 2));
            }
        }
        for (int r = 0; r < 8; ++r) {
            const uint8_t* line = d.line(1072 + r) + 1248 * 2;
            for (int c = 0; c < 32; ++c) {
                ASSERT_EQ(lumaAt(line, c), e.at(c / 8, r, c & 7));
                ASSERT_EQ(crAt(line, c), e.at(c < 16 ? 4 : 5, r, (c & 15) / 2));
                ASSERT_EQ(cbAt(line, c), e.at(c < 16 ? 6 : 7, r, (c & 15) / 2));
            }
        }
        EXPECT_TRUE(d.guardsIntact(1280 * 2));
        // Nothing else was written.
        EXPECT_EQ(d.line(1055)[1264 * 2], kSentinel);
        EXPECT_EQ(d.line(1071)[1247 * 2 + 1], kSentinel);
        // Outside the coded picture: left out.
        std::vector<uint8_t> before = d.mem;
        s->PutMacroblock(s.s, 0, 1280, 0, b.b);
        s->PutMacroblock(s.s, 0, 0, 1080, b.b);
        s->PutMacroblock(s.s, 0, 1264, 1072, b.b);
        EXPECT_EQ(before, d.mem);
    }
}

// Places every macroblock of the picture (16x16, and 32x8 on the last row of 1080 lines)
// from a reproducible mix of random samples, smooth areas and 0/255 edges, skipping the
// macroblock at `skipX`, `skipY`.
void placeAll(DVOutputSink* s, uint32_t seed, int skipX = -1, int skipY = -1) {
    uint32_t v = seed;
    auto next = [&v] {
        v = v * 1664525u + 1013904223u;
        return static_cast<uint8_t>(v >> 24);
    };
    alignas(16) uint8_t blocks[8 * 64];
    for (int y = 0; y < s->codedLines; y += 16) {
        const bool bottom = s->codedLines == 1080 && y == 1072;
        for (int x = 0; x < s->codedWidth; x += bottom ? 32 : 16) {
            const int kind = (x / 16 + y / 16) % 3;
            for (int i = 0; i < 8 * 64; ++i)
                blocks[i] = kind == 0   ? next()
                            : kind == 1 ? static_cast<uint8_t>(x + y + i / 8)
                                        : ((i / 3) % 2 ? 255 : 0);
            if (x != skipX || y != skipY) s->PutMacroblock(s, 0, x, y, blocks);
        }
    }
}

// Independent expectation of destination line L: the scalar resampler (or the plane line
// itself) and the UYVY byte order.
std::vector<uint8_t> expectedLine(DVOutputSink* s, int L, Path p) {
    DVResampleDsp scalar;
    DVResampleDspInit(&scalar, 0);
    const int n = s->codedWidth >> s->halfSize, nc = s->codedChromaWidth >> s->halfSize;
    std::vector<uint8_t> y(2048), cb(1024), cr(1024);
    auto take = [&](uint8_t (*sample)(const DVOutputSink*, int, int), int count, std::vector<uint8_t>& out) {
        std::vector<uint8_t> line(count + 32);
        for (int X = 0; X < count; ++X) line[16 + X] = sample(s, L, X);
        if (p == Path::R3to4) scalar.resample3to4(line.data() + 16, count, out.data());
        else if (p == Path::R2to3) scalar.resample2to3(line.data() + 16, count, out.data());
        else std::memcpy(out.data(), line.data() + 16, count);
    };
    take(planeY, n, y);
    take(planeCb, nc, cb);
    take(planeCr, nc, cr);
    std::vector<uint8_t> out(static_cast<size_t>(s->width) * 2);
    for (int i = 0; i < s->width; ++i) {
        out[2 * i] = (i & 1) ? cr[i / 2] : cb[i / 2];
        out[2 * i + 1] = y[i];
    }
    return out;
}

struct RowsCase {
    int type, width, height, half;
    Path path;
};

const RowsCase kRowsCases[] = {
    {0x25, 1920, 1080, 0, Path::R2to3}, {0x24, 1920, 1080, 0, Path::R3to4}, {0x15, 1280, 720, 0, Path::R3to4},
    {0x14, 1440, 720, 0, Path::R2to3},  {0x24, 960, 540, 1, Path::R3to4},   {0x25, 640, 540, 1, Path::Copy},
    {0x14, 1000, 700, 0, Path::R3to4},  // allocated planes: fewer lines than the picture
    {0x14, 720, 720, 0, Path::R2to3},   // allocated planes: lines too short for the planes
};

// Converts the frame with `threads` threads, bands divided as the driver divides the
// destination height (thread 0 never takes an extra line).
std::vector<uint8_t> convertBands(const RowsCase& c, int threads, int pitchSign, bool* guards) {
    SinkPtr s(DVNewSink(DVOutUYVY, threads, c.type, c.half, 0));
    const int lineBytes = c.width * 2;
    Dest d(c.height, pitchSign * (lineBytes + 48));
    EXPECT_EQ(s->Begin(s.s, d.first(), d.pitch, c.width, c.height), DV_SINK_READY);
    EXPECT_EQ(s->ConvertRows, rowsOf(c.path));
    poisonPlanes(s.s);
    placeAll(s.s, 99);
    // Staged planes are overwritten by the conversion: the expected lines come first.
    const int spot[] = {0, 1, c.height / 2, c.height - 1};
    std::vector<std::vector<uint8_t>> want;
    for (int L : spot) want.push_back(expectedLine(s.s, L, c.path));
    const uint32_t rows = static_cast<uint32_t>(c.height) / threads;
    const uint32_t extra = static_cast<uint32_t>(c.height) % threads;
    uint32_t first = 0;
    for (int i = 0; i < threads; ++i) {
        const uint32_t count = rows + ((i >= 1 && static_cast<uint32_t>(i) <= extra) ? 1 : 0);
        s->ConvertRows(s.s, i, first, count);
        first += count;
    }
    *guards = d.guardsIntact(lineBytes);
    std::vector<uint8_t> pic;
    for (int L = 0; L < c.height; ++L) pic.insert(pic.end(), d.line(L), d.line(L) + lineBytes);
    // Spot checks against the independent expectation.
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(std::vector<uint8_t>(d.line(spot[i]), d.line(spot[i]) + lineBytes), want[i]) << "line " << spot[i];
    return pic;
}

TEST(HDSinkRows, SamePictureOnEveryThreadSplitAndPitchSign) {
    for (bool scalar : {true, false}) {
        DVForceScalarKernels(scalar);
        for (const RowsCase& c : kRowsCases) {
            SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type << std::dec << " " << c.width << "x"
                                            << c.height << " scalar " << scalar);
            bool guards = false;
            const std::vector<uint8_t> one = convertBands(c, 1, 1, &guards);
            EXPECT_TRUE(guards);
            for (int threads : {2, 5, 8}) {
                for (int sign : {1, -1}) {
                    EXPECT_EQ(convertBands(c, threads, sign, &guards), one) << threads << " threads";
                    EXPECT_TRUE(guards);
                }
            }
        }
    }
    DVForceScalarKernels(false);
}

TEST(HDSinkRows, WholePictureFinishAndEmptyBands) {
    SinkPtr s(DVNewSink(DVOutRGB32, 1, 0x25, 0, 0));
    Dest d(1080, 1920 * 4);
    ASSERT_EQ(s->Begin(s.s, d.first(), d.pitch, 1920, 1080), DV_SINK_READY);
    s->ConvertRows(s.s, 0, 5, 0);     // nothing
    s->ConvertRows(s.s, 0, 1080, 4);  // past the picture: nothing
    EXPECT_TRUE(d.untouched());
    // Black planes convert to black, on every line, through the whole-picture pass.
    s->Finish(s.s);
    for (int L : {0, 539, 1079}) {
        for (int i = 0; i < 1920; ++i) {
            const uint8_t* px = d.line(L) + 4 * i;
            ASSERT_EQ(px[0] + px[1] + px[2], 0) << L << "," << i;
        }
    }
    EXPECT_TRUE(d.guardsIntact(1920 * 4));
}

TEST(HDSinkRows, NeverPlacedMacroblocksShowBlack) {
    struct Case {
        int type, width, height, half, x, y;
    };
    const Case cases[] = {
        {0x25, 640, 540, 1, 320, 256},      // copy path, half size
        {0x24, 1920, 1080, 0, 1408, 1072},  // 3:4, the bottom row's last 32x8 macroblock
        {0x14, 1280, 720, 0, 0, 0},         // 3:4, top-left
        {0x14, 720, 720, 0, 464, 352},      // 2:3, allocated planes
    };
    alignas(16) uint8_t black[8 * 64];
    std::memset(black, 16, 4 * 64);
    std::memset(black + 4 * 64, 128, 4 * 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.width << "x" << c.height);
        // The same frame without the macroblock and with a black one in its place, over
        // planes that held other bytes before, converted in two bands.
        SinkPtr hole(DVNewSink(DVOutUYVY, 2, c.type, c.half, 0));
        SinkPtr filled(DVNewSink(DVOutUYVY, 2, c.type, c.half, 0));
        Dest dHole(c.height, c.width * 2), dFilled(c.height, c.width * 2);
        ASSERT_EQ(hole->Begin(hole.s, dHole.first(), dHole.pitch, c.width, c.height), DV_SINK_READY);
        ASSERT_EQ(filled->Begin(filled.s, dFilled.first(), dFilled.pitch, c.width, c.height), DV_SINK_READY);
        for (DVOutputSink* s : {hole.s, filled.s}) {
            poisonPlanes(s);
            placeAll(s, 7, c.x, c.y);
            if (s == filled.s) s->PutMacroblock(s, 0, c.x, c.y, black);
            s->ConvertRows(s, 0, 0, static_cast<uint32_t>(c.height) / 2);
            s->ConvertRows(s, 1, static_cast<uint32_t>(c.height) / 2, static_cast<uint32_t>(c.height + 1) / 2);
        }
        EXPECT_EQ(dHole.mem, dFilled.mem);
        if (c.type == 0x25) {  // the copy path shows the black samples as they are
            const uint8_t* line = dHole.line((c.y >> c.half) + 1) + 2 * ((c.x >> c.half) + 2);
            EXPECT_EQ(line[0], 128);
            EXPECT_EQ(line[1], 16);
        }
        EXPECT_TRUE(dHole.guardsIntact(c.width * 2));
    }
}

TEST(HDSinkRows, OriginOffsetLimitsTheLines) {
    // A 486-line destination puts the picture 4 lines down; the driver's bands cover all
    // 486 lines, of which only 482 lie below the origin.
    SinkPtr s(DVNewSink(DVOutUYVY, 1, 0x15, 0, 0));
    Dest d(486, 2560);
    ASSERT_EQ(s->Begin(s.s, d.first(), d.pitch, 1280, 486), DV_SINK_READY);
    s->ConvertRows(s.s, 0, 0, 486);
    EXPECT_EQ(d.line(3)[0], kSentinel);
    EXPECT_EQ(d.line(4)[1], 16);
    EXPECT_EQ(d.line(485)[1], 16);
    EXPECT_TRUE(d.guardsIntact(2560));
}

}  // namespace
