// SPDX-License-Identifier: BSD-2-Clause
// Merging takes of one constructed tape: each take is read by the stream reader and fed
// to DVMerger as the tool does. Where every block is clean in some take, the merged frame
// must be the source's byte for byte; where no take has it clean, the damage left is
// reported; takes of another tape are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "merge/merge_align.h"
#include "merge/merger.h"
#include "support/merge_takes.h"
#include "support/qc_story.h"

namespace {

using namespace difkit;
using difkit_test::MakeTake;
using difkit_test::MergeSource;
using difkit_test::StoryFrame;
using difkit_test::TakeDamage;

struct Merged {
    std::vector<StoryFrame> frames;
    std::vector<uint32_t> faultsLeft;
    DVMergeTotals totals;
    int refused = -1;
    std::string why;
};

Merged Merge(const std::vector<std::vector<uint8_t>>& takes, bool unionAll = false, int threads = 2) {
    std::vector<std::vector<difkit_test::StoryRead>> read;
    for (const auto& t : takes) read.push_back(difkit_test::ReadStory(t));
    std::vector<size_t> next(takes.size(), 0);
    DVMergeOptions options;
    options.threads = threads;
    options.unionAll = unionAll;
    options.window = 32;
    DVMerger merger(
        static_cast<int>(takes.size()),
        [&](int t, DVMergeInput* f) {
            auto& r = read[static_cast<size_t>(t)];
            size_t& i = next[static_cast<size_t>(t)];
            if (i == r.size()) return false;
            f->data = r[i].data;
            f->blockState = r[i].blockState;
            f->record = r[i].record;
            ++i;
            return true;
        },
        options);
    Merged m;
    while (const DVMergedFrame* f = merger.Next()) {
        m.frames.emplace_back(f->data, f->data + f->bytes);
        m.faultsLeft.push_back(f->result.faultsLeft);
    }
    m.totals = merger.Totals();
    m.refused = merger.Refused(&m.why);
    return m;
}

// Frames [first, first + count) of the source, byte for byte, and nothing left damaged.
void ExpectSource(const Merged& m, const std::vector<StoryFrame>& source, size_t first, size_t count) {
    ASSERT_EQ(m.refused, -1) << m.why;
    ASSERT_EQ(m.frames.size(), count);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_TRUE(m.frames[i] == source[first + i]) << "merged frame " << i;
        EXPECT_EQ(m.faultsLeft[i], 0u) << "merged frame " << i;
    }
    EXPECT_EQ(m.totals.faultsLeft, 0u);
}

struct RecoveryCase {
    const char* name;
    std::vector<std::vector<TakeDamage>> takes;
    bool unionAll;
    size_t first, count;  // the source frames the output must be
};

TEST(Merge, EveryBlockCleanSomewhereGivesTheSource) {
    using D = TakeDamage;
    const std::vector<RecoveryCase> cases = {
        {"STA damage in different halves", {{{D::kSta, 3, 3, 0}}, {{D::kSta, 4, 3, 1}}}, false, 0, 40},
        {"random bytes, lost blocks",
         {{{D::kScribble, 2, 4, 1}, {D::kDropBlocks, 9, 2, 3}}, {{D::kScribble, 12, 4, 7}, {D::kDropBlocks, 6, 2, 5}}},
         false,
         0,
         40},
        {"reference starts late, other drops a frame",
         {{{D::kStartLate, 0, 10}, {D::kSta, 20, 2, 0}}, {{D::kDropFrame, 15}, {D::kSta, 21, 2, 1}}},
         false,
         10,
         30},
        {"union: late start and early end",
         {{{D::kStartLate, 0, 10}, {D::kSta, 12, 2, 0}}, {{D::kEndEarly, 0, 5}, {D::kDropFrame, 30}}},
         true,
         0,
         40},
        {"three takes, one damaged everywhere it overlaps",
         {{{D::kSta, 0, 40, 0}}, {{D::kSta, 0, 40, 1}}, {{D::kScribble, 0, 40, 3}, {D::kDropFrame, 7}}},
         false,
         0,
         40},
    };
    const std::vector<StoryFrame> source = MergeSource(40);
    for (const RecoveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<uint8_t>> takes;
        for (const auto& d : c.takes) takes.push_back(MakeTake(source, d));
        // The threads' number and timing change nothing.
        for (int threads : {1, 8}) {
            SCOPED_TRACE(threads);
            const Merged m = Merge(takes, c.unionAll, threads);
            ExpectSource(m, source, c.first, c.count);
            EXPECT_GT(m.totals.repaired + (c.unionAll ? 1u : 0u), 0u);
        }
    }
}

