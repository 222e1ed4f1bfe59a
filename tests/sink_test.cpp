// SPDX-License-Identifier: BSD-2-Clause
// Standard-definition output sinks driven directly with synthetic decoded macroblocks:
// placement of every block sample, origin offsets, the 4:1:1 band buffer and its chroma
// interpolation, destination checks, guard bytes and negative pitch.
//
// Most tests replace the conversion kernels with probes that write each pixel's luma,
// Cb, Cr and a tag byte (truncated to the format's bytes per pixel), so the placement is
// seen exactly, independent of the colour conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/out_format.h"
#include "sink/sink.h"

using namespace difkit;

namespace {

constexpr uint8_t kSentinel = 0xCD;
constexpr uint8_t kTagHalf = 0xA1;  // 16-pixel and line kernels, half-width chroma
constexpr uint8_t kTagFull = 0xA3;  // line kernel, full-width chroma

void probePixels(const DVConverter* c, int n, bool full, uint8_t tag) {
    for (int i = 0; i < n; ++i) {
        const int k = full ? i : i / 2;
        const uint8_t px[4] = {c->srcY[i], c->srcCb[k], c->srcCr[k], tag};
        std::memcpy(c->dst + i * c->bytesPerPixel, px, c->bytesPerPixel);
    }
}
void probe16(const DVConverter* c) { probePixels(c, 16, false, kTagHalf); }
void probeLine(const DVConverter* c) { probePixels(c, c->pixelCount, false, kTagHalf); }
void probeLineFull(const DVConverter* c) { probePixels(c, c->pixelCount, true, kTagFull); }

void installProbes(DVOutputSink* s) {
    for (int i = 0; i < s->threadCount; ++i) {
        DVConverter* c = s->converters[i];
        c->convert16 = probe16;
        c->convertLine = probeLine;
        if (c->convertLineFull) c->convertLineFull = probeLineFull;
    }
}

// Six decoded blocks, 16-byte aligned.
struct Blocks {
    alignas(16) uint8_t b[6 * 64];
    uint8_t& at(int k, int r, int c) { return b[k * 64 + r * 8 + c]; }
    void fill(uint8_t v) { std::memset(b, v, sizeof b); }
};

// A destination of `lines` lines of |pitch| bytes with guard bytes before and after; line
// 0 is the top line whatever the sign of the pitch.
struct Dest {
    int lines, absPitch, pitch;
    static constexpr int kGuard = 64;
    std::vector<uint8_t> mem;
    Dest(int lines_, int pitch_) : lines(lines_), absPitch(pitch_ < 0 ? -pitch_ : pitch_), pitch(pitch_) {
        mem.assign(static_cast<size_t>(lines) * absPitch + 2 * kGuard, kSentinel);
    }
    uint8_t* line(int i) {
        const int row = pitch < 0 ? lines - 1 - i : i;
        return mem.data() + kGuard + static_cast<size_t>(row) * absPitch;
    }
    uint8_t* dst() { return line(0); }
    bool guardsIntact() const {
        for (int g = 0; g < kGuard; ++g)
            if (mem[g] != kSentinel || mem[mem.size() - 1 - g] != kSentinel) return false;
        return true;
    }
    bool untouched() const {
        for (uint8_t v : mem)
            if (v != kSentinel) return false;
        return true;
    }
};

struct SinkPtr {
    DVOutputSink* s;
    explicit SinkPtr(DVOutputSink* p) : s(p) {}
    ~SinkPtr() {
        if (s) s->Destroy(s);
    }
    DVOutputSink* operator->() const { return s; }
    DVOutputSink* get() const { return s; }
};

SinkPtr probeSink(uint32_t format, int type, int half, int wide = 0, int threads = 1) {
    SinkPtr p(DVNewSink(format, threads, type, half, wide));
    if (p.s) installProbes(p.s);
    return p;
}

void finish(DVOutputSink* s) {
    if (s->ConvertRows) s->ConvertRows(s, 0, 0, static_cast<uint32_t>(s->height));
    else s->Finish(s);
    s->End(s);
}

// Macroblock positions covering the whole picture of a type, with luma values that
// identify the macroblock.
struct Mb {
    int x, y;
};
std::vector<Mb> picturePositions(int type) {
    std::vector<Mb> v;
    const int lines = DVSinkPictureLines(type, 0);
    if (type == 0) {
        for (int y = 0; y < lines; y += 16)
            for (int x = 0; x < 720; x += 16) v.push_back({x, y});
    } else if (type == 4 || type == 5) {
        for (int y = 0; y < lines; y += 8)
            for (int x = 0; x < 720; x += 16) v.push_back({x, y});
    } else {
        for (int y = 0; y < lines; y += 8)
            for (int x = 0; x < 704; x += 32) v.push_back({x, y});
        for (int y = 0; y < lines; y += 16) v.push_back({704, y});
    }
    return v;
}

void fillBlocksFor(Blocks& b, const Mb& m, int seed) {
    for (int i = 0; i < 6 * 64; ++i) b.b[i] = static_cast<uint8_t>((m.x * 7 + m.y * 13 + i * 3 + seed) % 180 + 20);
}

void putPicture(DVOutputSink* s, int type, int seed = 0) {
    Blocks b;
    for (const Mb& m : picturePositions(type)) {
        fillBlocksFor(b, m, seed);
        s->PutMacroblock(s, 0, m.x, m.y, b.b);
    }
}

const uint8_t* pixel(Dest& d, int line, int x, int bpp) { return d.line(line) + x * bpp; }

}  // namespace

