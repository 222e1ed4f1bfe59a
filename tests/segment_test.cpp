// SPDX-License-Identifier: BSD-2-Clause
// Segment decoders against a bit-string model of the block-area distribution: blocks read
// their own area, then the bits other blocks of the macroblock left after their end of
// block, then bits left anywhere in the segment. The model keeps every stream as a plain
// vector of bits (no register, no byte give-back), so it checks the decoders' joins and
// refills independently. Every DIF block sits in an exact-size heap buffer (STA/QNO byte,
// 76 data bytes, 2 more) so that the sanitizers see any read outside the allowed bytes.
#include "decode/segment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "decode/scan_tables.h"
#include "decode/vlc_codes.h"
#include "support/fixtures.h"

namespace {

using difkit::DVMacroblockWork;

constexpr int kBufBytes = 79;  // STA/QNO byte + 76 data bytes + the 2 the reader may fetch
const int kAreaBytesSD[6] = {14, 14, 14, 14, 10, 10};
const int kAreaBytesHD[8] = {10, 10, 10, 10, 10, 10, 8, 8};

enum class Kind { kSD3, kSDOwn, kSDHalf, kHD3, kHDHalf };
bool IsHD(Kind k) { return k == Kind::kHD3 || k == Kind::kHDHalf; }
bool IsThreePass(Kind k) { return k == Kind::kSD3 || k == Kind::kHD3; }
int LimitOf(Kind k) { return (k == Kind::kSDHalf || k == Kind::kHDHalf) ? 24 : 63; }
int Blocks(Kind k) { return IsHD(k) ? 8 : 6; }
const int* Areas(Kind k) { return IsHD(k) ? kAreaBytesHD : kAreaBytesSD; }

struct Segment {
    std::unique_ptr<uint8_t[]> mb[5];
    Segment() {
        for (auto& p : mb) {
            p.reset(new uint8_t[kBufBytes]);
            std::memset(p.get(), 0, kBufBytes);
        }
    }
};

// ---- model -----------------------------------------------------------------------------

using Bits = std::vector<int>;

Bits AreaBits(const uint8_t* area, int bytes) {
    Bits b;
    for (int i = 0; i < bytes * 8; ++i) b.push_back((area[i >> 3] >> (7 - (i & 7))) & 1);
    return b;
}

uint32_t Peek(const Bits& s, size_t i, int count) {
    uint32_t v = 0;
    for (int k = 0; k < count; ++k) v = v << 1 | uint32_t(i + k < s.size() ? s[i + k] : 0);
    return v;
}

// Code at s[i]: length (sign included), increment, value; matched against the code list
// and the two escape forms directly.
void ModelCode(const Bits& s, size_t i, int* len, int* inc, int* val) {
    const uint32_t top7 = Peek(s, i, 7);
    if (top7 == 0x7E) {
        const int r = int(Peek(s, i + 7, 6));
        *len = 13;
        if (r < 6) {
            *inc = 2;
            *val = (15 + r / 2) * 16 * ((r & 1) ? -1 : 1);
        } else if (r >= 62) {
            *inc = 1;
            *val = r == 62 ? 368 : -368;
        } else {
            *inc = r + 1;
            *val = 0;
        }
        return;
    }
    if (top7 == 0x7F) {
        const int a = int(Peek(s, i + 7, 8)), sg = int(Peek(s, i + 15, 1));
        *len = 16;
        if (a >= 23) {
            *inc = 1;
            *val = (sg ? -a : a) * 16;
        } else {
            *inc = 16 + 2 * a + sg + 1;
            *val = 0;
        }
        return;
    }
    const uint32_t top16 = Peek(s, i, 16);
    for (const difkit::DVVlcCode& c : difkit::DVVlcCodes) {
        if ((top16 >> (16 - c.length)) != c.bits) continue;
        if (c.run < 0) {
            *len = c.length, *inc = 64, *val = 0;
        } else if (c.amplitude == 0) {
            *len = c.length, *inc = c.run + 1, *val = 0;
        } else {
            const int sg = int(Peek(s, i + c.length, 1));
            *len = c.length + 1, *inc = c.run + 1, *val = (sg ? -c.amplitude : c.amplitude) * 16;
        }
        return;
    }
    ADD_FAILURE() << "no code matches";
    *len = 100, *inc = 64, *val = 0;
}

struct ModelBlock {
    int16_t coeffs[64];
    int mode, cls, position;
    const uint8_t* scan;
    Bits partial;
};

// Decodes from s[*i]; true when the block ended, false when the next code does not fit.
bool ModelRun(ModelBlock* b, const Bits& s, size_t* i, int limit) {
    for (;;) {
        int len, inc, val;
        ModelCode(s, *i, &len, &inc, &val);
        if (size_t(len) > s.size() - *i) return false;
        *i += size_t(len);
        b->position += inc;
        if (b->position > limit) return true;
        b->coeffs[b->scan[b->position]] = int16_t(val);
    }
}

Bits Tail(const Bits& s, size_t i) { return Bits(s.begin() + std::ptrdiff_t(i), s.end()); }

// Feeds spare bits to the pending list from `head`; leaves in `spare` what is left.
void ModelFeed(Bits* spare, std::vector<ModelBlock*>* pending, size_t* head, int limit) {
    while (!spare->empty() && *head < pending->size()) {
        ModelBlock* b = (*pending)[*head];
        Bits s = b->partial;
        s.insert(s.end(), spare->begin(), spare->end());
        size_t i = 0;
        if (ModelRun(b, s, &i, limit)) {
            ++*head;
            *spare = Tail(s, i);
        } else {
            b->partial = Tail(s, i);
            spare->clear();
        }
    }
}

struct ModelMb {
    bool decoded = false;
    ModelBlock blk[8];
};

void ModelSegment(const Segment& seg, Kind kind, ModelMb out[5]) {
    const int limit = LimitOf(kind), nb = Blocks(kind);
    std::vector<ModelBlock*> segPending;
    std::vector<Bits> segSpare;
    size_t segHead = 0;
    int mark = 0;
    for (int m = 0; m < 5; ++m) {
        const uint8_t* p = seg.mb[m].get();
        const int sta = p[0] >> 4;
        out[m].decoded = !(sta & 1);
        if (sta & 1) continue;
        std::vector<ModelBlock*> pending;
        std::vector<Bits> spare;
        const uint8_t* area = p + 1;
        for (int b = 0; b < nb; ++b) {
            const Bits bits = AreaBits(area, Areas(kind)[b]);
            area += Areas(kind)[b];
            ModelBlock& blk = out[m].blk[b];
            std::memset(blk.coeffs, 0, sizeof blk.coeffs);
            const uint32_t h = Peek(bits, 0, 12);
            int dc = int(h >> 3);
            if (dc >= 256) dc -= 512;
            blk.coeffs[0] = int16_t(dc * 8);
            blk.mode = int(h >> 2) & 1;
            blk.cls = int(h & 3);
            blk.scan = (!IsHD(kind) && blk.mode) ? difkit::DVScan248 : difkit::DVScan88;
            blk.position = 0;
            const Bits s = Tail(bits, 12);
            size_t i = 0;
            const bool done = ModelRun(&blk, s, &i, limit);
            if (!IsThreePass(kind)) continue;
            if (!done) {
                blk.partial = Tail(s, i);
                pending.push_back(&blk);
            } else if (i < s.size()) {
                spare.push_back(Tail(s, i));
            }
        }
        if (!IsThreePass(kind)) continue;
        size_t head = 0;
        for (Bits& sp : spare) {
            ModelFeed(&sp, &pending, &head, limit);
            if (!sp.empty()) segSpare.push_back(sp);
        }
        mark |= sta & 9;
        if (mark == 0)
            for (size_t k = head; k < pending.size(); ++k) segPending.push_back(pending[k]);
    }
    if (!IsThreePass(kind)) return;
    for (Bits& sp : segSpare) {
        if (segHead >= segPending.size()) break;
        ModelFeed(&sp, &segPending, &segHead, limit);
    }
}

// ---- decoder under test ----------------------------------------------------------------

struct Work {
    std::unique_ptr<DVMacroblockWork[]> mb{new DVMacroblockWork[5]};
};

constexpr int16_t kSentinel = 0x5A5A;

void RunDecoder(const Segment& seg, Kind kind, Work* w) {
    for (int m = 0; m < 5; ++m) {
        difkit::DVInitMacroblockWork(&w->mb[m], Blocks(kind));
        for (auto& blk : w->mb[m].coeffs)
            for (int16_t& c : blk) c = kSentinel;
        difkit::DVStartMacroblock(&w->mb[m], seg.mb[m].get(), 16 * m, -m);
    }
    switch (kind) {
        case Kind::kSD3: difkit::DVDecodeSegment(w->mb.get()); break;
        case Kind::kSDOwn: difkit::DVDecodeSegmentOwnBits(w->mb.get()); break;
        case Kind::kSDHalf: difkit::DVDecodeSegmentHalf(w->mb.get()); break;
        case Kind::kHD3: difkit::DVDecodeSegmentHD(w->mb.get(), 63); break;
        case Kind::kHDHalf: difkit::DVDecodeSegmentHDHalf(w->mb.get()); break;
    }
}

// Compares decoder and model; returns the number of mismatching blocks.
int Compare(const Segment& seg, Kind kind, const Work& w, const ModelMb model[5]) {
    int bad = 0;
    for (int m = 0; m < 5; ++m) {
        const DVMacroblockWork& mb = w.mb[m];
        EXPECT_EQ(mb.qno, seg.mb[m][0] & 15);
        EXPECT_EQ(mb.sta, seg.mb[m][0] >> 4);
        EXPECT_EQ(mb.x, 16 * m);
        EXPECT_EQ(mb.y, -m);
        for (int b = 0; b < Blocks(kind); ++b) {
            if (!model[m].decoded) {
                for (int k = 0; k < 64; ++k)
                    if (mb.coeffs[b][k] != kSentinel) {
                        ++bad;
                        break;
                    }
                continue;
            }
            const ModelBlock& e = model[m].blk[b];
            const bool same = std::memcmp(mb.coeffs[b], e.coeffs, sizeof e.coeffs) == 0 &&
                              mb.blocks[b].mode == e.mode && mb.blocks[b].classNo == e.cls &&
                              mb.blocks[b].coeffs == mb.coeffs[b];
            if (!same) {
                ++bad;
                ADD_FAILURE() << "kind " << int(kind) << " mb " << m << " block " << b;
            }
        }
    }
    return bad;
}

void CheckAgainstModel(const Segment& seg, Kind kind) {
    ModelMb model[5];
    ModelSegment(seg, kind, model);
    Work w;
    RunDecoder(seg, kind, &w);
    Compare(seg, kind, w, model);
}

const Kind kSDKinds[] = {Kind::kSD3, Kind::kSDOwn, Kind::kSDHalf};
const Kind kHDKinds[] = {Kind::kHD3, Kind::kHDHalf};

// ---- hand-built segments ----------------------------------------------------------------

std::string ToBits(uint32_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i) s += char('0' + ((v >> i) & 1));
    return s;
}

