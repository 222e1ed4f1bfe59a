// SPDX-License-Identifier: BSD-2-Clause
// The report page in a real browser: headless Chromium loads it with no script error or
// console error, the DOM holds the report's counts (the script's own reading of the
// timeline data included), the readout tells a frame's story, and screenshots are kept
// in the build tree (DIFKIT_HTML_OUT). Skipped when `chromium` is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "html/page_checks.h"
#include "html/sample_report.h"
#include "support/qc_page/report_page.h"
#include "support/qc_page/thumbnails.h"
#include "support/qc_page/timeline_data.h"
#include "support/damage_fixtures.h"
#include "support/cli_fixture.h"
#include "support/fixtures.h"
#include "support/qc_story.h"

namespace {

using nlohmann::json;

bool HaveChromium() { return difkit_test::RunCommand("command -v chromium >/dev/null 2>&1") == 0; }

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

// Runs headless Chromium on `page` (a file; `hash` appended to its URL) with `extra`
// arguments; returns its standard output (the DOM with --dump-dom).
std::string Chromium(const std::string& page, const std::string& hash, const std::string& extra) {
    const std::string profile = difkit_test::MakeTempDir("difkit_chromium");
    std::string cmd =
        "chromium --headless --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync "
        "--hide-scrollbars --virtual-time-budget=15000 --user-data-dir=" +
        profile + " ";
    if (geteuid() == 0) cmd += "--no-sandbox ";
    cmd += extra + " 'file://" + page + hash + "' 2>" + profile + "/stderr.txt";
    std::string out;
    const int status = difkit_test::RunCommand(cmd, &out);
    std::ifstream err(profile + "/stderr.txt");
    const std::string log((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << cmd << "\n" << log;
    // Console messages reach the log as CONSOLE lines: the page must make none that are errors.
    EXPECT_EQ(log.find("Uncaught"), std::string::npos) << log;
    difkit_test::RunCommand("rm -rf '" + profile + "'");
    return out;
}

// The value of attribute `name` on the element whose opening tag contains `marker`.
std::string Attribute(const std::string& dom, const std::string& marker, const std::string& name) {
    const size_t at = dom.find(marker);
    if (at == std::string::npos) return "(no " + marker + ")";
    const size_t open = dom.rfind('<', at), close = dom.find('>', at);
    const std::string tag = dom.substr(open, close - open);
    const std::string key = " " + name + "=\"";
    const size_t value = tag.find(key);
    if (value == std::string::npos) return "(no " + name + ")";
    const size_t begin = value + key.size(), end = tag.find('"', begin);
    return end == std::string::npos ? "(no " + name + ")" : tag.substr(begin, end - begin);
}

std::string Readout(const std::string& dom) {
    const size_t at = dom.find("id=\"readout\"");
    if (at == std::string::npos) return "";
    const size_t start = dom.find('>', at) + 1;
    return dom.substr(start, dom.find("</div>", start) - start);
}

std::string Dir() {
    difkit_test::RunCommand("mkdir -p '" DIFKIT_HTML_OUT "'");
    return DIFKIT_HTML_OUT;
}

// Checks a loaded page's DOM against the report it was made from.
void ExpectCounts(const std::string& dom, const json& report) {
    const json& t = report["totals"];
    EXPECT_EQ(Attribute(dom, "<html", "data-errors"), "0");
    EXPECT_EQ(Attribute(dom, "<html", "data-ready"), "1");
    EXPECT_EQ(Attribute(dom, "id=\"frame-count\"", "data-value"), std::to_string(report["frame_count"].get<int>()));
    EXPECT_EQ(Attribute(dom, "id=\"verdict\"", "data-verdict"), report["verdict"].get<std::string>());
    EXPECT_EQ(Attribute(dom, "id=\"recordings\"", "data-count"), std::to_string(report["recordings"].size()));
    EXPECT_EQ(Attribute(dom, "id=\"breaks\"", "data-count"), std::to_string(report["breaks"].size()));
    for (const char* key : {"damaged_frames", "deck_concealed_frames", "incomplete_frames", "lost_frames"})
        EXPECT_EQ(Attribute(dom, std::string("data-total=\"") + key + "\"", "data-value"),
                  std::to_string(t[key].get<int64_t>()))
            << key;
    // What the script decoded from the timeline data.
    EXPECT_EQ(Attribute(dom, "id=\"timeline\"", "data-frames"), std::to_string(report["frame_count"].get<int>()));
    EXPECT_EQ(Attribute(dom, "id=\"timeline\"", "data-damaged-frames"), std::to_string(t["damaged_frames"].get<int>()));
    EXPECT_EQ(Attribute(dom, "id=\"timeline\"", "data-deck-concealed-frames"),
              std::to_string(t["deck_concealed_frames"].get<int>()));
    EXPECT_EQ(Attribute(dom, "id=\"timeline\"", "data-incomplete-frames"),
              std::to_string(t["incomplete_frames"].get<int>()));
    EXPECT_EQ(Attribute(dom, "id=\"timeline\"", "data-breaks"), std::to_string(report["breaks"].size()));
    EXPECT_EQ(Attribute(dom, "id=\"timeline\"", "data-recordings"), std::to_string(report["recordings"].size()));
}

// The worst frames' pictures from the committed clip: frame 1 damaged after a clean frame 0.
std::vector<difkit_support::Thumbnail> ClipThumbnails(int64_t at) {
    std::vector<uint8_t> before = difkit_test::FixtureFrame("sd625_420.dv", 144000, 0);
    std::vector<uint8_t> frame = difkit_test::FixtureFrame("sd625_420.dv", 144000, 1);
    difkit_test::DamageSegments(&frame, 12, 2, 7);
    const difkit_test::SampleStory story{3000};
    difkit_support::ThumbnailCollector c;
    c.Offer(difkit_test::SampleFrame(story, at - 1), before.data(), before.size());
    c.Offer(difkit_test::SampleFrame(story, at), frame.data(), frame.size());
    return c.Decode(0);
}

class HtmlBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveChromium()) GTEST_SKIP() << "chromium not installed (Debian: apt-get install chromium)";
    }
};

