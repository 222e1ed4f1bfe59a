// SPDX-License-Identifier: BSD-2-Clause
// The stream reader against a table of transfer faults on every DV type: the frames it
// finds, frames the fault did not touch come out byte-identical and decode identically,
// touched frames keep every block they received, fill the rest, and decode with only the
// macroblocks of lost video blocks left out. Also read-chunk independence, frames taken
// by swapping buffers with the reader, a 525/60 frame inside 625/50 and header-less
// (149-block) sequences.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "audio/audio_decode.h"
#include "base/damage_map.h"
#include "base/geometry.h"
#include "support/decode_support.h"
#include "support/fixtures.h"
#include "support/stream_support.h"

namespace {

using namespace difkit_test;
using difkit::DVStreamFrame;

constexpr size_t kBlock = 80;

struct TypeClip {
    const char* file;
    uint32_t frameBytes;
    int width, height;  // full-size destination
};

const TypeClip kTypes[] = {
    {"sd625_420.dv", 144000, 720, 576}, {"sd625_411.dv", 144000, 720, 576},   {"sd525_411_12bit.dv", 120000, 720, 480},
    {"dv50_625.dv", 288000, 720, 576},  {"dv50_525.dv", 240000, 720, 480},    {"hd720_50.dv", 288000, 1280, 720},
    {"hd720_60.dv", 240000, 1280, 720}, {"hd1080_50.dv", 576000, 1920, 1080}, {"hd1080_60.dv", 480000, 1920, 1080},
};

// Two clean frames of a type (the 1-frame clips repeat their frame).
struct Clip {
    TypeClip type;
    std::vector<uint8_t> frame[2];
    int sequences = 0;  // per channel
};

Clip loadClip(const TypeClip& t) {
    Clip c;
    c.type = t;
    const std::vector<uint8_t> all = LoadFixture(t.file);
    for (int i = 0; i < 2; ++i) {
        const size_t at = all.size() >= 2 * size_t{t.frameBytes} ? i * size_t{t.frameBytes} : 0;
        c.frame[i].assign(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + t.frameBytes));
    }
    c.sequences = (all[3] & 0x80) ? 12 : 10;
    return c;
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// What a fault does to the frames: per frame found, the clean frame it comes from and
// what the reader must report.
struct Expect {
    int source = 0;
    uint32_t missing = 0;  // 0: untouched, byte-identical
    uint32_t repeated = 0;
    uint32_t wrongId = 0;
    uint64_t junkBefore = 0;
    uint32_t lostBefore = 0;
    bool controlFilled = false;  // the first sequence's header, subcode and VAUX
    bool shortFrame = false;
};

struct Built {
    std::vector<uint8_t> bytes;
    std::vector<Expect> frames;
    uint64_t trailingJunk = 0;
    uint64_t trailingFragments = 0;
};

void append(std::vector<uint8_t>* v, const std::vector<uint8_t>& more) {
    v->insert(v->end(), more.begin(), more.end());
}

// Clean frames 0 1 0 1, with `edit(i, &frame)` applied to frame i before it is appended
// and `between(i)` appended after it.
template <class Edit, class Between>
Built fourFrames(const Clip& c, Edit edit, Between between) {
    Built b;
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> f = c.frame[i % 2];
        Expect e;
        e.source = i % 2;
        edit(i, &f, &e);
        append(&b.bytes, f);
        b.frames.push_back(e);
        append(&b.bytes, between(i));
    }
    return b;
}

auto kNoEdit = [](int, std::vector<uint8_t>*, Expect*) {};
auto kNothing = [](int) { return std::vector<uint8_t>(); };

size_t blockOffset(const Clip& c, int channel, int sequence, int position) {
    return ((size_t(channel) * c.sequences + sequence) * 150 + position) * kBlock;
}
void eraseBlocks(std::vector<uint8_t>* f, size_t at, size_t blocks) {
    f->erase(f->begin() + static_cast<long>(at), f->begin() + static_cast<long>(at + blocks * kBlock));
}