TEST(SinkConstruct, RecordsOpsAndFormats) {
    {
        SinkPtr s(DVNewSink(DVOutUYVY, 1, 0, 0, 0));
        ASSERT_TRUE(s.get());
        EXPECT_NE(s->converters[0], nullptr);
        for (int i = 1; i < 8; ++i) EXPECT_EQ(s->converters[i], nullptr);
        EXPECT_EQ(s->bytesPerPixel, 2);
        EXPECT_EQ(s->format, DVOutUYVY);
        EXPECT_EQ(s->ConvertRows, nullptr);
    }
    {
        SinkPtr s(DVNewSink(DVOutRGB24, 8, 2, 0, 1));
        ASSERT_TRUE(s.get());
        for (int i = 0; i < 8; ++i) {
            ASSERT_NE(s->converters[i], nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(s->converters[i]) % 16, 0u);
            EXPECT_EQ(s->converters[i]->pixelCount, 16);
            if (i) {
                // Records do not overlap.
                EXPECT_GE(reinterpret_cast<uintptr_t>(s->converters[i]),
                          reinterpret_cast<uintptr_t>(s->converters[i - 1]) + sizeof(DVConverter));
            }
        }
        EXPECT_EQ(s->bytesPerPixel, 3);
        EXPECT_EQ(s->wide, 1);
    }
    EXPECT_EQ(DVNewSink(DVOutUYVY, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(DVNewSink(DVOutUYVY, 9, 0, 0, 0), nullptr);
    EXPECT_EQ(DVNewSink(0x1234, 1, 0, 0, 0), nullptr);

    struct Case {
        int type, half;
        uint32_t format;
        DVSinkBeginFn begin;
        DVSinkPutFn put;
        DVSinkFinishFn finish;
    };
    const Case cases[] = {
        {0x00, 0, DVOutUYVY, DVSinkBeginDirect, DVPut420, DVSinkNothing},
        {0x00, 1, DVOutUYVY, DVSinkBeginDirect, DVPut420Half, DVSinkNothing},
        {0x04, 0, DVOutYUY2, DVSinkBeginDirect, DVPut422, DVSinkNothing},
        {0x05, 1, DVOutYUY2, DVSinkBeginDirect, DVPut422Half, DVSinkNothing},
        {0x02, 1, DVOutAYUV, DVSinkBeginDirect, DVPut411Half, DVSinkNothing},
        {0x03, 0, DVOutUYVY, DVSinkBegin411, DVPut411Bands, DVAssemble411To422},
        {0x03, 0, DVOutYuYv, DVSinkBegin411, DVPut411Bands, DVAssemble411To422},
        {0x02, 0, DVOutAYUV, DVSinkBegin411, DVPut411Bands, DVAssemble411To444},
        {0x02, 0, DVOutRGB565, DVSinkBegin411, DVPut411Bands, DVAssemble411To444},
        {0x01, 0, DVOutRGB32C, DVSinkBegin411, DVPut411Bands, DVAssemble411To444},
        {0x01, 1, DVOutRGB32, DVSinkBeginDirect, DVPut411Half, DVSinkNothing},
    };
    for (const Case& c : cases) {
        SinkPtr s(DVNewSink(c.format, 2, c.type, c.half, 0));
        ASSERT_TRUE(s.get());
        EXPECT_EQ(s->Begin, c.begin) << c.type << "/" << c.half;
        EXPECT_EQ(s->PutMacroblock, c.put) << c.type << "/" << c.half;
        EXPECT_EQ(s->Finish, c.finish) << c.type << "/" << c.half;
        EXPECT_EQ(s->halfSize, c.half);
    }
    // High-definition types get their operations elsewhere.
    for (int t : {0x14, 0x15, 0x24, 0x25}) {
        SinkPtr s(DVNewSink(DVOutUYVY, 1, t, 0, 0));
        ASSERT_TRUE(s.get());
        EXPECT_NE(s->Begin, DVSinkBeginDirect);
        EXPECT_NE(s->Begin, DVSinkBegin411);
        EXPECT_EQ(s->dvType, t);
    }
}

TEST(SinkBegin, OriginOffsets) {
    struct Case {
        int height, type, wide, offset;
    };
    const Case cases[] = {
        {486, 3, 0, 4}, {486, 5, 1, 4},  {486, 0, 0, 4}, {288, 3, 0, 24}, {288, 3, 1, 39},
        {288, 2, 0, 0}, {288, 0, 1, 36}, {240, 3, 0, 0}, {240, 3, 1, 15}, {480, 3, 1, 0},
        {576, 2, 1, 0}, {287, 3, 1, 0},  {241, 3, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DVSinkOriginOffset(c.height, c.type, c.wide), c.offset) << c.height << " " << c.type << " " << c.wide;
    // With the picture's lines known, only shifts that keep the picture inside remain.
    EXPECT_EQ(DVSinkOriginOffset(288, 0, 1, 288), 0);
    EXPECT_EQ(DVSinkOriginOffset(288, 5, 1, 240), 36);
    EXPECT_EQ(DVSinkOriginOffset(288, 3, 1, 240), 39);
    EXPECT_EQ(DVSinkOriginOffset(240, 3, 1, 240), 0);
    EXPECT_EQ(DVSinkOriginOffset(288, 3, 0, 240), 24);
}

// The picture lands on the lines below the origin offset and nowhere else, on the direct
// and the band path.
TEST(SinkBegin, PictureLinesInTallerDestinations) {
    struct Case {
        int type, half, wide, width, height, first, count;
    };
    const Case cases[] = {
        {5, 0, 0, 720, 486, 4, 480},
        {3, 0, 0, 720, 486, 4, 480},
        {3, 1, 0, 360, 288, 24, 240},
        {3, 1, 1, 360, 288, 39, 240},
        {5, 1, 1, 360, 288, 36, 240},
        {5, 1, 0, 360, 288, 0, 240},
        {2, 0, 1, 720, 576, 0, 576},
        // Band path: the lines below the picture are left alone.
        {3, 0, 0, 720, 576, 0, 480},
        {3, 0, 1, 720, 576, 0, 480},
        {1, 0, 0, 720, 600, 0, 480},
        {2, 0, 0, 720, 600, 0, 576},
        {0, 1, 0, 360, 288, 0, 288},
        // A 16:9 shift that would push the picture past the last line is dropped.
        {0, 1, 1, 360, 288, 0, 288},
        {5, 1, 1, 360, 240, 0, 240},
    };
    for (const Case& c : cases) {
        SinkPtr s = probeSink(DVOutAYUV, c.type, c.half, c.wide);
        const int pitch = c.width * 4 + 8;
        Dest d(c.height, pitch);
        ASSERT_EQ(s->Begin(s.get(), d.dst(), pitch, c.width, c.height), DV_SINK_READY) << c.type;
        putPicture(s.get(), c.type);
        finish(s.get());
        for (int line = 0; line < c.height; ++line) {
            const bool inside = line >= c.first && line < c.first + c.count;
            for (int x = 0; x < pitch; ++x) {
                // Inside the picture the tag byte of every pixel tells it was written.
                const bool pictureByte = inside && x < c.width * 4;
                const uint8_t v = d.line(line)[pictureByte ? (x | 3) : x];
                if ((v != kSentinel) != pictureByte) {
                    ADD_FAILURE() << "type " << c.type << " half " << c.half << " h " << c.height << ": line " << line
                                  << " byte " << x;
                    x = pitch;
                    line = c.height;
                }
            }
        }
        EXPECT_TRUE(d.guardsIntact());
    }
}

TEST(SinkDirect, Type0ChromaRowsAlternateFields) {
    SinkPtr s = probeSink(DVOutAYUV, 0, 0);
    Dest d(576, 720 * 4);
    ASSERT_EQ(s->Begin(s.get(), d.dst(), d.pitch, 720, 576), DV_SINK_READY);
    Blocks b;
    for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 8; ++c) {
            b.at(5, k, c) = static_cast<uint8_t>(10 * k + 5);
            b.at(4, k, c) = static_cast<uint8_t>(200 - k);
        }
    for (int blk = 0; blk < 4; ++blk)
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) b.at(blk, r, c) = static_cast<uint8_t>(blk * 64 + r * 8 + c);
    s->PutMacroblock(s.get(), 0, 32, 16, b.b);
    const int expectCb[16] = {5, 15, 5, 15, 25, 35, 25, 35, 45, 55, 45, 55, 65, 75, 65, 75};
    for (int L = 0; L < 16; ++L)
        for (int x = 0; x < 16; ++x) {
            const uint8_t* p = pixel(d, 16 + L, 32 + x, 4);
            const int blk = (L < 8 ? 0 : 2) + (x >= 8);
            EXPECT_EQ(p[0], blk * 64 + (L & 7) * 8 + (x & 7)) << L << "," << x;
            EXPECT_EQ(p[1], expectCb[L]) << "line " << L;
            EXPECT_EQ(p[2], 200 - (expectCb[L] - 5) / 10);
        }
    EXPECT_EQ(pixel(d, 15, 32, 4)[0], kSentinel);
    EXPECT_EQ(pixel(d, 32, 32, 4)[0], kSentinel);
}

TEST(SinkDirect, Type0HalfSize) {
    SinkPtr s = probeSink(DVOutAYUV, 0, 1);
    Dest d(288, 360 * 4);
    ASSERT_EQ(s->Begin(s.get(), d.dst(), d.pitch, 360, 288), DV_SINK_READY);
    Blocks b;
    b.fill(0);
    for (int blk = 0; blk < 4; ++blk)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) b.at(blk, r, c) = static_cast<uint8_t>(blk * 16 + r * 4 + c + 1);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            b.at(5, r, c) = static_cast<uint8_t>(100 + 10 * r + c);
            b.at(4, r, c) = static_cast<uint8_t>(150 + 10 * r + c);
        }
    s->PutMacroblock(s.get(), 0, 704, 560, b.b);  // lands at 352, 280
    for (int k = 0; k < 8; ++k)
        for (int x = 0; x < 8; ++x) {
            const uint8_t* p = pixel(d, 280 + k, 352 + x, 4);
            const int blk = (k < 4 ? 0 : 2) + (x >= 4);
            EXPECT_EQ(p[0], blk * 16 + (k & 3) * 4 + (x & 3) + 1) << k << "," << x;
            EXPECT_EQ(p[1], 100 + 10 * (k / 2) + x / 2) << k << "," << x;
            EXPECT_EQ(p[2], 150 + 10 * (k / 2) + x / 2);
            EXPECT_EQ(p[3], kTagHalf);
        }
    EXPECT_TRUE(d.guardsIntact());
}