// Bit string of one block area with the expected coefficients of the codes written in it.
struct Area {
    std::string bits;
    Area(int dc, int mode, int cls) { bits = ToBits(uint32_t(dc & 511) << 3 | uint32_t(mode << 2 | cls), 12); }
};

std::string Code(int run, int amp) {
    const int a = amp < 0 ? -amp : amp;
    for (const difkit::DVVlcCode& c : difkit::DVVlcCodes)
        if (c.run == run && c.amplitude == a) return ToBits(c.bits, c.length) + (a ? (amp < 0 ? "1" : "0") : "");
    if (a == 0) return "1111110" + ToBits(uint32_t(run), 6);
    return "1111111" + ToBits(uint32_t(a), 8) + (amp < 0 ? "1" : "0");
}
const std::string kEob = "0110";

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// Writes bit strings into the areas of macroblock m (missing bits are 0).
void Fill(Segment* seg, int m, int staQno, const std::vector<std::string>& areas, Kind kind) {
    uint8_t* p = seg->mb[m].get();
    p[0] = uint8_t(staQno);
    int off = 8;  // bit offset from the STA/QNO byte
    for (size_t b = 0; b < areas.size(); ++b) {
        const int size = Areas(kind)[b] * 8;
        ASSERT_LE(int(areas[b].size()), size) << "area " << b;
        for (int i = 0; i < size; ++i) {
            const int bit = i < int(areas[b].size()) ? areas[b][size_t(i)] - '0' : 0;
            const int at = off + i;
            p[at >> 3] = uint8_t((p[at >> 3] & ~(0x80 >> (at & 7))) | (bit << (7 - (at & 7))));
        }
        off += size;
    }
}

