// SPDX-License-Identifier: BSD-2-Clause
// The report page's writer: a well-formed page that reaches for nothing outside itself,
// escapes what the report holds, carries the report's figures and a timeline that decodes
// back to the frames; and the worst frames' pictures.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "html/page_checks.h"
#include "html/sample_report.h"
#include "support/qc_page/base64.h"
#include "support/qc_page/report_page.h"
#include "support/qc_page/thumbnails.h"
#include "support/qc_page/timeline_data.h"
#include "support/damage_fixtures.h"
#include "support/fixtures.h"

namespace {

using difkit_support::HtmlReportPage;
using nlohmann::json;

std::vector<uint8_t> FromBase64(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (const char c : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* p = c ? std::strchr(digits, c) : nullptr;
        if (!p) continue;
        acc = (acc << 6) | static_cast<uint32_t>(p - digits);
        if ((bits += 6) >= 8) out.push_back(static_cast<uint8_t>(acc >> (bits -= 8)));
    }
    return out;
}

// The sample report the page's tests use is a valid report (Debian's python3-jsonschema).
TEST(HtmlReport, SampleReportMeetsTheSchema) {
    if (difkit_test::RunCommand("/usr/bin/python3 -c 'import jsonschema' 2>/dev/null") != 0)
        GTEST_SKIP() << "/usr/bin/python3 lacks jsonschema (Debian: python3-jsonschema)";
    const std::string dir = difkit_test::MakeTempDir("difkit_html_schema");
    std::ofstream(dir + "/report.json") << difkit_test::SampleReport({1000}).dump();
    std::ofstream(dir + "/check.py") << "import json,sys,jsonschema\n"
                                        "s=json.load(open(sys.argv[1]));d=json.load(open(sys.argv[2]))\n"
                                        "for e in jsonschema.Draft202012Validator(s).iter_errors(d):\n"
                                        "    print(list(e.absolute_path), e.message[:200])\n";
    std::string out;
    EXPECT_EQ(
        difkit_test::RunCommand(
            "/usr/bin/python3 '" + dir + "/check.py' '" DIFKIT_QC_SCHEMA "' '" + dir + "/report.json' 2>&1", &out),
        0);
    EXPECT_EQ(out, "");
    difkit_test::RunCommand("rm -rf '" + dir + "'");
}

TEST(HtmlReport, Base64MatchesTheStandardVectors) {
    const std::pair<const char*, const char*> kCases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : kCases) EXPECT_EQ(difkit_support::Base64(c.first), c.second) << c.first;
}

// Pages of every kind of report are well formed and self-contained.
TEST(HtmlReport, PagesAreWellFormedAndSelfContained) {
    json interrupted = difkit_test::SampleReport({1000});
    interrupted["complete"] = false;
    json breakText = difkit_test::SampleReport({1000});
    breakText["breaks"][0]["from"] = "</script><script>alert(1)</script>";
    breakText["recordings"][0]["first_timecode"] = "<b>";
    const std::pair<const char*, json> kReports[] = {
        {"sample", difkit_test::SampleReport({1200})},
        {"interrupted", interrupted},
        {"hostile strings", breakText},
        {"no frames", json{{"schema_version", 1}, {"frame_count", 0}, {"frames", json::array()}}},
        {"not a report", json::array({1, 2})},
        {"wrong types", json{{"frames", "x"}, {"totals", 3}, {"recordings", json::array({"a"})}, {"breaks", 1}}},
    };
    for (const auto& r : kReports) {
        const std::string page = HtmlReportPage(r.second, {});
        EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u) << r.first;
        EXPECT_EQ(difkit_test::HtmlNestingError(page), "") << r.first;
        EXPECT_EQ(difkit_test::ExternalReference(page), "") << r.first;
        EXPECT_EQ(page.find("<script>alert"), std::string::npos) << r.first;
    }
    EXPECT_NE(HtmlReportPage(interrupted, {}).find("id=\"incomplete-scan\""), std::string::npos);
}

TEST(HtmlReport, EscapesTheFileName) {
    EXPECT_EQ(difkit_support::HtmlEscape("a<b>&\"c\"'d"), "a&lt;b&gt;&amp;&quot;c&quot;&#39;d");
    const std::string page = HtmlReportPage(difkit_test::SampleReport({1000}), {});
    EXPECT_EQ(page.find("<Sample>"), std::string::npos);
    const size_t raw = page.find("\"tape\" 1.dv");
    EXPECT_EQ(raw, std::string::npos) << page.substr(raw - std::min<size_t>(raw, 80), 160);
    EXPECT_NE(page.find("/tapes/&lt;Sample&gt; &amp; &quot;tape&quot; 1.dv"), std::string::npos);
    EXPECT_NE(page.find("<title>QC: &lt;Sample&gt; &amp; &quot;tape&quot; 1.dv</title>"), std::string::npos);
}

