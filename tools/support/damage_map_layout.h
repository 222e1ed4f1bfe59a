// SPDX-License-Identifier: BSD-2-Clause
// Where everything lies in the damage map picture of `difkit scan --map`, and its colours.
// Frames run along x (binned when there are more than kMapMaxColumns), DIF sequences along
// y; a cell's colour is the fraction of its macroblocks that were damaged or missing, from
// the clean colour through yellow to red, orange where the transfer lost macroblocks; a
// strip under the plot marks truncated, incomplete and undecodable frames, a white line
// where frames were lost. Shared with the tests, which find the cells of a written map.
#pragma once

#include <cstdint>

namespace difkit_support {

constexpr int kMapMaxColumns = 1200;
constexpr int kMapMaxRows = 48;

// Colours (RGB).
constexpr uint8_t kMapBackground[3] = {24, 24, 28};
constexpr uint8_t kMapClean[3] = {46, 84, 58};
constexpr uint8_t kMapSomeDamage[3] = {255, 226, 40};  // the smallest fraction
constexpr uint8_t kMapAllDamaged[3] = {228, 24, 24};   // every macroblock of the cell
constexpr uint8_t kMapDeckConcealed[3] = {96, 208, 208};
constexpr uint8_t kMapTruncated[3] = {64, 140, 255};
constexpr uint8_t kMapUndecodable[3] = {178, 64, 206};
constexpr uint8_t kMapIncomplete[3] = {255, 140, 0};  // macroblocks the transfer lost
constexpr uint8_t kMapLost[3] = {255, 255, 255};      // the line where frames were lost
constexpr uint8_t kMapText[3] = {220, 220, 220};

// Colour of a cell with `damaged` of `total` macroblocks damaged (total > 0).
inline void MapCellColour(uint64_t damaged, uint64_t total, uint8_t rgb[3]) {
    if (damaged == 0) {
        for (int i = 0; i < 3; ++i) rgb[i] = kMapClean[i];
        return;
    }
    const double f = static_cast<double>(damaged) / static_cast<double>(total);
    for (int i = 0; i < 3; ++i)
        rgb[i] = static_cast<uint8_t>(kMapSomeDamage[i] + (kMapAllDamaged[i] - kMapSomeDamage[i]) * f + 0.5);
}

// Where everything lies in the picture.
struct MapLayout {
    int64_t frames = 0;
    int rows = 0;     // DIF sequences shown
    int64_t bin = 1;  // frames per column
    int columns = 0;
    int cellWidth = 1;  // pixels per column
    int rowHeight = 1;  // pixels per DIF sequence
    int plotX = 0, plotY = 0, plotWidth = 0, plotHeight = 0;
    int markerY = 0, markerHeight = 0;  // truncated / undecodable strip
    int width = 0, height = 0;
    // Left pixel of the column holding frame f; top pixel of sequence r.
    int ColumnX(int64_t f) const { return plotX + static_cast<int>(f / bin) * cellWidth; }
    int RowY(int r) const { return plotY + r * rowHeight; }
};

inline MapLayout ComputeMapLayout(int64_t frames, int rows) {
    MapLayout l;
    l.frames = frames < 1 ? 1 : frames;
    l.rows = rows < 1 ? 1 : rows > kMapMaxRows ? kMapMaxRows : rows;
    l.bin = (l.frames + kMapMaxColumns - 1) / kMapMaxColumns;
    l.columns = static_cast<int>((l.frames + l.bin - 1) / l.bin);
    const int w = kMapMaxColumns / l.columns;
    l.cellWidth = w < 1 ? 1 : w > 24 ? 24 : w;
    const int h = 240 / l.rows;
    l.rowHeight = h < 4 ? 4 : h > 24 ? 24 : h;
    l.plotX = 40;
    l.plotY = 18;
    l.plotWidth = l.columns * l.cellWidth;
    l.plotHeight = l.rows * l.rowHeight;
    l.markerY = l.plotY + l.plotHeight + 2;
    l.markerHeight = 5;
    const int right = l.plotX + l.plotWidth + 40;
    l.width = right < 520 ? 520 : right;
    l.height = l.markerY + l.markerHeight + 4 + 2 * 9 + 6 + 2 * 11 + 6;  // ticks, 2 label lines, 2 legend lines
    return l;
}

}  // namespace difkit_support
