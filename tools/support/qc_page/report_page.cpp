// SPDX-License-Identifier: BSD-2-Clause
#include "support/qc_page/report_page.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "support/qc_page/base64.h"
#include "support/qc_page/page_assets.h"
#include "support/qc_page/report_json.h"
#include "support/qc_page/timeline_data.h"

namespace difkit_support {

using namespace report_json;

using nlohmann::json;

std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

const char* const kVerdictWords[] = {"clean", "deck-concealed", "damaged", "incomplete"};
const char* const kVerdictTitles[] = {"Clean", "Deck-concealed", "Damaged", "Incomplete"};
const char* const kVerdictMeaning[] = {
    "Nothing flagged: every frame decoded whole, no audio errors, nothing lost in the transfer.",
    "The deck replaced damaged areas of the picture and flagged them; nothing else is wrong.",
    "Macroblocks left out, bitstream errors or audio error samples: the picture or sound is damaged.",
    "Blocks or frames were lost in the transfer: the file is not a whole copy of what the deck played.",
};

std::string CauseMeaning(const std::string& cause) {
    if (cause == "head-clog") return "whole DIF sequences or a whole channel lost in runs of frames: a clogged head";
    if (cause == "playback-head") return "errors on the even or the odd sequences only: one playback head";
    if (cause == "tape") return "errors scattered over the picture: the tape itself";
    return "";
}

std::string Number(int64_t v) { return Grouped(v); }

std::string Percent(double p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, p > 0 && p < 0.01 ? "%.4f %%" : "%.2f %%", p);
    return buf;
}

std::string Duration(double seconds) {
    const int64_t s = static_cast<int64_t>(seconds + 0.5);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%" PRId64 ":%02d:%02d", s / 3600, static_cast<int>(s / 60 % 60),
                  static_cast<int>(s % 60));
    return buf;
}

// Text of a value that may be null: "—" then.
std::string OrDash(const json& v) { return v.is_string() ? HtmlEscape(v.get<std::string>()) : "&#8212;"; }

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string VerdictBadge(const json& holder) {
    const int v = VerdictIndex(Text(holder, "verdict"));
    std::string s = std::string("<span class=\"badge v") + std::to_string(v) + "\">" + kVerdictWords[v] + "</span>";
    const std::string cause = Text(holder, "cause");
    if (!cause.empty()) s += " <span class=\"cause-word\">" + HtmlEscape(cause) + "</span>";
    return s;
}

// Distinct technical descriptions of the runs, for the header.
std::string TypeSummary(const json& report) {
    std::string out;
    for (const json& r : Member(report, "runs")) {
        std::string t = Text(r, "type");
        if (!Text(r, "aspect").empty()) t += ", " + Text(r, "aspect");
        if (Int(r, "audio_rate") > 0)
            t += ", " + std::to_string(Int(r, "audio_channels")) + " × " + std::to_string(Int(r, "audio_bits")) +
                 " bit " + std::to_string(Int(r, "audio_rate")) + " Hz";
        if (!t.empty() && out.find(t) == std::string::npos) out += (out.empty() ? "" : "; ") + t;
    }
    return out.empty() ? "&#8212;" : HtmlEscape(out);
}

