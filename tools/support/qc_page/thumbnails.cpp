// SPDX-License-Identifier: BSD-2-Clause
#include "support/qc_page/thumbnails.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>

#include "support/qc_page/report_json.h"
#include "support/decode_settings.h"
#include "support/frame_desc.h"
#include "support/output_format.h"
#include "support/picture_decoder.h"

namespace difkit_support {

using namespace report_json;

double ThumbnailScore(const nlohmann::json& frame) {
    if (!Member(frame, "type").is_string()) return 0;  // nothing to decode a picture from
    const nlohmann::json& video = Member(frame, "video");
    const nlohmann::json& sta = Member(video, "sta");
    const int64_t deck = Int(sta, "previous_frame") + Int(sta, "next_frame") + Int(sta, "unspecified");
    return static_cast<double>(Int(video, "left_out") + Int(Member(frame, "bitstream_errors"), "macroblocks")) +
           0.25 * static_cast<double>(deck);
}

ThumbnailCollector::ThumbnailCollector(size_t count, int64_t spacing) : count_(count), spacing_(spacing) {}

std::string ThumbnailWhy(const nlohmann::json& frame) {
    const nlohmann::json& video = Member(frame, "video");
    const nlohmann::json& sta = Member(video, "sta");
    const int64_t deck = Int(sta, "previous_frame") + Int(sta, "next_frame") + Int(sta, "unspecified");
    const int64_t bits = Int(Member(frame, "bitstream_errors"), "count");
    std::string s =
        Grouped(Int(video, "left_out")) + " of " + Grouped(Int(video, "macroblocks")) + " macroblocks left out";
    if (deck) s += ", " + Grouped(deck) + " deck-concealed";
    if (bits) s += ", " + Grouped(bits) + " bitstream errors";
    if (Flag(video, "full_conceal")) s += "; the whole picture concealed";
    return s;
}

void ThumbnailCollector::Offer(const nlohmann::json& frame, const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    Offer(frame, &bytes);
}

void ThumbnailCollector::Offer(const nlohmann::json& frame, std::vector<uint8_t>* bytes) {
    const int64_t n = Int(frame, "n");
    const double score = ThumbnailScore(frame);
    if (score > 0 && count_ > 0) {
        // Kept frames lie at least `spacing` apart: a frame near a better one is not taken,
        // and one that is taken replaces its worse neighbours.
        bool beaten = false;
        for (const Candidate& k : kept_) beaten = beaten || (n - k.frame < spacing_ && k.score >= score);
        if (!beaten) {
            kept_.erase(
                std::remove_if(kept_.begin(), kept_.end(), [&](const Candidate& k) { return n - k.frame < spacing_; }),
                kept_.end());
            auto weakest = std::min_element(kept_.begin(), kept_.end(),
                                            [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
            Candidate* slot = nullptr;
            if (kept_.size() < count_) slot = &kept_.emplace_back();
            else if (weakest->score < score) slot = &*weakest;
            if (slot) {
                slot->frame = n;
                slot->score = score;
                slot->timecode = Text(Member(frame, "timecode"), "value");
                slot->why = ThumbnailWhy(frame);
                slot->data = *bytes;
                if (previousFrame_ == n - 1) slot->previous = previous_;
                else slot->previous.clear();
            }
        }
    }
    Pass(n, bytes);
}

void ThumbnailCollector::Pass(int64_t n, std::vector<uint8_t>* bytes) {
    previous_.swap(*bytes);
    previousFrame_ = n;
}

namespace {

void AppendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

void FlushNothing(png_structp) {}

// The picture a decoder holds, as PNG; empty when it wrote none.
std::string PictureToPng(const PictureDecoder& d) {
    if (!d.Written()) return {};
    return EncodePng(d.Picture().data(), d.Width(), d.Height());
}

}  // namespace

std::string EncodePng(const uint8_t* bgr, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    std::string out;
    std::vector<uint8_t> line(static_cast<size_t>(width) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendPng, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = bgr + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x)
            line[3 * x] = src[3 * x + 2], line[3 * x + 1] = src[3 * x + 1], line[3 * x + 2] = src[3 * x];
        png_write_row(png, line.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<Thumbnail> ThumbnailCollector::Decode(int threads) const {
    std::vector<const Candidate*> order;
    for (const Candidate& k : kept_) order.push_back(&k);
    std::sort(order.begin(), order.end(), [](const Candidate* a, const Candidate* b) {
        return a->score != b->score ? a->score > b->score : a->frame < b->frame;
    });
    DecodeSettings settings;
    settings.half = true;
    settings.threads = threads;
    const OutputFormat& bgr = *FindFormat("BGR3");
    std::vector<Thumbnail> out;
    for (const Candidate* k : order) {
        const uint32_t size = static_cast<uint32_t>(k->data.size());
        const FrameDesc desc = DescribeFrame(k->data.data(), size);
        Thumbnail t;
        t.frame = k->frame;
        t.timecode = k->timecode.empty() ? desc.TimecodeText() : k->timecode;
        t.why = k->why;
        if (desc.known) {
            // A fresh decoder per picture: what it leaves out stays black.
            PictureDecoder plain(bgr, settings);
            plain.Decode(k->data.data(), size, desc);
            t.width = plain.Width(), t.height = plain.Height();
            // Nothing decodable (every macroblock damaged) shows as the black it leaves.
            t.decoded = EncodePng(plain.Picture().data(), plain.Width(), plain.Height());
            settings.conceal = difkit::DVConcealMode::Previous;
            PictureDecoder concealed(bgr, settings);
            if (!k->previous.empty()) {
                const uint32_t before = static_cast<uint32_t>(k->previous.size());
                concealed.Decode(k->previous.data(), before, DescribeFrame(k->previous.data(), before));
            }
            concealed.Decode(k->data.data(), size, desc);
            t.concealed = PictureToPng(concealed);
            settings.conceal = difkit::DVConcealMode::Highlight;
            PictureDecoder highlighted(bgr, settings);
            highlighted.Decode(k->data.data(), size, desc);
            t.highlighted = PictureToPng(highlighted);
            settings.conceal = difkit::DVConcealMode::Off;
        }
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace difkit_support