TEST(SinkDirect, Type422IgnoresBlocks1And3) {
    for (int type : {4, 5})
        for (int half : {0, 1}) {
            SinkPtr s = probeSink(DVOutAYUV, type, half);
            const int w = half ? 360 : 720, h = DVSinkPictureLines(type, half);
            Dest d(h, w * 4);
            ASSERT_EQ(s->Begin(s.get(), d.dst(), d.pitch, w, h), DV_SINK_READY);
            Blocks b;
            b.fill(0xEE);
            const int n = half ? 4 : 8;
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c) {
                    b.at(0, r, c) = static_cast<uint8_t>(r * 8 + c);
                    b.at(2, r, c) = static_cast<uint8_t>(100 + r * 8 + c);
                    b.at(5, r, c) = static_cast<uint8_t>(50 + r * 8 + c);
                    b.at(4, r, c) = static_cast<uint8_t>(150 + r * 8 + c);
                }
            s->PutMacroblock(s.get(), 0, 16, 8, b.b);
            const int x0 = half ? 8 : 16, y0 = half ? 4 : 8;
            for (int r = 0; r < n; ++r)
                for (int x = 0; x < 2 * n; ++x) {
                    const uint8_t* p = pixel(d, y0 + r, x0 + x, 4);
                    EXPECT_EQ(p[0], (x < n ? 0 : 100) + r * 8 + x % n) << half << ":" << r << "," << x;
                    // Half-width chroma: every line has its own row; at half size a row's four
                    // samples span the 8 pixels.
                    EXPECT_EQ(p[1], 50 + r * 8 + x / 2) << half << ":" << r << "," << x;
                    EXPECT_EQ(p[2], 150 + r * 8 + x / 2);
                }
            EXPECT_EQ(pixel(d, y0 + n, x0, 4)[0], kSentinel);
        }
}