TEST(Merge, TimecodeResetAlignsOnRuns) {
    // The time code goes back to 00:00:00:00 at frame 20 and the recording time stays:
    // the values after the reset are those of the first run.
    std::vector<StoryFrame> source = MergeSource(40);
    for (int i = 20; i < 40; ++i) {
        difkit_test::SetTimecodeFrames(&source[static_cast<size_t>(i)], i - 20);
        difkit_test::SetRecordingTime(&source[static_cast<size_t>(i)], 10, 0, (i - 20) / 25);
    }
    using D = TakeDamage;
    const auto a = MakeTake(source, {{D::kSta, 5, 3, 0}, {D::kSta, 25, 2, 0}});
    const auto b = MakeTake(source, {{D::kDropFrame, 4}, {D::kSta, 6, 3, 1}, {D::kDropFrame, 23}});
    ExpectSource(Merge({a, b}), source, 0, 40);
}

TEST(Merge, DamageNoTakeHasCleanIsReported) {
    const std::vector<StoryFrame> source = MergeSource(12);
    using D = TakeDamage;
    // Frame 5: the first half of the sequences damaged in both takes.
    const auto a = MakeTake(source, {{D::kSta, 5, 1, 0}});
    const auto b = MakeTake(source, {{D::kSta, 5, 1, 0}, {D::kSta, 6, 1, 1}});
    const Merged m = Merge({a, b});
    ASSERT_EQ(m.frames.size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(m.faultsLeft[i], i == 5 ? 135u * 6 : 0u) << i;
        if (i != 5) {
            EXPECT_TRUE(m.frames[i] == source[i]) << i;
        }
    }
    EXPECT_EQ(m.totals.framesDamagedAfter, 1u);
    EXPECT_EQ(m.totals.fullyRecovered, 0u);
    EXPECT_EQ(m.totals.take[1].faultsBefore, 135u * 12);
}

TEST(Merge, TakesOfAnotherTapeAreRefused) {
    const std::vector<StoryFrame> source = MergeSource(30);
    const auto a = MakeTake(source, {});
    // The same time codes and recording times over other pictures.
    const auto other = MakeTake(MergeSource(30, true), {});
    Merged m = Merge({a, other});
    EXPECT_EQ(m.refused, 1);
    EXPECT_NE(m.why.find("other pictures"), std::string::npos) << m.why;
    // No frame in common: time codes an hour on.
    std::vector<StoryFrame> later = MergeSource(30);
    for (int i = 0; i < 30; ++i) difkit_test::SetTimecodeFrames(&later[static_cast<size_t>(i)], 90000 + i);
    m = Merge({a, MakeTake(later, {})});
    EXPECT_EQ(m.refused, 1);
    EXPECT_NE(m.why.find("shares no frame"), std::string::npos) << m.why;
    EXPECT_EQ(m.frames.size(), 30u);  // the reference alone: the caller writes nothing
}

TEST(Merge, CleanCopiesThatDifferAreCountedAndTheBetterTakeWins) {
    const std::vector<StoryFrame> source = MergeSource(6);
    // Take 2 holds frame 3 with one video segment of the other picture (valid data, no
    // flag) and more damage elsewhere in the frame; take 1 is clean.
    std::vector<StoryFrame> altered = source;
    uint32_t differ = 0;
    for (int number = 0; number < 5; ++number) {  // sequence 0, segment 0
        const uint32_t at = (7 + number) * 80;
        differ += !std::equal(source[2].begin() + at, source[2].begin() + at + 80, source[3].begin() + at);
        std::copy(source[2].begin() + at, source[2].begin() + at + 80, altered[3].begin() + at);
    }
    ASSERT_GT(differ, 0u);
    using D = TakeDamage;
    const auto a = MakeTake(source, {});
    const auto b = MakeTake(altered, {{D::kSta, 3, 1, 1}});
    for (bool swap : {false, true}) {
        const Merged m = swap ? Merge({b, a}) : Merge({a, b});
        ASSERT_EQ(m.frames.size(), 6u);
        EXPECT_TRUE(m.frames[3] == source[3]);
        EXPECT_EQ(m.totals.conflicts, differ);
    }
}

