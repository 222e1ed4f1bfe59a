// SPDX-License-Identifier: BSD-2-Clause
// The segment loop seen from the sink: which macroblocks arrive, in which block and
// line order, and what is counted as damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/geometry.h"
#include "driver/segment_loop.h"
#include "decode/block.h"
#include "decode/segment.h"
#include "decode/tables_init.h"
#include "sink/sink.h"
#include "support/fixtures.h"

namespace {

using namespace difkit;

struct Put {
    int32_t x, y;
    std::vector<uint8_t> blocks;  // 8 x 64 bytes
};

// A sink that records what it is handed.
struct Recorder {
    DVOutputSink sink{};
    std::vector<Put> puts;
};

void recordPut(DVOutputSink* s, int32_t, int32_t x, int32_t y, const uint8_t* blocks) {
    Recorder* r = reinterpret_cast<Recorder*>(s);  // sink is the first member
    r->puts.push_back({x, y, std::vector<uint8_t>(blocks, blocks + 8 * 64)});
}

struct Clip {
    const char* file;
    uint32_t frameBytes;
    int typeByte;
};

const Clip kSD = {"sd625_420.dv", 144000, 0x00};
const Clip k1080_50 = {"hd1080_50.dv", 576000, 0x24};
const Clip k1080_60 = {"hd1080_60.dv", 480000, 0x25};

const DVDequantHDSet* hdSet(int typeByte);

struct LoopRun {
    std::vector<Put> puts;
    int32_t damaged;
};

LoopRun runLoop(const Clip& c, const std::vector<uint8_t>& frame, uint32_t flags, int half, int32_t first = 0,
                int32_t end = -1) {
    DVInitTables();
    Recorder rec;
    rec.sink.PutMacroblock = recordPut;
    // One thread's queue holding segments [first, end), claimed all at once.
    const int32_t last = end < 0 ? DVDifSequences(c.typeByte) * 27 : end;
    DVWorkQueue queue;
    queue.rangeCount = 1;
    queue.segmentChunk = last - first;
    queue.ranges[0].span.store(DVPackSegmentRange(first, last));
    DVThreadSlot slot{};
    slot.queue = &queue;
    slot.halfSize = half;
    slot.flags = flags;
    slot.mbTable = DVPlacementTable(c.typeByte);
    slot.difOffsets = DVDifOffsets150;
    slot.frame = frame.data();
    slot.frameSize = static_cast<uint32_t>(frame.size());
    slot.sink = &rec.sink;
    slot.hdDequant = hdSet(c.typeByte);
    DVDecodeSegments(&slot);
    return {rec.puts, slot.damaged};
}

const DVDequantHDSet* hdSet(int typeByte) {
    if (typeByte == 0x14 || typeByte == 0x15) return DVDequantHD720Set();
    if (typeByte == 0x24 || typeByte == 0x25) return DVDequantHD1080Set();
    return nullptr;
}

// HD decoding reads every block with the 8-8 scan, so setting the DCT-mode bit of a
// macroblock's first block marks it field-coded without changing its coefficients.
std::vector<uint8_t> withFieldCodedMacroblocks(const Clip& c, std::vector<uint8_t> frame) {
    if (c.typeByte < 0x14) return frame;
    for (int m = 0; m < DVDifSequences(c.typeByte) * 135; m += 3) frame[DVDifOffsets150[m] + 2] |= 0x40;
    return frame;
}

int blocksOf(const Clip& c) { return c.typeByte >= 0x14 ? 8 : 6; }

void swapLinePairs(std::vector<uint8_t>* blocks, int count) {
    for (int k = 0; k < count; ++k) {
        for (int r = 0; r < 8; r += 2) {
            uint8_t* a = blocks->data() + 64 * k + 8 * r;
            std::swap_ranges(a, a + 8, a + 8);
        }
    }
}

TEST(SegmentLoop, EveryMacroblockOnceAndSwapExchangesLinePairs) {
    for (const Clip& c : {kSD, k1080_50, k1080_60}) {
        const std::vector<uint8_t> frame =
            withFieldCodedMacroblocks(c, difkit_test::FixtureFrame(c.file, c.frameBytes));
        const LoopRun normal = runLoop(c, frame, 0, 0);
        const LoopRun swapped = runLoop(c, frame, 0x1, 0);
        const int absent = c.typeByte == 0x24 ? 405 : 0;
        ASSERT_EQ(normal.puts.size(), static_cast<size_t>(DVDifSequences(c.typeByte) * 135 - absent));
        EXPECT_EQ(normal.damaged, 0);
        ASSERT_EQ(swapped.puts.size(), normal.puts.size());
        for (size_t i = 0; i < normal.puts.size(); ++i) {
            std::vector<uint8_t> expect = normal.puts[i].blocks;
            swapLinePairs(&expect, blocksOf(c));
            ASSERT_EQ(swapped.puts[i].x, normal.puts[i].x);
            ASSERT_EQ(swapped.puts[i].y, normal.puts[i].y);
            ASSERT_TRUE(std::equal(expect.begin(), expect.begin() + 64 * blocksOf(c), swapped.puts[i].blocks.begin()))
                << c.file << " macroblock " << i;
        }
        // Half size ignores the flag.
        const LoopRun half = runLoop(c, frame, 0, 1);
        const LoopRun halfSwapped = runLoop(c, frame, 0x1, 1);
        ASSERT_EQ(half.puts.size(), normal.puts.size());
        for (size_t i = 0; i < half.puts.size(); ++i) {
            ASSERT_TRUE(std::equal(half.puts[i].blocks.begin(), half.puts[i].blocks.begin() + 64 * blocksOf(c),
                                   halfSwapped.puts[i].blocks.begin()));
        }
    }
}

// A field-coded HD macroblock reaches the sink with the fields of block pairs (0, 2),
// (1, 3), (4, 5), (6, 7) interleaved line by line.
TEST(SegmentLoop, HighDefinitionFieldsAreMerged) {
    for (const Clip& c : {k1080_50, k1080_60}) {
        const std::vector<uint8_t> frame =
            withFieldCodedMacroblocks(c, difkit_test::FixtureFrame(c.file, c.frameBytes));
        for (int half : {0, 1}) {
            const LoopRun run = runLoop(c, frame, 0, half, 0, 40);
            const DVBlockDsp& dsp = DVGetBlockDsp();
            const DVDequantHDSet* set = hdSet(c.typeByte);
            const int lines = half ? 4 : 8;
            size_t put = 0;
            int fieldCoded = 0;
            for (int s = 0; s < 40; ++s) {
                DVMacroblockWork mb[5];
                for (int j = 0; j < 5; ++j) {
                    DVInitMacroblockWork(&mb[j], 8);
                    DVStartMacroblock(&mb[j], frame.data() + DVDifOffsets150[5 * s + j], 0, 0);
                }
                if (half) DVDecodeSegmentHDHalf(mb);
                else DVDecodeSegmentHD(mb, 63);
                for (int j = 0; j < 5; ++j, ++put) {
                    ASSERT_LT(put, run.puts.size());
                    alignas(16) uint8_t raw[8 * 64];
                    for (int k = 0; k < 8; ++k) {
                        const int16_t* table;
                        int shift;
                        DVSelectDequantHD(set, mb[j].blocks[k].classNo, mb[j].qno, k, half != 0, mb[j].blocks[k].coeffs,
                                          &table, &shift);
                        (half ? dsp.decodeHDHalf : dsp.decodeHD)(raw + 64 * k, mb[j].blocks[k].coeffs, table, shift, 0);
                    }
                    const uint8_t* got = run.puts[put].blocks.data();
                    if (mb[j].blocks[0].mode != 1) {
                        for (int k = 0; k < 8; ++k) {
                            for (int r = 0; r < lines; ++r) {
                                ASSERT_EQ(0, std::memcmp(got + 64 * k + 8 * r, raw + 64 * k + 8 * r, lines));
                            }
                        }
                        continue;
                    }
                    ++fieldCoded;
                    const int pairs[4][2] = {{0, 2}, {1, 3}, {4, 5}, {6, 7}};
                    for (const auto& p : pairs) {
                        for (int out = 0; out < 2 * lines; ++out) {
                            // merged line `out`: line out/2 of block a (even) or b (odd)
                            const uint8_t* src = raw + 64 * p[out & 1] + 8 * (out / 2);
                            const int dstBlock = out < lines ? p[0] : p[1];
                            const uint8_t* dst = got + 64 * dstBlock + 8 * (out % lines);
                            ASSERT_EQ(0, std::memcmp(dst, src, lines))
                                << c.file << " half " << half << " segment " << s << " pair " << p[0];
                        }
                    }
                }
            }
            EXPECT_GT(fieldCoded, 0) << c.file << ": the fixture has no field-coded macroblock";
        }
    }
}

TEST(SegmentLoop, DamagedAndPartialRanges) {
    std::vector<uint8_t> frame = difkit_test::FixtureFrame(kSD.file, kSD.frameBytes);
    const LoopRun whole = runLoop(kSD, frame, 0, 0);
    // A range that ends early decodes its segments exactly as the whole frame does.
    const LoopRun part = runLoop(kSD, frame, 0, 0, 10, 37);
    ASSERT_EQ(part.puts.size(), 27u * 5u);
    for (size_t i = 0; i < part.puts.size(); ++i) {
        ASSERT_EQ(part.puts[i].blocks, whole.puts[50 + i].blocks) << i;
    }
    // All five macroblocks of segment 3 damaged: counted, nothing handed over.
    for (int j = 0; j < 5; ++j) frame[DVDifOffsets150[15 + j]] |= 0x10;
    const LoopRun damaged = runLoop(kSD, frame, 0, 0);
    EXPECT_EQ(damaged.damaged, 5);
    EXPECT_EQ(damaged.puts.size(), whole.puts.size() - 5);
    // A frame that ends inside segment 30's blocks: from there on, counted as damaged.
    const std::vector<uint8_t> shortFrame(frame.begin(), frame.begin() + DVDifOffsets150[150] + 10);
    const LoopRun cut = runLoop(kSD, shortFrame, 0, 0, 20, 40);
    EXPECT_EQ(cut.puts.size(), 50u);
    EXPECT_EQ(cut.damaged, 50);
}

}  // namespace