TEST(SinkDirect, Type411HalfMacroblocks) {
    SinkPtr s = probeSink(DVOutAYUV, 3, 1);
    Dest d(240, 360 * 4);
    ASSERT_EQ(s->Begin(s.get(), d.dst(), d.pitch, 360, 240), DV_SINK_READY);
    Blocks b;
    b.fill(0);
    for (int blk = 0; blk < 4; ++blk)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) b.at(blk, r, c) = static_cast<uint8_t>(blk * 16 + r * 4 + c + 1);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            b.at(5, r, c) = static_cast<uint8_t>(100 + 10 * r + c);
            b.at(4, r, c) = static_cast<uint8_t>(200 + 10 * r + c);
        }
    // 32x8 macroblock at (64, 8): 16x4 pixels at (32, 4), one chroma sample per 4 pixels.
    s->PutMacroblock(s.get(), 0, 64, 8, b.b);
    for (int k = 0; k < 4; ++k)
        for (int x = 0; x < 16; ++x) {
            const uint8_t* p = pixel(d, 4 + k, 32 + x, 4);
            EXPECT_EQ(p[0], (x / 4) * 16 + k * 4 + (x & 3) + 1) << k << "," << x;
            EXPECT_EQ(p[1], 100 + 10 * k + x / 4);
            EXPECT_EQ(p[2], 200 + 10 * k + x / 4);
        }
    // Edge macroblock at (704, 16): pixels 352..359 of lines 8..15; lines 8..11 from
    // blocks 0, 1 and chroma columns 0-1, lines 12..15 from blocks 2, 3 and columns 2-3.
    s->PutMacroblock(s.get(), 0, 704, 16, b.b);
    for (int k = 0; k < 8; ++k)
        for (int x = 0; x < 8; ++x) {
            const uint8_t* p = pixel(d, 8 + k, 352 + x, 4);
            const int blk = (k < 4 ? 0 : 2) + (x >= 4);
            const int col = (k < 4 ? 0 : 2) + x / 4;
            EXPECT_EQ(p[0], blk * 16 + (k & 3) * 4 + (x & 3) + 1) << k << "," << x;
            EXPECT_EQ(p[1], 100 + 10 * (k & 3) + col) << k << "," << x;
            EXPECT_EQ(p[2], 200 + 10 * (k & 3) + col);
        }
    EXPECT_EQ(pixel(d, 16, 352, 4)[0], kSentinel);
    EXPECT_TRUE(d.guardsIntact());
}

namespace {

// One band-path line of 720 pixels after putting macroblocks with the chroma rows given.
struct BandRun {
    SinkPtr s;
    Dest d;
    BandRun(bool full) : s(probeSink(DVOutAYUV, 2, 0)), d(576, 720 * 4) {
        if (!full) s->Finish = DVAssemble411To422;
    }
};

}  // namespace

