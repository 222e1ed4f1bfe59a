// SPDX-License-Identifier: BSD-2-Clause
// Takes for the merge tests.
#include "support/merge_takes.h"

#include <memory>
#include <random>

#include "base/dv_type.h"
#include "base/geometry.h"
#include "decode/segment_check.h"
#include "support/damage_fixtures.h"
#include "support/fixtures.h"

namespace difkit_test {
namespace {

constexpr int kSequences = 12;
constexpr uint32_t kSequenceBytes = 12000;

// Random bytes over the data of `count` macroblocks spread over the frame, each drawn
// again until the bitstream check finds an error in its segment: random data the check
// cannot see (about one draw in ten) is damage no merge can tell from clean data.
void ScribbleSeen(StoryFrame* f, uint32_t seed, int count) {
    std::mt19937 rng(seed);
    auto report = std::make_unique<difkit::DVBitCheckReport>();
    const difkit::DVTypeCode type = difkit::DVDetectType(f->data(), kStoryFrameBytes, 0);
    const int macroblocks = 135 * kSequences;
    for (int i = 0; i < count; ++i) {
        const int m = (i * macroblocks / count + 7) % macroblocks;
        uint8_t* mb = f->data() + difkit::DVDifOffsets150[m];
        for (bool seen = false; !seen;) {
            for (int b = 1; b < 77; ++b) mb[b] = static_cast<uint8_t>(rng());
            difkit::DVCheckFrameBits(f->data(), kStoryFrameBytes, type, report.get());
            for (uint32_t e = 0; e < report->errors && !seen; ++e) seen = report->mb[e].index / 5 == m / 5;
        }
    }
}

}  // namespace

std::vector<StoryFrame> MergeSource(int n, bool otherPictures) {
    const StoryFrame pictures[2] = {FixtureFrame("sd625_420.dv", kStoryFrameBytes, 0),
                                    FixtureFrame("sd625_420.dv", kStoryFrameBytes, 1)};
    std::vector<StoryFrame> story = StoryFrames(n);
    for (int i = 0; i < n; ++i) {
        // The picture's video and audio blocks, the story's control blocks.
        const StoryFrame& p = pictures[(i + (otherPictures ? 1 : 0)) % 2];
        for (int s = 0; s < kSequences; ++s)
            for (int b = 6; b < 150; ++b) {
                const uint32_t at = s * kSequenceBytes + b * 80;
                std::copy(p.begin() + at, p.begin() + at + 80, story[static_cast<size_t>(i)].begin() + at);
            }
    }
    return story;
}

std::vector<uint8_t> MakeTake(const std::vector<StoryFrame>& source, const std::vector<TakeDamage>& damage) {
    std::vector<StoryFrame> frames = source;
    std::vector<bool> keep(frames.size(), true);
    std::vector<int> dropSequence(frames.size(), -1);
    for (const TakeDamage& d : damage)
        for (int i = d.frame; i < d.frame + d.count && i < static_cast<int>(frames.size()); ++i) {
            StoryFrame& f = frames[static_cast<size_t>(i)];
            switch (d.kind) {
                case TakeDamage::kSta:
                    for (int m = 135 * 6 * d.part; m < 135 * 6 * (d.part + 1); ++m) SetSta(&f, m, 0xF);
                    break;
                case TakeDamage::kScribble: ScribbleSeen(&f, static_cast<uint32_t>(d.part + i), 40); break;
                case TakeDamage::kDropBlocks: dropSequence[static_cast<size_t>(i)] = d.part; break;
                case TakeDamage::kDropFrame: keep[static_cast<size_t>(i)] = false; break;
                case TakeDamage::kStartLate:
                case TakeDamage::kEndEarly: break;
            }
        }
    for (const TakeDamage& d : damage) {
        if (d.kind == TakeDamage::kStartLate)
            for (int i = 0; i < d.count; ++i) keep[static_cast<size_t>(i)] = false;
        if (d.kind == TakeDamage::kEndEarly)
            for (int i = 0; i < d.count; ++i) keep[frames.size() - 1 - static_cast<size_t>(i)] = false;
    }
    std::vector<uint8_t> out;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!keep[i]) continue;
        const StoryFrame& f = frames[i];
        for (int s = 0; s < kSequences; ++s) {
            const auto at = f.begin() + s * kSequenceBytes;
            if (s != dropSequence[i]) {
                out.insert(out.end(), at, at + kSequenceBytes);
                continue;
            }
            // Twenty blocks of the sequence's video lost in the transfer.
            out.insert(out.end(), at, at + 40 * 80);
            out.insert(out.end(), at + 60 * 80, at + kSequenceBytes);
        }
    }
    return out;
}

}  // namespace difkit_test
