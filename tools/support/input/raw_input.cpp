// Raw DV streams: any run of whole frames, each frame's length taken from its own header,
// so streams that mix systems or end in a cut frame read correctly.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/failure.h"
#include "base/frame_bounds.h"
#include "support/input/frame_source.h"

namespace difkit_support {
namespace {

constexpr size_t kBlock = 80;
constexpr size_t kHeadBytes = 6 * kBlock;       // header, subcode and VAUX blocks
constexpr size_t kFirstSearch = 1u << 20;       // leading junk accepted before the first frame

class RawSource : public FrameSource {
public:
    RawSource(FILE* f, std::string name, bool own) : f_(f), name_(std::move(name)), own_(own) {}
    ~RawSource() override {
        if (own_ && f_) std::fclose(f_);
    }

    // Checks that a DV frame starts within the first megabyte; throws Failure otherwise.
    void Probe() {
        Fill(kHeadBytes);
        if (Available() == 0) throw Failure(kExitNotDV, name_ + ": empty input, no DV frames");
        if (StartsFrame(Head(), Available())) return;
        if (!Resync(kFirstSearch))
            throw Failure(kExitNotDV, name_ + ": not DV data (no DIF header block found)");
    }

    bool Next(Frame* frame) override {
        Fill(kHeadBytes);
        if (Available() == 0) return false;
        if (!StartsFrame(Head(), Available()) && !Resync(SIZE_MAX)) return false;
        const uint32_t bytes = FrameBytesFromHeader(Head(), Available());  // not 0 after StartsFrame
        Fill(bytes);
        const size_t take = Available() < bytes ? Available() : bytes;
        frame->data.assign(Head(), Head() + take);
        frame->offset = pos_;
        frame->expected = bytes;
        frame->truncated = take < bytes;
        Consume(take);
        return true;
    }

    int64_t EstimatedFrames() const override {
        if (own_ && f_) {
            struct stat st;
            if (fstat(fileno(f_), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
                const uint8_t* h = buf_.data() + start_;
                const uint32_t bytes = FrameBytesFromHeader(h, buf_.size() - start_);
                if (bytes) return (st.st_size + bytes - 1) / bytes;
            }
        }
        return 0;
    }

    std::string Container() const override { return "raw DV"; }

private:
    const uint8_t* Head() const { return buf_.data() + start_; }
    size_t Available() const { return buf_.size() - start_; }

    void Fill(size_t n) {
        if (Available() >= n || eof_) return;
        if (start_ > 0 && start_ >= buf_.size() / 2) {
            buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(start_));
            start_ = 0;
        }
        while (Available() < n && !eof_) {
            const size_t want = n - Available() < (1u << 16) ? (1u << 16) : n - Available();
            const size_t old = buf_.size();
            buf_.resize(old + want);
            const size_t got = std::fread(buf_.data() + old, 1, want, f_);
            buf_.resize(old + got);
            if (got < want) {
                if (std::ferror(f_))
                    throw Failure(kExitFailure, name_ + ": read error: " + std::strerror(errno));
                eof_ = true;
            }
        }
    }

    void Consume(size_t n) {
        start_ += n;
        pos_ += n;
    }

    // Skips to the next frame start, looking at most `limit` bytes ahead; warns about what
    // was skipped. False when none was found (the bytes looked at are dropped).
    bool Resync(size_t limit) {
        const uint64_t from = pos_;
        size_t skipped = 0;
        for (;;) {
            Fill(kHeadBytes + 1);
            if (Available() <= 1 && eof_) break;
            Consume(1);
            ++skipped;
            if (Available() >= kBlock && StartsFrame(Head(), Available())) {
                Warn(name_ + ": skipped " + std::to_string(skipped) + " bytes of non-DV data at offset " +
                     std::to_string(from));
                return true;
            }
            if (skipped >= limit) return false;
        }
        skipped += Available();
        Consume(Available());
        if (limit == SIZE_MAX)
            Warn(name_ + ": skipped " + std::to_string(skipped) + " trailing bytes of non-DV data at offset " +
                 std::to_string(from));
        return false;
    }

    FILE* f_;
    std::string name_;
    bool own_;
    std::vector<uint8_t> buf_;
    size_t start_ = 0;
    uint64_t pos_ = 0;
    bool eof_ = false;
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

}  // namespace

bool StartsFrame(const uint8_t* p, size_t n) { return difkit::DVStartsFrame(p, n); }

uint32_t FrameBytesFromHeader(const uint8_t* head, size_t n) { return difkit::DVFrameBytesFromHeader(head, n); }

std::unique_ptr<FrameSource> OpenInput(const std::string& path) {
    if (path == "-") {
        auto src = std::make_unique<RawSource>(stdin, "<stdin>", false);
        src->Probe();
        return src;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw Failure(kExitFailure, path + ": cannot open: " + std::strerror(errno));
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        throw Failure(kExitFailure, path + ": is a directory");
    }
    uint8_t head[12] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::rewind(f);
    const Magic magic = Sniff(head, n);
    if (magic != Magic::None) {
        std::fclose(f);
        if (!HaveContainerSupport())
            throw Failure(kExitFailure, path + ": " + MagicName(magic) +
                                            "; this difkit was built without libavformat and reads raw DV "
                                            "streams only (.dv, .dif)");
        return OpenContainer(path);
    }
    auto src = std::make_unique<RawSource>(f, path, true);
    try {
        src->Probe();
    } catch (const Failure& e) {
        if (e.status() != kExitNotDV || !HaveContainerSupport() || n == 0) throw;
        // Perhaps a container we do not recognise by its first bytes.
        try {
            return OpenContainer(path);
        } catch (const Failure&) {
            throw e;
        }
    }
    return src;
}

}  // namespace difkit_support