std::vector<int16_t> Got(const Work& w, int m, int b) {
    return std::vector<int16_t>(w.mb[m].coeffs[b], w.mb[m].coeffs[b] + 64);
}

// Five macroblocks of empty blocks (header + EOB) unless overwritten.
void EmptySegment(Segment* seg, Kind kind) {
    std::vector<std::string> areas;
    for (int b = 0; b < Blocks(kind); ++b)
        areas.push_back(Area(b, 0, 0).bits + kEob + Repeat("1", 200).substr(0, size_t(Areas(kind)[b] * 8 - 16)));
    for (int m = 0; m < 5; ++m) Fill(seg, m, 0, areas, kind);
}

// One block area under construction: header, codes (recorded for the expectation), raw bits.
struct Blk {
    std::string bits;
    int dc;
    std::vector<std::pair<int, int>> codes;
    explicit Blk(int dcValue, int mode = 0, int cls = 0) : bits(Area(dcValue, mode, cls).bits), dc(dcValue) {}
    Blk& Add(int run, int amp) {
        bits += Code(run, amp);
        codes.push_back({run, amp});
        return *this;
    }
    Blk& Eob() {
        bits += kEob;
        return *this;
    }
    Blk& Raw(const std::string& s) {
        bits += s;
        return *this;
    }
    // Appends codes of 3 and 5 bits up to exactly `total` bits.
    Blk& FillTo(size_t total) {
        size_t need = total - bits.size();
        EXPECT_TRUE(need != 1 && need != 2 && need != 4 && need != 7) << need;
        while (need % 3 != 0) {
            Add(1, -1);
            need -= 5;
        }
        for (; need; need -= 3) Add(0, (need & 1) ? 1 : -1);
        return *this;
    }
};