struct Fault {
    const char* name;
    Built (*build)(const Clip&);
};

const Fault kFaults[] = {
    {"junk before the first frame",
     [](const Clip& c) {
         Built b = fourFrames(c, kNoEdit, kNothing);
         b.bytes.insert(b.bytes.begin(), size_t{1} << 20, 0);
         const std::vector<uint8_t> junk = randomBytes(size_t{1} << 20, 1);
         std::copy(junk.begin(), junk.end(), b.bytes.begin());
         b.frames[0].junkBefore = size_t{1} << 20;
         return b;
     }},
    {"junk between frames",
     [](const Clip& c) {
         Built b = fourFrames(c, kNoEdit, [](int i) { return i == 1 ? randomBytes(777, 2) : std::vector<uint8_t>(); });
         b.frames[2].junkBefore = 777;
         return b;
     }},
    {"a frame's worth of junk between frames",
     [](const Clip& c) {
         const uint32_t n = c.type.frameBytes;
         Built b = fourFrames(c, kNoEdit, [n](int i) { return i == 0 ? randomBytes(n, 3) : std::vector<uint8_t>(); });
         b.frames[1].junkBefore = n;
         b.frames[1].lostBefore = 1;
         return b;
     }},
    {"junk after the last frame",
     [](const Clip& c) {
         Built b = fourFrames(c, kNoEdit, [](int i) { return i == 3 ? randomBytes(1000, 4) : std::vector<uint8_t>(); });
         b.trailingJunk = 1000;
         return b;
     }},
    {"a dropped video block",
     [](const Clip& c) {
         return fourFrames(
             c,
             [&](int i, std::vector<uint8_t>* f, Expect* e) {
                 if (i != 1) return;
                 eraseBlocks(f, blockOffset(c, 0, 1, 50), 1);
                 e->missing = 1;
             },
             kNothing);
     }},
    {"a dropped audio block",
     [](const Clip& c) {
         return fourFrames(
             c,
             [&](int i, std::vector<uint8_t>* f, Expect* e) {
                 if (i != 2) return;
                 eraseBlocks(f, blockOffset(c, 0, 0, 6 + 16 * 3), 1);
                 e->missing = 1;
             },
             kNothing);
     }},
    {"a dropped DIF sequence",
     [](const Clip& c) {
         return fourFrames(
             c,
             [&](int i, std::vector<uint8_t>* f, Expect* e) {
                 if (i != 1) return;
                 eraseBlocks(f, blockOffset(c, 0, 2, 0), 150);
                 e->missing = 150;
             },
             kNothing);
     }},
    {"the first sequence's header, subcode and VAUX dropped",
     [](const Clip& c) {
         return fourFrames(
             c,
             [&](int i, std::vector<uint8_t>* f, Expect* e) {
                 if (i != 2) return;
                 eraseBlocks(f, 0, 6);
                 e->missing = 6;
                 e->controlFilled = true;
             },
             kNothing);
     }},
    {"repeated and misordered blocks",
     [](const Clip& c) {
         return fourFrames(
             c,
             [&](int i, std::vector<uint8_t>* f, Expect* e) {
                 if (i != 1) return;
                 const size_t a = blockOffset(c, 0, 3, 77);
                 std::vector<uint8_t> copy(f->begin() + static_cast<long>(a),
                                           f->begin() + static_cast<long>(a + kBlock));
                 const size_t s = blockOffset(c, 0, 4, 20);  // swap two video blocks
                 std::swap_ranges(f->begin() + static_cast<long>(s), f->begin() + static_cast<long>(s + kBlock),
                                  f->begin() + static_cast<long>(s + kBlock));
                 f->insert(f->begin() + static_cast<long>(a + kBlock), copy.begin(), copy.end());
                 e->repeated = 1;
             },
             kNothing);
     }},
    {"a frame's first 500 bytes overwritten",
     [](const Clip& c) {
         return fourFrames(
             c,
             [&](int i, std::vector<uint8_t>* f, Expect* e) {
                 if (i != 2) return;
                 const std::vector<uint8_t> junk = randomBytes(500, 5);
                 std::copy(junk.begin(), junk.end(), f->begin());
                 e->missing = 7;  // blocks 0..6: the 7th loses its ID
                 e->controlFilled = true;
                 e->junkBefore = 560;
             },
             kNothing);
     }},
    {"corrupted block IDs",
     [](const Clip& c) {
         return fourFrames(
             c,
             [&](int i, std::vector<uint8_t>* f, Expect* e) {
                 if (i != 1) return;
                 (*f)[blockOffset(c, 0, 4, 100) + 2] ^= 0x40;  // block number
                 (*f)[blockOffset(c, 0, 5, 6) + 1] ^= 0x02;    // reserved bit of an audio block
                 (*f)[blockOffset(c, 0, 7, 2) + 0] ^= 0x80;    // section type of a subcode block
                 e->wrongId = 3;  // placed by prediction, IDs rewritten: the frame is whole again
             },
             kNothing);
     }},
    {"10,000 bytes lost inside a frame",
     [](const Clip& c) {
         Built b = fourFrames(
             c,
             [&](int i, std::vector<uint8_t>* f, Expect* e) {
                 if (i != 2) return;
                 f->erase(f->begin() + 50000, f->begin() + 60000);  // 125 blocks
                 e->missing = 125;
             },
             [](int i) { return i == 0 ? randomBytes(3000, 6) : std::vector<uint8_t>(); });
         b.frames[1].junkBefore = 3000;
         return b;
     }},
    {"truncated in the last frame",
     [](const Clip& c) {
         Built b = fourFrames(c, kNoEdit, kNothing);
         const uint32_t cut = c.type.frameBytes / 2 + 40;  // half a block too
         b.bytes.resize(b.bytes.size() - cut);
         b.frames[3].missing = cut / kBlock + 1;
         b.frames[3].shortFrame = true;
         b.trailingJunk = kBlock - cut % kBlock;
         return b;
     }},
    {"the last frame cut to a fragment",
     [](const Clip& c) {
         Built b = fourFrames(c, kNoEdit, kNothing);
         b.bytes.resize(b.bytes.size() - c.type.frameBytes + 5000);  // 62 blocks and half a block
         b.frames.pop_back();
         b.trailingJunk = 40;
         b.trailingFragments = 1;
         return b;
     }},
};

