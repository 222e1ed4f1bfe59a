// SPDX-License-Identifier: BSD-2-Clause
// What one DV frame says about itself: type, picture sizes, aspect, rates, field order,
// audio, time code and recording date.
#pragma once

#include <cstdint>
#include <string>

#include "info/frame_meta.h"

namespace difkit_support {

struct Rational {
    int64_t num = 0;
    int64_t den = 1;
    bool operator==(const Rational& o) const { return num == o.num && den == o.den; }
    bool operator!=(const Rational& o) const { return !(*this == o); }
    std::string Text() const;  // "25" or "30000/1001"
    double Value() const { return den ? double(num) / double(den) : 0.0; }
    // The exact sum, reduced (den > 0 on both sides).
    Rational Plus(const Rational& o) const;
    // One over the rational: the frame duration of a frame rate (0 for 0).
    Rational Inverse() const { return num > 0 ? Rational{den, num} : Rational{0, 1}; }
};

struct AudioDesc {
    bool present = false;
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;
    int locked = -1;  // 1 locked, 0 unlocked, -1 unknown
    bool operator==(const AudioDesc& o) const {
        return present == o.present && sampleRate == o.sampleRate && channels == o.channels && bits == o.bits &&
               locked == o.locked;
    }
    std::string Text() const;  // "48000 Hz, 2 channels, 16 bit, locked" or "none"
};

struct FrameDesc {
    bool known = false;     // a DV frame whose type we know
    uint32_t typeCode = 0;  // DVDetectType result
    int typeByte = 0;
    std::string typeName;  // "DV25 4:2:0 625/50"
    bool fullSequences = true;
    uint32_t frameBytes = 0;  // of a whole frame of the type
    int codedWidth = 0, codedHeight = 0;
    int displayWidth = 0, displayHeight = 0;
    bool aspectPresent = false;  // the VAUX source-control pack (SD) or the format (HD) gives it
    int aspectX = 0, aspectY = 0;
    Rational rate;          // the stream's frame rate
    Rational recordedRate;  // the recording-rate pack's rate (equal to rate when there is none)
    bool progressive = false;
    std::string fieldOrder;  // "bff", "tff" or "progressive"
    AudioDesc audio;
    difkit::DVTimecode timecode;
    difkit::DVRecordingDate recording;

    std::string AspectText() const;    // "4:3", "16:9" or "absent"
    std::string ScanText() const;      // "interlaced, bottom field first", ...
    std::string TimecodeText() const;  // "01:02:03:04" (";" before frames when drop-frame), "" when none
    std::string DateText() const;      // "2026-12-30", "" when none
    std::string TimeText() const;      // "12:34:56", "" when none
};

FrameDesc DescribeFrame(const uint8_t* frame, uint32_t size);

// Pixel aspect for a picture of the type at its display size (null when unknown):
// 625/50 4:3 16:15, 16:9 64:45; 525/60 4:3 8:9, 16:9 32:27; high definition 1:1.
bool PixelAspect(const FrameDesc& d, bool ignoreWide, int* num, int* den);

// A duration in seconds rounded to the microsecond: its "HH:MM:SS.uuuuuu" text, and its
// value (which prints with at most six decimals).
std::string DurationText(const Rational& seconds);
double DurationSeconds(const Rational& seconds);

}  // namespace difkit_support
