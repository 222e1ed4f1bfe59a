// SPDX-License-Identifier: BSD-2-Clause
// A tiny built-in bitmap font (5 x 7 pixels in 6 x 9 cells) for labels drawn into
// pictures: digits, capital and small letters and the printable ASCII punctuation that
// file names use; other characters (bytes outside ASCII among them) show as '?'.
#pragma once

#include <cstdint>
#include <string>

namespace difkit_cli {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6;  // pixels from one character to the next
constexpr int kLineAdvance = 9;

// A picture of 8-bit RGB pixels to draw on.
struct RgbCanvas {
    int width = 0, height = 0;
    uint8_t* pixels = nullptr;  // width * height * 3 bytes, top line first
    void Put(int x, int y, const uint8_t rgb[3]) const;
    void Fill(int x, int y, int w, int h, const uint8_t rgb[3]) const;  // clipped
};

// Pixel width of `text` drawn with DrawText.
int TextWidth(const std::string& text);
// Draws `text` with its top-left corner at (x, y), clipped to the canvas.
void DrawText(const RgbCanvas& canvas, int x, int y, const std::string& text, const uint8_t rgb[3]);

}  // namespace difkit_cli