// A block whose codes exactly fill its area and end with EOB: leaves no spare bits.
Blk Exact(int dc, size_t areaBits) { return std::move(Blk(dc).FillTo(areaBits - 4).Eob()); }

std::vector<std::string> ExactMacroblock(Kind kind, int dc0) {
    std::vector<std::string> a;
    for (int b = 0; b < Blocks(kind); ++b) a.push_back(Exact(dc0 + b, size_t(Areas(kind)[b] * 8)).bits);
    return a;
}

std::vector<int16_t> ExpectedOf(const Blk& b, const std::vector<std::pair<int, int>>& more = {}, int limit = 63) {
    std::vector<std::pair<int, int>> all = b.codes;
    all.insert(all.end(), more.begin(), more.end());
    std::vector<int16_t> c(64, 0);
    c[0] = int16_t(b.dc * 8);
    int p = 0;
    for (auto [run, amp] : all) {
        p += run + 1;
        if (p > limit) break;
        c[difkit::DVScan88[p]] = int16_t(amp * 16);
    }
    return c;
}

TEST(SegmentDecode, AreaBoundaries) {
    // Macroblock 0 (SD):
    //  block 0: codes + EOB end exactly at the area end: no spare bits.
    //  block 1: codes fill the area exactly, no EOB: pending with no partial bits.
    //  block 2: codes, EOB; its spare bits continue block 1 to its EOB, then complete
    //           block 3's split code and continue block 3 to its EOB.
    //  block 3: codes, then the first 4 bits of a 9-bit code at the area end.
    Segment seg;
    EmptySegment(&seg, Kind::kSD3);
    Blk b0 = Exact(5, 112);
    Blk b1(-7, 0, 2);
    for (int i = 0; i < 25; ++i) b1.Add(0, 2);  // 100 bits
    Blk b3 = Blk(-256).FillTo(108);
    const std::string split = Code(0, -12);
    ASSERT_EQ(split.size(), 9u);
    b3.Raw(split.substr(0, 4));
    Blk b2 = Blk(100, 0, 3).Add(0, 5).Add(3, -1).Eob();
    const std::vector<std::pair<int, int>> more1 = {{1, 3}, {7, 1}, {0, -9}, {0, 100}, {20, 0}, {0, 2}};
    const std::vector<std::pair<int, int>> more3 = {{0, -12}, {4, 2}};
    for (auto [r, a] : more1) b2.Raw(Code(r, a));
    b2.Raw(kEob + split.substr(4) + Code(4, 2) + kEob);
    ASSERT_LE(b2.bits.size(), 112u);
    Fill(&seg, 0, 0x03, {b0.bits, b1.bits, b2.bits, b3.bits, Exact(1, 80).bits, Blk(2).Eob().bits}, Kind::kSD3);

    ASSERT_EQ(b1.bits.size(), 112u);

    Work w;
    RunDecoder(seg, Kind::kSD3, &w);
    EXPECT_EQ(Got(w, 0, 0), ExpectedOf(b0));
    EXPECT_EQ(Got(w, 0, 1), ExpectedOf(b1, more1));
    EXPECT_NE(w.mb[0].coeffs[1][difkit::DVScan88[59]], 0);  // the last code is reached
    EXPECT_EQ(Got(w, 0, 2), ExpectedOf(b2));
    EXPECT_EQ(Got(w, 0, 3), ExpectedOf(b3, more3));
    EXPECT_EQ(w.mb[0].blocks[1].classNo, 2);
    EXPECT_EQ(w.mb[0].blocks[2].classNo, 3);
    EXPECT_EQ(w.mb[0].qno, 3);
    for (Kind k : kSDKinds) CheckAgainstModel(seg, k);

    // Own bits: the continued blocks keep only the codes of their own areas.
    RunDecoder(seg, Kind::kSDOwn, &w);
    EXPECT_EQ(Got(w, 0, 0), ExpectedOf(b0));
    EXPECT_EQ(Got(w, 0, 1), ExpectedOf(b1));
    EXPECT_EQ(Got(w, 0, 2), ExpectedOf(b2));
    EXPECT_EQ(Got(w, 0, 3), ExpectedOf(b3));
}

