// SPDX-License-Identifier: BSD-2-Clause
// Raw DV streams (a file or standard input) read through the library's DIF stream reader:
// frames are cut by the IDs of their blocks, so junk, dropped and repeated blocks and cut
// frames shift nothing. Containers are told by their first bytes, on standard input too.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "stream/stream_reader.h"
#include "support/failure.h"
#include "support/input/frame_source.h"
#include "support/input/read_ahead.h"

namespace difkit_support {
namespace {

// Reads small enough to stay in the cache of the core that parses them; read ahead, 16 of
// them in flight (1 MB chunks were slower: they leave the cache before they are parsed).
constexpr size_t kChunk = 64u << 10;
constexpr int kAheadChunks = 16;
// Input read before the first frame is given up as not DV (a pipe of endless junk ends).
constexpr uint64_t kFirstFrameLimit = 8u << 20;

class RawSource : public FrameSource {
public:
    // `head`: bytes already read from `f` (to tell a container), the first of the stream.
    RawSource(FILE* f, std::string name, bool own, const uint8_t* head, size_t headBytes, bool readAhead)
        : f_(f), name_(std::move(name)), own_(own), buf_(kChunk) {
        std::memcpy(buf_.data(), head, headBytes);
        data_ = buf_.data();
        got_ = headBytes;
        // Read ahead only from a regular file. A pipe is read here: a read ahead could block
        // in a pipe that never ends after the tool is done with it.
        struct stat st;
        if (readAhead && fstat(fileno(f_), &st) == 0 && S_ISREG(st.st_mode))
            ahead_ = std::make_unique<ReadAhead>(f_, name_, kChunk, kAheadChunks);
    }
    ~RawSource() override {
        ahead_.reset();
        if (own_ && f_) std::fclose(f_);
    }

    // Reads up to the first frame; throws Failure (kExitNotDV) when there is none.
    void Probe() {
        pending_ = Pump(kFirstFrameLimit);
        if (pending_) {
            firstBytes_ = pending_->bytes;
            return;
        }
        if (!finished_)
            throw Failure(kExitNotDV, name_ + ": not DV data (no DV frame in the first " +
                                          std::to_string(kFirstFrameLimit >> 20) + " MB)");
        throw Failure(kExitNotDV, name_ + ": " + NotDVReason(reader_.Summary()));
    }

    bool Next(Frame* frame) override {
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
        if (!pending_) pending_ = Pump(UINT64_MAX);
        if (!pending_) {
            WarnTrailing();
            return false;
        }
        // pending_ is the frame the reader's Next just returned: its bytes change places
        // with the storage `frame` held, which the reader assembles the next frame in (no
        // copy, and no allocation once the callers' buffers go round).
        TakeStreamRecord(*pending_, 0, name_, frame);
        reader_.TakeFrameBytes(&frame->data);
        const bool shortFrame = pending_->shortFrame;
        // The frame after it tells whether the input ended inside this one; a read error
        // there is raised on the next call, after this frame.
        try {
            pending_ = Pump(UINT64_MAX);
        } catch (...) {
            error_ = std::current_exception();
        }
        frame->truncated = shortFrame && !pending_ && !error_;
        return true;
    }