TEST_F(HtmlBrowser, SampleTapeLoadsCleanlyWithItsCounts) {
    const difkit_test::SampleStory story{3000};
    const json report = difkit_test::SampleReport(story);
    const std::string path = Dir() + "/sample.html";
    WriteFile(path, difkit_support::HtmlReportPage(report, ClipThumbnails(story.full())));
    ExpectCounts(Chromium(path, "", "--dump-dom"), report);
    Chromium(path, "", "--screenshot=" + Dir() + "/sample.png --window-size=1400,2200");
    Chromium(path, "", "--force-dark-mode --screenshot=" + Dir() + "/sample-dark.png --window-size=1400,1100");
}

// A frame named in the address: the readout gives its time code (counted on from the run's
// start by the script), its damage and its breaks.
TEST_F(HtmlBrowser, ReadoutTellsAFramesStory) {
    const difkit_test::SampleStory story{3000};
    const json report = difkit_test::SampleReport(story);
    const std::string path = Dir() + "/readout.html";
    WriteFile(path, difkit_support::HtmlReportPage(report, {}));
    const struct {
        int64_t frame;
        std::vector<std::string> says;
    } kCases[] = {
        {story.head(), {"frame 300", "00:00:12:00", "<b>120</b> macroblocks left out", "seq 0: 20", "damaged"}},
        {story.reset() + 50, {"00:00:02:00", "recorded 2024-06-12 15:30:32", "recording #1", "nothing to report"}},
        {story.reset(), {"time code reset 01:00:29:24 → 00:00:00:00", "time code not consecutive"}},
        {story.lost(), {"lost frames (3 before this frame)", "150 blocks missing", "incomplete"}},
        {story.bits(), {"3 bitstream errors"}},
    };
    for (const auto& c : kCases) {
        const std::string dom = Chromium(path, "#frame=" + std::to_string(c.frame), "--dump-dom");
        EXPECT_EQ(Attribute(dom, "<html", "data-errors"), "0");
        const std::string readout = Readout(dom);
        for (const std::string& s : c.says) EXPECT_NE(readout.find(s), std::string::npos) << s << " in " << readout;
    }
    Chromium(path, "#frame=" + std::to_string(story.head()),
             "--screenshot=" + Dir() + "/readout.png --window-size=1400,900");
}