// The continuation of macroblock 0's block 0: a 16-bit code cut into its own area (5 bits),
// block 1's spare (3 bits) and block 2's spare, then codes that go on in a later
// macroblock's spare bits.
struct Continuation {
    Blk s{0};
    std::string bits() const { return s.bits.substr(12); }
    Continuation() {
        s.Add(0, -200).Add(2, 2).Add(0, 22).Add(5, 1);
        for (int i = 0; i < 5; ++i) s.Add(0, -3);
        s.Add(0, 7).Eob();
    }
};

TEST(SegmentDecode, SplitAcrossTwoSparesAndDamagedMacroblockSkipped) {
    const Continuation c;
    const std::string S = c.bits();
    ASSERT_GT(S.size(), 60u);
    Segment seg;
    EmptySegment(&seg, Kind::kSD3);
    Blk m0b0 = Blk(3).FillTo(107).Raw(S.substr(0, 5));
    Blk m0b1 = Blk(1).FillTo(105).Eob().Raw(S.substr(5, 3));
    Blk m0b2 = Blk(2).FillTo(72).Eob().Raw(S.substr(8, 36));
    Fill(&seg, 0, 0x00, {m0b0.bits, m0b1.bits, m0b2.bits, Exact(4, 112).bits, Exact(5, 80).bits, Exact(6, 80).bits},
         Kind::kSD3);
    // Macroblock 1 is marked damaged; its spare bits would spoil block 0 if they were used.
    std::vector<std::string> bad;
    for (int b = 0; b < 6; ++b)
        bad.push_back(Blk(7).Eob().Raw(Repeat(Code(0, 5), 20).substr(0, size_t(kAreaBytesSD[b] * 8 - 16))).bits);
    Fill(&seg, 1, 0x1F, bad, Kind::kSD3);
    // Macroblock 2: block 0 pending, no spare bits.
    std::vector<std::string> m2 = ExactMacroblock(Kind::kSD3, 10);
    Blk m2b0 = Blk(8).FillTo(112);
    m2[0] = m2b0.bits;
    Fill(&seg, 2, 0x05, m2, Kind::kSD3);
    // Macroblock 3: block 0's spare bits end macroblock 0's block 0, then macroblock 2's.
    Blk tail(0);
    tail.Add(0, 4).Add(3, 3).Add(1, -2).Eob();
    Blk m3b0 = Blk(9).Eob().Raw(S.substr(44) + tail.bits.substr(12));
    std::vector<std::string> m3 = ExactMacroblock(Kind::kSD3, 20);
    m3[0] = m3b0.bits;
    ASSERT_LE(m3b0.bits.size(), 112u);
    Fill(&seg, 3, 0x00, m3, Kind::kSD3);

    Work w;
    RunDecoder(seg, Kind::kSD3, &w);
    EXPECT_EQ(Got(w, 0, 0), ExpectedOf(m0b0, c.s.codes));
    EXPECT_EQ(Got(w, 0, 1), ExpectedOf(m0b1));
    EXPECT_EQ(Got(w, 2, 0), ExpectedOf(m2b0, tail.codes));
    EXPECT_EQ(Got(w, 3, 0), ExpectedOf(m3b0));
    for (int k = 0; k < 64; ++k) ASSERT_EQ(w.mb[1].coeffs[0][k], kSentinel) << "damaged macroblock touched";
    for (Kind k : kSDKinds) CheckAgainstModel(seg, k);

    // The same segment with macroblock 1 intact: its spare bits now go to block 0.
    seg.mb[1][0] = 0x0F;
    RunDecoder(seg, Kind::kSD3, &w);
    EXPECT_NE(Got(w, 0, 0), ExpectedOf(m0b0, c.s.codes));
    for (Kind k : kSDKinds) CheckAgainstModel(seg, k);
}

