// SPDX-License-Identifier: BSD-2-Clause
// Frame description from the public information query, frame type detection and the
// subcode/VAUX pack readers.
#include "support/frame_desc.h"

#include <difkit/difkit.h>

#include <cstdio>
#include <numeric>

#include "base/audio_source_pack.h"
#include "base/dv_type.h"
#include "base/geometry.h"
#include "base/packs.h"

namespace difkit_support {
namespace {

const char* TypeName(int t) {
    const char* name = difkit::DVTypeName(t);
    return name ? name : "unknown";
}

std::string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

}  // namespace

std::string Rational::Text() const {
    if (den == 1) return std::to_string(num);
    return std::to_string(num) + "/" + std::to_string(den);
}

Rational Rational::Plus(const Rational& o) const {
    const int64_t g = std::gcd(den, o.den);
    const int64_t d = den / g * o.den;
    const int64_t n = num * (o.den / g) + o.num * (den / g);
    const int64_t r = std::gcd(n < 0 ? -n : n, d);
    return r > 1 ? Rational{n / r, d / r} : Rational{n, d};
}

std::string AudioDesc::Text() const {
    if (!present) return "none";
    std::string s =
        std::to_string(sampleRate) + " Hz, " + std::to_string(channels) + " channel" + (channels == 1 ? "" : "s");
    if (bits) s += ", " + std::to_string(bits) + " bit";
    if (locked >= 0) s += locked ? ", locked" : ", unlocked";
    return s;
}

std::string FrameDesc::AspectText() const {
    if (!aspectPresent) return "absent";
    return std::to_string(aspectX) + ":" + std::to_string(aspectY);
}

std::string FrameDesc::ScanText() const {
    if (progressive) return "progressive";
    return fieldOrder == "tff" ? "interlaced, top field first" : "interlaced, bottom field first";
}

std::string FrameDesc::TimecodeText() const {
    if (!timecode.valid) return "";
    return Two(timecode.hours) + ":" + Two(timecode.minutes) + ":" + Two(timecode.seconds) +
           (timecode.dropFrame ? ";" : ":") + Two(timecode.frames);
}

std::string FrameDesc::DateText() const {
    if (!recording.dateValid) return "";
    return std::to_string(recording.year) + "-" + Two(recording.month) + "-" + Two(recording.day);
}

std::string FrameDesc::TimeText() const {
    if (!recording.timeValid) return "";
    return Two(recording.hours) + ":" + Two(recording.minutes) + ":" + Two(recording.seconds);
}

namespace {

// Coded and display sizes, scanning and frame rate of the type.
void DescribeGeometry(FrameDesc* d) {
    const bool sixty = (d->typeByte & 1) != 0;
    switch (d->typeByte) {
        case 0x14:
        case 0x15:
            d->codedWidth = 960, d->codedHeight = 720, d->displayWidth = 1280, d->displayHeight = 720;
            d->progressive = true;
            d->rate = sixty ? Rational{60000, 1001} : Rational{50, 1};
            break;
        case 0x24:
        case 0x25:
            d->codedWidth = sixty ? 1280 : 1440, d->codedHeight = 1080, d->displayWidth = 1920, d->displayHeight = 1080;
            d->rate = sixty ? Rational{30000, 1001} : Rational{25, 1};
            break;
        default:
            d->codedWidth = 720, d->codedHeight = sixty ? 480 : 576;
            d->displayWidth = d->codedWidth, d->displayHeight = d->codedHeight;
            d->rate = sixty ? Rational{30000, 1001} : Rational{25, 1};
            break;
    }
    d->recordedRate = d->rate;
}

// Aspect: high definition is 16:9 by format; standard definition says it in the VAUX
// source-control pack, and without that pack it is unknown.
void DescribeAspect(const uint8_t* frame, uint32_t size, FrameDesc* d) {
    if (difkit::DVTypeIsHD(d->typeByte)) {
        d->aspectPresent = true, d->aspectX = 16, d->aspectY = 9;
        return;
    }
    const uint8_t* sc = difkit::DVFindVauxPack(frame, size, 0x61);
    if (!sc) return;
    bool is314 = d->fullSequences;
    for (int i = 4; i < 8; ++i) is314 = is314 && (frame[i] & 7) == 1;
    const bool wide = difkit::DVWideForInfo(difkit::DVControlDisp(sc), difkit::DVControlBcsys(sc), is314);
    d->aspectPresent = true;
    d->aspectX = wide ? 16 : 4, d->aspectY = wide ? 9 : 3;
}

// Packs the extended analysis refuses: the basic query's view, with the sample size and
// lock from the first AAUX source pack.
void DescribeBasicAudio(const uint8_t* frame, uint32_t size, int32_t signedSize, AudioDesc* audio) {
    DVVideoInfo v{};
    DVAudioInfo a{};
    int32_t has = 0;
    if (DVGetInfo(frame, signedSize, &v, &a, &has) != 0 || !has || a.channels <= 0) return;
    audio->present = true;
    audio->sampleRate = a.sampleRate;
    audio->channels = a.channels;
    if (const uint8_t* sp = difkit::DVFindAauxPack(frame, size, 0x50)) {
        const difkit::DVAudioSource source = difkit::DVParseAudioSource(sp);
        audio->bits = difkit::DVAudioSampleBits(source.qu);
        audio->locked = source.locked ? 1 : 0;
    }
}

// Scanning, recording rate and audio from the public information query.
void DescribeFromInfo(const uint8_t* frame, uint32_t size, FrameDesc* d) {
    const int32_t signedSize = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
    DVVideoInfoEx vi{};
    vi.size = sizeof vi;
    DVAudioInfoEx ai{};
    ai.size = sizeof ai;
    int32_t hasAudio = 0;
    if (DVGetInfoEx(frame, signedSize, &vi, nullptr, &hasAudio) != 0) return;
    if (vi.scan == 1) d->progressive = true;
    if (vi.rateCode != vi.streamRateCode && vi.rateNum > 0)
        d->recordedRate = Rational{vi.rateNum, vi.integerRate ? 1 : 1001};
    if (!hasAudio) return;
    if (DVGetInfoEx(frame, signedSize, &vi, &ai, &hasAudio) == 0 && ai.audioChannels > 0) {
        d->audio.present = true;
        d->audio.sampleRate = ai.sampleRate;
        d->audio.channels = ai.audioChannels;
        d->audio.bits = ai.bitsPerSample;
        d->audio.locked = ai.lockedFlag ? 0 : 1;
    } else {
        DescribeBasicAudio(frame, size, signedSize, &d->audio);
    }
}

}  // namespace

FrameDesc DescribeFrame(const uint8_t* frame, uint32_t size) {
    FrameDesc d;
    if (!frame || size < 480) return d;
    d.typeCode = difkit::DVDetectType(frame, size, 0);
    d.typeByte = difkit::DVTypeByte(d.typeCode);
    d.fullSequences = (d.typeCode & difkit::DVTYPE_FULL_SEQUENCES) != 0;
    d.typeName = TypeName(d.typeByte);
    const int geometryType = difkit::DVGeometryTypeByte(d.typeCode, 0x03);
    d.frameBytes = difkit::DVRequiredFrameBytes(geometryType, d.fullSequences);
    d.known = d.frameBytes != 0;
    if (!d.known) return d;
    DescribeGeometry(&d);
    DescribeAspect(frame, size, &d);
    DescribeFromInfo(frame, size, &d);
    d.fieldOrder = d.progressive ? "progressive" : difkit::DVTypeIsHD(d.typeByte) ? "tff" : "bff";
    d.timecode = difkit::DVReadTimecode(frame, size);
    d.recording = difkit::DVReadRecordingDate(frame, size);
    return d;
}

bool PixelAspect(const FrameDesc& d, bool ignoreWide, int* num, int* den) {
    if (!d.known || !d.aspectPresent) return false;
    if (difkit::DVTypeIsHD(d.typeByte)) {
        *num = 1, *den = 1;
        return true;
    }
    const bool wide = d.aspectX == 16 && !ignoreWide;
    const bool sixty = d.codedHeight == 480;
    if (sixty) *num = wide ? 32 : 8, *den = wide ? 27 : 9;
    else *num = wide ? 64 : 16, *den = wide ? 45 : 15;
    return true;
}

namespace {

// Microseconds of a non-negative duration, rounded half up.
int64_t Microseconds(const Rational& r) {
    if (r.num <= 0 || r.den <= 0) return 0;
    const int64_t whole = r.num / r.den, rest = r.num % r.den;
    return whole * 1000000 + (rest * 1000000 + r.den / 2) / r.den;
}

}  // namespace

std::string DurationText(const Rational& seconds) {
    const int64_t us = Microseconds(seconds);
    char b[48];
    std::snprintf(b, sizeof b, "%02lld:%02lld:%02lld.%06lld", static_cast<long long>(us / 3600000000),
                  static_cast<long long>(us / 60000000 % 60), static_cast<long long>(us / 1000000 % 60),
                  static_cast<long long>(us % 1000000));
    return b;
}

double DurationSeconds(const Rational& seconds) { return static_cast<double>(Microseconds(seconds)) / 1e6; }

}  // namespace difkit_support
