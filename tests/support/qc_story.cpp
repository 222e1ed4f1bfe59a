// SPDX-License-Identifier: BSD-2-Clause
// Constructed QC stories.
#include "support/qc_story.h"

#include <random>

#include "base/geometry.h"
#include "support/damage_fixtures.h"
#include "support/fixtures.h"

namespace difkit_test {
namespace {

constexpr int kSequences = 12;  // 625/50, 25 Mb/s
constexpr uint32_t kSequenceBytes = 12000;

uint8_t Bcd(int v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

// Calls f(pack) for every subcode pack slot (subcode) or VAUX pack slot.
template <typename F>
void ForEachSlot(StoryFrame* frame, bool subcode, F&& f) {
    for (int s = 0; s < kSequences; ++s) {
        uint8_t* seq = frame->data() + s * kSequenceBytes;
        if (subcode) {
            for (int b = 1; b <= 2; ++b)
                for (int k = 0; k < 6; ++k) f(seq + 80 * b + 3 + 8 * k + 3);
        } else {
            for (int b = 3; b <= 5; ++b)
                for (int p = 0; p < 15; ++p) f(seq + 80 * b + 3 + 5 * p);
        }
    }
}

void ForEachAaux(StoryFrame* frame, uint8_t id, void (*f)(uint8_t*, bool, bool), bool a, bool b) {
    for (int s = 0; s < kSequences; ++s)
        for (int k = 0; k < 9; ++k) {
            uint8_t* pack = frame->data() + s * kSequenceBytes + 80 * (6 + 16 * k) + 3;
            if (pack[0] == id) f(pack, a, b);
        }
}

}  // namespace

void SetTimecode(StoryFrame* f, int hours, int minutes, int seconds, int frames) {
    ForEachSlot(f, true, [&](uint8_t* p) {
        if (p[0] != 0x13) return;
        p[1] = static_cast<uint8_t>((p[1] & 0xC0) | Bcd(frames));
        p[2] = static_cast<uint8_t>((p[2] & 0x80) | Bcd(seconds));
        p[3] = static_cast<uint8_t>((p[3] & 0x80) | Bcd(minutes));
        p[4] = static_cast<uint8_t>((p[4] & 0xC0) | Bcd(hours));
    });
}

void SetTimecodeFrames(StoryFrame* f, int n) { SetTimecode(f, n / 90000, n / 1500 % 60, n / 25 % 60, n % 25); }

void SetRecordingTime(StoryFrame* f, int hours, int minutes, int seconds) {
    for (bool subcode : {false, true})
        ForEachSlot(f, subcode, [&](uint8_t* p) {
            if (p[0] != 0x63) return;
            p[2] = static_cast<uint8_t>((p[2] & 0x80) | Bcd(seconds));
            p[3] = static_cast<uint8_t>((p[3] & 0x80) | Bcd(minutes));
            p[4] = static_cast<uint8_t>((p[4] & 0xC0) | Bcd(hours));
        });
}

void SetMarkers(StoryFrame* f, bool recStart, bool recEnd) {
    ForEachSlot(f, false, [&](uint8_t* p) {
        if (p[0] == 0x61) p[2] = static_cast<uint8_t>(recStart ? p[2] & 0x7F : p[2] | 0x80);
    });
    ForEachAaux(
        f, 0x51,
        [](uint8_t* p, bool start, bool end) {
            p[2] = static_cast<uint8_t>(start ? p[2] & 0x7F : p[2] | 0x80);
            p[2] = static_cast<uint8_t>(end ? p[2] & 0xBF : p[2] | 0x40);
        },
        recStart, recEnd);
}

void RemoveVauxPack(StoryFrame* f, uint8_t id) {
    ForEachSlot(f, false, [&](uint8_t* p) {
        if (p[0] == id)
            for (int i = 0; i < 5; ++i) p[i] = 0xFF;
    });
}

void ScribbleVideo(StoryFrame* f, uint32_t seed, int count) {
    std::mt19937 rng(seed);
    const int macroblocks = 135 * kSequences;
    for (int i = 0; i < count; ++i) {
        const int m = (i * macroblocks / count + 7) % macroblocks;
        uint8_t* mb = f->data() + difkit::DVDifOffsets150[m];
        for (int b = 1; b < 77; ++b) mb[b] = static_cast<uint8_t>(rng());
    }
}

void SetAllSta(StoryFrame* f, int sta) {
    for (int m = 0; m < 135 * kSequences; ++m) SetSta(f, m, sta);
}

std::vector<StoryFrame> StoryFrames(int n) {
    const StoryFrame first = FixtureFrame("sd625_420.dv", kStoryFrameBytes, 0);
    std::vector<StoryFrame> frames;
    for (int i = 0; i < n; ++i) {
        StoryFrame f = first;
        SetTimecodeFrames(&f, i);
        const int s = 36000 + i / 25;
        SetRecordingTime(&f, s / 3600, s / 60 % 60, s % 60);
        for (bool subcode : {false, true})
            ForEachSlot(&f, subcode, [](uint8_t* p) {
                if (p[0] != 0x62) return;
                p[2] = static_cast<uint8_t>((p[2] & 0xC0) | Bcd(30));
                p[3] = static_cast<uint8_t>((p[3] & 0xE0) | Bcd(12));
                p[4] = Bcd(26);
            });
        frames.push_back(std::move(f));
    }
    return frames;
}

std::vector<uint8_t> Concat(const std::vector<StoryFrame>& frames) {
    std::vector<uint8_t> out;
    for (const StoryFrame& f : frames) out.insert(out.end(), f.begin(), f.end());
    return out;
}

}  // namespace difkit_test
