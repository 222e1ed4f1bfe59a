// SPDX-License-Identifier: BSD-2-Clause
// difkit audio: the sound of a DV file as one WAV (or one WAV per stretch of constant
// sample rate and channel layout).
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_decode.h"
#include "commands/commands.h"
#include "commands/frame_range.h"
#include "output/output_file.h"
#include "output/wav_writer.h"
#include "support/audio_report.h"
#include "support/failure.h"
#include "support/frame_desc.h"
#include "support/input/frame_source.h"
#include "support/progress.h"

namespace difkit_cli {

using namespace difkit_support;
namespace {

struct Layout {
    int channels = 0;
    int rate = 0;
    bool operator==(const Layout& o) const { return channels == o.channels && rate == o.rate; }
    bool operator!=(const Layout& o) const { return !(*this == o); }
    std::string Text() const { return std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels"; }
};

// "take.wav" -> "take.1.wav" for the second stretch, "take.2.wav" for the third, ...
std::string SegmentName(const std::string& name, int segment) {
    if (segment == 0) return name;
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    const std::string n = "." + std::to_string(segment);
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + n;
    return name.substr(0, dot) + n + name.substr(dot);
}

// The WAV files of one run: opened lazily, a new one for every layout change; given
// their names only when the whole run succeeds.
class WavOutput {
public:
    explicit WavOutput(std::string name) : name_(std::move(name)), toStdout_(name_ == "-") {}

    bool started() const { return writer_ != nullptr; }
    const Layout& layout() const { return layout_; }
    std::string CurrentName() const { return toStdout_ ? "<stdout>" : SegmentName(name_, segment_); }
    bool CanSplit() const { return !toStdout_; }

    void Start(const Layout& l) {
        if (writer_) {
            writer_->Close();
            ++segment_;
        }
        layout_ = l;
        files_.push_back(std::make_unique<OutputFile>(toStdout_ ? "-" : CurrentName(), true));
        writer_ = std::make_unique<WavWriter>(files_.back()->get(), CurrentName(), l.channels, l.rate);
    }
    WavWriter& writer() { return *writer_; }
    // Completes the last file and names every file.
    void Finish() {
        if (writer_) writer_->Close();
        writer_.reset();
        for (auto& f : files_) f->Commit();
    }
    size_t Files() const { return files_.size(); }

private:
    std::string name_;
    bool toStdout_;
    int segment_ = 0;
    std::vector<std::unique_ptr<OutputFile>> files_;
    std::unique_ptr<WavWriter> writer_;
    Layout layout_;
};

// Samples of one frame period at `rate` for the k-th frame of a run without audio, so
// that the run as a whole has the length of its frames.
int64_t SilentSamples(int rate, const Rational& fps, int64_t k) {
    if (fps.num <= 0) return 0;
    const int64_t per = int64_t(rate) * fps.den;
    return (k + 1) * per / fps.num - k * per / fps.num;
}

// The pairs a frame contributes: the first present slot (-1: none) and the slots written.
struct PairChoice {
    int firstSlot = -1;
    int slots = 0;
};

PairChoice ChoosePairs(const difkit::DVAudioFrame& audio, int pair) {
    PairChoice c;
    if (pair >= 0) {
        if (pair < audio.pairSlots && audio.pair[pair].present) c.firstSlot = pair;
        c.slots = 1;
        return c;
    }
    for (int s = 0; s < audio.pairSlots; ++s)
        if (audio.pair[s].present && c.firstSlot < 0) c.firstSlot = s;
    c.slots = audio.pairSlots;
    return c;
}

// One run of `difkit audio`: frames in, WAV files out, and the summary.
class AudioRun {
public:
    AudioRun(const AudioOptions& o, FrameRange range)
        : o_(o), range_(range), out_(o.output), audio_(std::make_unique<difkit::DVAudioFrame>()) {
        if (o.conceal == "silence") options_.conceal = difkit::DVAudioConceal::Silence;
    }

    // Takes the sound of frame `index`; false when the run must stop here.
    bool TakeFrame(int64_t index, const Frame& f);
    // Names the files and writes the summary; the exit status.
    int Finish(int64_t lastIndex, bool stopped);

private:
    void WarnFrame(int64_t i, const std::string& what);
    void WriteSilence(int64_t samples);
    bool EnsureLayout(int64_t index, const Layout& layout);
    bool WriteSamples(int64_t index, const PairChoice& c, const Layout& layout);

