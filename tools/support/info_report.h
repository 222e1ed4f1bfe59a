// SPDX-License-Identifier: BSD-2-Clause
// What `difkit info` says about a file: the summary collected over its frames and its
// JSON object, for the tool and the Python binding (reader.info) alike.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/audio_report.h"
#include "support/frame_desc.h"
#include "support/input/frame_source.h"
#include "support/transfer_report.h"

namespace difkit_support {

// Rows per frame kept by the summary: none, JSON objects or text lines.
enum class InfoRows { None, Json, Text };

struct Change {
    int64_t frame;
    std::string field, from, to;
};

// What the frames of a file say, collected for the summary.
struct InfoSummary {
    FrameDesc first, prev;
    AudioFrameReport firstAudio, prevAudio;
    bool haveFirst = false;
    int64_t count = 0, truncated = 0, unknown = 0, incomplete = 0;
    uint64_t lost = 0;
    TransferList transfer;
    Rational duration;  // seconds, exact
    uint64_t bytes = 0;
    FrameDesc firstTc, lastTc, firstRec;
    bool haveFirstTc = false, haveLastTc = false, haveRec = false;
    bool anyTc = false, anyDate = false, anyTime = false;
    std::vector<Change> changes;
    bool changesCut = false;
    nlohmann::json frameRows = nlohmann::json::array();
    std::string textRows;

    void Add(const Frame& f, InfoRows rows);

private:
    void NoteChanges(int64_t index, const FrameDesc& d, const AudioFrameReport& audio);
    void AddRow(int64_t index, const Frame& f, const FrameDesc& d, bool asJson);
};

// The `difkit info --json` object of a file named `file`; "frames" when rows were kept as JSON.
nlohmann::json InfoJson(const InfoSummary& s, const std::string& file, const std::string& container,
                        const InputTotals& totals);
// The same for the file at `path`, read from start to end (throws Failure as OpenInput does,
// and kExitNotDV when no frame has a known type).
nlohmann::json FileInfoJson(const std::string& path, bool frameRows);

// "25 (25 fps)"-style parts the text output shares: the rate as {num, den, fps}.
nlohmann::json RateJson(const Rational& r);
// "absent", "invalid" or the value.
std::string ValidText(bool present, bool valid, const std::string& value);
// "16:15", or "" when unknown.
std::string PixelAspectText(const FrameDesc& d);

}  // namespace difkit_support
