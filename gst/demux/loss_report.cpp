// SPDX-License-Identifier: BSD-2-Clause
// Transfer-loss warnings: when (a token per warning, refilled with the frames read) and
// what they say.
#include "demux/loss_report.h"

#include <algorithm>
#include <string>

#include "demux/demux_state.h"

namespace difkit_gst {
namespace {

void Sum(FrameLoss* into, const FrameLoss& add) {
    if (into->junkBytes == 0) into->junkFrom = add.junkFrom;
    into->blocks += add.blocks;
    into->missing += add.missing;
    into->repeated += add.repeated;
    into->wrongId += add.wrongId;
    into->stray += add.stray;
    into->junkBytes += add.junkBytes;
    into->junkSpans += add.junkSpans;
    into->lostBefore += add.lostBefore;
}

}  // namespace

void LossReporter::Reset() { *this = LossReporter{}; }

void LossReporter::Refill() {
    if (tokens_ >= kBurst) {
        refillMark_ = seen_;
        return;
    }
    const uint64_t add = (seen_ - refillMark_) / kRefillFrames;
    if (add == 0) return;
    tokens_ = static_cast<uint32_t>(std::min<uint64_t>(kBurst, tokens_ + add));
    refillMark_ += add * kRefillFrames;
}

bool LossReporter::Add(int64_t frame, uint64_t offset, const FrameLoss& loss, LossWarning* out) {
    ++seen_;
    Refill();
    if (loss.Any()) {
        if (pending_.frames == 0) {
            pending_.firstFrame = frame;
            pending_.offset = offset;
        }
        pending_.lastFrame = frame;
        ++pending_.frames;
        pending_.shortFrames += loss.shortFrame;
        Sum(&pending_.loss, loss);
    }
    if (pending_.frames == 0 || tokens_ == 0) return false;
    --tokens_;
    return TakePending(out);
}

bool LossReporter::TakePending(LossWarning* out) {
    if (pending_.frames == 0) return false;
    *out = pending_;
    pending_ = LossWarning{};
    return true;
}

namespace {

// "125 of 1800 DIF blocks missing; 10000 bytes of non-DV data skipped at offset 298000"
std::string Counts(const LossWarning& w) {
    const FrameLoss& l = w.loss;
    std::string s;
    auto add = [&s](gchar* part) {
        if (!s.empty()) s += "; ";
        s += part;
        g_free(part);
    };
    if (l.missing)
        add(g_strdup_printf("%u of %u DIF blocks missing%s", l.missing, l.blocks,
                            w.shortFrames ? (w.frames > 1 ? " (some cut short)" : " (cut short)") : ""));
    if (l.repeated) add(g_strdup_printf("%u repeated blocks dropped", l.repeated));
    if (l.wrongId) add(g_strdup_printf("%u blocks with a corrupted ID placed by sequence", l.wrongId));
    if (l.stray) add(g_strdup_printf("%u blocks of another DV type dropped", l.stray));
    if (l.junkBytes)
        add(g_strdup_printf("%" G_GUINT64_FORMAT " bytes of non-DV data skipped at offset %" G_GUINT64_FORMAT "%s",
                            l.junkBytes, l.junkFrom, l.junkSpans > 1 ? " and later" : ""));
    if (l.lostBefore) add(g_strdup_printf("%u frame%s lost before it", l.lostBefore, l.lostBefore == 1 ? "" : "s"));
    return s;
}

}  // namespace

void PostLossWarning(GstElement* demux, const LossWarning& w) {
    const FrameLoss& l = w.loss;
    gchar* what = w.frames == 1 ? g_strdup_printf("frame %" G_GINT64_FORMAT, w.firstFrame)
                                : g_strdup_printf("frames %" G_GINT64_FORMAT " to %" G_GINT64_FORMAT " (%u with loss)",
                                                  w.firstFrame, w.lastFrame, w.frames);
    const std::string counts = Counts(w);
    GST_ELEMENT_WARNING_WITH_DETAILS(
        demux, STREAM, DEMUX, ("Transfer loss in the DV stream."),
        ("%s at offset %" G_GUINT64_FORMAT ": %s", what, w.offset, counts.c_str()),
        ("frame", G_TYPE_INT64, static_cast<gint64>(w.firstFrame), "frames", G_TYPE_UINT, w.frames, "offset",
         G_TYPE_UINT64, static_cast<guint64>(w.offset), "blocks", G_TYPE_UINT, l.blocks, "missing-blocks", G_TYPE_UINT,
         l.missing, "repeated-blocks", G_TYPE_UINT, l.repeated, "wrong-id-blocks", G_TYPE_UINT, l.wrongId,
         "stray-blocks", G_TYPE_UINT, l.stray, "short-frames", G_TYPE_UINT, w.shortFrames, "junk-bytes", G_TYPE_UINT64,
         static_cast<guint64>(l.junkBytes), "junk-spans", G_TYPE_UINT, l.junkSpans, "lost-frames", G_TYPE_UINT,
         l.lostBefore, nullptr));
    g_free(what);
}

void PostTrailingLoss(GstElement* demux, const SkippedBytes& junk, uint64_t lostFrames) {
    if (junk.count == 0 && lostFrames == 0) return;
    gchar* lost = lostFrames ? g_strdup_printf("%s%" G_GUINT64_FORMAT
                                               " frame%s lost at the end (too few blocks "
                                               "to be a frame)",
                                               junk.count ? "; " : "", lostFrames, lostFrames == 1 ? "" : "s")
                             : g_strdup("");
    gchar* skipped = junk.count ? g_strdup_printf("skipped %" G_GUINT64_FORMAT
                                                  " trailing bytes of non-DV data at "
                                                  "offset %" G_GUINT64_FORMAT,
                                                  junk.count, junk.from)
                                : g_strdup("");
    GST_ELEMENT_WARNING_WITH_DETAILS(demux, STREAM, DEMUX, (nullptr), ("%s%s", skipped, lost),
                                     ("junk-bytes", G_TYPE_UINT64, static_cast<guint64>(junk.count), "lost-frames",
                                      G_TYPE_UINT64, static_cast<guint64>(lostFrames), nullptr));
    g_free(skipped);
    g_free(lost);
}

}  // namespace difkit_gst