// Macroblocks that the damage walk leaves out are exactly those whose video block the
// reader filled.
void expectOnlyFilledMacroblocksDamaged(const ReadFrame& got) {
    auto map = std::make_unique<difkit::DVDamageMap>();
    difkit::DVScanDamageMap(got.data.data(), static_cast<uint32_t>(got.data.size()), got.record.type, map.get());
    const bool full = got.record.blocksPerSequence == 150;
    const uint32_t* offsets = full ? difkit::DVDifOffsets150 : difkit::DVDifOffsets149;
    int mismatches = 0;
    for (int m = 0; m < map->macroblocks; ++m) {
        if (map->mb[m].fate == difkit::DV_MB_ABSENT) continue;
        const bool filled = got.blockState[(offsets[m] - 3) / kBlock] == difkit::DV_BLOCK_FILLED;
        if (filled != (map->mb[m].fate == difkit::DV_MB_DAMAGED)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
}

class StreamFaults : public ::testing::Test {
protected:
    DecodeResult decode(const TypeClip& t, const std::vector<uint8_t>& frame) {
        DecodeRequest r;
        r.frame = frame.data();
        r.frameSize = static_cast<uint32_t>(frame.size());
        r.width = t.width;
        r.height = t.height;
        return Decode(r);
    }
};

void checkFrame(const Clip& c, const Expect& e, const ReadFrame& got, const DecodeResult& clean,
                const DecodeResult& decoded) {
    const std::vector<uint8_t>& want = c.frame[e.source];
    const DVStreamFrame& r = got.record;
    ASSERT_EQ(got.data.size(), want.size());
    EXPECT_EQ(r.missing, e.missing);
    EXPECT_EQ(r.repeated, e.repeated);
    EXPECT_EQ(r.wrongId, e.wrongId);
    EXPECT_EQ(r.junkBefore, e.junkBefore);
    EXPECT_EQ(r.lostBefore, e.lostBefore);
    EXPECT_EQ(r.shortFrame, e.shortFrame);
    EXPECT_EQ(r.headerFilled && r.subcodeFilled && r.vauxFilled, e.controlFilled);
    EXPECT_EQ(r.type, difkit::DVDetectType(want.data(), static_cast<uint32_t>(want.size()), 0));
    if (e.missing == 0) {
        EXPECT_EQ(FirstDifference(got.data, want), -1);
        EXPECT_EQ(decoded.status, clean.status);
        EXPECT_EQ(FirstDifference(decoded.picture, clean.picture), -1);
        return;
    }
    // Every block received is the clean frame's block.
    int changed = 0;
    for (size_t k = 0; k < got.blockState.size(); ++k)
        if (got.blockState[k] != difkit::DV_BLOCK_FILLED &&
            std::memcmp(got.data.data() + k * kBlock, want.data() + k * kBlock, kBlock) != 0)
            ++changed;
    EXPECT_EQ(changed, 0);
    const bool videoLost = std::any_of(got.perSequence.begin(), got.perSequence.end(),
                                       [](const difkit::DVSequenceBlocks& s) { return s.missing[4] > 0; });
    EXPECT_EQ(decoded.status, videoLost ? 2 : 1);
    expectOnlyFilledMacroblocksDamaged(got);
}

TEST_F(StreamFaults, EveryFaultOnEveryType) {
    for (const TypeClip& t : kTypes) {
        const Clip c = loadClip(t);
        const DecodeResult clean[2] = {decode(t, c.frame[0]), decode(t, c.frame[1])};
        for (const Fault& fault : kFaults) {
            SCOPED_TRACE(std::string(t.file) + ": " + fault.name);
            const Built b = fault.build(c);
            const ReadStream got = ReadInChunks(b.bytes, 65536);
            ASSERT_EQ(got.frames.size(), b.frames.size());
            for (size_t i = 0; i < b.frames.size(); ++i) {
                SCOPED_TRACE("frame " + std::to_string(i));
                EXPECT_EQ(got.frames[i].record.index, i);
                checkFrame(c, b.frames[i], got.frames[i], clean[b.frames[i].source], decode(t, got.frames[i].data));
            }
            EXPECT_EQ(got.summary.trailingJunk, b.trailingJunk);
            EXPECT_EQ(got.summary.trailingFragments, b.trailingFragments);
            EXPECT_EQ(got.summary.outcome, difkit::DVStreamOutcome::kDV);
        }
    }
}

// A lost audio block decodes as error samples; a lost first-sequence header, subcode and
// VAUX leave the information queries' answers as they were.
TEST_F(StreamFaults, FilledBlocksKeepAudioAndInfoHonest) {
    for (const char* file : {"sd625_420.dv", "sd525_411_12bit.dv", "dv50_625.dv", "hd1080_60.dv"}) {
        SCOPED_TRACE(file);
        const TypeClip* t = std::find_if(std::begin(kTypes), std::end(kTypes),
                                         [&](const TypeClip& k) { return std::strcmp(k.file, file) == 0; });
        const Clip c = loadClip(*t);
        std::vector<uint8_t> s = c.frame[0];
        append(&s, c.frame[1]);
        std::vector<uint8_t> f = c.frame[0];
        eraseBlocks(&f, blockOffset(c, 0, 1, 6 + 16 * 4), 1);  // an audio block of sequence 1
        eraseBlocks(&f, 0, 6);                                 // the first header, subcode, VAUX
        append(&s, f);
        const ReadStream got = ReadInChunks(s, 1 << 20);
        ASSERT_EQ(got.frames.size(), 3u);
        const std::vector<uint8_t>& filled = got.frames[2].data;

        auto audioClean = std::make_unique<difkit::DVAudioFrame>();
        auto audioFilled = std::make_unique<difkit::DVAudioFrame>();
        ASSERT_GT(difkit::DVDecodeAudio(c.frame[0].data(), t->frameBytes, audioClean.get()), 0);
        ASSERT_EQ(difkit::DVDecodeAudio(filled.data(), t->frameBytes, audioFilled.get()), audioClean->pairCount);
        int errors = 0;
        for (int p = 0; p < audioFilled->pairSlots; ++p) {
            EXPECT_EQ(audioClean->pair[p].errorSamples, 0);
            errors += audioFilled->pair[p].errorSamples;
            EXPECT_EQ(audioFilled->pair[p].samples, audioClean->pair[p].samples);
        }
        EXPECT_GT(errors, 0);
        EXPECT_NE(audioFilled->flags & difkit::DVAUDIO_ERROR_SAMPLES, 0u);

        DVVideoInfo v1, v2;
        DVAudioInfo a1, a2;
        int32_t h1 = 0, h2 = 0;
        const int32_t n = static_cast<int32_t>(t->frameBytes);
        EXPECT_EQ(DVGetInfo(c.frame[0].data(), n, &v1, &a1, &h1), DVGetInfo(filled.data(), n, &v2, &a2, &h2));
        EXPECT_EQ(std::memcmp(&v1, &v2, sizeof v1), 0);
        EXPECT_EQ(std::memcmp(&a1, &a2, sizeof a1), 0);
        EXPECT_EQ(h1, h2);
    }
}

std::vector<uint64_t> recordFields(const ReadFrame& f) {
    const DVStreamFrame& r = f.record;
    std::vector<uint64_t> v = {r.bytes,
                               r.type,
                               r.index,
                               r.offset,
                               r.end,
                               uint64_t(r.channels),
                               uint64_t(r.sequencesPerChannel),
                               uint64_t(r.blocksPerSequence),
                               r.blocks,
                               r.present,
                               r.missing,
                               r.repeated,
                               r.wrongId,
                               r.stray,
                               r.shortFrame,
                               r.headerFilled,
                               r.subcodeFilled,
                               r.vauxFilled,
                               r.junkBefore,
                               r.lostBefore,
                               r.junkCount};
    for (const difkit::DVJunkSpan& j : f.junk) v.insert(v.end(), {j.offset, j.length});
    for (const difkit::DVSequenceBlocks& q : f.perSequence) {
        v.insert(v.end(), q.missing, q.missing + difkit::DV_SECTION_TYPES);
        v.insert(v.end(), {q.repeated, q.wrongId});
    }
    return v;
}

std::vector<uint64_t> summaryFields(const difkit::DVStreamSummary& s) {
    return {s.bytes,     s.frames,         s.junkSpans,    s.junkBytes,         s.lostFrames,
            s.fragments, s.fragmentBlocks, s.trailingJunk, s.trailingFragments, uint64_t(s.outcome)};
}

// Same frames and records whatever the read size.
TEST(StreamChunks, SameFramesWhateverTheReadSize) {
    for (const char* file : {"sd625_420.dv", "hd1080_60.dv"}) {
        SCOPED_TRACE(file);
        const TypeClip* t = std::find_if(std::begin(kTypes), std::end(kTypes),
                                         [&](const TypeClip& k) { return std::strcmp(k.file, file) == 0; });
        const Clip c = loadClip(*t);
        std::vector<uint8_t> s = randomBytes(5000, 7);
        for (const Fault& fault : kFaults) append(&s, fault.build(c).bytes);
        const ReadStream whole = ReadInChunks(s, s.size());
        ASSERT_GT(whole.frames.size(), 40u);
        for (size_t chunk : {size_t{1}, size_t{3}, size_t{79}, size_t{80}, size_t{81}, size_t{4096}, size_t{1} << 20}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk));
            const ReadStream got = ReadInChunks(s, chunk);
            ASSERT_EQ(got.frames.size(), whole.frames.size());
            for (size_t i = 0; i < got.frames.size(); ++i) {
                const ReadFrame& a = got.frames[i];
                const ReadFrame& b = whole.frames[i];
                EXPECT_TRUE(a.data == b.data && a.blockState == b.blockState) << "frame " << i;
                EXPECT_EQ(recordFields(a), recordFields(b)) << "frame " << i;
            }
            EXPECT_EQ(summaryFields(got.summary), summaryFields(whole.summary));
        }
    }
}