TEST(SegmentDecode, ErrorMarkStopsLaterPendingBlocks) {
    const Continuation c;
    const std::string S = c.bits();
    Segment seg;
    EmptySegment(&seg, Kind::kSD3);
    std::vector<std::string> m0 = ExactMacroblock(Kind::kSD3, 0);
    Blk m0b0 = Blk(3).FillTo(112);
    m0[0] = m0b0.bits;
    Fill(&seg, 0, 0x00, m0, Kind::kSD3);
    // Macroblock 1 (STA bit 3): decoded; its spare bits serve macroblock 0 in the last pass.
    std::vector<std::string> m1 = ExactMacroblock(Kind::kSD3, 10);
    Blk m1b0 = Blk(4).Eob().Raw(S);
    m1b0.bits += std::string(112 - m1b0.bits.size(), '0');
    m1[0] = m1b0.bits;
    Fill(&seg, 1, 0x80, m1, Kind::kSD3);
    // Macroblock 2: block 0 pending; not continued although spare bits are left.
    std::vector<std::string> m2 = ExactMacroblock(Kind::kSD3, 20);
    Blk m2b0 = Blk(8).FillTo(112);
    m2[0] = m2b0.bits;
    Fill(&seg, 2, 0x00, m2, Kind::kSD3);

    Work w;
    RunDecoder(seg, Kind::kSD3, &w);
    EXPECT_EQ(Got(w, 0, 0), ExpectedOf(m0b0, c.s.codes));
    EXPECT_EQ(Got(w, 1, 0), ExpectedOf(m1b0));
    EXPECT_EQ(Got(w, 2, 0), ExpectedOf(m2b0));
    for (Kind k : kSDKinds) CheckAgainstModel(seg, k);

    // Without the mark, macroblock 2's block 0 takes the bits left after macroblock 0's.
    seg.mb[1][0] = 0x00;
    RunDecoder(seg, Kind::kSD3, &w);
    EXPECT_EQ(Got(w, 0, 0), ExpectedOf(m0b0, c.s.codes));
    EXPECT_NE(Got(w, 2, 0), ExpectedOf(m2b0));
    CheckAgainstModel(seg, Kind::kSD3);
}

TEST(SegmentDecode, HalfSizeStopsAtPosition24) {
    Segment seg;
    EmptySegment(&seg, Kind::kSD3);
    Blk b0(1), b1(2);
    for (int i = 0; i < 24; ++i) b0.Add(0, (i & 1) ? 1 : -1);
    b0.Add(0, 2).Add(0, 9).Eob();
    for (int i = 0; i < 20; ++i) b1.Add(0, -1);
    b1.Add(9, 1).Add(0, 1).Eob();  // 20 -> 30: ends the half-size block
    std::vector<std::string> m0 = ExactMacroblock(Kind::kSD3, 0);
    m0[0] = b0.bits;
    m0[1] = b1.bits;
    Fill(&seg, 0, 0x00, m0, Kind::kSD3);
    Work w;
    RunDecoder(seg, Kind::kSDHalf, &w);
    EXPECT_EQ(Got(w, 0, 0), ExpectedOf(b0, {}, 24));
    EXPECT_EQ(Got(w, 0, 1), ExpectedOf(b1, {}, 24));
    EXPECT_NE(ExpectedOf(b0, {}, 24), ExpectedOf(b0));
    RunDecoder(seg, Kind::kSDOwn, &w);
    EXPECT_EQ(Got(w, 0, 0), ExpectedOf(b0));
    EXPECT_EQ(Got(w, 0, 1), ExpectedOf(b1));
    for (Kind k : kSDKinds) CheckAgainstModel(seg, k);
}

TEST(SegmentDecode, ScanFollowsModeBitInSDOnly) {
    for (Kind kind : {Kind::kSD3, Kind::kHD3}) {
        Segment seg;
        EmptySegment(&seg, kind);
        std::vector<std::string> m0 = ExactMacroblock(kind, 0);
        m0[0] = Blk(1, 1, 1).Add(0, 1).Add(0, 2).Add(0, 3).Eob().bits;
        Fill(&seg, 0, 0x00, m0, kind);
        Work w;
        RunDecoder(seg, kind, &w);
        const uint8_t* scan = IsHD(kind) ? difkit::DVScan88 : difkit::DVScan248;
        EXPECT_EQ(w.mb[0].blocks[0].mode, 1);
        EXPECT_EQ(w.mb[0].coeffs[0][scan[1]], 16);
        EXPECT_EQ(w.mb[0].coeffs[0][scan[2]], 32);
        EXPECT_EQ(w.mb[0].coeffs[0][scan[3]], 48);
        CheckAgainstModel(seg, kind);
    }
}

// ---- corrupt and random data ------------------------------------------------------------

