// SPDX-License-Identifier: BSD-2-Clause
// The per-thread frame timeline of compare --timeline.
#include "frame_timeline.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/frame_trace.h"
#include "base/thread_limit.h"

namespace difkit_compare {
namespace {

using difkit::DVTraceEvent;
using difkit::DVTraceRecord;

// One thread's share of one frame, microseconds from the frame's start; -1 when absent.
struct ThreadFrame {
    double setup = -1;  // caller: setup done, waking the workers
    double start = -1;  // caller: every worker woken; worker: out of its wait
    double decodeStart = -1, decodeEnd = -1;
    double bandUs = 0;  // band conversions inside the segment phase
    int bands = 0;
    double convertStart = -1, convertEnd = -1;
    double waitEnd = -1;  // caller: every worker's segments done
    double frameEnd = -1;
};

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

bool FrameTimelineAvailable() {
#if defined(DIFKIT_TRACE)
    return true;
#else
    return false;
#endif
}

void PrintFrameTimeline(const std::string& title, const std::function<void()>& run) {
    difkit::DVTraceClear();
    run();
    size_t n0 = 0;
    const DVTraceRecord* caller = difkit::DVTraceLog(0, &n0);
    // The caller's frames: [FrameStart, FrameEnd] intervals.
    std::vector<std::pair<int64_t, int64_t>> frames;
    int64_t open = -1;
    for (size_t i = 0; i < n0; ++i) {
        if (caller[i].event == DVTraceEvent::FrameStart) open = caller[i].ns;
        if (caller[i].event == DVTraceEvent::FrameEnd && open >= 0) {
            frames.emplace_back(open, caller[i].ns);
            open = -1;
        }
    }
    std::vector<std::vector<ThreadFrame>> table(difkit::DV_MAX_THREADS, std::vector<ThreadFrame>(frames.size()));
    int threads = 0;
    for (int t = 0; t < difkit::DV_MAX_THREADS; ++t) {
        size_t count = 0;
        const DVTraceRecord* log = difkit::DVTraceLog(t, &count);
        if (count) threads = t + 1;
        size_t f = 0;
        double bandOpen = -1;
        for (size_t i = 0; i < count; ++i) {
            const DVTraceRecord& r = log[i];
            while (f < frames.size() && r.ns > frames[f].second) ++f;
            if (f == frames.size()) break;
            if (r.ns < frames[f].first) continue;  // between frames (a worker's spin)
            const double us = static_cast<double>(r.ns - frames[f].first) / 1000.0;
            ThreadFrame& tf = table[t][f];
            switch (r.event) {
                case DVTraceEvent::SetupEnd: tf.setup = us; break;
                case DVTraceEvent::WakeSent:
                case DVTraceEvent::Awake: tf.start = us; break;
                case DVTraceEvent::DecodeStart:
                    if (tf.decodeStart < 0) tf.decodeStart = us;
                    break;
                case DVTraceEvent::DecodeEnd: tf.decodeEnd = us; break;
                case DVTraceEvent::BandStart: bandOpen = us; break;
                case DVTraceEvent::BandEnd:
                    if (bandOpen >= 0) tf.bandUs += us - bandOpen, ++tf.bands;
                    bandOpen = -1;
                    break;
                case DVTraceEvent::ConvertStart:
                    if (tf.convertStart < 0) tf.convertStart = us;
                    break;
                case DVTraceEvent::ConvertEnd: tf.convertEnd = us; break;
                case DVTraceEvent::WaitEnd: tf.waitEnd = us; break;
                case DVTraceEvent::FrameEnd: tf.frameEnd = us; break;
                default: break;
            }
        }
    }
    std::printf("\n%s: %zu frames, medians in microseconds from the decode call's entry\n", title.c_str(),
                frames.size());
    std::printf("| thread | woken | segments from | to | band conv. (n) | convert from | to | busy | idle |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::vector<double> total;
    for (const auto& fr : frames) total.push_back(static_cast<double>(fr.second - fr.first) / 1000.0);
    const double frameUs = Median(total);
    for (int t = 0; t < threads; ++t) {
        std::vector<double> start, ds, de, band, bands, cs, ce, busy;
        for (const ThreadFrame& tf : table[t]) {
            if (tf.decodeStart < 0) continue;
            start.push_back(tf.start);
            ds.push_back(tf.decodeStart);
            de.push_back(tf.decodeEnd);
            band.push_back(tf.bandUs);
            bands.push_back(tf.bands);
            double b = tf.decodeEnd - tf.decodeStart;
            if (tf.convertStart >= 0) {
                cs.push_back(tf.convertStart);
                ce.push_back(tf.convertEnd);
                b += tf.convertEnd - tf.convertStart;
            }
            busy.push_back(b);
        }
        const double busyUs = Median(busy);
        std::printf("| %d | %.1f | %.1f | %.1f | %.1f (%.0f) | %.1f | %.1f | %.1f | %.1f |\n", t, Median(start),
                    Median(ds), Median(de), Median(band), Median(bands), Median(cs), Median(ce), busyUs,
                    frameUs - busyUs);
    }
    std::vector<double> setup, waitEnd;
    for (const ThreadFrame& tf : table[0]) setup.push_back(tf.setup), waitEnd.push_back(tf.waitEnd);
    std::printf("caller: set up by %.1f, every thread's segments done at %.1f, frame returned at %.1f\n", Median(setup),
                Median(waitEnd), frameUs);
}

}  // namespace difkit_compare
