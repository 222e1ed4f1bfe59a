// difkit decode: frames to Y4M, PNG files, raw packed pictures or one MD5 per frame.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "commands.h"
#include "common.h"
#include "core/damage.h"
#include "frame_desc.h"
#include "frame_source.h"
#include "md5.h"
#include "picture.h"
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
    // Concealment takes the frames in order on one decoder: this loop decodes them one by
    // one on the one PictureDecoder.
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

    PictureDecoder dec(*format, settings);
    int64_t total = src->EstimatedFrames();
    if (range.last >= 0 && (total == 0 || range.last + 1 < total)) total = range.last + 1;
    Progress progress("decode", total, o.quiet);
    Frame f;
    int64_t index = -1, written = 0, damaged = 0, failed = 0, skipped = 0;
    bool sizeWarned = false;
    while (src->Next(&f)) {
        ++index;
        if (range.Past(index)) break;
        progress.Update(index);
        const uint32_t size = static_cast<uint32_t>(f.data.size());
        if (!range.Contains(index)) {
            // The frame before the range is decoded, not written: the first frame of the
            // range conceals from it.
            if (replace && index + 1 == range.first) {
                const FrameDesc before = DescribeFrame(f.data.data(), size);
                if (before.known) dec.Decode(f.data.data(), size, before);
            }
            continue;
        }
        const FrameDesc d = DescribeFrame(f.data.data(), size);
        if (!d.known) {
            Warn(o.file + ": frame " + std::to_string(index) + ": not a DV frame of a known type, skipped");
            ++skipped;
            continue;
        }
        if (f.truncated) {
            Warn(o.file + ": " + FrameLabel(index, d) + " is truncated (" + std::to_string(size) + " of " +
                 std::to_string(f.expected) + " bytes)" + (o.keepDamaged ? "" : replace ? replaced : ", skipped"));
            if (!o.keepDamaged && !replace) {
                ++skipped;
                continue;
            }
        }
        const int status = dec.Decode(f.data.data(), size, d);
        // With concealment a frame damaged everywhere is status 0 but written, concealed.
        const bool damagedFrame = status == 2 || (status == 0 && dec.Written());
        const char* statusText = status == 1 ? "ok" : damagedFrame ? "damaged" : "failed";
        if (status != 1) {
            std::string what;
            const bool keep = o.keepDamaged || (replace && damagedFrame);
            if (damagedFrame) {
                ++damaged;
                const uint32_t count = dec.DamageMap() ? dec.DamageMap()->damaged
                                                       : difkit::DVScanDamage(f.data.data(), size, d.typeCode).damaged;
                what = std::to_string(count) + " damaged macroblocks" + (replace ? replaced : "");
            } else {
                ++failed;
                what = "could not be decoded";
            }
            if (!f.truncated || !damagedFrame)
                Warn(o.file + ": " + FrameLabel(index, d) + ": " + what + (keep ? "" : ", skipped"));
            if (!keep) {
                ++skipped;
                continue;
            }
        }
        const auto& pic = dec.Picture();
        switch (kind) {
        case Kind::Y4m:
            if (!y4m->Write(dec, d, settings)) {
                if (!sizeWarned)
                    Warn(o.file + ": " + FrameLabel(index, d) + ": picture size changes to " +
                         std::to_string(dec.Width()) + "x" + std::to_string(dec.Height()) +
                         "; Y4M keeps one size, such frames are skipped");
                sizeWarned = true;
                ++skipped;
                continue;
            }
            break;
        case Kind::Raw:
            out->Write(pic.data(), pic.size());
            break;
        case Kind::Png: {
            int n = 0, den = 0;
            if (!PixelAspect(d, o.noWide, &n, &den)) n = den = 0;
            WritePng(FrameFileName(o.output, index), dec, n, den);
            break;
        }
        case Kind::Md5: {
            const std::string line = std::to_string(index) + "," + std::to_string(dec.Width()) + "," +
                                     std::to_string(dec.Height()) + "," + statusText + "," +
                                     Md5Hex(pic.data(), pic.size()) + "\n";
            out->Write(line.data(), line.size());
            break;
        }
        }
        ++written;
    }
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