// Random bit soup of codes, with end-of-block codes at a chosen rate, over whole DIF blocks.
void CodeSoup(Segment* seg, std::mt19937* rng, double eobRate) {
    std::uniform_real_distribution<double> u(0, 1);
    for (int m = 0; m < 5; ++m) {
        std::string s;
        while (s.size() < 78 * 8) {
            if (u(*rng) < eobRate) {
                s += kEob;
                continue;
            }
            const difkit::DVVlcCode& c = difkit::DVVlcCodes[(*rng)() % difkit::kDVVlcCodeCount];
            if (c.run < 0) continue;
            s += ToBits(c.bits, c.length);
            if (c.amplitude) s += char('0' + ((*rng)() & 1));
            if ((*rng)() % 40 == 0) s += Code(int((*rng)() % 62), 0);
            if ((*rng)() % 40 == 0) s += Code(0, -int(23 + (*rng)() % 233));
        }
        uint8_t* p = seg->mb[m].get();
        for (int i = 0; i < 78 * 8; ++i) {
            const int at = 8 + i;
            p[at >> 3] = uint8_t((p[at >> 3] & ~(0x80 >> (at & 7))) | ((s[size_t(i)] - '0') << (7 - (at & 7))));
        }
        const int sta[] = {0, 0, 0, 0, 0, 1, 8, 2, 4};
        p[0] = uint8_t(sta[(*rng)() % 9] << 4 | ((*rng)() & 15));
    }
}

TEST(SegmentDecode, RandomDataMatchesModel) {
    std::mt19937 rng(12345);
    for (int iter = 0; iter < 400; ++iter) {
        Segment seg;
        if (iter % 2 == 0) {
            for (auto& p : seg.mb)
                for (int i = 0; i < kBufBytes; ++i) p[i] = uint8_t(rng());
        } else {
            CodeSoup(&seg, &rng, iter % 3 == 0 ? 0.0 : iter % 3 == 1 ? 0.03 : 0.2);
        }
        for (Kind k : kSDKinds) CheckAgainstModel(seg, k);
        for (Kind k : kHDKinds) CheckAgainstModel(seg, k);
        if (HasFailure()) {
            ADD_FAILURE() << "iteration " << iter;
            return;
        }
    }
}

TEST(SegmentDecode, ConstantDataMatchesModel) {
    for (int v : {0x00, 0xFF, 0x55, 0xAA, 0x0F, 0xF0, 0x66}) {
        Segment seg;
        for (auto& p : seg.mb) {
            std::memset(p.get(), v, kBufBytes);
            p[0] = uint8_t(v & 0xE0);  // keep the macroblocks decoded
        }
        for (Kind k : kSDKinds) CheckAgainstModel(seg, k);
        for (Kind k : kHDKinds) CheckAgainstModel(seg, k);
    }
}

TEST(SegmentDecode, HDLimitArgumentIsClamped) {
    std::mt19937 rng(7);
    Segment seg;
    CodeSoup(&seg, &rng, 0.0);
    for (auto& p : seg.mb) p[0] &= 0x0F;
    Work ref, w;
    RunDecoder(seg, Kind::kHD3, &ref);
    for (int m = 0; m < 5; ++m) {
        difkit::DVInitMacroblockWork(&w.mb[m], 8);
        difkit::DVStartMacroblock(&w.mb[m], seg.mb[m].get(), 0, 0);
    }
    difkit::DVDecodeSegmentHD(w.mb.get(), 1000);
    for (int m = 0; m < 5; ++m) EXPECT_EQ(std::memcmp(w.mb[m].coeffs, ref.mb[m].coeffs, sizeof ref.mb[m].coeffs), 0);
    difkit::DVDecodeSegmentHD(w.mb.get(), -5);
    for (int m = 0; m < 5; ++m)
        for (int b = 0; b < 8; ++b)
            for (int k = 1; k < 64; ++k) ASSERT_EQ(w.mb[m].coeffs[b][k], 0);
}

// ---- real frames -------------------------------------------------------------------------

Segment FixtureSegment(const std::vector<uint8_t>& frame, size_t seq, int k) {
    Segment seg;
    for (int j = 0; j < 5; ++j) {
        const int v = 5 * k + j;
        const size_t off = 12000 * seq + size_t(80 * (7 + v + v / 15) + 3);
        for (int i = 0; i < kBufBytes; ++i) seg.mb[j][i] = off + size_t(i) < frame.size() ? frame[off + size_t(i)] : 0;
    }
    return seg;
}

