// SPDX-License-Identifier: BSD-2-Clause
// difkit decode: frames to Y4M, PNG files, raw packed pictures or one MD5 per frame.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/damage.h"
#include "base/thread_limit.h"
#include "commands/commands.h"
#include "commands/frame_range.h"
#include "commands/workers.h"
#include "output/output_file.h"
#include "output/png_writer.h"
#include "output/y4m_writer.h"
#include "support/failure.h"
#include "support/frame_desc.h"
#include "support/frame_pipeline.h"
#include "support/input/frame_source.h"
#include "support/input/pipeline_input.h"
#include "support/md5.h"
#include "support/picture_decoder.h"
#include "support/progress.h"

namespace difkit_cli {

using namespace difkit_support;

namespace {

enum class Kind { Y4m, Png, Raw, Md5 };

Kind OutputKind(const DecodeOptions& o) {
    if (o.framemd5) return Kind::Md5;
    if (o.as == "y4m") return Kind::Y4m;
    if (o.as == "png") return Kind::Png;
    if (o.as == "raw") return Kind::Raw;
    if (!o.as.empty()) throw Failure(kExitUsage, "--as must be y4m, png or raw");
    if (o.output.empty()) throw Failure(kExitUsage, "decode needs -o OUT (or --framemd5)");
    if (o.output == "-" || HasExtension(o.output, ".y4m")) return Kind::Y4m;
    if (HasExtension(o.output, ".png")) return Kind::Png;
    if (HasExtension(o.output, ".yuv") || HasExtension(o.output, ".raw") || HasExtension(o.output, ".rgb"))
        return Kind::Raw;
    RefuseOutputName(o.output,
                     ".y4m, .png (with a %d pattern for several frames), .yuv, .raw, .rgb, "
                     "'-' (Y4M on standard output); or --as");
}

// What the options ask for, checked.
struct DecodePlan {
    Kind kind = Kind::Y4m;
    const OutputFormat* format = nullptr;
    FrameRange range;
    DecodeSettings settings;
    bool replace = false;  // damaged macroblocks concealed or highlighted
    WorkerPlan workers;
    // Threads that encode the pictures of an in-order decode (1: the decoding thread does).
    int encoders = 1;
};

const OutputFormat& ChooseFormat(const DecodeOptions& o, Kind kind) {
    const std::string cc = o.format.empty() ? (kind == Kind::Png ? "BGR3" : "UYVY") : o.format;
    const OutputFormat* format = FindFormat(cc);
    if (!format) throw Failure(kExitUsage, "unknown format '" + cc + "' (one of " + FormatList() + ")");
    if (kind == Kind::Y4m && format->kind == OutputFormat::Rgb)
        throw Failure(kExitUsage, "Y4M needs a YUV format (UYVY, UyVy, YUY2, YUYV, YuYv for 4:2:2, VUYA for 4:4:4)");
    if (kind == Kind::Png && format->kind != OutputFormat::Rgb)
        throw Failure(kExitUsage, "PNG needs an RGB format (BGR3, BGR4, BGRA, R555, R565, R24C, R32C)");
    return *format;
}

DecodePlan PlanDecode(const DecodeOptions& o) {
    DecodePlan p;
    p.kind = OutputKind(o);
    p.format = &ChooseFormat(o, p.kind);
    if (o.threads < 0 || o.threads > difkit::DV_MAX_THREADS)
        throw Failure(kExitUsage, "--threads must be 1 to " + std::to_string(difkit::DV_MAX_THREADS));
    p.range = ParseFrameRange(o.frames);
    const bool single = p.range.Count() == 1;
    if (p.kind == Kind::Png && !PatternHasNumber(o.output) && !single)
        throw Failure(kExitUsage, "PNG output of several frames needs a pattern such as frame%05d.png (or --frames N)");
    p.settings.half = o.half;
    p.settings.swapFields = o.swapFields;
    p.settings.fast = o.fast;
    p.settings.noWide = o.noWide;
    p.settings.threads = o.threads;
    p.settings.conceal = ConcealModeFromFlags(o.conceal, o.highlight);
    p.replace = p.settings.conceal != difkit::DVConcealMode::Off;
    // A damaged frame kept with --keep-damaged shows the frame before it where its
    // macroblocks are missing, and concealment takes each macroblock from the frame before,
    // so these modes decode one frame after another on one decoder.
    p.workers = PlanWorkers(o.threads, p.range.Count(), o.keepDamaged || p.replace);
    // Their pictures are still encoded on as many threads as frames in flight would have.
    if (p.workers.InOrder() && p.kind != Kind::Raw) p.encoders = PlanWorkers(o.threads, p.range.Count(), false).workers;
    return p;
}

// One frame on its way through the pipeline: read, decoded on a worker, then written.
struct DecodeJob {
    std::vector<uint8_t> picture;  // the decoded picture (parallel mode)
    std::vector<uint8_t> encoded;  // made on the worker: the Y4M frame or the PNG file's bytes
    std::string md5;               // made on the worker: the picture's digest (--framemd5)
    // Made on the worker: the PNG file under its temporary name, named when the frame is
    // kept and removed when it is not; or why it could not be written, reported only
    // for a kept frame.
    std::unique_ptr<OutputFile> png;
    std::exception_ptr pngError;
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

// One run of `difkit decode`: the decoders, the output and the counts.
class DecodeRun {
public:
    DecodeRun(const DecodeOptions& o, const DecodePlan& p);
    // Describes the job's frame and decides whether it is decoded.
    void Prepare(DecodeJob& j) const;
    // Decodes a frame on the calling thread, in frame order, when the workers only encode.
    void DecodeInOrder(DecodeJob& j);
    void Work(int worker, DecodeJob& j);
    void Deliver(DecodeJob& j);
    // A job for frame `index`, with a picture buffer to reuse when there is one.
    DecodeJob NewJob();
    // Completes the output and reports; the exit status.
    int Finish(int64_t lastIndex);

private:
    bool Keep(DecodeJob& j);
    void DecodeOn(PictureDecoder& dec, DecodeJob& j);
    void Encode(int worker, DecodeJob& j, const PictureView& pic);
    void Write(const DecodeJob& j, const PictureView& pic);
    void Recycle(DecodeJob& j);

