// SPDX-License-Identifier: BSD-2-Clause
// The damage map picture of `difkit scan --map`: the whole file in one PNG. Frames run
// along x (binned when there are more than kMapMaxColumns), DIF sequences along y; a
// cell's colour is the fraction of its macroblocks that were damaged or missing, from
// the clean colour through yellow to red. A strip under the plot marks truncated frames
// (blue), incomplete frames (orange: the transfer lost blocks of them) and frames that
// could not be decoded at all (purple; their cells are purple too). A cell holding
// macroblocks the transfer lost is orange; one without damage in which the deck concealed
// macroblocks (STA) is teal. A white line marks where frames were lost.
// Frame numbers and time codes label the x axis.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "output/bitmap_font.h"
#include "support/damage_map_layout.h"

namespace difkit_cli {

using namespace difkit_support;

// What scan learns of each frame, collected for the picture.
class DamageTimeline {
public:
    // A decoded (possibly truncated or incomplete) frame: damaged, deck-concealed, lost in
    // the transfer and picture macroblocks per DIF sequence (sequences <= kMapMaxRows).
    void AddFrame(int sequences, const uint32_t* damaged, const uint32_t* deckConcealed, const uint32_t* lost,
                  const uint32_t* total, bool truncated, bool incomplete, const std::string& timecode);
    // Frames were lost before the next frame added.
    void MarkLost() { lostPending_ = true; }
    // Frames were lost after the last frame added.
    void MarkLostAfter() { lostAfter_ = true; }
    // A frame that could not be decoded at all (unknown type, or refused).
    void AddUndecodable(bool truncated, const std::string& timecode);

    int64_t Frames() const { return static_cast<int64_t>(frames_.size()); }
    int Rows() const { return rows_; }

private:
    struct FrameEntry {
        bool truncated = false;
        bool undecodable = false;
        bool incomplete = false;
        bool lostBefore = false;
        uint8_t sequences = 0;
        std::array<char, 12> timecode{};  // "HH:MM:SS:FF", empty when none
    };
    friend void WriteDamageMapPng(const std::string& path, const std::string& title, const DamageTimeline& t);
    void AddEntry(const FrameEntry& e, const std::string& timecode);
    // The cells and the truncated / undecodable strip; the frame numbers and time codes
    // under it, from `labelY` down.
    void DrawCells(const RgbCanvas& c, const MapLayout& l) const;
    void DrawFrameAxis(const RgbCanvas& c, const MapLayout& l, int labelY) const;
    std::vector<FrameEntry> frames_;
    std::vector<uint8_t> damaged_;  // kMapMaxRows per frame (at most 135 each)
    std::vector<uint8_t> deck_;
    std::vector<uint8_t> lost_;
    bool lostPending_ = false;
    bool lostAfter_ = false;
    std::vector<uint8_t> total_;
    int rows_ = 0;
};

// Draws and writes the picture; throws Failure when the file cannot be written.
void WriteDamageMapPng(const std::string& path, const std::string& title, const DamageTimeline& t);

}  // namespace difkit_cli