TEST(SinkBands, HalfWidthInterpolation) {
    BandRun run(false);
    DVOutputSink* s = run.s.get();
    ASSERT_EQ(s->Begin(s, run.d.dst(), run.d.pitch, 720, 576), DV_SINK_READY);
    Blocks b;
    b.fill(60);
    for (int r = 0; r < 8; ++r) b.at(5, r, 7) = 10;  // last Cb of chunk 0
    s->PutMacroblock(s, 0, 0, 8, b.b);
    b.fill(60);
    for (int r = 0; r < 8; ++r) b.at(5, r, 0) = 20;  // first Cb of chunk 1
    s->PutMacroblock(s, 0, 32, 8, b.b);
    // Edge macroblock: top lines' Cb 40, 50, 60, 70; bottom lines' 80, 90, 100, 110.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) b.at(5, r, c) = static_cast<uint8_t>(40 + 10 * c);
    s->PutMacroblock(s, 0, 704, 8, b.b);
    finish(s);
    Dest& d = run.d;
    // Half-width chroma 14, 15, 16 (pixels 28..33) straddle the seam: 10, 15, 20.
    EXPECT_EQ(pixel(d, 8, 28, 4)[1], 10);
    EXPECT_EQ(pixel(d, 8, 29, 4)[1], 10);
    EXPECT_EQ(pixel(d, 8, 30, 4)[1], 15);
    EXPECT_EQ(pixel(d, 8, 31, 4)[1], 15);
    EXPECT_EQ(pixel(d, 8, 32, 4)[1], 20);
    EXPECT_EQ(pixel(d, 8, 27, 4)[1], 35);  // (60 + 10 + 1) / 2
    // The edge column: 40, 45, 50, 55, 60, 65, 70, 70; the last two values are its fourth.
    const int edge[8] = {40, 45, 50, 55, 60, 65, 70, 70};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(pixel(d, 8, 704 + 2 * i, 4)[1], edge[i]) << i;
        EXPECT_EQ(pixel(d, 15, 705 + 2 * i, 4)[1], edge[i]) << i;
        EXPECT_EQ(pixel(d, 16, 704 + 2 * i, 4)[1], edge[i] + 40) << i;
    }
    // Luma of the edge column: top half from blocks 0, 1, bottom half from 2, 3.
    EXPECT_EQ(pixel(d, 8, 704, 4)[0], 60);
    // Chunk 21 on line 8 was never put: black, and its interpolation into the edge too.
    EXPECT_EQ(pixel(d, 8, 690, 4)[0], 16);
    EXPECT_EQ(pixel(d, 8, 690, 4)[1], 128);
    EXPECT_EQ(pixel(d, 8, 702, 4)[1], (128 + 40 + 1) / 2);
    EXPECT_EQ(pixel(d, 0, 0, 4)[3], kTagHalf);
}

TEST(SinkBands, FullWidthInterpolation) {
    BandRun run(true);
    DVOutputSink* s = run.s.get();
    ASSERT_EQ(s->Finish, DVAssemble411To444);
    ASSERT_EQ(s->Begin(s, run.d.dst(), run.d.pitch, 720, 576), DV_SINK_READY);
    Blocks b;
    // Band 0: constant chroma everywhere stays constant.
    b.fill(77);
    for (int x = 0; x < 704; x += 32) s->PutMacroblock(s, 0, x, 0, b.b);
    s->PutMacroblock(s, 0, 704, 0, b.b);
    // Band 2: Cb 100 then 200 from the second sample on; Cr 0, 255, 0, 0, ...
    b.fill(200);
    for (int r = 0; r < 8; ++r) {
        b.at(5, r, 0) = 100;
        for (int c = 0; c < 8; ++c) b.at(4, r, c) = c == 1 ? 255 : 0;
    }
    s->PutMacroblock(s, 0, 0, 16, b.b);
    // Edge column of band 4: Cb 10, 20, 30, 40 on its top lines.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) b.at(5, r, c) = static_cast<uint8_t>(10 * (c + 1));
    s->PutMacroblock(s, 0, 704, 32, b.b);
    finish(s);
    Dest& d = run.d;
    for (int line = 0; line < 8; ++line)
        for (int x = 0; x < 720; ++x) {
            const uint8_t* p = pixel(d, line, x, 4);
            ASSERT_EQ(p[1], 77) << line << "," << x;
            ASSERT_EQ(p[2], 77) << line << "," << x;
            ASSERT_EQ(p[3], kTagFull);
        }
    // Pixels 0..3: the first sample is its own left neighbour (t = 73, not 100).
    const int cb[4] = {73, 116, 150, 186};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pixel(d, 16, i, 4)[1], cb[i]) << i;
    // Overshoot: t of the 255 sample is 390 (clamped), its a uses the unclamped t: 236.
    EXPECT_EQ(pixel(d, 16, 4, 4)[2], 255);
    EXPECT_EQ(pixel(d, 16, 5, 4)[2], 236);
    // Pixel 719 takes the edge chunk's fourth sample.
    EXPECT_EQ(pixel(d, 32, 719, 4)[1], 40);
    EXPECT_EQ(pixel(d, 39, 719, 4)[1], 40);
    EXPECT_EQ(pixel(d, 40, 719, 4)[1], 80);  // lower half: columns 4..7
}

