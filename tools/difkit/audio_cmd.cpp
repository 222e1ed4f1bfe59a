// difkit audio: the sound of a DV file as one WAV (or one WAV per stretch of constant
// sample rate and channel layout).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/audio_decode.h"
#include "commands.h"
#include "common.h"
#include "frame_desc.h"
#include "frame_source.h"
#include "progress.h"
#include "wav_writer.h"

namespace difkit_cli {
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

// The WAV files of one run: opened lazily, a new one for every layout change.
class WavOutput {
public:
    explicit WavOutput(std::string name) : name_(std::move(name)), toStdout_(name_ == "-") {}
    ~WavOutput() {
        if (file_ && file_ != stdout) std::fclose(file_);
    }

    bool started() const { return writer_ != nullptr; }
    const Layout& layout() const { return layout_; }
    std::string CurrentName() const { return toStdout_ ? "<stdout>" : SegmentName(name_, segment_); }
    bool CanSplit() const { return !toStdout_; }

    void Start(const Layout& l) {
        if (writer_) {
            Finish();
            ++segment_;
        }
        layout_ = l;
        if (toStdout_) {
            if (isatty(STDOUT_FILENO))
                throw Failure(kExitUsage, "refusing to write WAV to a terminal; redirect standard output");
            file_ = stdout;
        } else {
            const std::string n = CurrentName();
            file_ = std::fopen(n.c_str(), "wb");
            if (!file_) throw Failure(kExitFailure, n + ": cannot create: " + std::strerror(errno));
        }
        writer_ = std::make_unique<WavWriter>(file_, CurrentName(), l.channels, l.rate);
        names_.push_back(CurrentName());
    }
    WavWriter& writer() { return *writer_; }
    void Finish() {
        if (!writer_) return;
        writer_->Close();
        writer_.reset();
        if (file_ != stdout && std::fclose(file_) != 0)
            throw Failure(kExitFailure, CurrentName() + ": write error: " + std::strerror(errno));
        file_ = nullptr;
    }
    const std::vector<std::string>& names() const { return names_; }

private:
    std::string name_;
    bool toStdout_;
    int segment_ = 0;
    FILE* file_ = nullptr;
    std::unique_ptr<WavWriter> writer_;
    Layout layout_;
    std::vector<std::string> names_;
};

// Samples of one frame period at `rate` for the k-th frame of a run without audio, so
// that the run as a whole has the length of its frames.
int64_t SilentSamples(int rate, const Rational& fps, int64_t k) {
    if (fps.num <= 0) return 0;
    const int64_t per = int64_t(rate) * fps.den;
    return (k + 1) * per / fps.num - k * per / fps.num;
}

}  // namespace