std::string Header(const json& report, double frameSeconds) {
    const std::string file = Text(report, "file");
    const int64_t frames = Int(report, "frame_count");
    std::string h = "<header class=\"top\"><div class=\"brand\">difkit &#183; archival QC report</div>\n";
    h += "<h1 id=\"file-name\">" + HtmlEscape(BaseName(file)) + "</h1>\n";
    h += "<p class=\"path\" id=\"file-path\">" + HtmlEscape(file) + "</p>\n<dl class=\"facts\">";
    h += "<div><dt>Frames</dt><dd id=\"frame-count\" data-value=\"" + std::to_string(frames) + "\">" + Number(frames) +
         "</dd></div>";
    h += "<div><dt>Duration</dt><dd>" + Duration(static_cast<double>(frames) * frameSeconds) + "</dd></div>";
    h += "<div><dt>Container</dt><dd>" + HtmlEscape(Text(report, "container")) + "</dd></div>";
    h += "<div><dt>Video and audio</dt><dd>" + TypeSummary(report) + "</dd></div>";
    h += std::string("<div><dt>Bitstream check</dt><dd>") + (Flag(report, "bitstream_check") ? "on" : "off") +
         "</dd></div>";
    if (!Text(report, "generator").empty())
        h += "<div><dt>Made by</dt><dd>" + HtmlEscape(Text(report, "generator")) + "</dd></div>";
    h += "</dl></header>\n";
    if (!Flag(report, "complete"))
        h += "<p class=\"banner\" id=\"incomplete-scan\">The scan was interrupted: this report covers the first " +
             Number(frames) + " frames only.</p>\n";
    if (Flag(report, "notable_only"))
        h += "<p class=\"note\">The report lists only the frames with something to say; the others were clean.</p>\n";
    return h;
}

std::string Tile(const char* key, const char* label, int64_t value, const std::string& sub, const char* tone) {
    return std::string("<div class=\"tile ") + tone + "\"><div class=\"tile-label\">" + label +
           "</div><div class=\"tile-value\" data-total=\"" + key + "\" data-value=\"" + std::to_string(value) + "\">" +
           Number(value) + "</div><div class=\"tile-sub\">" + sub + "</div></div>";
}

std::string Summary(const json& report) {
    const json& t = Member(report, "totals");
    const json& p = Member(report, "percentages");
    const int v = VerdictIndex(Text(report, "verdict"));
    const std::string cause = Text(report, "cause");
    std::string s = "<section class=\"summary\" aria-label=\"Summary\">\n";
    s += std::string("<div class=\"verdict v") + std::to_string(v) + "\" id=\"verdict\" data-verdict=\"" +
         kVerdictWords[v] + "\"><div class=\"verdict-label\">Verdict</div><div class=\"verdict-word\">" +
         kVerdictTitles[v] + "</div>";
    s += "<div class=\"cause\" id=\"cause\" data-cause=\"" + HtmlEscape(cause) + "\">" +
         (cause.empty() ? std::string("no pattern of damage")
                        : "cause: <b>" + HtmlEscape(cause) + "</b> &#8212; " + CauseMeaning(cause)) +
         "</div><p>" + kVerdictMeaning[v] + "</p></div>\n<div class=\"tiles\">";
    s += Tile("clean_frames", "Clean frames", Int(t, "clean_frames"), Percent(Real(p, "clean_frames")), "t0");
    s += Tile("deck_concealed_frames", "Deck-concealed", Int(t, "deck_concealed_frames"),
              Percent(Real(p, "deck_concealed_frames")), "t1");
    s += Tile("damaged_frames", "Damaged frames", Int(t, "damaged_frames"), Percent(Real(p, "damaged_frames")), "t2");
    s += Tile("incomplete_frames", "Incomplete frames", Int(t, "incomplete_frames"),
              Percent(Real(p, "incomplete_frames")), "t3");
    s += Tile("bitstream_errors", "Bitstream errors", Int(t, "bitstream_errors"),
              Number(Int(t, "bitstream_error_frames")) + " frames", "t4");
    s += Tile("audio_error_samples", "Audio error samples", Int(t, "audio_error_samples"),
              Number(Int(t, "audio_error_frames")) + " frames", "t5");
    s += Tile("lost_frames", "Lost frames", Int(t, "lost_frames"), Number(Int(t, "missing_blocks")) + " blocks missing",
              "t3");
    s += Tile("breaks", "Breaks", static_cast<int64_t>(Member(report, "breaks").size()),
              Number(Int(t, "timecode_breaks")) + " time code, " + Number(Int(t, "recording_time_breaks")) + " clock",
              "t6");
    s += "</div>\n</section>\n";
    return s;
}

}  // namespace
}  // namespace difkit_support

