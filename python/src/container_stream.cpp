// SPDX-License-Identifier: BSD-2-Clause
// The DV track of a container, through the tool's frame sources. The frames are counted
// on open; a frame before the last one read is reached by opening the file again.
#include "errors.h"
#include "frame_reader.h"
#include "support/failure.h"
#include "support/input/frame_source.h"

namespace difkit_python {
namespace {

using difkit_support::Failure;

class ContainerStream : public FrameReader {
public:
    explicit ContainerStream(std::string path) : path_(std::move(path)) {
        Reopen();
        difkit_support::Frame f;
        while (source_->Next(&f)) ++count_;
        container_ = source_->Container();
        Reopen();
    }

    int64_t Count() const override { return count_; }
    int64_t NextIndex() const override { return next_; }
    std::string Container() const override { return container_; }

    bool Read(int64_t index, FramePtr* frame, FramePtr* before) override {
        if (index < 0 || index >= count_) return false;
        if (index < next_ - 1 || (index == next_ - 1 && !last_)) Reopen();
        if (index == next_ - 1) {  // the frame read last, asked for again
            *frame = last_;
            *before = previous_;
            return true;
        }
        while (next_ <= index) {
            FramePtr f = Pull();
            if (!f) return false;
            previous_ = last_;
            last_ = f;
        }
        *frame = last_;
        *before = previous_;
        return true;
    }

private:
    void Reopen() {
        source_.reset();
        source_ = difkit_support::OpenContainer(path_, path_);
        next_ = 0;
        last_.reset();
        previous_.reset();
    }

    FramePtr Pull() {
        difkit_support::Frame f;
        if (!source_->Next(&f)) return nullptr;
        auto d = std::make_shared<FrameData>();
        d->bytes = std::move(f.data);
        d->source = path_;
        d->index = next_++;
        d->offset = f.offset == UINT64_MAX ? -1 : static_cast<int64_t>(f.offset);
        d->expected = f.expected;
        d->truncated = f.truncated;
        d->filledBlocks = f.blocks.missing;
        const difkit::DVStreamFrame record = difkit_support::StreamRecordOf(f);
        d->repeatedBlocks = record.repeated;
        d->wrongIdBlocks = record.wrongId;
        d->lostBefore = record.lostBefore;
        d->junkBefore = record.junkBefore;
        d->blocksPerSequence = record.blocksPerSequence;
        if (record.blockState) d->blockState.assign(record.blockState, record.blockState + record.blocks);
        return d;
    }

    std::string path_;
    std::unique_ptr<difkit_support::FrameSource> source_;
    std::string container_;
    int64_t count_ = 0;
    int64_t next_ = 0;
    FramePtr last_, previous_;
};

}  // namespace

std::unique_ptr<FrameReader> OpenContainerFile(const std::string& path) {
    try {
        return std::make_unique<ContainerStream>(path);
    } catch (const Failure& e) {
        if (e.status() == difkit_support::kExitNotDV) throw NotDVFailure(e.what());
        throw FileFailure(0, e.what());
    }
}

}  // namespace difkit_python
