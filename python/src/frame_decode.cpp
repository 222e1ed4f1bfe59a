// SPDX-License-Identifier: BSD-2-Clause
#include "frame_decode.h"

#include <memory>
#include <string>

#include "audio/audio_decode.h"
#include "errors.h"
#include "support/frame_desc.h"
#include "support/picture_decoder.h"

namespace difkit_python {

using difkit_support::DecodeSettings;
using difkit_support::DescribeFrame;
using difkit_support::PictureDecoder;

namespace {

std::string Label(const FrameData& f, const difkit_support::FrameDesc& d) {
    std::string s = (f.source.empty() ? "" : f.source + ": ") + "frame " + std::to_string(f.index);
    if (d.timecode.valid) s += " (" + d.TimecodeText() + ")";
    return s;
}

}  // namespace

std::unique_ptr<PictureDecoder> MakeDecoder(const PictureOptions& o) {
    DecodeSettings s;
    s.half = o.half;
    s.threads = o.threads;
    s.conceal = o.conceal;
    return std::make_unique<PictureDecoder>(*o.format, s);
}

void DecodeChecked(PictureDecoder& decoder, const FrameData& f) {
    const uint32_t size = static_cast<uint32_t>(f.bytes.size());
    const auto d = DescribeFrame(f.bytes.data(), size);
    if (!d.known)
        throw DecodeFailure(f.index, (f.source.empty() ? "" : f.source + ": ") + "frame " + std::to_string(f.index) +
                                         ": not a DV frame of a known type");
    decoder.Decode(f.bytes.data(), size, d);
    if (!decoder.Written()) throw DecodeFailure(f.index, Label(f, d) + ": could not be decoded");
}

std::unique_ptr<PictureDecoder> DecodeFrame(const FrameData& frame, const FrameData* before, const PictureOptions& o) {
    auto decoder = MakeDecoder(o);
    if (before && o.conceal != difkit::DVConcealMode::Off) {
        const auto d = DescribeFrame(before->bytes.data(), static_cast<uint32_t>(before->bytes.size()));
        if (d.known) decoder->Decode(before->bytes.data(), static_cast<uint32_t>(before->bytes.size()), d);
    }
    DecodeChecked(*decoder, frame);
    return decoder;
}

FrameSound DecodeSound(const FrameData& f, bool silence) {
    FrameSound s;
    auto audio = std::make_unique<difkit::DVAudioFrame>();
    difkit::DVAudioOptions options;
    if (silence) options.conceal = difkit::DVAudioConceal::Silence;
    difkit::DVDecodeAudio(f.bytes.data(), static_cast<uint32_t>(f.bytes.size()), audio.get(), options);
    int first = -1;
    for (int p = 0; p < audio->pairSlots && first < 0; ++p)
        if (audio->pair[p].present) first = p;
    if (first < 0) return s;
    const difkit::DVAudioPair& lead = audio->pair[first];
    s.channels = 2 * audio->pairSlots;
    s.rate = lead.sampleRate;
    const int count = lead.samples;
    s.samples.assign(size_t(count) * size_t(s.channels), 0);
    for (int k = 0; k < audio->pairSlots; ++k) {
        const difkit::DVAudioPair& p = audio->pair[k];
        if (!p.present || p.sampleRate != lead.sampleRate) continue;
        const int n = p.samples < count ? p.samples : count;
        for (int i = 0; i < n; ++i) {
            s.samples[size_t(i) * s.channels + 2 * k] = p.pcm[2 * i];
            s.samples[size_t(i) * s.channels + 2 * k + 1] = p.pcm[2 * i + 1];
        }
        s.errorSamples += p.errorSamples;
    }
    return s;
}

}  // namespace difkit_python
