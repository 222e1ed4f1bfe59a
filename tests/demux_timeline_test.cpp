// SPDX-License-Identifier: BSD-2-Clause
// The demuxer's time line: frame times across rate changes, seek targets in and past the
// index, duration estimates from a byte size, and positions held in range.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "demux/timeline.h"

namespace {

using difkit_gst::DemuxTimeline;
using difkit_gst::FrameStamp;
using difkit_gst::kTimelineMax;
using difkit_gst::ScaleFloor;
using difkit_gst::TimelinePosition;

constexpr uint32_t kNtscBytes = 120000;  // DV25 525/60 at 30000/1001
constexpr uint32_t kPalBytes = 144000;   // DV25 625/50 at 25

// Three 525/60 frames, then two 625/50 ones, read in order from offset 0.
void ReadMixed(DemuxTimeline* t) {
    uint64_t offset = 0;
    for (int i = 0; i < 3; ++i, offset += kNtscBytes) t->Advance(offset, kNtscBytes, 30000, 1001);
    for (int i = 0; i < 2; ++i, offset += kPalBytes) t->Advance(offset, kPalBytes, 25, 1);
}

TEST(DemuxTimeline, TimesEachRunAtItsOwnRate) {
    DemuxTimeline t;
    const struct {
        uint32_t bytes;
        int num, den;
        int64_t frame;
        uint64_t pts, duration;
    } kFrames[] = {
        {kNtscBytes, 30000, 1001, 0, 0, 33366666},        {kNtscBytes, 30000, 1001, 1, 33366666, 33366667},
        {kNtscBytes, 30000, 1001, 2, 66733333, 33366667}, {kPalBytes, 25, 1, 3, 100100000, 40000000},
        {kPalBytes, 25, 1, 4, 140100000, 40000000},       {kNtscBytes, 30000, 1001, 5, 180100000, 33366666},
    };
    uint64_t offset = 0;
    for (const auto& f : kFrames) {
        const FrameStamp s = t.Advance(offset, f.bytes, f.num, f.den);
        EXPECT_EQ(s.frame, f.frame);
        EXPECT_EQ(s.pts, f.pts) << "frame " << f.frame;
        EXPECT_EQ(s.duration, f.duration) << "frame " << f.frame;
        offset += f.bytes;
    }
    EXPECT_EQ(t.NextFrame(), 6);
}

TEST(DemuxTimeline, LongRunsDoNotDrift) {
    DemuxTimeline t;
    FrameStamp s;
    for (int64_t i = 0; i <= 30000; ++i) s = t.Advance(static_cast<uint64_t>(i) * kNtscBytes, kNtscBytes, 30000, 1001);
    EXPECT_EQ(s.pts, 1001000000000u);  // 30000 frames at 30000/1001 are 1001 s exactly
}

// A time seeks to the frame that holds it, a frame number to that frame: exact in the
// index, past it extrapolated at the last frame's size and rate.
TEST(DemuxTimeline, SeeksInAndPastTheIndex) {
    DemuxTimeline t;
    ReadMixed(&t);
    enum By { kTime, kFrame };
    const struct {
        By by;
        int64_t asked;  // nanoseconds or a frame number
        int64_t frame;
        uint64_t offset, pts;
        bool exact;
    } kCases[] = {
        {kTime, 0, 0, 0, 0, true},
        {kTime, 33366665, 0, 0, 0, true},
        {kTime, 50000000, 1, kNtscBytes, 33366666, true},  // between the starts of frames 1 and 2
        {kTime, 66733332, 1, kNtscBytes, 33366666, true},
        {kTime, 66733333, 2, 2 * kNtscBytes, 66733333, true},
        {kTime, 120000000, 3, 3 * kNtscBytes, 100100000, true},  // after the rate change
        {kTime, 180099999, 4, 3 * kNtscBytes + kPalBytes, 140100000, true},
        {kTime, 180100000, 5, 3 * kNtscBytes + 2 * kPalBytes, 180100000, false},  // past the index
        {kTime, 300000000, 7, 3 * kNtscBytes + 4 * kPalBytes, 260100000, false},
        {kFrame, -3, 0, 0, 0, true},
        {kFrame, 3, 3, 3 * kNtscBytes, 100100000, true},
        {kFrame, 4, 4, 3 * kNtscBytes + kPalBytes, 140100000, true},
        {kFrame, 10, 10, 3 * kNtscBytes + 7 * kPalBytes, 380100000, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE((c.by == kTime ? "time " : "frame ") + std::to_string(c.asked));
        TimelinePosition at;
        ASSERT_TRUE(c.by == kTime ? t.LocateTime(static_cast<uint64_t>(c.asked), &at) : t.LocateFrame(c.asked, &at));
        EXPECT_EQ(at.frame, c.frame);
        EXPECT_EQ(at.offset, c.offset);
        EXPECT_EQ(at.pts, c.pts);
        EXPECT_EQ(at.exact, c.exact);
    }
}

TEST(DemuxTimeline, FarPositionsStayExactOrAreHeldInRange) {
    DemuxTimeline t;
    t.Advance(0, kNtscBytes, 30000, 1001);
    TimelinePosition at;
    // 1e11 frames: the time's intermediate product needs more than 64 bits, the time does not.
    ASSERT_TRUE(t.LocateFrame(100000000000, &at));
    EXPECT_EQ(at.pts, 3336666666666666666u);
    EXPECT_EQ(at.offset, 100000000000u * kNtscBytes);
    // Offsets and times that do not fit a signed 64-bit value are held at its largest.
    ASSERT_TRUE(t.LocateFrame(INT64_MAX, &at));
    EXPECT_EQ(at.frame, INT64_MAX - 1);
    EXPECT_EQ(at.offset, kTimelineMax);
    EXPECT_EQ(at.pts, kTimelineMax);
    // The largest time is some 584 years: 552849472738 frames at 30000/1001.
    ASSERT_TRUE(t.LocateTime(UINT64_MAX, &at));
    EXPECT_EQ(at.frame, 552849472738);
    EXPECT_EQ(at.offset, 552849472738u * kNtscBytes);
    EXPECT_FALSE(at.exact);
}

TEST(DemuxTimeline, DurationFromByteSizeWithMixedFrameSizes) {
    DemuxTimeline t;
    ReadMixed(&t);
    const uint64_t end = 3 * kNtscBytes + 2 * kPalBytes;
    const struct {
        uint64_t bytes;
        int64_t frames;
        uint64_t time;
    } kCases[] = {
        {end, 5, 180100000},                  // all read: exact
        {end - 100, 5, 180100000},            // smaller than what was read
        {end + 1, 6, 220100000},              // a cut-short last frame counts
        {end + 2 * kPalBytes, 7, 260100000},  // the rest at the last frame's size
        {end + 2 * kPalBytes + 1, 8, 300100000},
    };
    for (const auto& c : kCases) {
        int64_t frames = 0;
        uint64_t time = 0;
        ASSERT_TRUE(t.EstimateEnd(c.bytes, &frames, &time));
        EXPECT_EQ(frames, c.frames) << c.bytes << " bytes";
        EXPECT_EQ(time, c.time) << c.bytes << " bytes";
    }
}

TEST(DemuxTimeline, IndexGrowsOnlyFromExactPositions) {
    DemuxTimeline t;
    ReadMixed(&t);
    // Read again from frame 3 (exact): frame 5 extends the index at the offset it is read at.
    TimelinePosition at;
    ASSERT_TRUE(t.LocateFrame(3, &at));
    t.MoveTo(at);
    t.Advance(at.offset, kPalBytes, 25, 1);
    t.Advance(at.offset + kPalBytes, kPalBytes, 25, 1);
    const FrameStamp s = t.Advance(at.offset + 2 * kPalBytes + 80, kPalBytes, 25, 1);
    EXPECT_EQ(s.frame, 5);
    EXPECT_EQ(s.pts, 180100000u);
    ASSERT_TRUE(t.LocateFrame(5, &at));
    EXPECT_TRUE(at.exact);
    EXPECT_EQ(at.offset, 3 * kNtscBytes + 2 * kPalBytes + 80);
    EXPECT_TRUE(t.AtOffset(at.offset).exact);
    EXPECT_EQ(t.AtOffset(at.offset).frame, 5);

    // From an extrapolated position nothing is indexed, not even the frame that would
    // extend the index: its number is a guess.
    ASSERT_TRUE(t.LocateFrame(6, &at));
    ASSERT_FALSE(at.exact);
    t.MoveTo(at);
    t.Advance(at.offset + 80, kPalBytes, 25, 1);
    ASSERT_TRUE(t.LocateFrame(6, &at));
    EXPECT_FALSE(at.exact);
    const TimelinePosition unknown = t.AtOffset(12345);
    EXPECT_FALSE(unknown.exact);
    EXPECT_EQ(unknown.offset, 12345u);
    EXPECT_EQ(unknown.frame, 0);

    // Cleared, nothing can be located.
    t.Clear();
    int64_t frames = 0;
    uint64_t time = 0;
    EXPECT_FALSE(t.LocateFrame(0, &at));
    EXPECT_FALSE(t.LocateTime(0, &at));
    EXPECT_FALSE(t.EstimateEnd(1000000, &frames, &time));
    EXPECT_EQ(t.NextFrame(), 0);
}

TEST(DemuxTimeline, ScaleFloorIsExactAndSaturates) {
    const struct {
        uint64_t value, num, den, expected;
    } kCases[] = {
        {0, 1000, 7, 0},
        {7, 3, 2, 10},
        {100000000000, 1001000000000, 30000, 3336666666666666666u},
        {UINT64_MAX, 2, 3, 12297829382473034410u},
        {UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX},
        {UINT64_MAX, 3, 2, UINT64_MAX},  // the quotient does not fit
        {5, 1, 0, UINT64_MAX},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ScaleFloor(c.value, c.num, c.den), c.expected) << c.value << " * " << c.num << " / " << c.den;
}

}  // namespace