// A take that starts far later waits, read no further than twice the window ahead of what
// was merged, until the reference reaches it; a take whose read fails ends the merge with
// the read's exception.
TEST(Merge, ReadingIsBoundedAndItsFailureThrown) {
    const std::vector<StoryFrame> source = MergeSource(120);
    std::vector<std::vector<difkit_test::StoryRead>> read;
    read.push_back(difkit_test::ReadStory(MakeTake(source, {})));
    read.push_back(difkit_test::ReadStory(MakeTake(source, {{TakeDamage::kStartLate, 0, 100}})));
    constexpr size_t kWindow = 8;
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        std::atomic<size_t> merged{0};
        size_t next[2] = {0, 0};
        std::atomic<bool> overread{false};
        DVMergeOptions options;
        options.threads = 2;
        options.window = kWindow;
        DVMerger merger(
            2,
            [&](int t, DVMergeInput* f) {
                size_t& i = next[static_cast<size_t>(t)];
                if (i == read[static_cast<size_t>(t)].size()) return false;
                if (fail && t == 1 && i == 10) throw std::runtime_error("unreadable");
                // Take 2's frames merged so far are at most those output (and the one
                // being emitted).
                if (t == 1 && i >= 2 * kWindow + merged.load() + 1) overread = true;
                const difkit_test::StoryRead& r = read[static_cast<size_t>(t)][i++];
                f->data = r.data;
                f->blockState = r.blockState;
                f->record = r.record;
                return true;
            },
            options);
        size_t frames = 0;
        try {
            while (merger.Next()) frames = ++merged;
            EXPECT_FALSE(fail);
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(fail);
            EXPECT_STREQ(e.what(), "unreadable");
        }
        EXPECT_FALSE(overread);
        if (!fail) {
            EXPECT_EQ(frames, 120u);
            EXPECT_EQ(merger.Totals().take[1].framesUsed, 20u);
        }
    }
}

// The read function runs on the merger's threads: what it throws, and frames whose record
// claims more than their bytes hold, must reach the caller as an error or be judged
// within the bytes, never end the process or read past them.
TEST(Merge, ReadFailuresAndInconsistentRecords) {
    const auto take = MakeTake(MergeSource(12), {});
    const std::vector<difkit_test::StoryRead> read = difkit_test::ReadStory(take);
    struct Case {
        const char* name;
        int badTake;      // the take whose frame 5 is bad
        bool throws;      // its read throws there; else its record is altered
        uint32_t blocks;  // the altered record's block count (0: as read)
        int perSequence;  // and blocks per sequence (0: as read)
    };
    const Case cases[] = {
        {"the reference throws", 0, true, 0, 0},
        {"the second take throws", 1, true, 0, 0},
        {"more blocks than bytes", 0, false, 4 * 1800, 0},
        {"no blocks per sequence", 1, false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<size_t> next(2, 0);
        DVMergeOptions options;
        options.threads = 2;
        options.window = 8;
        DVMerger merger(
            2,
            [&](int t, DVMergeInput* f) {
                size_t& i = next[static_cast<size_t>(t)];
                if (i == read.size()) return false;
                f->data = read[i].data;
                f->blockState = read[i].blockState;
                f->record = read[i].record;
                if (t == c.badTake && i == 5) {
                    if (c.throws) throw std::runtime_error("read error");
                    if (c.blocks) f->blockState.resize(c.blocks, DV_BLOCK_PRESENT), f->record.blocks = c.blocks;
                    if (c.perSequence) f->record.blocksPerSequence = c.perSequence < 0 ? 0 : c.perSequence;
                }
                ++i;
                return true;
            },
            options);
        size_t frames = 0;
        try {
            while (const DVMergedFrame* f = merger.Next()) {
                ASSERT_EQ(f->bytes, read[0].data.size());
                ++frames;
            }
            EXPECT_FALSE(c.throws) << "no error after " << frames << " frames";
            EXPECT_EQ(frames, read.size());
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(c.throws) << e.what();
            EXPECT_LE(frames, 5u);
        }
    }
}

TEST(Merge, AlignmentSteps) {
    auto keys = [](std::vector<int> tc) {
        std::vector<DVMergeKey> k(tc.size());
        for (size_t i = 0; i < tc.size(); ++i) {
            k[i].timecodeValid = tc[i] >= 0;
            k[i].timecode = tc[i];
        }
        return k;
    };
    struct Case {
        std::vector<int> ref, take;
        bool previousPaired;
        DVMergeStep step;
    };
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3}, false, DVMergeStep::kPair},
        {{3, 4, 5}, {1, 2, 3}, false, DVMergeStep::kTakeOnly},  // the take started earlier
        {{1, 2, 3}, {2, 3, 4}, false, DVMergeStep::kRefOnly},   // the take dropped frame 1
        {{-1, 2, 3}, {-1, 2, 3}, true, DVMergeStep::kPair},     // unreadable keys between runs that agree
        {{-1, 2, 3}, {-1, 2, 3}, false, DVMergeStep::kRefOnly},
        {{5, 6, 0, 1, 5}, {6, 0, 1, 5}, false, DVMergeStep::kRefOnly},  // a reset brings 5 back later
        {{1, 2}, {}, false, DVMergeStep::kRefOnly},
        {{}, {1}, false, DVMergeStep::kTakeOnly},
    };
    for (const Case& c : cases) {
        const auto r = keys(c.ref), t = keys(c.take);
        EXPECT_EQ(DVMergeDecide(r.data(), r.size(), t.data(), t.size(), c.previousPaired), c.step)
            << "ref head " << (c.ref.empty() ? -2 : c.ref[0]) << ", take head " << (c.take.empty() ? -2 : c.take[0]);
    }
}

}  // namespace