int RunAudio(const AudioOptions& o) {
    if (o.output.empty()) throw Failure(kExitUsage, "audio needs -o OUT.wav (or -o - for standard output)");
    if (o.pair < -1 || o.pair >= difkit::DV_AUDIO_MAX_PAIRS)
        throw Failure(kExitUsage, "--pair must be 0 to " + std::to_string(difkit::DV_AUDIO_MAX_PAIRS - 1));
    difkit::DVAudioOptions options;
    if (o.conceal == "silence")
        options.conceal = difkit::DVAudioConceal::Silence;
    else if (o.conceal != "interpolate")
        throw Failure(kExitUsage, "--conceal must be interpolate or silence");
    const FrameRange range = o.frames.empty() ? FrameRange{} : ParseFrameRange(o.frames);

    auto src = OpenInput(o.file);
    WavOutput out(o.output);
    auto audio = std::make_unique<difkit::DVAudioFrame>();
    std::vector<int16_t> buffer;
    int64_t total = src->EstimatedFrames();
    if (range.last >= 0 && (total == 0 || range.last + 1 < total)) total = range.last + 1;
    Progress progress("audio", total, o.quiet || o.output == "-");

    Frame f;
    int64_t index = -1, used = 0, withAudio = 0, silentRun = 0;
    int64_t errorFrames = 0, errorSamples = 0, truncatedFrames = 0, damagedFrames = 0, changes = 0;
    std::vector<Rational> pending;  // frame rates of frames before the first with audio
    int warnings = 0;
    bool stopped = false;
    auto warnFrame = [&](int64_t i, const std::string& what) {
        if (o.quiet) return;
        if (warnings < 20) Warn(o.file + ": frame " + std::to_string(i) + ": " + what);
        if (warnings == 20) Warn(o.file + ": further frame warnings suppressed");
        ++warnings;
    };
    auto writeSilence = [&](int64_t samples) {
        buffer.assign(size_t(samples) * size_t(out.layout().channels), 0);
        out.writer().Write(buffer.data(), samples);
    };

    while (src->Next(&f)) {
        ++index;
        if (range.Past(index)) break;
        progress.Update(index);
        if (!range.Contains(index)) continue;
        ++used;
        const uint32_t size = static_cast<uint32_t>(f.data.size());
        const FrameDesc d = DescribeFrame(f.data.data(), size);
        difkit::DVDecodeAudio(f.data.data(), size, audio.get(), options);

        // The pairs this run writes and the layout they make.
        int firstSlot = -1, slots = 0;
        if (o.pair >= 0) {
            if (o.pair < audio->pairSlots && audio->pair[o.pair].present) firstSlot = o.pair;
            slots = 1;
        } else {
            for (int s = 0; s < audio->pairSlots; ++s)
                if (audio->pair[s].present && firstSlot < 0) firstSlot = s;
            slots = audio->pairSlots;
        }
        if (firstSlot < 0) {
            // No audio here: silence of one frame period, once the layout is known.
            if (!out.started()) {
                pending.push_back(d.rate);
            } else {
                writeSilence(SilentSamples(out.layout().rate, d.rate, silentRun++));
            }
            if (audio->flags & difkit::DVAUDIO_NO_PACK) warnFrame(index, "audio source packs unreadable, silence written");
            continue;
        }
        silentRun = 0;
        ++withAudio;
        const difkit::DVAudioPair& lead = audio->pair[firstSlot];
        const Layout layout{2 * slots, lead.sampleRate};
        if (!out.started() || out.layout() != layout) {
            if (out.started()) {
                ++changes;
                if (!out.CanSplit()) {
                    Warn(o.file + ": frame " + std::to_string(index) + ": audio changes from " + out.layout().Text() +
                         " to " + layout.Text() + "; standard output holds one layout, stopping here "
                         "(write to a file to get one WAV per layout)");
                    stopped = true;
                    break;
                }
                const std::string from = out.layout().Text();
                out.Start(layout);
                if (!o.quiet)
                    Warn(o.file + ": frame " + std::to_string(index) + ": audio changes from " + from + " to " +
                         layout.Text() + ", continuing in " + out.CurrentName());
            } else {
                out.Start(layout);
                for (size_t k = 0; k < pending.size(); ++k)
                    writeSilence(SilentSamples(layout.rate, pending[k], int64_t(k)));
                if (!pending.empty() && !o.quiet)
                    Warn(o.file + ": " + std::to_string(pending.size()) +
                         " frames before the first with audio written as silence");
                pending.clear();
            }
        }

        const int count = lead.samples;
        buffer.assign(size_t(count) * size_t(layout.channels), 0);
        uint32_t flags = 0;
        int frameErrors = 0;
        for (int k = 0; k < slots; ++k) {
            const int slot = o.pair >= 0 ? o.pair : k;
            const difkit::DVAudioPair& p = audio->pair[slot];
            if (!p.present || p.sampleRate != lead.sampleRate) continue;
            const int n = p.samples < count ? p.samples : count;
            for (int i = 0; i < n; ++i) {
                buffer[size_t(i) * layout.channels + 2 * k] = p.pcm[2 * i];
                buffer[size_t(i) * layout.channels + 2 * k + 1] = p.pcm[2 * i + 1];
            }
            flags |= p.flags;
            frameErrors += p.errorSamples;
        }
        if (out.writer().DataBytes() + buffer.size() * 2 > WavWriter::kMaxDataBytes) {
            if (!out.CanSplit()) {
                Warn(o.file + ": frame " + std::to_string(index) + ": the WAV reached its 4 GiB limit, stopping here");
                stopped = true;
                break;
            }
            out.Start(layout);
            if (!o.quiet) Warn(o.file + ": WAV size limit reached, continuing in " + out.CurrentName());
        }
        out.writer().Write(buffer.data(), count);

        if (frameErrors) {
            ++errorFrames;
            errorSamples += frameErrors;
        }
        if (flags & difkit::DVAUDIO_TRUNCATED) ++truncatedFrames;
        if (flags & (difkit::DVAUDIO_DAMAGED | difkit::DVAUDIO_BAD_PACK)) ++damagedFrames;
        if (frameErrors || (flags & (difkit::DVAUDIO_TRUNCATED | difkit::DVAUDIO_DAMAGED | difkit::DVAUDIO_BAD_PACK))) {
            std::string what = std::to_string(frameErrors) + " error samples concealed";
            if (flags & difkit::DVAUDIO_TRUNCATED) what += ", frame truncated";
            if (flags & difkit::DVAUDIO_DAMAGED) what += ", audio blocks damaged";
            if (flags & difkit::DVAUDIO_BAD_PACK) what += ", inconsistent audio packs";
            warnFrame(index, what);
        }
    }
    progress.Done();
    if (!out.started()) {
        if (used == 0 && index < range.first) throw Failure(kExitFailure, o.file + ": no frame in the range " + o.frames);
        throw Failure(kExitFailure, o.file + ": no audio" + (o.pair >= 0 ? " in pair " + std::to_string(o.pair) : ""));
    }
    out.Finish();
    if (!o.quiet && (errorFrames || truncatedFrames || damagedFrames || changes || withAudio < used))
        Warn(o.file + ": " + std::to_string(used) + " frames, " + std::to_string(used - withAudio) + " without audio, " +
             std::to_string(errorFrames) + " with error samples (" + std::to_string(errorSamples) + " concealed), " +
             std::to_string(truncatedFrames) + " truncated, " + std::to_string(damagedFrames) + " damaged; " +
             std::to_string(out.names().size()) + " WAV file" + (out.names().size() == 1 ? "" : "s"));
    return stopped ? kExitFailure : kExitOk;
}

}  // namespace difkit_cli