namespace difkit_support {
namespace {

std::string Cell(const std::string& text, const char* cls = nullptr) {
    return cls ? std::string("<td class=\"") + cls + "\">" + text + "</td>" : "<td>" + text + "</td>";
}

std::string Recordings(const json& report) {
    const json& recs = Member(report, "recordings");
    std::string s =
        "<section><h2>Recordings <span class=\"count\">" + Number(static_cast<int64_t>(recs.size())) + "</span></h2>\n";
    if (recs.empty()) return s + "<p class=\"note\">No recordings: the file holds no frames.</p></section>\n";
    s += "<div class=\"scroll\"><table id=\"recordings\" data-count=\"" + std::to_string(recs.size()) +
         "\"><thead><tr><th>#</th><th>Frames</th><th class=\"num\">Length</th><th>Time code</th>"
         "<th>Recorded</th><th>Markers</th><th class=\"num\">Left out</th><th class=\"num\">Deck-concealed</th>"
         "<th class=\"num\">Bitstream</th><th class=\"num\">Audio errors</th><th class=\"num\">Lost</th>"
         "<th>Verdict</th></tr></thead><tbody>\n";
    for (const json& r : recs) {
        const json& t = Member(r, "totals");
        const std::string date = Text(r, "first_recording_date"), time = Text(r, "first_recording_time");
        const std::string endDate = Text(r, "last_recording_date"), endTime = Text(r, "last_recording_time");
        const std::string recorded = date.empty() && time.empty()
                                         ? "&#8212;"
                                         : HtmlEscape(date + " " + time) + " &#8594; " +
                                               HtmlEscape(endDate == date ? endTime : endDate + " " + endTime);
        std::string markers = Flag(r, "start_marker") ? "start" : "";
        if (Flag(r, "end_marker")) markers += markers.empty() ? "end" : " + end";
        s += "<tr data-first=\"" + std::to_string(Int(r, "first")) + "\" data-last=\"" +
             std::to_string(Int(r, "last")) + "\" data-verdict=\"" + HtmlEscape(Text(r, "verdict")) + "\">";
        s += Cell(std::to_string(Int(r, "index"))) +
             Cell(Number(Int(r, "first")) + "&#8211;" + Number(Int(r, "last")), "mono") +
             Cell(Number(Int(r, "frames")), "num") +
             Cell(OrDash(Member(r, "first_timecode")) + " &#8594; " + OrDash(Member(r, "last_timecode")), "mono wrap") +
             Cell(recorded, "mono wrap") + Cell(markers.empty() ? "&#8212;" : markers) +
             Cell(Number(Int(t, "left_out_macroblocks")), "num") +
             Cell(Number(Int(t, "deck_concealed_macroblocks")), "num") +
             Cell(Number(Int(t, "bitstream_errors")), "num") + Cell(Number(Int(t, "audio_error_samples")), "num") +
             Cell(Number(Int(t, "lost_frames")), "num") + Cell(VerdictBadge(r));
        s += "</tr>\n";
    }
    return s + "</tbody></table></div></section>\n";
}

struct LegendItem {
    const char* swatch;  // CSS class of the colour
    const char* text;
};

std::string Timeline() {
    static const LegendItem kLegend[] = {
        {"c-left", "macroblocks left out (per DIF sequence; darker: more of the sequence)"},
        {"c-deck", "concealed by the deck (STA)"},
        {"c-bits", "bitstream errors: inconsistent data the deck did not flag"},
        {"c-audio", "audio error samples (per channel)"},
        {"c-lost", "missing, repeated or wrong-ID blocks"},
        {"c-lostframes", "frames lost in the transfer (a line through every lane)"},
        {"c-tc", "time code break"},
        {"c-reset", "time code reset"},
        {"c-clock", "recording time break"},
        {"c-rec", "recording: start and end markers"},
    };
    std::string s =
        "<section id=\"timeline-section\"><h2>Timeline</h2>\n<div class=\"toolbar\" role=\"toolbar\">"
        "<button type=\"button\" id=\"zoom-out\" title=\"zoom out (-)\">&#8722;</button>"
        "<button type=\"button\" id=\"zoom-in\" title=\"zoom in (+)\">+</button>"
        "<button type=\"button\" id=\"zoom-fit\" title=\"the whole tape (0)\">whole tape</button>"
        "<span id=\"view-range\" class=\"mono\"></span>"
        "<span class=\"hint\">wheel or +/&#8722; to zoom, drag or &#8592;/&#8594; to move, "
        "click a frame to keep its readout</span></div>\n"
        "<div class=\"tl-wrap\"><canvas id=\"timeline\" tabindex=\"0\" "
        "aria-label=\"timeline of the whole tape\"></canvas></div>\n"
        "<div id=\"readout\" class=\"readout\" aria-live=\"polite\">Point at the timeline for a frame's "
        "story.</div>\n<ul class=\"legend\">";
    for (const LegendItem& l : kLegend)
        s += std::string("<li><span class=\"swatch ") + l.swatch + "\"></span>" + l.text + "</li>";
    return s + "</ul>\n<noscript><p class=\"note\">The timeline needs the page's script.</p></noscript></section>\n";
}

std::string Picture(const std::string& png, const Thumbnail& t, const char* label) {
    if (png.empty()) return std::string("<div class=\"shot missing\"><span>") + label + ": not decodable</span></div>";
    return std::string("<figure class=\"shot\"><img alt=\"frame ") + std::to_string(t.frame) + ", " + label +
           "\" width=\"" + std::to_string(t.width) + "\" height=\"" + std::to_string(t.height) +
           "\" src=\"data:image/png;base64," + Base64(png) + "\"><figcaption>" + label + "</figcaption></figure>";
}

std::string Thumbnails(const std::vector<Thumbnail>& thumbs) {
    std::string s = "<section id=\"worst-frames\"><h2>Worst frames <span class=\"count\">" +
                    std::to_string(thumbs.size()) + "</span></h2>\n";
    if (thumbs.empty()) return s + "<p class=\"note\">No frame has damage to show.</p></section>\n";
    for (const Thumbnail& t : thumbs) {
        s += "<article class=\"thumb\" data-frame=\"" + std::to_string(t.frame) +
             "\"><h3><a href=\"#frame=" + std::to_string(t.frame) + "\">frame " + Number(t.frame) +
             "</a> <span class=\"mono\">" + (t.timecode.empty() ? "&#8212;" : HtmlEscape(t.timecode)) +
             "</span></h3><p class=\"why\">" + HtmlEscape(t.why) + "</p><div class=\"shots\">";
        s += Picture(t.decoded, t, "as decoded") + Picture(t.concealed, t, "concealed") +
             Picture(t.highlighted, t, "highlighted");
        s += "</div></article>\n";
    }
    return s + "</section>\n";
}

}  // namespace
}  // namespace difkit_support

