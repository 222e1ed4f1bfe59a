// SPDX-License-Identifier: BSD-2-Clause
// A QC report with a known story, made up frame by frame for the report page's tests (a
// DV25 625/50 tape of `frames` frames, at least 1000):
//   two recordings, the second from frames / 2 with a time code and a recording time break;
//   a time code reset at 3/4; three frames lost at 4/5 + 7 (blocks missing there);
//   even sequences left out on every third frame from 1/10 for 30 frames (one playback head);
//   the deck concealing sequence 5 from 3/10 for 50 frames; bitstream errors in five frames
//   from 6/10; audio channel 2 errors from 7/10 for 25 frames; the whole picture left out at
//   9/10; a VAUX source-control pack missing from 2/10 for 5 frames; a few scattered
//   macroblocks left out elsewhere.
// Totals, percentages and verdicts follow from the frames.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>

namespace difkit_test {

struct SampleStory {
    int64_t frames;
    int64_t second() const { return frames / 2; }
    int64_t reset() const { return frames * 3 / 4; }
    int64_t lost() const { return frames * 4 / 5 + 7; }
    int64_t head() const { return frames / 10; }
    int64_t deck() const { return frames * 3 / 10; }
    int64_t bits() const { return frames * 6 / 10; }
    int64_t audio() const { return frames * 7 / 10; }
    int64_t full() const { return frames * 9 / 10; }
    int64_t packs() const { return frames * 2 / 10; }
};

// Frame n's record.
nlohmann::json SampleFrame(const SampleStory& story, int64_t n);

// The per-file object (without frames), each frame handed to `each` on the way.
nlohmann::json SampleReport(const SampleStory& story, const std::function<void(const nlohmann::json&)>& each);

// The whole report, frames included.
nlohmann::json SampleReport(const SampleStory& story);

}  // namespace difkit_test
