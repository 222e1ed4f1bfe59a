// SPDX-License-Identifier: BSD-2-Clause
// The per-file QC summary.
#include "qc/qc_summary.h"

namespace difkit {
namespace {

int NominalFps(const DVQcFrame& f) { return (DVTypeByte(f.type) & 1) ? 30 : 25; }

// Seconds since 2000-01-01 (days by a civil-calendar count) of the recording date and
// time; the time alone when the date is not valid; -1 without a valid time.
int64_t RecordingSeconds(const DVRecordingDate& r) {
    if (!r.timeValid) return -1;
    int64_t days = 0;
    if (r.dateValid) {
        const int y = r.month <= 2 ? r.year - 1 : r.year;
        const int era = y / 400, yoe = y - era * 400;
        const int doy = (153 * (r.month + (r.month > 2 ? -3 : 9)) + 2) / 5 + r.day - 1;
        days = int64_t(era) * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
    }
    return days * 86400 + r.hours * 3600 + r.minutes * 60 + r.seconds;
}

DVQcRun RunOf(const DVQcFrame& f) {
    DVQcRun r;
    r.first = r.last = f.n;
    r.typeByte = f.known ? DVTypeByte(f.type) : -1;
    r.aspect = f.aspect;
    if (f.audioPairs) r.audioRate = f.pair[0].rate, r.audioBits = f.pair[0].bits;
    r.audioChannels = f.audioChannels;
    r.captions = f.captions;
    return r;
}

}  // namespace

int64_t DVQcTimecodeFrames(const DVTimecode& tc, int fps) {
    if (!tc.valid) return -1;
    const int64_t minutes = tc.hours * 60 + tc.minutes;
    int64_t n = (minutes * 60 + tc.seconds) * fps + tc.frames;
    if (tc.dropFrame && fps % 30 == 0) {
        const int dropped = fps / 15;  // 2 at 30, 4 at 60
        n -= dropped * (minutes - minutes / 10);
    }
    return n;
}

bool DVQcRun::SameProperties(const DVQcRun& o) const {
    return typeByte == o.typeByte && aspect == o.aspect && audioRate == o.audioRate &&
           audioChannels == o.audioChannels && audioBits == o.audioBits && captions == o.captions;
}

// A time code one frame on from the previous one, or the same (repeat: more frames on one
// value than the type has, one, or two for 720-line frames); anything else is not
// consecutive, and back into the first second a reset. The recording clock ticks
// once a second: equal values are normal, backwards or more than a second on is not.
void DVQcSummary::Relate(DVQcFrame* f) {
    const DVQcFrame& p = previous_;
    const int fps = NominalFps(*f);
    const int64_t a = DVQcTimecodeFrames(p.timecode, fps), b = DVQcTimecodeFrames(f->timecode, fps);
    if (a >= 0 && b >= 0) {
        const int64_t day = DVQcTimecodeFrames(DVTimecode{true, true, f->timecode.dropFrame, 24, 0, 0, 0}, fps);
        // 720-line frames come two to a time code value.
        const int typeByte = DVTypeByte(f->type);
        const uint32_t framesPerValue = (typeByte == 0x14 || typeByte == 0x15) ? 2 : 1;
        sameTimecode_ = a == b ? sameTimecode_ + 1 : 1;
        f->timecodeRepeat = sameTimecode_ > framesPerValue;
        f->timecodeNonconsecutive = a != b && b != (a + 1) % day;
        f->timecodeReset = f->timecodeNonconsecutive && b < a && f->timecode.hours == 0 && f->timecode.minutes == 0 &&
                           f->timecode.seconds == 0;
    } else {
        sameTimecode_ = 1;
    }
    const int64_t s = RecordingSeconds(p.recording), t = RecordingSeconds(f->recording);
    if (s >= 0 && t >= 0) f->recordingTimeNonconsecutive = t < s || t > s + 1;
    if (p.seqn >= 0 && f->seqn >= 0) {
        f->seqnRepeat = p.seqn == f->seqn;
        f->seqnNonconsecutive = !f->seqnRepeat && f->seqn != (p.seqn + 1) % 12;
    }
}

void DVQcSummary::AddRun(const DVQcFrame& f) {
    const DVQcRun r = RunOf(f);
    if (!runs_.empty() && runs_.back().SameProperties(r)) runs_.back().last = f.n;
    else runs_.push_back(r);
}

void DVQcSummary::AddToRecording(const DVQcFrame& f) {
    const bool opens = !havePrevious_ || (f.recStart && !previous_.recStart) || (previous_.recEnd && !f.recEnd);
    if (opens) {
        DVQcRecording r;
        r.first = f.n;
        r.startMarker = f.recStart;
        recordings_.push_back(r);
    }
    DVQcRecording& r = recordings_.back();
    r.last = f.n;
    r.endMarker = f.recEnd;
    if (f.timecode.valid) {
        if (!r.firstTimecode.valid) r.firstTimecode = f.timecode;
        r.lastTimecode = f.timecode;
    }
    if (f.recording.timeValid) {
        if (!r.firstRecording.timeValid) r.firstRecording = f.recording;
        r.lastRecording = f.recording;
    }
    r.totals.Add(f, opens ? 0 : wholeRun_);
}

void DVQcSummary::AddBreaks(const DVQcFrame& f) {
    DVQcBreak b;
    b.frame = f.n;
    b.fromTimecode = previous_.timecode, b.toTimecode = f.timecode;
    b.fromRecording = previous_.recording, b.toRecording = f.recording;
    if (f.lostBefore) {
        b.kind = DV_QC_BREAK_LOST_FRAMES;
        b.lost = f.lostBefore;
        breaks_.push_back(b);
        b.lost = 0;
    }
    if (f.timecodeNonconsecutive) {
        b.kind = f.timecodeReset ? DV_QC_BREAK_TIMECODE_RESET : DV_QC_BREAK_TIMECODE;
        breaks_.push_back(b);
    }
    if (f.recordingTimeNonconsecutive) {
        b.kind = DV_QC_BREAK_RECORDING_TIME;
        breaks_.push_back(b);
    }
}

void DVQcSummary::Add(DVQcFrame* f) {
    if (havePrevious_) Relate(f);
    AddBreaks(*f);
    AddRun(*f);
    AddToRecording(*f);
    totals_.Add(*f, wholeRun_);
    wholeRun_ = DVQcTotals::WholeSequence(*f) ? wholeRun_ + 1 : 0;
    // What Relate and AddToRecording read of the frame before.
    previous_.timecode = f->timecode;
    previous_.recording = f->recording;
    previous_.seqn = f->seqn;
    previous_.recStart = f->recStart;
    previous_.recEnd = f->recEnd;
    havePrevious_ = true;
}

}  // namespace difkit
