// SPDX-License-Identifier: BSD-2-Clause
// The QC report of `difkit scan` as one self-contained HTML page: summary and verdict,
// timeline of the whole tape (drawn by the page's script on a canvas from compact data),
// recordings, worst frames, breaks, totals and technical runs. Everything is inline (CSS,
// script, pictures as data URIs): the page needs no network and no other file.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/qc_page/thumbnails.h"

namespace difkit_support {

// `text` with & < > " ' as character references: safe in element content and quoted attributes.
std::string HtmlEscape(const std::string& text);

// The page for `report` (the object `scan --report` writes, frames included) and the worst
// frames' pictures. Any report object makes a page; what it lacks shows as absent.
std::string HtmlReportPage(const nlohmann::json& report, const std::vector<Thumbnail>& thumbnails);
// The same from the per-file object and a timeline collected frame by frame (TimelineBuilder):
// the frames array of `report` is not read.
std::string HtmlReportPage(const nlohmann::json& report, const nlohmann::json& timeline,
                           const std::vector<Thumbnail>& thumbnails);

}  // namespace difkit_support