// The figures of the report, where the page shows them.
TEST(HtmlReport, ShowsTheReportsFigures) {
    const json report = difkit_test::SampleReport({2000});
    const std::string page = HtmlReportPage(report, {});
    const json& t = report["totals"];
    for (const char* key : {"clean_frames", "deck_concealed_frames", "damaged_frames", "incomplete_frames",
                            "bitstream_errors", "audio_error_samples", "lost_frames"}) {
        const std::string tile =
            "data-total=\"" + std::string(key) + "\" data-value=\"" + std::to_string(t[key].get<int64_t>()) + "\"";
        EXPECT_NE(page.find(tile), std::string::npos) << tile;
    }
    EXPECT_NE(page.find("id=\"verdict\" data-verdict=\"incomplete\""), std::string::npos);
    EXPECT_NE(page.find("id=\"cause\" data-cause=\"tape\""), std::string::npos);
    EXPECT_NE(page.find("id=\"recordings\" data-count=\"2\""), std::string::npos);
    EXPECT_NE(page.find("id=\"breaks\" data-count=\"" + std::to_string(report["breaks"].size()) + "\""),
              std::string::npos);
    EXPECT_NE(page.find("id=\"frame-count\" data-value=\"2000\""), std::string::npos);
    EXPECT_NE(page.find("<tr data-first=\"1000\" data-last=\"1999\" data-verdict=\"incomplete\">"), std::string::npos);
}

// The timeline decodes back to the frames: every frame with something to show is listed
// with its verdict and per-sequence counts, the rest is left out, and time code runs start
// exactly where the time code jumps.
TEST(HtmlTimeline, DecodesBackToTheFrames) {
    const difkit_test::SampleStory story{3000};
    const json report = difkit_test::SampleReport(story);
    const json data = difkit_support::TimelineData(report);
    ASSERT_EQ(data["sequences"], 12);
    ASSERT_EQ(data["channels"], 2);
    EXPECT_EQ(data["frames"], 3000);
    EXPECT_EQ(data["sequenceMacroblocks"], 135);
    EXPECT_DOUBLE_EQ(data["frameSeconds"].get<double>(), 0.04);
    const std::vector<uint8_t> left = FromBase64(data["left"]), deck = FromBase64(data["deck"]);
    const std::string verdicts = data["verdict"];
    const size_t listed = data["list"].size();
    ASSERT_EQ(left.size(), listed * 12);
    ASSERT_EQ(deck.size(), listed * 12);
    ASSERT_EQ(verdicts.size(), listed);
    ASSERT_EQ(data["audio"].size(), listed * 2);
    std::vector<int64_t> at(3000, -1);
    int64_t n = 0;
    for (size_t i = 0; i < listed; ++i) at[static_cast<size_t>(n += data["list"][i].get<int64_t>())] = int64_t(i);
    static const char* const kWords[] = {"clean", "deck-concealed", "damaged", "incomplete"};
    for (const json& f : report["frames"]) {
        const int64_t i = at[f["n"].get<size_t>()];
        if (f["verdict"] == "clean") {
            if (i >= 0) {
                EXPECT_NE(data["flags"][i].get<int>() | data["packs"][i].get<int>(), 0) << f["n"];
            }
            continue;
        }
        ASSERT_GE(i, 0) << "frame " << f["n"] << " not listed";
        EXPECT_EQ(f["verdict"], kWords[verdicts[static_cast<size_t>(i)] - '0']);
        for (size_t s = 0; s < 12; ++s) {
            EXPECT_EQ(left[size_t(i) * 12 + s], f["video"]["sequences"][s]["left_out"]) << f["n"] << " seq " << s;
            EXPECT_EQ(deck[size_t(i) * 12 + s], f["video"]["sequences"][s]["deck_concealed"]);
        }
        EXPECT_EQ(data["bits"][i], f["bitstream_errors"]["count"]);
        EXPECT_EQ(data["audio"][i * 2 + 1], f["audio"]["channels"][1]["error_samples"]);
        EXPECT_EQ(data["blocks"][i], f["blocks"]["missing"]);
    }
    EXPECT_LT(listed, 400u) << "clean frames should not be listed";
    EXPECT_EQ(data["tc"], json::parse(R"([[0,"00:00:00:00"],[1500,"01:00:00:00"],[2250,"00:00:00:00"],
                                          [2407,"00:00:06:10"]])"));
    EXPECT_EQ(data["rt"][0], json::parse(R"([0,"2024-05-01 10:00:00"])"));
    EXPECT_EQ(data["rt"][60], json::parse(R"([1500,"2024-06-12 15:30:00"])"));
    EXPECT_EQ(data["breaks"].size(), report["breaks"].size());
    EXPECT_EQ(data["recordings"], json::parse("[[0,1499,2,0],[1500,2999,3,1]]"));
}