namespace difkit_support {
namespace {

constexpr size_t kMaxBreakRows = 2000;  // the timeline shows every break; the table the first ones

std::string Breaks(const json& report) {
    const json& breaks = Member(report, "breaks");
    std::string s =
        "<section><h2>Breaks <span class=\"count\">" + Number(static_cast<int64_t>(breaks.size())) + "</span></h2>\n";
    if (breaks.empty())
        return s +
               "<p class=\"note\" id=\"breaks\" data-count=\"0\">No breaks: time code and recording time run on "
               "and no frame was lost.</p></section>\n";
    s += "<div class=\"scroll tall\"><table id=\"breaks\" data-count=\"" + std::to_string(breaks.size()) +
         "\"><thead><tr><th class=\"num\">Frame</th><th>Kind</th><th>From</th><th>To</th>"
         "<th class=\"num\">Lost frames</th></tr></thead><tbody>\n";
    size_t rows = 0;
    for (const json& b : breaks) {
        if (rows++ == kMaxBreakRows) break;
        const std::string kind = Text(b, "kind");
        s += "<tr data-frame=\"" + std::to_string(Int(b, "frame")) + "\">" +
             Cell("<a href=\"#frame=" + std::to_string(Int(b, "frame")) + "\">" + Number(Int(b, "frame")) + "</a>",
                  "num") +
             Cell(HtmlEscape(kind)) + Cell(OrDash(Member(b, "from")), "mono") + Cell(OrDash(Member(b, "to")), "mono") +
             Cell(kind == "lost-frames" ? Number(Int(b, "lost")) : "", "num") + "</tr>\n";
    }
    s += "</tbody></table></div>";
    if (breaks.size() > kMaxBreakRows)
        s += "<p class=\"note\">The first " + Number(kMaxBreakRows) + " of " +
             Number(static_cast<int64_t>(breaks.size())) + " breaks; the timeline and the JSON report hold all.</p>";
    return s + "</section>\n";
}

struct TotalRow {
    const char* key;
    const char* label;
    const char* percentKey;  // null: no percentage
};

std::string Totals(const json& report) {
    static const TotalRow kRows[] = {
        {"frames", "frames", nullptr},
        {"clean_frames", "clean frames", "clean_frames"},
        {"deck_concealed_frames", "deck-concealed frames", "deck_concealed_frames"},
        {"damaged_frames", "damaged frames", "damaged_frames"},
        {"incomplete_frames", "incomplete frames", "incomplete_frames"},
        {"full_conceal_frames", "frames wholly concealed", nullptr},
        {"bitstream_error_frames", "frames with bitstream errors", nullptr},
        {"audio_error_frames", "frames with audio errors", nullptr},
        {"macroblocks", "macroblocks", nullptr},
        {"left_out_macroblocks", "macroblocks left out", "left_out_macroblocks"},
        {"deck_concealed_macroblocks", "macroblocks concealed by the deck", "deck_concealed_macroblocks"},
        {"bitstream_errors", "bitstream errors", "bitstream_errors"},
        {"audio_samples", "audio samples", nullptr},
        {"audio_error_samples", "audio error samples", "audio_error_samples"},
        {"missing_blocks", "missing blocks", nullptr},
        {"repeated_blocks", "repeated blocks", nullptr},
        {"wrong_id_blocks", "blocks with a wrong ID", nullptr},
        {"junk_bytes", "bytes of junk between frames", nullptr},
        {"lost_frames", "lost frames", nullptr},
        {"timecode_breaks", "time code breaks", nullptr},
        {"timecode_resets", "time code resets", nullptr},
        {"recording_time_breaks", "recording time breaks", nullptr},
    };
    const json& t = Member(report, "totals");
    const json& p = Member(report, "percentages");
    std::string s = "<section><h2>Totals</h2>\n<table id=\"totals\" class=\"compact\"><tbody>\n";
    for (const TotalRow& r : kRows)
        s += std::string("<tr><th>") + r.label + "</th><td class=\"num\" data-key=\"" + r.key + "\">" +
             Number(Int(t, r.key)) + "</td><td class=\"num pct\">" +
             (r.percentKey ? Percent(Real(p, r.percentKey)) : "") + "</td></tr>\n";
    return s + "</tbody></table></section>\n";
}

std::string Runs(const json& report) {
    const json& runs = Member(report, "runs");
    std::string s = "<section><h2>Technical runs <span class=\"count\">" + Number(static_cast<int64_t>(runs.size())) +
                    "</span></h2>\n<p class=\"note\">Stretches of identical type, aspect, audio and captions.</p>\n"
                    "<div class=\"scroll\"><table id=\"runs\" data-count=\"" +
                    std::to_string(runs.size()) +
                    "\"><thead><tr><th>Frames</th><th class=\"num\">Length</th><th>Type</th><th>Aspect</th>"
                    "<th>Audio</th><th>Captions</th></tr></thead><tbody>\n";
    for (const json& r : runs) {
        const std::string audio = Int(r, "audio_rate") > 0 ? Number(Int(r, "audio_rate")) + " Hz, " +
                                                                 std::to_string(Int(r, "audio_channels")) + " ch, " +
                                                                 std::to_string(Int(r, "audio_bits")) + " bit"
                                                           : "none";
        s += "<tr data-first=\"" + std::to_string(Int(r, "first")) + "\">" +
             Cell(Number(Int(r, "first")) + "&#8211;" + Number(Int(r, "last")), "mono") +
             Cell(Number(Int(r, "frames")), "num") + Cell(OrDash(Member(r, "type"))) +
             Cell(OrDash(Member(r, "aspect"))) + Cell(audio) + Cell(Flag(r, "captions") ? "yes" : "no") + "</tr>\n";
    }
    return s + "</tbody></table></div></section>\n";
}

// JSON inside a script element: no '<', '>' or '&' that could end it or open a comment.
std::string ScriptJson(const json& data) {
    const std::string text = data.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '<') out += "\\u003c";
        else if (c == '>') out += "\\u003e";
        else if (c == '&') out += "\\u0026";
        else out += c;
    }
    return out;
}