// Frame 0, frame 1, then frame 0 with the subcode and VAUX blocks of every sequence
// dropped: no sequence of that frame has them, so they come from frame 1.
std::vector<uint8_t> controlLostEverywhere(const Clip& c, int channels) {
    std::vector<uint8_t> s = c.frame[0];
    append(&s, c.frame[1]);
    std::vector<uint8_t> f = c.frame[0];
    for (int seq = channels * c.sequences - 1; seq >= 0; --seq) eraseBlocks(&f, size_t(seq) * 150 * kBlock + kBlock, 5);
    append(&s, f);
    return s;
}

// Taking the frames' bytes by swapping buffers gives the frames and records of copying
// them, also where a frame's lost control blocks come from the frame before (whose bytes
// the caller holds by then, or has filled with junk and handed back); a frame's bytes do
// not change after the take.
TEST(StreamHandOver, SameFramesAsCopiesAndUnchangedOnceTaken) {
    for (const char* file : {"sd625_420.dv", "sd525_411_12bit.dv", "hd1080_60.dv"}) {
        SCOPED_TRACE(file);
        const TypeClip* t = std::find_if(std::begin(kTypes), std::end(kTypes),
                                         [&](const TypeClip& k) { return std::strcmp(k.file, file) == 0; });
        const Clip c = loadClip(*t);
        const int channels = static_cast<int>(t->frameBytes / (c.sequences * 150 * kBlock));
        std::vector<uint8_t> s = randomBytes(3000, 9);
        for (const Fault& fault : kFaults) append(&s, fault.build(c).bytes);
        append(&s, controlLostEverywhere(c, channels));
        append(&s, FixtureFrame("sd625_411.dv", 144000));  // another size, then this type again
        append(&s, controlLostEverywhere(c, channels));
        for (size_t chunk : {size_t{4096}, size_t{1} << 20}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk));
            const ReadStream copied = ReadInChunks(s, chunk);
            const ReadStream taken = ReadHandingOver(s, chunk);
            EXPECT_EQ(taken.badTakes, 0);
            EXPECT_EQ(taken.changedAfterTake, 0);
            ASSERT_EQ(taken.frames.size(), copied.frames.size());
            for (size_t i = 0; i < taken.frames.size(); ++i) {
                const ReadFrame& a = taken.frames[i];
                const ReadFrame& b = copied.frames[i];
                EXPECT_TRUE(a.data == b.data && a.blockState == b.blockState) << "frame " << i;
                EXPECT_EQ(recordFields(a), recordFields(b)) << "frame " << i;
            }
            EXPECT_EQ(summaryFields(taken.summary), summaryFields(copied.summary));
        }
    }
}