// Frame by frame gives the same timeline as the whole report, also when a frame has fewer
// sequences or channels than the most any frame has, and quiet frames added without a record.
TEST(HtmlTimeline, FrameByFrameEqualsWhole) {
    json report = difkit_test::SampleReport({1500});
    json& odd = report["frames"][150];  // a damaged frame, made short
    odd["video"]["sequences"].erase(11);
    odd["audio"]["channels"].erase(1);
    difkit_support::TimelineBuilder builder, quiet;
    for (const json& f : report["frames"]) {
        builder.AddFrame(f);
        const json& tc = f["timecode"];
        if (f["verdict"] == "clean" && !tc["nonconsecutive"] && !f["rec_start"] && !f["rec_end"] &&
            f["missing_packs"].empty() && !f["recording_time"]["nonconsecutive"])
            quiet.AddQuietFrame(f["n"], f["pts"], f["type"], tc["value"], f["recording_date"]["value"],
                                f["recording_time"]["value"]);
        else quiet.AddFrame(f);
    }
    const json whole = difkit_support::TimelineData(report);
    EXPECT_EQ(builder.Finish(report), whole);
    EXPECT_EQ(quiet.Finish(report), whole);
    EXPECT_EQ(whole["sequences"], 12);
    EXPECT_EQ(FromBase64(whole["left"]).size(), whole["list"].size() * 12);
    EXPECT_EQ(whole["audio"].size(), whole["list"].size() * 2);
}

json ScoredFrame(int64_t n, int leftOut) {
    return json{{"n", n}, {"type", "DV25 4:2:0 625/50"}, {"video", {{"left_out", leftOut}, {"macroblocks", 1620}}}};
}

// The collector keeps the worst frames, one per stretch of `spacing` frames, each with the
// frame before it; frames of unknown type or without damage never.
TEST(HtmlThumbnails, KeepsTheWorstFramesApart) {
    difkit_support::ThumbnailCollector c(3, 10);
    const uint8_t byte = 0;
    const std::pair<int64_t, int> kOffers[] = {{5, 10}, {6, 50},  {8, 20}, {30, 5},
                                               {31, 0}, {60, 40}, {90, 7}, {200, 45}};
    for (const auto& o : kOffers) c.Offer(ScoredFrame(o.first, o.second), &byte, 1);
    json unknown = ScoredFrame(300, 1000);
    unknown["type"] = nullptr;
    c.Offer(unknown, &byte, 1);
    const std::vector<difkit_support::Thumbnail> t = c.Decode(1);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].frame, 6);  // 50 beat 10 and 20 nearby
    EXPECT_EQ(t[1].frame, 200);
    EXPECT_EQ(t[2].frame, 60);
    EXPECT_EQ(t[0].why, "50 of 1,620 macroblocks left out");
}

// RGB pixels of a PNG file.
std::vector<uint8_t> PngPixels(const std::string& file, int* w, int* h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return {};
    *w = static_cast<int>(image.width), *h = static_cast<int>(image.height);
    return px;
}

// A damaged frame after a clean one: as decoded it has black holes, concealed it has none
// (the frame before fills them), highlighted they are magenta (the clip has some magenta of
// its own).
TEST(HtmlThumbnails, DecodesTheThreeViewsAtHalfSize) {
    std::vector<uint8_t> before = difkit_test::FixtureFrame("sd625_420.dv", 144000, 0);
    std::vector<uint8_t> frame = difkit_test::FixtureFrame("sd625_420.dv", 144000, 1);
    ASSERT_FALSE(frame.empty());
    difkit_test::DamageSegments(&frame, 12, 3, 9);
    difkit_support::ThumbnailCollector c;
    json record = ScoredFrame(1, 100);
    record["timecode"] = {{"value", "00:00:00:01"}};
    c.Offer(ScoredFrame(0, 0), before.data(), before.size());
    c.Offer(record, frame.data(), frame.size());
    const std::vector<difkit_support::Thumbnail> t = c.Decode(2);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].timecode, "00:00:00:01");
    EXPECT_EQ(t[0].width, 360);
    EXPECT_EQ(t[0].height, 288);
    int w = 0, h = 0;
    const auto count = [&](const std::string& png, bool (*pick)(const uint8_t*)) {
        const std::vector<uint8_t> px = PngPixels(png, &w, &h);
        EXPECT_EQ(w * h, 360 * 288);
        size_t n = 0;
        for (size_t i = 0; i + 2 < px.size(); i += 3) n += pick(&px[i]);
        return n;
    };
    const auto black = [](const uint8_t* p) { return p[0] < 8 && p[1] < 8 && p[2] < 8; };
    const auto magenta = [](const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] > 200; };
    const size_t holes = count(t[0].decoded, black);
    EXPECT_GT(holes, 360u * 288 / 50);
    EXPECT_LT(count(t[0].concealed, black), holes / 10);
    EXPECT_GT(count(t[0].highlighted, magenta), count(t[0].decoded, magenta) + holes / 4);
    const std::string page = HtmlReportPage(difkit_test::SampleReport({1000}), t);
    EXPECT_EQ(difkit_test::ExternalReference(page), "");
    EXPECT_NE(page.find("<img alt=\"frame 1, concealed\" width=\"360\" height=\"288\" src=\"data:image/png;base64,"),
              std::string::npos);
}

}  // namespace