    const AudioOptions& o_;
    const FrameRange range_;
    WavOutput out_;
    difkit::DVAudioOptions options_;
    std::unique_ptr<difkit::DVAudioFrame> audio_;
    std::vector<int16_t> buffer_;
    std::vector<Rational> pending_;  // frame rates of frames before the first with audio
    int64_t used_ = 0, withAudio_ = 0, silentRun_ = 0;
    int64_t errorFrames_ = 0, errorSamples_ = 0, truncatedFrames_ = 0, damagedFrames_ = 0, changes_ = 0;
    int warnings_ = 0;
    bool cut_ = false, incomplete_ = false;  // the frame being taken: truncated, or lost blocks in the transfer
};

void AudioRun::WarnFrame(int64_t i, const std::string& what) {
    if (o_.quiet) return;
    if (warnings_ < 20) Warn(o_.file + ": frame " + std::to_string(i) + ": " + what);
    if (warnings_ == 20) Warn(o_.file + ": further frame warnings suppressed");
    ++warnings_;
}

void AudioRun::WriteSilence(int64_t samples) {
    buffer_.assign(size_t(samples) * size_t(out_.layout().channels), 0);
    out_.writer().Write(buffer_.data(), samples);
}

bool AudioRun::TakeFrame(int64_t index, const Frame& f) {
    ++used_;
    cut_ = f.truncated;
    incomplete_ = f.Incomplete() && !f.truncated;
    const uint32_t size = static_cast<uint32_t>(f.data.size());
    const FrameDesc d = DescribeFrame(f.data.data(), size);
    difkit::DVDecodeAudio(f.data.data(), size, audio_.get(), options_);
    const PairChoice c = ChoosePairs(*audio_, o_.pair);
    if (c.firstSlot < 0) {
        // No audio here: silence of one frame period, once the layout is known.
        if (!out_.started()) pending_.push_back(d.rate);
        else WriteSilence(SilentSamples(out_.layout().rate, d.rate, silentRun_++));
        if (audio_->flags & difkit::DVAUDIO_NO_PACK) WarnFrame(index, "audio source packs unreadable, silence written");
        return true;
    }
    silentRun_ = 0;
    ++withAudio_;
    const Layout layout{2 * c.slots, audio_->pair[c.firstSlot].sampleRate};
    return EnsureLayout(index, layout) && WriteSamples(index, c, layout);
}

// Starts the first file, or a new one when the layout changes; false when standard output
// cannot take the change.
bool AudioRun::EnsureLayout(int64_t index, const Layout& layout) {
    if (out_.started() && out_.layout() == layout) return true;
    if (!out_.started()) {
        out_.Start(layout);
        for (size_t k = 0; k < pending_.size(); ++k) WriteSilence(SilentSamples(layout.rate, pending_[k], int64_t(k)));
        if (!pending_.empty() && !o_.quiet)
            Warn(o_.file + ": " + std::to_string(pending_.size()) +
                 " frames before the first with audio written as silence");
        pending_.clear();
        return true;
    }
    ++changes_;
    const std::string change = o_.file + ": frame " + std::to_string(index) + ": audio changes from " +
                               out_.layout().Text() + " to " + layout.Text();
    if (!out_.CanSplit()) {
        Warn(change + "; standard output holds one layout, stopping here (write to a file to get one WAV per layout)");
        return false;
    }
    out_.Start(layout);
    if (!o_.quiet) Warn(change + ", continuing in " + out_.CurrentName());
    return true;
}

// Interleaves the frame's pairs and appends them; false when standard output is full.
bool AudioRun::WriteSamples(int64_t index, const PairChoice& c, const Layout& layout) {
    const difkit::DVAudioPair& lead = audio_->pair[c.firstSlot];
    const int count = lead.samples;
    buffer_.assign(size_t(count) * size_t(layout.channels), 0);
    uint32_t flags = 0;
    int frameErrors = 0;
    for (int k = 0; k < c.slots; ++k) {
        const difkit::DVAudioPair& p = audio_->pair[o_.pair >= 0 ? o_.pair : k];
        if (!p.present || p.sampleRate != lead.sampleRate) continue;
        const int n = p.samples < count ? p.samples : count;
        for (int i = 0; i < n; ++i) {
            buffer_[size_t(i) * layout.channels + 2 * k] = p.pcm[2 * i];
            buffer_[size_t(i) * layout.channels + 2 * k + 1] = p.pcm[2 * i + 1];
        }
        flags |= p.flags;
        frameErrors += p.errorSamples;
    }
    // The reader hands out whole frames, their lost audio blocks as error samples.
    if (cut_) flags |= difkit::DVAUDIO_TRUNCATED;
    if (out_.writer().DataBytes() + buffer_.size() * 2 > WavWriter::kMaxDataBytes) {
        if (!out_.CanSplit()) {
            Warn(o_.file + ": frame " + std::to_string(index) + ": the WAV reached its 4 GiB limit, stopping here");
            return false;
        }
        out_.Start(layout);
        if (!o_.quiet) Warn(o_.file + ": WAV size limit reached, continuing in " + out_.CurrentName());
    }
    out_.writer().Write(buffer_.data(), count);

    constexpr uint32_t kProblems = difkit::DVAUDIO_TRUNCATED | difkit::DVAUDIO_DAMAGED | difkit::DVAUDIO_BAD_PACK;
    if (frameErrors) ++errorFrames_, errorSamples_ += frameErrors;
    if (flags & difkit::DVAUDIO_TRUNCATED) ++truncatedFrames_;
    if (flags & (difkit::DVAUDIO_DAMAGED | difkit::DVAUDIO_BAD_PACK)) ++damagedFrames_;
    if (frameErrors || (flags & kProblems))
        WarnFrame(index, std::to_string(frameErrors) + " error samples concealed" +
                             AudioProblemsText(flags & kProblems) +
                             (incomplete_ ? ", blocks lost in the transfer" : ""));
    return true;
}

int AudioRun::Finish(int64_t lastIndex, bool stopped) {
    if (!out_.started()) {
        if (used_ == 0 && lastIndex < range_.first)
            throw Failure(kExitFailure, o_.file + ": no frame in the range " + o_.frames);
        const std::string pair = o_.pair >= 0 ? " in pair " + std::to_string(o_.pair) : "";
        throw Failure(kExitFailure, o_.file + ": no audio" + pair);
    }
    out_.Finish();
    if (!o_.quiet && (errorFrames_ || truncatedFrames_ || damagedFrames_ || changes_ || withAudio_ < used_))
        Warn(o_.file + ": " + std::to_string(used_) + " frames, " + std::to_string(used_ - withAudio_) +
             " without audio, " + std::to_string(errorFrames_) + " with error samples (" +
             std::to_string(errorSamples_) + " concealed), " + std::to_string(truncatedFrames_) + " truncated, " +
             std::to_string(damagedFrames_) + " damaged; " + std::to_string(out_.Files()) + " WAV file" +
             (out_.Files() == 1 ? "" : "s"));
    return stopped ? kExitFailure : kExitOk;
}

}  // namespace

int RunAudio(const AudioOptions& o) {
    if (o.output.empty()) throw Failure(kExitUsage, "audio needs -o OUT.wav (or -o - for standard output)");
    if (o.output != "-" && !HasExtension(o.output, ".wav")) RefuseOutputName(o.output, ".wav, '-' (standard output)");
    if (o.pair < -1 || o.pair >= difkit::DV_AUDIO_MAX_PAIRS)
        throw Failure(kExitUsage, "--pair must be 0 to " + std::to_string(difkit::DV_AUDIO_MAX_PAIRS - 1));
    if (o.conceal != "silence" && o.conceal != "interpolate")
        throw Failure(kExitUsage, "--conceal must be interpolate or silence");
    const FrameRange range = ParseFrameRange(o.frames);

    auto src = OpenInput(o.file, /*readAhead=*/true);
    AudioRun run(o, range);
    Progress progress("audio", ProgressTotal(src->EstimatedFrames(), range), o.quiet || o.output == "-");
    Frame f;
    int64_t index = -1;
    bool stopped = false;
    while (!stopped && src->Next(&f)) {
        ++index;
        if (range.Past(index)) break;
        progress.Update(index);
        if (range.Contains(index)) stopped = !run.TakeFrame(index, f);
    }
    progress.Done();
    return run.Finish(index, stopped);
}

}  // namespace difkit_cli