// The frame whose subcode and VAUX blocks are lost everywhere gets those of the frame
// before, which was taken by swapping buffers.
TEST(StreamHandOver, LostControlBlocksComeFromTheTakenFrameBefore) {
    for (const char* file : {"sd625_420.dv", "dv50_625.dv"}) {
        SCOPED_TRACE(file);
        const TypeClip* t = std::find_if(std::begin(kTypes), std::end(kTypes),
                                         [&](const TypeClip& k) { return std::strcmp(k.file, file) == 0; });
        const Clip c = loadClip(*t);
        const int sequences = static_cast<int>(t->frameBytes / (150 * kBlock));
        const ReadStream got = ReadHandingOver(controlLostEverywhere(c, sequences / c.sequences), 4096);
        ASSERT_EQ(got.frames.size(), 3u);
        EXPECT_EQ(got.badTakes, 0);
        std::vector<uint8_t> want = c.frame[0];
        for (int seq = 0; seq < sequences; ++seq) {
            const size_t at = size_t(seq) * 150 * kBlock + kBlock;
            std::copy(c.frame[1].begin() + static_cast<long>(at),
                      c.frame[1].begin() + static_cast<long>(at + 5 * kBlock), want.begin() + static_cast<long>(at));
        }
        EXPECT_EQ(got.frames[2].record.missing, uint32_t(sequences) * 5);
        EXPECT_TRUE(got.frames[2].data == want);
    }
}