TEST(SegmentDecode, FixtureBlockDecodedByHand) {
    // sd625_420.dv, sequence 0, segment 0, macroblock 3, block 0: STA/QNO 0x0E, header
    // 101110001 0 10 (DC -143, 8-8, class 2), then 1101101+0 (0,+9), 10110+0 (0,+5),
    // 1111111 00110101 0 (0,+53), 1111111 00010111 0 (0,+23), ...
    const std::vector<uint8_t> frame = difkit_test::FixtureFrame("sd625_420.dv", 144000);
    ASSERT_FALSE(frame.empty());
    const Segment seg = FixtureSegment(frame, 0, 0);
    for (Kind kind : kSDKinds) {
        Work w;
        RunDecoder(seg, kind, &w);
        const DVMacroblockWork& mb = w.mb[3];
        EXPECT_EQ(mb.qno, 14);
        EXPECT_EQ(mb.sta, 0);
        EXPECT_EQ(mb.blocks[0].classNo, 2);
        EXPECT_EQ(mb.blocks[0].mode, 0);
        EXPECT_EQ(mb.coeffs[0][0], -1144);
        EXPECT_EQ(mb.coeffs[0][8], 144);
        EXPECT_EQ(mb.coeffs[0][1], 80);
        EXPECT_EQ(mb.coeffs[0][2], 848);
        EXPECT_EQ(mb.coeffs[0][9], 368);
        // Macroblock 0 is flat: DC-only blocks (164, 164, 164, 164, 36, -224), class 0/1.
        const int dc[6] = {164, 164, 164, 164, 36, -224};
        for (int b = 0; b < 6; ++b) {
            EXPECT_EQ(w.mb[0].coeffs[b][0], dc[b] * 8);
            EXPECT_EQ(w.mb[0].blocks[b].classNo, b < 4 ? 0 : 1);
            for (int i = 1; i < 64; ++i) ASSERT_EQ(w.mb[0].coeffs[b][i], 0) << b << " " << i;
        }
    }
}

TEST(SegmentDecode, FixtureFramesMatchModel) {
    for (size_t f = 0; f < difkit_test::kFixtureCount; ++f) {
        const difkit_test::FixtureInfo& fx = difkit_test::kFixtures[f];
        const std::vector<uint8_t> frame = difkit_test::FixtureFrame(fx.file, fx.frameBytes);
        ASSERT_FALSE(frame.empty());
        const bool hd = (fx.typeByte & 0xF0) != 0;
        const Kind full = hd ? Kind::kHD3 : Kind::kSD3;
        const Kind half = hd ? Kind::kHDHalf : Kind::kSDHalf;
        int continued = 0, decoded = 0;
        for (size_t seq = 0; seq < frame.size() / 12000; ++seq) {
            for (int k = 0; k < 27; ++k) {
                const Segment seg = FixtureSegment(frame, seq, k);
                ModelMb model[5];
                Work w3, wOwn, wHalf;
                ModelSegment(seg, full, model);
                RunDecoder(seg, full, &w3);
                if (Compare(seg, full, w3, model)) FAIL() << fx.file << " seq " << seq << " seg " << k;
                ModelSegment(seg, half, model);
                RunDecoder(seg, half, &wHalf);
                if (Compare(seg, half, wHalf, model)) FAIL() << fx.file << " half seq " << seq;
                if (!hd) {
                    ModelSegment(seg, Kind::kSDOwn, model);
                    RunDecoder(seg, Kind::kSDOwn, &wOwn);
                    if (Compare(seg, Kind::kSDOwn, wOwn, model)) FAIL() << fx.file << " own";
                }
                // Own bits are a subset of the three passes; half size is own bits cut at 24.
                const difkit::DVMacroblockWork* own = hd ? nullptr : wOwn.mb.get();
                for (int j = 0; j < 5; ++j) {
                    if (w3.mb[j].sta & 1) continue;
                    ++decoded;
                    for (int b = 0; b < Blocks(full); ++b) {
                        const uint8_t* scan = w3.mb[j].blocks[b].scan;
                        bool more = false;
                        for (int p = 0; p < 64; ++p) {
                            const int i = scan[p];
                            if (own && own[j].coeffs[b][i] != 0) {
                                ASSERT_EQ(own[j].coeffs[b][i], w3.mb[j].coeffs[b][i]);
                            }
                            if (own) more |= own[j].coeffs[b][i] != w3.mb[j].coeffs[b][i];
                            if (own && p <= 24) {
                                ASSERT_EQ(wHalf.mb[j].coeffs[b][i], own[j].coeffs[b][i]);
                            }
                            if (p > 24) {
                                ASSERT_EQ(wHalf.mb[j].coeffs[b][i], 0);
                            }
                        }
                        continued += more;
                    }
                }
            }
        }
        EXPECT_GT(decoded, 0) << fx.file;
        if (!hd) {
            EXPECT_GT(continued, 0) << fx.file << ": no block used spare bits";
        }
    }
}

}  // namespace