// End to end: `difkit scan --html` on a constructed file, its page against its own JSON
// report (--report in the same run).
TEST_F(HtmlBrowser, ScanWritesThePageOfItsReport) {
    if (difkit_test::CliPath().empty()) GTEST_SKIP() << "the difkit tool is not built";
    std::vector<difkit_test::StoryFrame> frames = difkit_test::StoryFrames(400);
    difkit_test::SetMarkers(&frames[0], true, false);
    difkit_test::SetMarkers(&frames[199], false, true);
    difkit_test::SetMarkers(&frames[200], true, false);
    for (int i = 200; i < 400; ++i) difkit_test::SetTimecodeFrames(&frames[static_cast<size_t>(i)], 90000 + i);
    for (int i = 50; i < 56; ++i) difkit_test::DamageSequences(&frames[static_cast<size_t>(i)], 12, 0, 2);
    difkit_test::ScribbleVideo(&frames[120], 7, 30);
    difkit_test::SetAllSta(&frames[300], 0xF);
    difkit_test::RemoveVauxPack(&frames[250], 0x61);
    const std::string dir = Dir(), dv = dir + "/story.dv", page = dir + "/story.html", reportPath = dir + "/story.json";
    {
        const std::vector<uint8_t> bytes = difkit_test::Concat(frames);
        WriteFile(dv, std::string(bytes.begin(), bytes.end()));
    }
    const int status = difkit_test::RunCommand("'" + difkit_test::CliPath() + "' scan -q '" + dv + "' --html '" + page +
                                               "' --report '" + reportPath + "' >/dev/null");
    EXPECT_EQ(status, 3) << "damage found";
    std::ifstream in(reportPath);
    const json report = json::parse(in);
    ASSERT_EQ(report["frame_count"], 400);
    ASSERT_EQ(report["recordings"].size(), 2u);
    ExpectCounts(Chromium(page, "", "--dump-dom"), report);
    const std::string dom = Chromium(page, "#frame=120", "--dump-dom");
    const std::string bits = std::to_string(report["frames"][120]["bitstream_errors"]["count"].get<int>());
    EXPECT_NE(Readout(dom).find(">" + bits + " bitstream errors"), std::string::npos) << bits << " in " << Readout(dom);
    EXPECT_NE(dom.find("<article class=\"thumb\" data-frame=\"300\">"), std::string::npos) << "the worst frame";
    Chromium(page, "", "--screenshot=" + dir + "/story.png --window-size=1400,2400");
}