TEST(SinkBands, CompletedBandConvertsAtOnceAndLaterPutsStillShow) {
    SinkPtr s = probeSink(DVOutAYUV, 2, 0);
    Dest d(576, 720 * 4);
    ASSERT_EQ(s->Begin(s.get(), d.dst(), d.pitch, 720, 576), DV_SINK_READY);
    Blocks b;
    b.fill(90);
    for (int x = 0; x < 704; x += 32) s->PutMacroblock(s.get(), 0, x, 0, b.b);
    EXPECT_EQ(pixel(d, 0, 0, 4)[3], kSentinel);  // one chunk short
    s->PutMacroblock(s.get(), 0, 704, 0, b.b);   // also the edge chunk of band 1
    // Band 0 is whole: converted by that put, before any conversion call.
    for (int line = 0; line < 8; ++line) {
        EXPECT_EQ(pixel(d, line, 0, 4)[0], 90) << line;
        EXPECT_EQ(pixel(d, line, 719, 4)[3], kTagFull) << line;
    }
    EXPECT_EQ(pixel(d, 8, 0, 4)[3], kSentinel);
    // A position put again after its band was converted: the picture shows the last put.
    b.fill(150);
    s->PutMacroblock(s.get(), 0, 0, 0, b.b);
    finish(s.get());
    EXPECT_EQ(pixel(d, 0, 0, 4)[0], 150);
    EXPECT_EQ(pixel(d, 7, 31, 4)[0], 150);
    EXPECT_EQ(pixel(d, 0, 32, 4)[0], 90);
    // Band 1 never completed: its edge chunk as put, the rest black.
    EXPECT_EQ(pixel(d, 8, 704, 4)[0], 90);
    EXPECT_EQ(pixel(d, 8, 0, 4)[0], 16);
    EXPECT_EQ(pixel(d, 8, 0, 4)[1], 128);
}

// On several threads the puts convert nothing: after the decode PrepareRows paints the
// chunks never put black and ConvertRows converts whole bands on the calling thread's
// converter, the picture's lines only.
TEST(SinkBands, SeveralThreadsConvertAfterTheDecode) {
    SinkPtr s = probeSink(DVOutAYUV, 2, 0, 0, 3);
    ASSERT_NE(s->ConvertRows, nullptr);
    ASSERT_NE(s->PrepareRows, nullptr);
    Dest d(600, 720 * 4);
    ASSERT_EQ(s->Begin(s.get(), d.dst(), d.pitch, 720, 600), DV_SINK_READY);
    Blocks b;
    b.fill(90);
    for (int band : {0, 71}) {
        for (int x = 0; x < 704; x += 32) s->PutMacroblock(s.get(), band % 3, x, 8 * band, b.b);
        if (band == 0) s->PutMacroblock(s.get(), 1, 704, 0, b.b);  // the edge of bands 0 and 1
    }
    b.fill(150);
    s->PutMacroblock(s.get(), 2, 32, 0, b.b);  // a position put again: the last put shows
    EXPECT_EQ(pixel(d, 0, 0, 4)[3], kSentinel) << "a put converted its band";
    s->PrepareRows(s.get());
    s->ConvertRows(s.get(), 2, 0, 16);
    s->ConvertRows(s.get(), 1, 568, 32);
    for (int line : {0, 7, 568, 575}) {
        EXPECT_EQ(pixel(d, line, 0, 4)[0], 90) << line;
        EXPECT_EQ(pixel(d, line, 719, 4)[3], kTagFull) << line;
    }
    EXPECT_EQ(pixel(d, 0, 32, 4)[0], 150);
    EXPECT_EQ(pixel(d, 8, 0, 4)[0], 16);  // band 1: black but for its edge chunk
    EXPECT_EQ(pixel(d, 8, 0, 4)[1], 128);
    EXPECT_EQ(pixel(d, 8, 704, 4)[0], 90);
    EXPECT_EQ(pixel(d, 575, 704, 4)[0], 16);      // band 71's edge chunk was never put
    EXPECT_EQ(pixel(d, 16, 0, 4)[3], kSentinel);  // band 2: not asked for
    for (int line = 576; line < 600; ++line)
        for (int x = 0; x < 720 * 4; ++x) ASSERT_EQ(d.line(line)[x], kSentinel) << "line " << line;
    EXPECT_TRUE(d.guardsIntact());
    s->End(s.get());
}

TEST(SinkBands, DamagedAreasBlackOnBandsUntouchedDirect) {
    // Black inside the picture, nothing below it in a taller destination.
    for (int height : {480, 576}) {
        SinkPtr s = probeSink(DVOutAYUV, 3, 0);
        Dest d(height, 720 * 4);
        ASSERT_EQ(s->Begin(s.get(), d.dst(), d.pitch, 720, height), DV_SINK_READY);
        finish(s.get());
        for (int line = 0; line < 480; line += 7)
            for (int x = 0; x < 720; x += 5) {
                const uint8_t* p = pixel(d, line, x, 4);
                ASSERT_TRUE(p[0] == 16 && p[1] == 128 && p[2] == 128) << line << "," << x;
            }
        for (int line = 480; line < height; ++line)
            for (int x = 0; x < 720 * 4; ++x) ASSERT_EQ(d.line(line)[x], kSentinel) << "line " << line << " byte " << x;
    }
    {
        SinkPtr s = probeSink(DVOutAYUV, 3, 1);
        Dest d(240, 360 * 4);
        ASSERT_EQ(s->Begin(s.get(), d.dst(), d.pitch, 360, 240), DV_SINK_READY);
        finish(s.get());
        EXPECT_TRUE(d.untouched());
    }
}

