// difkit decode: frames to Y4M, PNG files, raw packed pictures or one MD5 per frame.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

#include "commands.h"
#include "common.h"
#include "base/damage.h"
#include "frame_desc.h"
#include "frame_pipeline.h"
#include "frame_source.h"
#include "pipeline_input.h"
#include "md5.h"
#include "picture.h"
#include "platform/platform.h"
#include "png_writer.h"
#include "progress.h"
#include "y4m_writer.h"

namespace difkit_cli {
namespace {

enum class Kind { Y4m, Png, Raw, Md5 };

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

Kind OutputKind(const DecodeOptions& o) {
    if (o.framemd5) return Kind::Md5;
    if (o.as == "y4m") return Kind::Y4m;
    if (o.as == "png") return Kind::Png;
    if (o.as == "raw") return Kind::Raw;
    if (!o.as.empty()) throw Failure(kExitUsage, "--as must be y4m, png or raw");
    if (o.output.empty()) throw Failure(kExitUsage, "decode needs -o OUT (or --framemd5)");
    if (o.output == "-" || EndsWith(o.output, ".y4m")) return Kind::Y4m;
    if (EndsWith(o.output, ".png")) return Kind::Png;
    if (EndsWith(o.output, ".yuv") || EndsWith(o.output, ".raw") || EndsWith(o.output, ".rgb")) return Kind::Raw;
    throw Failure(kExitUsage, "cannot tell the output kind from '" + o.output +
                                  "': use .y4m, .png (with a %d pattern), .yuv or .raw, or --as");
}

class Output {
public:
    Output(const std::string& name, bool binary) : name_(name) {
        if (name.empty() || name == "-") {
            if (binary && isatty(STDOUT_FILENO))
                throw Failure(kExitUsage, "refusing to write binary pictures to a terminal; redirect standard output");
            f_ = stdout;
            name_ = "<stdout>";
        } else {
            f_ = std::fopen(name.c_str(), "wb");
            if (!f_) throw Failure(kExitFailure, name + ": cannot create: " + std::strerror(errno));
            own_ = true;
        }
    }
    ~Output() {
        if (own_) std::fclose(f_);
    }
    FILE* get() const { return f_; }
    const std::string& name() const { return name_; }
    void Write(const void* p, size_t n) {
        if (std::fwrite(p, 1, n, f_) != n) throw Failure(kExitFailure, name_ + ": write error: " + std::strerror(errno));
    }
    void Close() {
        const int rc = own_ ? std::fclose(f_) : std::fflush(f_);
        own_ = false;
        if (rc != 0) throw Failure(kExitFailure, name_ + ": write error: " + std::strerror(errno));
    }

private:
    std::string name_;
    FILE* f_ = nullptr;
    bool own_ = false;
};

// One frame on its way through the pipeline: read, decoded on a worker, then written.
struct DecodeJob {
    std::vector<uint8_t> picture;  // the decoded picture (parallel mode)
    int width = 0, height = 0;
    std::vector<std::string> readerWarnings;  // written before the frame's own messages
    int64_t index = 0;
    Frame frame;
    FrameDesc desc;
    bool decode = false;  // false: only its messages are due
    bool show = true;     // false: decoded only for the next frame to conceal from
    int status = 0;
    bool written = false;  // the decoder wrote a picture (a concealed one for status 0)
    uint32_t damaged = 0;  // damaged macroblocks of a frame that is not status 1
};

std::string FrameLabel(int64_t index, const FrameDesc& d) {
    std::string s = "frame " + std::to_string(index);
    if (d.timecode.valid) s += " (" + d.TimecodeText() + ")";
    return s;
}

}  // namespace

int RunDecode(const DecodeOptions& o) {
    const Kind kind = OutputKind(o);
    const char* defaultFormat = kind == Kind::Png ? "BGR3" : "UYVY";
    const std::string cc = o.format.empty() ? defaultFormat : o.format;
    const OutputFormat* format = FindFormat(cc);
    if (!format) throw Failure(kExitUsage, "unknown format '" + cc + "' (one of " + FormatList() + ")");
    if (kind == Kind::Y4m && format->kind == OutputFormat::Rgb)
        throw Failure(kExitUsage, "Y4M needs a YUV format (UYVY, UyVy, YUY2, YUYV, YuYv for 4:2:2, VUYA for 4:4:4)");
    if (kind == Kind::Png && format->kind != OutputFormat::Rgb)
        throw Failure(kExitUsage, "PNG needs an RGB format (BGR3, BGR4, BGRA, R555, R565, R24C, R32C)");
    if (o.threads < 0 || o.threads > 8) throw Failure(kExitUsage, "--threads must be 1 to 8");
    const FrameRange range = o.frames.empty() ? FrameRange{} : ParseFrameRange(o.frames);
    const bool single = range.last >= 0 && range.first == range.last;
    if (kind == Kind::Png && !PatternHasNumber(o.output) && !single)
        throw Failure(kExitUsage, "PNG output of several frames needs a pattern such as frame%05d.png (or --frames N)");

    DecodeSettings settings;
    settings.half = o.half;
    settings.swapFields = o.swapFields;
    settings.fast = o.fast;
    settings.noWide = o.noWide;
    settings.threads = o.threads;
    settings.conceal = o.highlight ? difkit::DVConcealMode::Highlight
                       : o.conceal ? difkit::DVConcealMode::Previous
                                   : difkit::DVConcealMode::Off;
    const bool replace = settings.conceal != difkit::DVConcealMode::Off;
    const char* replaced = o.highlight ? ", highlighted" : ", concealed";
    SetDecodeThreads(o.threads);

    auto src = OpenInput(o.file);
    std::unique_ptr<Output> out;
    if (kind != Kind::Png) out = std::make_unique<Output>(o.output, kind != Kind::Md5);
    std::unique_ptr<Y4mWriter> y4m;
    if (kind == Kind::Y4m) y4m = std::make_unique<Y4mWriter>(out->get(), out->name());
    if (kind == Kind::Md5) {
        const std::string head = std::string("#format: ") + format->fourcc + (o.half ? " half" : "") +
                                 "\n#frame,width,height,status,md5\n";
        out->Write(head.data(), head.size());
    }

    // Frames decode on several workers, each with its own handle, and are written here in
    // order. A damaged frame kept with --keep-damaged shows the frame before it where its
    // macroblocks are missing, and concealment takes each macroblock from the frame before,
    // so these modes decode one frame after another on one handle, as does a single frame
    // (which gets every thread).
    const int all = o.threads ? o.threads : std::min(8, difkit::DVGetProcessorCount());
    const int64_t wanted = range.last >= 0 ? range.last - range.first + 1 : INT64_MAX;
    const bool inOrder = o.keepDamaged || replace || all == 1 || wanted == 1;
    const int workers = inOrder ? 1 : static_cast<int>(std::min<int64_t>(all, wanted));
    DecodeSettings workerSettings = settings;
    if (!inOrder) {
        workerSettings.threads = all / workers;  // 1: each frame on its worker's thread only
        SetDecodeThreads(workerSettings.threads);
    }
    std::vector<std::unique_ptr<PictureDecoder>> decoders;
    for (int i = 0; i < workers; ++i) decoders.push_back(std::make_unique<PictureDecoder>(*format, workerSettings));
    PictureDecoder shown(*format, settings);  // the picture being written (parallel mode)
    std::vector<DecodeJob> spare;             // picture buffers to reuse

    int64_t total = src->EstimatedFrames();
    if (range.last >= 0 && (total == 0 || range.last + 1 < total)) total = range.last + 1;
    Progress progress("decode", total, o.quiet);
    int64_t index = -1, written = 0, damaged = 0, failed = 0, skipped = 0;
    bool sizeWarned = false;

    auto work = [&](int worker, DecodeJob& j) {
        if (!j.decode) return;
        PictureDecoder& dec = *decoders[static_cast<size_t>(worker)];
        const uint32_t size = static_cast<uint32_t>(j.frame.data.size());
        j.status = dec.Decode(j.frame.data.data(), size, j.desc);
        j.written = dec.Written();
        if (j.status != 1)
            j.damaged = dec.DamageMap() ? dec.DamageMap()->damaged
                                        : difkit::DVScanDamage(j.frame.data.data(), size, j.desc.typeCode).damaged;
        if (!inOrder) dec.ExchangePicture(&j.picture, &j.width, &j.height);
    };
    auto recycle = [&](DecodeJob& j) {
        if (j.picture.empty()) return;
        spare.emplace_back();
        spare.back().picture = std::move(j.picture);
        spare.back().width = j.width;
        spare.back().height = j.height;
    };
    auto deliver = [&](DecodeJob& j) {
        WarnAll(&j.readerWarnings);
        if (!j.show) return recycle(j);
        const int64_t i = j.index;
        const Frame& f = j.frame;
        const FrameDesc& d = j.desc;
        const uint32_t size = static_cast<uint32_t>(f.data.size());
        if (!d.known) {
            Warn(o.file + ": frame " + std::to_string(i) + ": not a DV frame of a known type, skipped");
            ++skipped;
            return recycle(j);
        }
        if (f.truncated) {
            Warn(o.file + ": " + FrameLabel(i, d) + " is truncated (" + std::to_string(size) + " of " +
                 std::to_string(f.expected) + " bytes)" + (o.keepDamaged ? "" : replace ? replaced : ", skipped"));
            if (!o.keepDamaged && !replace) {
                ++skipped;
                return recycle(j);
            }
        }
        const int status = j.status;
        // With concealment a frame damaged everywhere is status 0 but written, concealed.
        const bool damagedFrame = status == 2 || (status == 0 && j.written);
        const char* statusText = status == 1 ? "ok" : damagedFrame ? "damaged" : "failed";
        if (status != 1) {
            std::string what;
            const bool keep = o.keepDamaged || (replace && damagedFrame);
            if (damagedFrame) {
                ++damaged;
                what = std::to_string(j.damaged) + " damaged macroblocks" + (replace ? replaced : "");
            } else {
                ++failed;
                what = "could not be decoded";
            }
            if (!f.truncated || !damagedFrame)
                Warn(o.file + ": " + FrameLabel(i, d) + ": " + what + (keep ? "" : ", skipped"));
            if (!keep) {
                ++skipped;
                return recycle(j);
            }
        }
        if (!inOrder) shown.ExchangePicture(&j.picture, &j.width, &j.height);
        recycle(j);
        const PictureDecoder& dec = inOrder ? *decoders[0] : shown;
        const auto& pic = dec.Picture();
        switch (kind) {
        case Kind::Y4m:
            if (!y4m->Write(dec, d, settings)) {
                if (!sizeWarned)
                    Warn(o.file + ": " + FrameLabel(i, d) + ": picture size changes to " +
                         std::to_string(dec.Width()) + "x" + std::to_string(dec.Height()) +
                         "; Y4M keeps one size, such frames are skipped");
                sizeWarned = true;
                ++skipped;
                return;
            }
            break;
        case Kind::Raw:
            out->Write(pic.data(), pic.size());
            break;
        case Kind::Png: {
            int n = 0, den = 0;
            if (!PixelAspect(d, o.noWide, &n, &den)) n = den = 0;
            WritePng(FrameFileName(o.output, i), dec, n, den);
            break;
        }
        case Kind::Md5: {
            const std::string line = std::to_string(i) + "," + std::to_string(dec.Width()) + "," +
                                     std::to_string(dec.Height()) + "," + statusText + "," +
                                     Md5Hex(pic.data(), pic.size()) + "\n";
            out->Write(line.data(), line.size());
            break;
        }
        }
        ++written;
    };

    FramePipeline<DecodeJob> pipeline(workers, work);
    PipelineInput input(src.get());
    Frame f;
    while (input.Next(&f)) {
        ++index;
        if (range.Past(index)) break;
        progress.Update(index);
        // The frame before the range is decoded, not written: the first frame of the range
        // conceals from it.
        const bool before = replace && index + 1 == range.first;
        if (!range.Contains(index) && !before) continue;
        DecodeJob job;
        if (!spare.empty()) {
            job = std::move(spare.back());
            spare.pop_back();
        }
        input.TakeWarnings(&job.readerWarnings);
        job.index = index;
        job.frame = std::move(f);
        job.desc = DescribeFrame(job.frame.data.data(), static_cast<uint32_t>(job.frame.data.size()));
        job.decode = job.desc.known && (!job.frame.truncated || o.keepDamaged || replace);
        job.show = !before;
        pipeline.Submit(std::move(job), deliver);
    }
    pipeline.Finish(deliver);
    input.Finish();
    progress.Done();
    if (out) out->Close();
    if (!o.quiet && (damaged || failed || skipped))
        Warn(o.file + ": " + std::to_string(written) + " frames written, " + std::to_string(damaged) + " damaged, " +
             std::to_string(failed) + " failed, " + std::to_string(skipped) + " skipped");
    if (written == 0) {
        if (index < range.first) throw Failure(kExitFailure, o.file + ": no frame in the range " + o.frames);
        throw Failure(kExitFailure, o.file + ": no frame could be decoded");
    }
    return kExitOk;
}

}  // namespace difkit_cli