// TakeFrameBytes only right after Next returned a frame.
TEST(StreamHandOver, NothingToTakeOutsideAHandOut) {
    const std::vector<uint8_t> s = LoadFixture("sd625_420.dv");
    difkit::DVStreamReader reader;
    std::vector<uint8_t> bytes(10, 1);
    EXPECT_FALSE(reader.TakeFrameBytes(&bytes));
    size_t used = reader.Feed(s.data(), s.size());
    EXPECT_FALSE(reader.TakeFrameBytes(&bytes));  // a frame is ready, not handed out
    ASSERT_NE(reader.Next(), nullptr);
    reader.Feed(s.data() + used, s.size() - used);
    EXPECT_FALSE(reader.TakeFrameBytes(&bytes));  // fed since
    EXPECT_EQ(bytes, std::vector<uint8_t>(10, 1));
}

// A 525/60 frame between 625/50 frames is its own size; so is a 625/50 one among 525/60.
TEST(StreamMixed, EachFrameKeepsTheSizeOfItsType) {
    const std::vector<uint8_t> pal = FixtureFrame("sd625_420.dv", 144000);
    const std::vector<uint8_t> ntsc = FixtureFrame("sd525_411.dv", 120000);
    std::vector<uint8_t> s = pal;
    append(&s, ntsc);
    append(&s, pal);
    append(&s, pal);
    append(&s, ntsc);
    append(&s, ntsc);
    append(&s, pal);
    const ReadStream got = ReadInChunks(s, 1 << 16);
    ASSERT_EQ(got.frames.size(), 7u);
    const bool isPal[] = {true, false, true, true, false, false, true};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_TRUE(got.frames[i].data == (isPal[i] ? pal : ntsc)) << i;
        EXPECT_EQ(got.frames[i].record.missing, 0u) << i;
    }
}

