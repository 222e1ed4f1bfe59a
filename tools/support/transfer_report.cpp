// SPDX-License-Identifier: BSD-2-Clause
#include "support/transfer_report.h"

#include <cstdio>
#include <string>

namespace difkit_support {

using nlohmann::json;

namespace {

const char* const kSectionKeys[difkit::DV_SECTION_TYPES] = {"header", "subcode", "vaux", "audio", "video"};

std::string Plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void Row(const char* key, const std::string& value) { std::printf("%-16s %s\n", key, value.c_str()); }

constexpr size_t kTextLines = 20;  // listed per kind in the text report

}  // namespace

json BlocksJson(const FrameBlocks& b) {
    json seq = json::array();
    for (size_t i = 0; i < b.perSequence.size(); ++i) {
        const difkit::DVSequenceBlocks& e = b.perSequence[i];
        json missing = json::object();
        bool any = e.repeated || e.wrongId;
        for (int t = 0; t < difkit::DV_SECTION_TYPES; ++t) {
            missing[kSectionKeys[t]] = e.missing[t];
            any = any || e.missing[t];
        }
        if (!any) continue;
        const int per = b.sequencesPerChannel > 0 ? b.sequencesPerChannel : 1;
        seq.push_back(json{{"channel", static_cast<int>(i) / per},
                           {"sequence", static_cast<int>(i) % per},
                           {"missing", missing},
                           {"repeated", e.repeated},
                           {"wrong_id", e.wrongId}});
    }
    return json{{"total", b.blocks},
                {"present", b.present},
                {"missing", b.missing},
                {"repeated", b.repeated},
                {"wrong_id", b.wrongId},
                {"stray", b.stray},
                {"filled", json{{"header", b.headerFilled}, {"subcode", b.subcodeFilled}, {"vaux", b.vauxFilled}}},
                {"sequences", seq}};
}

void TransferList::Add(int64_t index, const Frame& f) {
    for (const auto& span : f.junk) {
        if (spans_.size() >= kMaxListed) {
            spansCut_ = true;
            break;
        }
        spans_.push_back({span.offset, span.length, index});
    }
    if (f.lostBefore) {
        if (lost_.size() < kMaxListed) lost_.push_back({index, f.lostBefore});
        else lostCut_ = true;
    }
    if (f.Incomplete()) {
        if (partial_.size() < kMaxListed)
            partial_.push_back(
                {index, f.offset, f.blocks.blocks, f.blocks.missing, f.blocks.repeated, f.blocks.wrongId, f.truncated});
        else partialCut_ = true;
    }
}

std::vector<TransferList::Span> TransferList::Spans(const InputTotals& totals) const {
    std::vector<Span> all = spans_;
    for (const auto& span : totals.trailingSpans) {
        if (all.size() >= kMaxListed) break;
        all.push_back({span.offset, span.length, -1});
    }
    return all;
}

void TransferList::ToJson(const InputTotals& totals, json* j) const {
    const std::vector<Span> spans = Spans(totals);
    (*j)["junk"] =
        json{{"spans", totals.junkSpans}, {"bytes", totals.junkBytes}, {"trailing_bytes", totals.trailingJunk}};
    json list = json::array();
    for (const auto& s : spans)
        list.push_back(json{{"offset", s.offset == UINT64_MAX ? json(nullptr) : json(s.offset)},
                            {"length", s.length},
                            {"before_frame", s.beforeFrame < 0 ? json(nullptr) : json(s.beforeFrame)}});
    (*j)["junk_spans"] = list;
    (*j)["junk_spans_truncated"] = spansCut_ || spans.size() < spans_.size() + totals.trailingSpans.size();
    json lost = json::array();
    for (const auto& l : lost_) lost.push_back(json{{"before_frame", l.beforeFrame}, {"frames", l.frames}});
    if (totals.lostAfter) lost.push_back(json{{"before_frame", nullptr}, {"frames", totals.lostAfter}});
    (*j)["lost"] = lost;
    (*j)["lost_truncated"] = lostCut_;
    json partial = json::array();
    for (const auto& p : partial_)
        partial.push_back(
            json{{"frame", p.frame},
                 {"offset", p.offset == UINT64_MAX ? json(nullptr) : json(p.offset)},
                 {"blocks",
                  json{{"total", p.blocks}, {"missing", p.missing}, {"repeated", p.repeated}, {"wrong_id", p.wrongId}}},
                 {"truncated", p.truncated}});
    (*j)["incomplete"] = partial;
    (*j)["incomplete_truncated"] = partialCut_;
}

void TransferList::PrintText(const InputTotals& totals, uint64_t lost) const {
    const std::vector<Span> spans = Spans(totals);
    Row("junk:", totals.junkSpans
                     ? Plural(totals.junkBytes, "byte", "bytes") + " in " + Plural(totals.junkSpans, "span", "spans")
                     : "none");
    for (size_t i = 0; i < spans.size() && i < kTextLines; ++i) {
        const Span& s = spans[i];
        const std::string at = s.offset == UINT64_MAX ? "" : "offset " + std::to_string(s.offset) + ": ";
        Row("", "  " + at + Plural(s.length, "byte", "bytes") +
                    (s.beforeFrame < 0 ? " after the last frame" : " before frame " + std::to_string(s.beforeFrame)));
    }
    if (totals.junkSpans > kTextLines) Row("", "  ... " + std::to_string(totals.junkSpans - kTextLines) + " more");
    Row("lost frames:", std::to_string(lost));
    for (size_t i = 0; i < lost_.size() && i < kTextLines; ++i)
        Row("", "  " + Plural(lost_[i].frames, "frame", "frames") + " before frame " +
                    std::to_string(lost_[i].beforeFrame));
    if (totals.lostAfter) Row("", "  " + Plural(totals.lostAfter, "frame", "frames") + " after the last frame");
    Row("incomplete:",
        partial_.empty() ? "none" : Plural(partial_.size(), "frame", "frames") + (partialCut_ ? "+" : ""));
    for (size_t i = 0; i < partial_.size() && i < kTextLines; ++i) {
        const Partial& p = partial_[i];
        std::string line = "  frame " + std::to_string(p.frame) + ": " + std::to_string(p.missing) + " of " +
                           std::to_string(p.blocks) + " blocks missing";
        if (p.repeated) line += ", " + std::to_string(p.repeated) + " repeated";
        if (p.wrongId) line += ", " + std::to_string(p.wrongId) + " with a corrupted ID";
        if (p.truncated) line += " (the input ends inside it)";
        Row("", line);
    }
    if (partial_.size() > kTextLines) Row("", "  ... " + std::to_string(partial_.size() - kTextLines) + " more");
}

}  // namespace difkit_support