TEST(SinkBegin, RefusesDestinationsTooSmall) {
    struct Case {
        int type, half;
        uint32_t format;
        int width, height, pitch;
        bool nullDst;
        int wide = 0;
    };
    const Case cases[] = {
        {0, 0, DVOutUYVY, 720, 575, 1440, false},  // one line short
        {0, 0, DVOutUYVY, 719, 576, 1440, false},  // narrower than the picture
        {0, 0, DVOutUYVY, 720, 576, 1438, false},  // pitch shorter than a line
        {0, 0, DVOutUYVY, 720, 576, -1438, false},
        {0, 0, DVOutUYVY, 720, 576, 1440, true},
        {0, 1, DVOutUYVY, 359, 288, 720, false},
        {0, 1, DVOutUYVY, 360, 287, 720, false},
        {0, 1, DVOutUYVY, 360, 288, 719, false},
        {0, 1, DVOutUYVY, 360, 288, 720, true},
        {3, 0, DVOutAYUV, 720, 486, 2879, false},
        {3, 0, DVOutAYUV, 720, 479, 2880, false},
        {3, 0, DVOutAYUV, 720, 288, 2880, false},
        {2, 0, DVOutRGB24, 720, 575, 2160, false},
        {2, 0, DVOutRGB24, 0, 576, 2160, false},
        {2, 0, DVOutRGB24, 720, 0, 2160, false},
        {2, 0, DVOutRGB24, 720, 576, 2160, true},
        {5, 0, DVOutYUY2, 720, 479, 1440, false},
        {5, 1, DVOutYUY2, 360, -240, 720, false},
        {5, 1, DVOutYUY2, -360, 240, 720, false},
        {3, 1, DVOutYUY2, 360, 239, 720, false},
        {0x01, 0, DVOutUYVY, 720, 479, 1440, false},  // 60 Hz bit: 480 lines
        {0x06, 0, DVOutUYVY, 720, 575, 1440, false},  // 50 Hz: 576 lines
    };
    int index = 0;
    for (const Case& c : cases) {
        SinkPtr s = probeSink(c.format, c.type, c.half, c.wide);
        ASSERT_TRUE(s.get());
        const int lines = c.height > 0 ? c.height : 1;
        Dest d(lines, c.pitch < 0 ? -c.pitch : c.pitch);
        if (c.pitch < 0) d.pitch = c.pitch;
        EXPECT_EQ(s->Begin(s.get(), c.nullDst ? nullptr : d.dst(), c.pitch, c.width, c.height), DV_SINK_BAD_DESTINATION)
            << "case " << index;
        EXPECT_EQ(s->bufferAlloc, nullptr);
        EXPECT_TRUE(d.untouched());
        ++index;
    }
    // The same sizes plus one are accepted.
    SinkPtr s = probeSink(DVOutUYVY, 0, 0);
    Dest d(576, 1440);
    EXPECT_EQ(s->Begin(s.get(), d.dst(), 1440, 720, 576), DV_SINK_READY);
}

// Macroblock positions that do not fit the region Begin validated (a frame whose table
// is not that of the sink's type) are left out on every path.
TEST(SinkPlacement, OutOfRegionMacroblocksSkipped) {
    struct Case {
        int type, half, width, height;
    };
    const Case cases[] = {{0, 0, 720, 576}, {0, 1, 360, 288}, {5, 0, 720, 480},   {5, 1, 360, 240},
                          {3, 1, 360, 240}, {3, 0, 720, 480}, {0x01, 0, 720, 480}};
    const Mb bad[] = {{-1, -1},     {-1, 0},   {0, -1},  {712, 0},       {704, 576},
                      {1904, 1072}, {0, 1072}, {720, 0}, {704, 1000000}, {-32, 8}};
    for (const Case& c : cases) {
        SinkPtr s = probeSink(DVOutAYUV, c.type, c.half);
        Dest d(c.height, c.width * 4);
        ASSERT_EQ(s->Begin(s.get(), d.dst(), d.pitch, c.width, c.height), DV_SINK_READY);
        Blocks b;
        b.fill(99);
        for (const Mb& m : bad) s->PutMacroblock(s.get(), 0, m.x, m.y, b.b);
        finish(s.get());
        EXPECT_TRUE(d.guardsIntact()) << c.type << "/" << c.half;
        if (s->Begin == DVSinkBeginDirect) {
            EXPECT_TRUE(d.untouched()) << c.type << "/" << c.half;
        } else {
            for (int line = 0; line < c.height; ++line)
                for (int x = 0; x < c.width; ++x)
                    if (pixel(d, line, x, 4)[0] != 16) {
                        ADD_FAILURE() << c.type << ": pixel " << x << " of line " << line;
                        x = c.width;
                        line = c.height;
                    }
        }
    }
    // An in-picture position next to a skipped one still lands.
    SinkPtr s = probeSink(DVOutAYUV, 5, 0);
    Dest d(480, 2880);
    ASSERT_EQ(s->Begin(s.get(), d.dst(), d.pitch, 720, 480), DV_SINK_READY);
    Blocks b;
    b.fill(99);
    s->PutMacroblock(s.get(), 0, 704, 472, b.b);
    s->PutMacroblock(s.get(), 0, 704, 473, b.b);
    EXPECT_EQ(pixel(d, 479, 719, 4)[0], 99);
    EXPECT_TRUE(d.guardsIntact());
}