// Sequences without header blocks: 149 blocks each, the frame begins with a subcode block.
TEST(StreamHeaderless, SequencesOf149Blocks) {
    for (const char* file : {"sd625_420.dv", "sd525_411.dv", "dv50_625.dv"}) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> all = LoadFixture(file);
        std::vector<uint8_t> s;
        for (size_t at = 0; at < all.size(); at += 12000)
            s.insert(s.end(), all.begin() + static_cast<long>(at + kBlock),
                     all.begin() + static_cast<long>(at + 12000));
        std::vector<uint8_t> damaged = s;
        damaged.erase(damaged.begin() + 11920 * 3 + 800, damaged.begin() + 11920 * 3 + 880);  // one video block
        const size_t frame = s.size() / 2;
        append(&damaged, s);
        const ReadStream got = ReadInChunks(damaged, 4096);
        ASSERT_EQ(got.frames.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            const ReadFrame& f = got.frames[i];
            EXPECT_EQ(f.record.blocksPerSequence, 149);
            ASSERT_EQ(f.data.size(), frame);
            const uint32_t clipFrame = static_cast<uint32_t>(all.size() / 2);
            EXPECT_EQ(difkit::DVTypeByte(f.record.type),
                      difkit::DVTypeByte(difkit::DVDetectType(all.data(), clipFrame, 0)));
            EXPECT_EQ(f.record.type & difkit::DVTYPE_FULL_SEQUENCES, 0u);
            const std::vector<uint8_t> want(s.begin() + static_cast<long>((i % 2) * frame),
                                            s.begin() + static_cast<long>((i % 2 + 1) * frame));
            if (i == 0) {
                EXPECT_EQ(f.record.missing, 1u);
                expectOnlyFilledMacroblocksDamaged(f);
            } else {
                EXPECT_TRUE(f.data == want) << i;
            }
        }
    }
}

}  // namespace