    int64_t EstimatedFrames() const override {
        struct stat st;
        if (own_ && firstBytes_ && fstat(fileno(f_), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
            return (st.st_size + firstBytes_ - 1) / firstBytes_;
        return 0;
    }

    std::string Container() const override { return "raw DV"; }
    const InputTotals& Totals() const override { return totals_; }

private:
    // Feeds the reader until a frame is ready (or `limit` bytes were fed without one); null
    // at the end of the input.
    const difkit::DVStreamFrame* Pump(uint64_t limit) {
        for (;;) {
            if (const difkit::DVStreamFrame* f = reader_.Next()) return f;
            if (finished_ || reader_.Summary().bytes >= limit) return nullptr;
            if (used_ == got_) {
                used_ = 0;
                if (ahead_) {
                    got_ = ahead_->Next(&data_);
                } else {
                    data_ = buf_.data();
                    got_ = std::fread(buf_.data(), 1, buf_.size(), f_);
                    if (got_ == 0 && std::ferror(f_))
                        throw Failure(kExitFailure, name_ + ": read error: " + std::strerror(errno));
                }
                if (got_ == 0) {
                    reader_.Finish();
                    finished_ = true;
                    continue;
                }
            }
            used_ += reader_.Feed(data_ + used_, got_ - used_);
        }
    }

    void WarnTrailing() {
        if (totalsDone_) return;
        totalsDone_ = true;
        const difkit::DVStreamSummary& s = reader_.Summary();
        totals_.bytes = s.bytes;
        totals_.junkSpans = s.junkSpans;
        totals_.junkBytes = s.junkBytes;
        totals_.lostFrames = s.lostFrames;
        totals_.trailingJunk = s.trailingJunk;
        totals_.lostAfter = s.trailingFragments;
        size_t n = 0;
        const difkit::DVJunkSpan* spans = reader_.TrailingSpans(&n);
        totals_.trailingSpans.assign(spans, spans + n);
        if (s.trailingJunk && n)
            Warn(name_ + ": skipped " + std::to_string(s.trailingJunk) + " trailing bytes of non-DV data at offset " +
                 std::to_string(spans[0].offset));
        if (s.trailingFragments)
            Warn(name_ + ": " + std::to_string(s.trailingFragments) +
                 (s.trailingFragments == 1 ? " frame" : " frames") +
                 " lost after the last frame (cut to fewer blocks than one DIF sequence)");
    }

    FILE* f_;
    std::string name_;
    bool own_;
    difkit::DVStreamReader reader_;
    std::vector<uint8_t> buf_;
    std::unique_ptr<ReadAhead> ahead_;  // regular files; destroyed before f_ is closed
    const uint8_t* data_ = nullptr;     // the bytes being fed: buf_ or a chunk of ahead_
    size_t used_ = 0, got_ = 0;
    bool finished_ = false;
    const difkit::DVStreamFrame* pending_ = nullptr;  // ready in the reader, not handed out yet
    uint32_t firstBytes_ = 0;
    std::exception_ptr error_;
    InputTotals totals_;
    bool totalsDone_ = false;
};

enum class Magic { None, Avi, QuickTime, Matroska };

Magic Sniff(const uint8_t* p, size_t n) {
    if (n >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "AVI ", 4) == 0) return Magic::Avi;
    if (n >= 8 && (std::memcmp(p + 4, "ftyp", 4) == 0 || std::memcmp(p + 4, "moov", 4) == 0 ||
                   std::memcmp(p + 4, "mdat", 4) == 0 || std::memcmp(p + 4, "wide", 4) == 0 ||
                   std::memcmp(p + 4, "free", 4) == 0))
        return Magic::QuickTime;
    if (n >= 4 && p[0] == 0x1A && p[1] == 0x45 && p[2] == 0xDF && p[3] == 0xA3) return Magic::Matroska;
    return Magic::None;
}

const char* MagicName(Magic m) {
    switch (m) {
        case Magic::Avi: return "an AVI file";
        case Magic::QuickTime: return "a QuickTime/MOV file";
        case Magic::Matroska: return "a Matroska file";
        default: return "a container file";
    }
}

void RefuseContainer(const std::string& name, Magic magic) {
    throw Failure(kExitNotDV, name + ": " + MagicName(magic) +
                                  "; this difkit was built without libavformat and reads raw DV streams only "
                                  "(.dv, .dif)");
}

// Copies standard input (after its first `n` bytes, `head`) to a temporary file, for a
// container whose demuxer seeks, and opens it; the file is unlinked once open.
std::unique_ptr<FrameSource> OpenSpooledContainer(const uint8_t* head, size_t n) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/difkit-stdin-XXXXXX";
    const int fd = mkstemp(&path[0]);
    if (fd < 0)
        throw Failure(kExitFailure,
                      "<stdin>: cannot make a temporary file for the container: " + std::string(std::strerror(errno)));
    FILE* out = fdopen(fd, "wb");
    bool ok = out && std::fwrite(head, 1, n, out) == n;
    std::vector<uint8_t> buf(kChunk);
    while (ok) {
        const size_t got = std::fread(buf.data(), 1, buf.size(), stdin);
        if (got == 0) break;
        ok = std::fwrite(buf.data(), 1, got, out) == got;
    }
    const bool readError = std::ferror(stdin) != 0;
    ok = (out ? std::fclose(out) == 0 : (::close(fd), false)) && ok;
    try {
        if (readError) throw Failure(kExitFailure, "<stdin>: read error: " + std::string(std::strerror(errno)));
        if (!ok) throw Failure(kExitFailure, "<stdin>: cannot spool the container to " + path);
        auto src = OpenContainer(path, "<stdin>");
        ::unlink(path.c_str());
        return src;
    } catch (...) {
        ::unlink(path.c_str());
        throw;
    }
}

std::unique_ptr<FrameSource> OpenStandardInput(bool readAhead) {
    uint8_t head[12] = {};
    const size_t n = std::fread(head, 1, sizeof head, stdin);
    if (n < sizeof head && std::ferror(stdin))
        throw Failure(kExitFailure, "<stdin>: read error: " + std::string(std::strerror(errno)));
    const Magic magic = Sniff(head, n);
    if (magic != Magic::None) {
        if (!HaveContainerSupport()) RefuseContainer("<stdin>", magic);
        return OpenSpooledContainer(head, n);
    }
    auto src = std::make_unique<RawSource>(stdin, "<stdin>", false, head, n, readAhead);
    src->Probe();
    return src;
}

}  // namespace

std::unique_ptr<FrameSource> OpenInput(const std::string& path, bool readAhead) {
    if (path == "-") return OpenStandardInput(readAhead);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw Failure(kExitFailure, path + ": cannot open: " + std::strerror(errno));
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        throw Failure(kExitFailure, path + ": is a directory");
    }
    uint8_t head[12] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    if (n < sizeof head && std::ferror(f)) {
        std::fclose(f);
        throw Failure(kExitFailure, path + ": read error: " + std::strerror(errno));
    }
    const Magic magic = Sniff(head, n);
    if (magic != Magic::None) {
        std::fclose(f);
        if (!HaveContainerSupport()) RefuseContainer(path, magic);
        return OpenContainer(path, path);
    }
    auto src = std::make_unique<RawSource>(f, path, true, head, n, readAhead);
    try {
        src->Probe();
    } catch (const Failure& e) {
        if (e.status() != kExitNotDV || !HaveContainerSupport() || n == 0) throw;
        // Perhaps a container we do not recognise by its first bytes.
        try {
            return OpenContainer(path, path);
        } catch (const Failure&) {
            throw e;
        }
    }
    return src;
}

}  // namespace difkit_support