    const DecodeOptions& o_;
    const DecodePlan& p_;
    const char* replaced_;
    std::vector<std::unique_ptr<PictureDecoder>> decoders_;
    const bool carried_;            // pictures travel in the jobs (frames in flight, or encoders)
    std::vector<DecodeJob> spare_;  // buffers to reuse
    std::vector<std::vector<uint8_t>> pngBytes_;  // per worker: the PNG file being made
    std::unique_ptr<OutputFile> out_;
    std::unique_ptr<Y4mWriter> y4m_;
    int64_t written_ = 0, damaged_ = 0, failed_ = 0, skipped_ = 0;
    bool sizeWarned_ = false;
};

DecodeRun::DecodeRun(const DecodeOptions& o, const DecodePlan& p)
    : o_(o),
      p_(p),
      replaced_(o.highlight ? ", highlighted" : ", concealed"),
      carried_(!p.workers.InOrder() || p.encoders > 1) {
    DecodeSettings workerSettings = p.settings;
    workerSettings.threads = p.workers.threadsPerFrame;
    for (int i = 0; i < p.workers.workers; ++i)
        decoders_.push_back(std::make_unique<PictureDecoder>(*p.format, workerSettings));
    pngBytes_.resize(static_cast<size_t>(std::max(p.workers.workers, p.encoders)));
    if (p.kind != Kind::Png) out_ = std::make_unique<OutputFile>(o.output, p.kind != Kind::Md5);
    if (p.kind == Kind::Y4m) y4m_ = std::make_unique<Y4mWriter>(out_->get(), out_->name());
    if (p.kind == Kind::Md5) {
        const std::string head = std::string("#format: ") + p.format->fourcc + (o.half ? " half" : "") +
                                 "\n#frame,width,height,status,md5\n";
        out_->Write(head.data(), head.size());
    }
}

DecodeJob DecodeRun::NewJob() {
    DecodeJob job;
    if (!spare_.empty()) {
        DecodeJob& spare = spare_.back();
        job.picture.swap(spare.picture);
        job.width = spare.width;
        job.height = spare.height;
        job.encoded.swap(spare.encoded);
        std::swap(job.frame, spare.frame);  // all its vectors keep their capacity
        job.readerWarnings.swap(spare.readerWarnings);
        spare_.pop_back();
    }
    return job;
}

void DecodeRun::Prepare(DecodeJob& j) const {
    j.desc = DescribeFrame(j.frame.data.data(), static_cast<uint32_t>(j.frame.data.size()));
    j.decode = j.desc.known && (!j.frame.truncated || o_.keepDamaged || p_.replace);
}

void DecodeRun::DecodeOn(PictureDecoder& dec, DecodeJob& j) {
    const uint32_t size = static_cast<uint32_t>(j.frame.data.size());
    j.status = dec.Decode(j.frame.data.data(), size, j.desc);
    j.written = dec.Written();
    if (j.status != 1)
        j.damaged = dec.DamageMap() ? dec.DamageMap()->damaged
                                    : difkit::DVScanDamage(j.frame.data.data(), size, j.desc.typeCode).damaged;
}

// The decoder keeps its picture for the next frame (what a damaged frame shows where its
// macroblocks are missing), so the job gets a copy.
void DecodeRun::DecodeInOrder(DecodeJob& j) {
    if (!j.decode) return;
    const PictureDecoder& dec = *decoders_[0];
    DecodeOn(*decoders_[0], j);
    if (!j.show) return;
    j.picture.assign(dec.Picture().begin(), dec.Picture().end());
    j.width = dec.Width();
    j.height = dec.Height();
}

void DecodeRun::Work(int worker, DecodeJob& j) {
    if (p_.encoders <= 1) Prepare(j);  // else done with DecodeInOrder
    if (!j.decode) return;
    if (p_.encoders > 1) {  // decoded by DecodeInOrder
        if (j.show) Encode(worker, j, PictureView(j.picture.data(), j.width, j.height, *p_.format));
        return;
    }
    PictureDecoder& dec = *decoders_[static_cast<size_t>(worker)];
    DecodeOn(dec, j);
    if (j.show) Encode(worker, j, dec.View());
    if (p_.workers.InOrder()) return;
    if (p_.kind != Kind::Raw) {
        // The writer needs only the size: the encoded bytes (or digest) travel instead,
        // and the decoder keeps writing into its own picture buffer.
        j.width = dec.Width();
        j.height = dec.Height();
        return;
    }
    dec.ExchangePicture(&j.picture, &j.width, &j.height);
}

// The per-frame encoding, done on the worker so that the writing thread only writes.
void DecodeRun::Encode(int worker, DecodeJob& j, const PictureView& pic) {
    switch (p_.kind) {
        case Kind::Y4m: Y4mWriter::Planarize(pic, &j.encoded); break;
        case Kind::Png: {
            PngOptions png;
            png.level = o_.pngLevel;
            if (!PixelAspect(j.desc, o_.noWide, &png.aspectNum, &png.aspectDen)) png.aspectNum = png.aspectDen = 0;
            const std::string name = FrameFileName(o_.output, j.index);
            // The worker's own buffer, still in its cache from its frame before; the bytes
            // travel with the job only when the in-order thread must write them.
            std::vector<uint8_t>& bytes = pngBytes_[static_cast<size_t>(worker)];
            EncodePng(pic, png, name, &bytes);
            // Creating, writing and closing the file here leaves the in-order thread only
            // the rename, so files are written as fast as the workers make them.
            try {
                j.png = WritePngAhead(name, bytes);
            } catch (const Failure&) {
                j.pngError = std::current_exception();
            }
            if (!j.png && !j.pngError) j.encoded.assign(bytes.begin(), bytes.end());
            break;
        }
        case Kind::Md5: j.md5 = Md5Hex(pic.Data(), pic.Bytes()); break;
        case Kind::Raw: break;
    }
}

// Keeps the job's buffers (picture, encoded bytes, frame data) for a later job; a PNG
// file it did not name is removed.
void DecodeRun::Recycle(DecodeJob& j) {
    j.png.reset();
    j.pngError = nullptr;
    spare_.push_back(std::move(j));
}

// Reports what is wrong with the frame; false when it is skipped.
bool DecodeRun::Keep(DecodeJob& j) {
    const Frame& f = j.frame;
    const FrameDesc& d = j.desc;
    if (!d.known) {
        Warn(o_.file + ": frame " + std::to_string(j.index) + ": not a DV frame of a known type, skipped");
        return false;
    }
    if (f.truncated) {
        const uint64_t received = uint64_t{f.blocks.present} * 80;
        Warn(o_.file + ": " + FrameLabel(j.index, d) + " is truncated (" + std::to_string(received) + " of " +
             std::to_string(f.expected) + " bytes)" +
             (o_.keepDamaged ? ""
              : p_.replace   ? replaced_
                             : ", skipped"));
        if (!o_.keepDamaged && !p_.replace) return false;
    }
    // An incomplete frame decodes with the macroblocks of its lost blocks left out.
    const bool incomplete = f.Incomplete() && !f.truncated;
    if (incomplete)
        Warn(o_.file + ": " + FrameLabel(j.index, d) + " is incomplete (" + std::to_string(f.blocks.missing) + " of " +
             std::to_string(f.blocks.blocks) + " blocks missing)" +
             (j.status == 1 || o_.keepDamaged ? ""
              : p_.replace && j.written       ? replaced_
                                              : ", skipped"));
    if (j.status == 1) return true;
    // With concealment a frame damaged everywhere is status 0 but written, concealed.
    const bool damagedFrame = j.status == 2 || (j.status == 0 && j.written);
    const bool keep = o_.keepDamaged || (p_.replace && damagedFrame);
    std::string what = "could not be decoded";
    if (damagedFrame) {
        ++damaged_;
        what = std::to_string(j.damaged) + " damaged macroblocks" + (p_.replace ? replaced_ : "");
    } else {
        ++failed_;
    }
    if (!(f.truncated || incomplete) || !damagedFrame)
        Warn(o_.file + ": " + FrameLabel(j.index, d) + ": " + what + (keep ? "" : ", skipped"));
    return keep;
}

void DecodeRun::Deliver(DecodeJob& j) {
    WarnAll(&j.readerWarnings);
    if (!j.show) return Recycle(j);
    if (!Keep(j)) {
        ++skipped_;
        return Recycle(j);
    }
    Write(j, carried_ ? PictureView(j.picture.data(), j.width, j.height, *p_.format) : decoders_[0]->View());
    Recycle(j);
}

void DecodeRun::Write(const DecodeJob& j, const PictureView& pic) {
    switch (p_.kind) {
        case Kind::Y4m:
            if (!y4m_->Write(pic.Width(), pic.Height(), j.desc, p_.settings, pic.Format(), j.encoded)) {
                if (!sizeWarned_)
                    Warn(o_.file + ": " + FrameLabel(j.index, j.desc) + ": picture size changes to " +
                         std::to_string(pic.Width()) + "x" + std::to_string(pic.Height()) +
                         "; Y4M keeps one size, such frames are skipped");
                sizeWarned_ = true;
                ++skipped_;
                return;
            }
            break;
        case Kind::Raw: out_->Write(pic.Data(), pic.Bytes()); break;
        case Kind::Png:
            if (j.pngError) std::rethrow_exception(j.pngError);
            if (j.png) j.png->Commit();
            else WritePng(FrameFileName(o_.output, j.index), j.encoded);
            break;
        case Kind::Md5: {
            const char* status = j.status == 1 ? "ok" : j.status == 2 || j.written ? "damaged" : "failed";
            const std::string line = std::to_string(j.index) + "," + std::to_string(pic.Width()) + "," +
                                     std::to_string(pic.Height()) + "," + status + "," + j.md5 + "\n";
            out_->Write(line.data(), line.size());
            break;
        }
    }
    ++written_;
}

int DecodeRun::Finish(int64_t lastIndex) {
    if (!o_.quiet && (damaged_ || failed_ || skipped_))
        Warn(o_.file + ": " + std::to_string(written_) + " frames written, " + std::to_string(damaged_) + " damaged, " +
             std::to_string(failed_) + " failed, " + std::to_string(skipped_) + " skipped");
    if (written_ == 0) {
        if (lastIndex < p_.range.first) throw Failure(kExitFailure, o_.file + ": no frame in the range " + o_.frames);
        throw Failure(kExitFailure, o_.file + ": no frame could be decoded");
    }
    if (out_) out_->Commit();
    return kExitOk;
}

}  // namespace

int RunDecode(const DecodeOptions& o) {
    const DecodePlan plan = PlanDecode(o);
    auto src = OpenInput(o.file);
    DecodeRun run(o, plan);
    Progress progress("decode", ProgressTotal(src->EstimatedFrames(), plan.range), o.quiet);
    FramePipeline<DecodeJob> pipeline(plan.encoders > 1 ? plan.encoders : plan.workers.workers,
                                      [&](int w, DecodeJob& j) { run.Work(w, j); });
    const auto deliver = [&](DecodeJob& j) { run.Deliver(j); };
    PipelineInput input(src.get());
    Frame f;
    int64_t index = -1;
    while (input.Next(&f)) {
        ++index;
        if (plan.range.Past(index)) break;
        progress.Update(index);
        // The frame before the range is decoded, not written: the first frame of the range
        // conceals from it.
        const bool before = plan.replace && index + 1 == plan.range.first;
        if (!plan.range.Contains(index) && !before) continue;
        DecodeJob job = run.NewJob();
        input.TakeWarnings(&job.readerWarnings);
        job.index = index;
        std::swap(job.frame, f);  // f keeps a spare buffer for the next frame
        job.show = !before;
        // The frame is described where it is worked on (a worker, with frames in flight).
        if (plan.encoders > 1) {
            run.Prepare(job);
            run.DecodeInOrder(job);
        }
        pipeline.Submit(std::move(job), deliver);
    }
    pipeline.Finish(deliver);
    input.Finish();
    progress.Done();
    return run.Finish(index);
}

}  // namespace difkit_cli