// Every path, every bytes-per-pixel size, pitch wider than the line and negative: the
// whole picture is written, nothing beside it, and a negative pitch stores the same lines
// bottom first.
TEST(SinkPlacement, GuardsAndNegativePitchOnEveryPath) {
    struct Path {
        int type, half;
    };
    const Path paths[] = {{0, 0}, {0, 1}, {4, 0}, {4, 1}, {5, 0}, {5, 1}, {2, 1}, {3, 1}, {2, 0}, {3, 0}};
    const uint32_t formats[] = {DVOutUYVY, DVOutRGB24, DVOutAYUV};
    for (const Path& p : paths)
        for (uint32_t f : formats) {
            const int w = p.half ? 360 : 720;
            const int h = DVSinkPictureLines(p.type, p.half);
            const int bpp = DVOutBytesPerPixel(f);
            const int pitch = w * bpp + 24;
            std::vector<std::vector<uint8_t>> pictures;
            for (int sign : {1, -1}) {
                SinkPtr s = probeSink(f, p.type, p.half, 0, 3);
                Dest d(h, sign * pitch);
                ASSERT_EQ(s->Begin(s.get(), d.dst(), sign * pitch, w, h), DV_SINK_READY);
                Blocks b;
                int n = 0;
                for (const Mb& m : picturePositions(p.type)) {
                    fillBlocksFor(b, m, 0);
                    s->PutMacroblock(s.get(), n++ % 3, m.x, m.y, b.b);
                }
                finish(s.get());
                EXPECT_TRUE(d.guardsIntact());
                std::vector<uint8_t> pic;
                for (int line = 0; line < h; ++line) {
                    const uint8_t* l = d.line(line);
                    for (int x = 0; x < w; ++x)
                        if (l[x * bpp] == kSentinel) {
                            ADD_FAILURE() << "type " << p.type << " half " << p.half << " bpp " << bpp << ": pixel "
                                          << x << " of line " << line << " not written";
                            return;
                        }
                    for (int x = w * bpp; x < pitch; ++x)
                        if (l[x] != kSentinel) {
                            ADD_FAILURE() << "type " << p.type << " half " << p.half << ": byte beside line " << line
                                          << " written";
                            return;
                        }
                    pic.insert(pic.end(), l, l + w * bpp);
                }
                pictures.push_back(pic);
            }
            EXPECT_EQ(pictures[0], pictures[1]) << "type " << p.type << " half " << p.half;
        }
}

// Real kernels: the variant codes give the same bytes as their base formats.
TEST(SinkFormats, VariantCodesMatchBaseFormats) {
    const uint32_t pairs[][2] = {{DVOutUyVy, DVOutUYVY}, {DVOutYuYv, DVOutYUY2}};
    const int types[][2] = {{0, 0}, {3, 0}, {5, 1}};
    for (const auto& pr : pairs)
        for (const auto& t : types) {
            std::vector<uint8_t> out[2];
            for (int i = 0; i < 2; ++i) {
                SinkPtr s(DVNewSink(pr[i], 1, t[0], t[1], 0));
                ASSERT_TRUE(s.get());
                const int w = t[1] ? 360 : 720, h = DVSinkPictureLines(t[0], t[1]);
                Dest d(h, w * 2);
                ASSERT_EQ(s->Begin(s.get(), d.dst(), d.pitch, w, h), DV_SINK_READY);
                putPicture(s.get(), t[0], 5);
                finish(s.get());
                out[i] = d.mem;
            }
            EXPECT_EQ(out[0], out[1]) << std::hex << pr[0] << " type " << t[0];
        }
    // UYVY carries the samples unchanged: Cb Y0 Cr Y1.
    SinkPtr s(DVNewSink(DVOutUYVY, 1, 5, 0, 0));
    Dest d(480, 1440);
    ASSERT_EQ(s->Begin(s.get(), d.dst(), d.pitch, 720, 480), DV_SINK_READY);
    Blocks b;
    b.fill(0);
    b.at(0, 0, 0) = 33;
    b.at(0, 0, 1) = 44;
    b.at(5, 0, 0) = 55;
    b.at(4, 0, 0) = 66;
    s->PutMacroblock(s.get(), 0, 0, 0, b.b);
    const uint8_t expect[4] = {55, 33, 66, 44};
    EXPECT_EQ(std::memcmp(d.line(0), expect, 4), 0);
}

TEST(SinkLifecycle, EndFreesBufferAndSinkSurvivesRebind) {
    SinkPtr s = probeSink(DVOutAYUV, 2, 0);
    Dest d(576, 2880);
    ASSERT_EQ(s->Begin(s.get(), d.dst(), d.pitch, 720, 576), DV_SINK_READY);
    EXPECT_NE(s->bufferAlloc, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s->buffer) % 16, 0u);
    EXPECT_EQ(s->End(s.get()), 0);
    EXPECT_EQ(s->bufferAlloc, nullptr);
    EXPECT_EQ(s->End(s.get()), 0);
    // Begin refused after a good one: nothing allocated, Destroy frees the sink alone.
    EXPECT_EQ(s->Begin(s.get(), d.dst(), d.pitch, 720, 100), DV_SINK_BAD_DESTINATION);
    EXPECT_EQ(s->bufferAlloc, nullptr);
}