// Reports at the edges load without a script error: no frames, an interrupted scan, only
// the notable frames; a range in the address shows those frames.
TEST_F(HtmlBrowser, EdgeReportsLoadCleanly) {
    json empty = difkit_test::SampleReport({1000});
    empty["frames"] = json::array();
    empty["frame_count"] = 0;
    empty["recordings"] = json::array();
    empty["breaks"] = json::array();
    json interrupted = difkit_test::SampleReport({1000});
    interrupted["complete"] = false;
    json notable = difkit_test::SampleReport({3000});
    json kept = json::array();
    for (const json& f : notable["frames"])
        if (f["verdict"] != "clean" || f["rec_start"] || f["rec_end"] || f["timecode"]["nonconsecutive"])
            kept.push_back(f);
    notable["frames"] = kept;
    notable["notable_only"] = true;
    const std::pair<const char*, json> kReports[] = {
        {"empty", empty}, {"interrupted", interrupted}, {"notable", notable}};
    for (const auto& r : kReports) {
        const std::string path = Dir() + "/edge-" + r.first + ".html";
        WriteFile(path, difkit_support::HtmlReportPage(r.second, {}));
        const std::string dom = Chromium(path, "", "--dump-dom");
        EXPECT_EQ(Attribute(dom, "<html", "data-errors"), "0") << r.first;
        EXPECT_EQ(Attribute(dom, "<html", "data-ready"), "1") << r.first;
        if (std::string(r.first) != "empty") ExpectCounts(dom, r.second);
    }
    // In the notable-only report the time code still counts on over the frames left out.
    const std::string path = Dir() + "/edge-notable.html";
    EXPECT_NE(Readout(Chromium(path, "#frame=1000", "--dump-dom")).find("00:00:40:00"), std::string::npos);
    const std::string dom = Chromium(path, "#frames=200-299", "--dump-dom");
    EXPECT_NE(dom.find("frames 200–299 of 3,000"), std::string::npos) << Attribute(dom, "id=\"view-range\"", "class");
}

// Every frame of a two-hour tape damaged: the heaviest timeline still draws at once.
TEST_F(HtmlBrowser, EveryFrameDamagedStillDraws) {
    const difkit_test::SampleStory story{180000};
    difkit_support::TimelineBuilder timeline;
    const json report = difkit_test::SampleReport(story, [&](const json& frame) {
        json f = frame;
        const int64_t n = f["n"];
        f["verdict"] = "damaged";
        f["video"]["sequences"][static_cast<size_t>(n % 12)]["left_out"] = 1 + n % 135;
        f["bitstream_errors"]["count"] = n % 3;
        timeline.AddFrame(f);
    });
    const std::string page = difkit_support::HtmlReportPage(report, timeline.Finish(report), {});
    const std::string path = Dir() + "/heavy.html";
    WriteFile(path, page);
    const std::string dom = Chromium(path, "", "--dump-dom");
    EXPECT_EQ(Attribute(dom, "<html", "data-errors"), "0");
    EXPECT_EQ(Attribute(dom, "id=\"timeline\"", "data-listed"), "180000");
    std::printf("180,000 damaged frames: page of %zu bytes, first draw %s ms\n", page.size(),
                Attribute(dom, "id=\"timeline\"", "data-draw-ms").c_str());
    Chromium(path, "", "--screenshot=" + Dir() + "/heavy.png --window-size=1400,900");
}

// A two-hour tape's worth of frames (200,000), its timeline collected frame by frame.
TEST_F(HtmlBrowser, LongTapeStaysUsable) {
    const difkit_test::SampleStory story{200000};
    difkit_support::TimelineBuilder timeline;
    const auto start = std::chrono::steady_clock::now();
    const json report = difkit_test::SampleReport(story, [&](const json& f) { timeline.AddFrame(f); });
    const std::string page = difkit_support::HtmlReportPage(report, timeline.Finish(report), {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("200,000 frames: page of %zu bytes made in %.2f s (with the report)\n", page.size(), seconds);
    EXPECT_LT(page.size(), 4u << 20) << "timeline data should be compact";
    const std::string path = Dir() + "/long.html";
    WriteFile(path, page);
    ExpectCounts(Chromium(path, "", "--dump-dom"), report);
    const std::string dom = Chromium(path, "#frame=150007", "--dump-dom");
    EXPECT_NE(Readout(dom).find("frame 150,007"), std::string::npos) << Readout(dom);
    Chromium(path, "", "--screenshot=" + Dir() + "/long.png --window-size=1400,1000");
}

}  // namespace