std::string Asset(const unsigned char* bytes, size_t size) {
    return std::string(reinterpret_cast<const char*>(bytes), size - 1);
}

}  // namespace

std::string HtmlReportPage(const json& report, const std::vector<Thumbnail>& thumbnails) {
    return HtmlReportPage(report, TimelineData(report), thumbnails);
}

std::string HtmlReportPage(const json& report, const json& data, const std::vector<Thumbnail>& thumbnails) {
    const std::string file = Text(report, "file");
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\" data-errors=\"0\" data-ready=\"0\">\n<head>\n"
        "<meta charset=\"utf-8\">\n<meta name=\"viewport\" content=\"width=device-width, "
        "initial-scale=1\">\n<meta name=\"color-scheme\" content=\"light dark\">\n";
    page += "<title>QC: " + HtmlEscape(BaseName(file)) + "</title>\n";
    // Errors are counted from the first moment, so a test can read them back from the DOM.
    page +=
        "<script>(function(){var errors=window.difkitErrors=[];function note(m){errors.push(String(m));"
        "document.documentElement.setAttribute('data-errors',errors.length);}"
        "window.addEventListener('error',function(e){note(e.message);});"
        "window.addEventListener('unhandledrejection',function(e){note(e.reason);});"
        "var ce=console.error;console.error=function(){note(Array.prototype.join.call(arguments,' '));"
        "return ce.apply(console,arguments);};})();</script>\n";
    page += "<style>\n" + Asset(kReportCss, sizeof kReportCss) + "</style>\n</head>\n<body>\n";
    page += Header(report, Real(data, "frameSeconds"));
    page += "<main>\n" + Summary(report) + Timeline() + Recordings(report) + Thumbnails(thumbnails) + Breaks(report) +
            Totals(report) + Runs(report) + "</main>\n";
    page += "<footer>difkit QC report, schema version " + std::to_string(Int(report, "schema_version")) +
            ". The JSON report (<code>scan --report</code>) holds every field of every frame.</footer>\n";
    page += "<script type=\"application/json\" id=\"timeline-data\">" + ScriptJson(data) + "</script>\n";
    page += "<script>\n" + Asset(kReportScript, sizeof kReportScript) + "</script>\n</body>\n</html>\n";
    return page;
}

}  // namespace difkit_support
