// SPDX-License-Identifier: BSD-2-Clause
// The damage map picture: collected per frame, drawn with the built-in font, written
// with libpng.
#include "output/damage_map_png.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "output/bitmap_font.h"
#include "output/output_file.h"
#include "support/failure.h"

namespace difkit_cli {

using namespace difkit_support;

void DamageTimeline::AddEntry(const FrameEntry& entry, const std::string& timecode) {
    FrameEntry e = entry;
    e.lostBefore = lostPending_;
    lostPending_ = false;
    lost_.resize(damaged_.size(), 0);
    const size_t n = std::min(timecode.size(), e.timecode.size() - 1);
    std::memcpy(e.timecode.data(), timecode.data(), n);
    frames_.push_back(e);
}

void DamageTimeline::AddFrame(int sequences, const uint32_t* damaged, const uint32_t* deckConcealed,
                              const uint32_t* lost, const uint32_t* total, bool truncated, bool incomplete,
                              const std::string& timecode) {
    sequences = std::max(0, std::min(sequences, kMapMaxRows));
    FrameEntry e;
    e.truncated = truncated;
    e.incomplete = incomplete;
    e.sequences = static_cast<uint8_t>(sequences);
    const size_t at = damaged_.size();
    damaged_.resize(at + kMapMaxRows, 0);
    deck_.resize(at + kMapMaxRows, 0);
    total_.resize(at + kMapMaxRows, 0);
    lost_.resize(at + kMapMaxRows, 0);
    for (int i = 0; i < sequences; ++i) {
        lost_[at + i] = static_cast<uint8_t>(std::min<uint32_t>(lost[i], 255));
        damaged_[at + i] = static_cast<uint8_t>(std::min<uint32_t>(damaged[i], 255));
        deck_[at + i] = static_cast<uint8_t>(std::min<uint32_t>(deckConcealed[i], 255));
        total_[at + i] = static_cast<uint8_t>(std::min<uint32_t>(total[i], 255));
    }
    rows_ = std::max(rows_, sequences);
    AddEntry(e, timecode);
}

void DamageTimeline::AddUndecodable(bool truncated, const std::string& timecode) {
    FrameEntry e;
    e.truncated = truncated;
    e.undecodable = true;
    damaged_.resize(damaged_.size() + kMapMaxRows, 0);
    deck_.resize(deck_.size() + kMapMaxRows, 0);
    total_.resize(total_.size() + kMapMaxRows, 0);
    AddEntry(e, timecode);
}

namespace {

// The smallest of 1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, ... frames whose ticks
// lie at least `pixels` apart (or, past the file's length, that one).
int64_t TickFrames(const MapLayout& l, int pixels) {
    for (int64_t scale = 1;; scale *= 10) {
        for (int64_t n : {scale, 2 * scale, scale >= 10 ? 5 * scale / 2 : 0, 5 * scale}) {
            if (n == 0) continue;
            if (static_cast<double>(n) / static_cast<double>(l.bin) * l.cellWidth >= pixels || n >= l.frames) return n;
        }
    }
}

}  // namespace

void DamageTimeline::DrawCells(const RgbCanvas& c, const MapLayout& l) const {
    // Cells and the marker strip, one column at a time.
    const int gapX = l.cellWidth >= 4 ? 1 : 0;
    const int gapY = l.rowHeight >= 6 ? 1 : 0;
    const int64_t frames = Frames();
    for (int col = 0; col < l.columns; ++col) {
        const int64_t first = col * l.bin, end = std::min(frames, first + l.bin);
        bool truncated = false, undecodable = false, incomplete = false, allUndecodable = first < end;
        for (int64_t f = first; f < end; ++f) {
            truncated = truncated || frames_[f].truncated;
            incomplete = incomplete || frames_[f].incomplete;
            undecodable = undecodable || frames_[f].undecodable;
            allUndecodable = allUndecodable && frames_[f].undecodable;
        }
        const int x = l.plotX + col * l.cellWidth;
        for (int r = 0; r < l.rows; ++r) {
            uint64_t damaged = 0, deck = 0, total = 0, lost = 0;
            for (int64_t f = first; f < end; ++f) {
                damaged += damaged_[f * kMapMaxRows + r];
                lost += lost_[f * kMapMaxRows + r];
                deck += deck_[f * kMapMaxRows + r];
                total += total_[f * kMapMaxRows + r];
            }
            uint8_t rgb[3];
            if (total && lost) std::memcpy(rgb, kMapIncomplete, 3);
            else if (total && !damaged && deck) std::memcpy(rgb, kMapDeckConcealed, 3);
            else if (total) MapCellColour(damaged, total, rgb);
            else std::memcpy(rgb, allUndecodable ? kMapUndecodable : kMapBackground, 3);
            c.Fill(x, l.RowY(r), l.cellWidth - gapX, l.rowHeight - gapY, rgb);
        }
        if (truncated || undecodable || incomplete)
            c.Fill(x, l.markerY, l.cellWidth - gapX, l.markerHeight,
                   undecodable ? kMapUndecodable
                   : truncated ? kMapTruncated
                               : kMapIncomplete);
    }
    // Lost frames: a line at the left edge of the column of the frame after them.
    for (int64_t f = 0; f < frames; ++f)
        if (frames_[f].lostBefore) c.Fill(l.ColumnX(f), l.plotY, 1, l.markerY + l.markerHeight - l.plotY, kMapLost);
    if (lostAfter_ && frames > 0)
        c.Fill(l.ColumnX(frames - 1) + l.cellWidth - 1, l.plotY, 1, l.markerY + l.markerHeight - l.plotY, kMapLost);
}

void DamageTimeline::DrawFrameAxis(const RgbCanvas& c, const MapLayout& l, int labelY) const {
    // Frame numbers and time codes on the x axis.
    const int64_t tick = TickFrames(l, 12 * kGlyphAdvance);
    for (int64_t f = 0; f < Frames(); f += tick) {
        const int x = l.ColumnX(f) + l.cellWidth / 2;
        c.Fill(x, l.markerY + l.markerHeight + 1, 1, 3, kMapText);
        auto centred = [&](const std::string& s, int y) {
            const int left = std::max(0, std::min(l.width - TextWidth(s), x - TextWidth(s) / 2));
            DrawText(c, left, y, s, kMapText);
        };
        centred(std::to_string(f), labelY);
        centred(frames_[f].timecode.data(), labelY + kLineAdvance);
    }
}

namespace {

// Sequence numbers on the y axis.
void DrawSequenceAxis(const RgbCanvas& c, const MapLayout& l) {
    int step = 1;
    for (int s : {1, 2, 5, 10})
        if ((step = s) * l.rowHeight >= kLineAdvance) break;
    for (int r = 0; r < l.rows; r += step) {
        const std::string n = std::to_string(r);
        DrawText(c, l.plotX - 4 - TextWidth(n), l.RowY(r) + (l.rowHeight - kGlyphHeight) / 2, n, kMapText);
    }
}

void DrawLegend(const RgbCanvas& c, const MapLayout& l, int legendY) {
    int x = l.plotX;
    auto swatch = [&](const uint8_t* rgb, const std::string& text) {
        if (x + 13 + TextWidth(text) > l.width) x = l.plotX, legendY += kLineAdvance + 2;  // on the next line
        c.Fill(x, legendY, 10, 7, rgb);
        DrawText(c, x + 13, legendY, text, kMapText);
        x += 13 + TextWidth(text) + 12;
    };
    swatch(kMapClean, "CLEAN");
    DrawText(c, x, legendY, "DAMAGED", kMapText);
    x += TextWidth("DAMAGED") + 5;
    for (int i = 0; i < 60; ++i) {
        uint8_t rgb[3];
        MapCellColour(static_cast<uint64_t>(i) + 1, 60, rgb);
        c.Fill(x + i, legendY, 1, 7, rgb);
    }
    DrawText(c, x + 64, legendY, "100%", kMapText);
    x += 64 + TextWidth("100%") + 12;
    swatch(kMapDeckConcealed, "DECK CONCEALED");
    swatch(kMapTruncated, "TRUNCATED");
    swatch(kMapUndecodable, "UNDECODABLE");
    swatch(kMapIncomplete, "INCOMPLETE");
    swatch(kMapLost, "LOST");
    if (l.bin > 1) DrawText(c, x, legendY, "1 COLUMN = " + std::to_string(l.bin) + " FRAMES", kMapText);
}

}  // namespace

void WriteDamageMapPng(const std::string& path, const std::string& title, const DamageTimeline& t) {
    const MapLayout l = ComputeMapLayout(t.Frames(), t.Rows());
    std::vector<uint8_t> pixels(static_cast<size_t>(l.width) * l.height * 3);
    RgbCanvas c{l.width, l.height, pixels.data()};
    c.Fill(0, 0, l.width, l.height, kMapBackground);
    DrawText(c, 4, 5, "SEQ", kMapText);
    DrawText(c, l.plotX, 5, title, kMapText);
    t.DrawCells(c, l);
    DrawSequenceAxis(c, l);
    const int labelY = l.markerY + l.markerHeight + 5;
    t.DrawFrameAxis(c, l, labelY);
    DrawLegend(c, l, labelY + 2 * kLineAdvance + 6);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(l.width);
    image.height = static_cast<png_uint_32>(l.height);
    image.format = PNG_FORMAT_RGB;
    OutputFile out(path, true);
    if (!png_image_write_to_stdio(&image, out.get(), 0, pixels.data(), 0, nullptr))
        throw Failure(kExitFailure, path + ": cannot write the damage map: " + image.message);
    out.Commit();
}

}  // namespace difkit_cli
