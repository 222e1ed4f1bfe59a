// SPDX-License-Identifier: BSD-2-Clause
// Pictures of the worst frames for the report page. During a scan every frame is offered
// in order with a score (how much of its picture is damaged); the collector keeps the bytes
// of the best few, at most one per stretch of `spacing` frames so that one burst does not
// take every place, each with the frame before it for concealment. At the end only those
// frames are decoded: as received (left-out macroblocks black, a frame with nothing
// decodable all black), concealed from the frame
// before, and with the damage highlighted; half size, as PNG.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace difkit_support {

struct Thumbnail {
    int64_t frame = 0;
    std::string timecode;  // the report's (voted) value; the frame's own when the report has none
    std::string why;       // what is wrong, in words
    int width = 0, height = 0;
    std::string decoded, concealed, highlighted;  // PNG files; empty when the frame did not decode
};

// How much a frame's picture has to show, from its record in the report (0: nothing):
// macroblocks left out or with bitstream errors count fully, deck-concealed ones a quarter.
double ThumbnailScore(const nlohmann::json& frame);
// "120 of 1,620 macroblocks left out, 4 deck-concealed, 2 bitstream errors".
std::string ThumbnailWhy(const nlohmann::json& frame);

class ThumbnailCollector {
public:
    explicit ThumbnailCollector(size_t count = 4, int64_t spacing = 50);
    // A frame (offered in increasing order of n, each once): its record in the report and
    // its bytes, kept as the next frame's predecessor and copied while it may be shown.
    // Takes the bytes: `bytes` is left holding others.
    void Offer(const nlohmann::json& frame, std::vector<uint8_t>* bytes);
    void Offer(const nlohmann::json& frame, const uint8_t* data, size_t size);
    // A frame with nothing to show (score 0): its bytes only as the next one's predecessor.
    void Pass(int64_t n, std::vector<uint8_t>* bytes);
    // Decodes the kept frames, worst first; `threads` per decode (0: all).
    std::vector<Thumbnail> Decode(int threads) const;
    size_t Kept() const { return kept_.size(); }

private:
    struct Candidate {
        int64_t frame;
        double score;
        std::string timecode, why;
        std::vector<uint8_t> data, previous;  // previous is empty when frame - 1 was not offered
    };
    size_t count_;
    int64_t spacing_;
    std::vector<Candidate> kept_;
    std::vector<uint8_t> previous_;
    int64_t previousFrame_ = -2;
};

// One decoded picture of a frame as a PNG file (8-bit RGB); empty when it did not decode.
std::string EncodePng(const uint8_t* bgr, int width, int height);

}  // namespace difkit_support
