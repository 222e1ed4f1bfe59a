// SPDX-License-Identifier: BSD-2-Clause
// Aligning a take with the reference.
#include "merge/merge_align.h"

namespace difkit {
namespace {

// Where `key` comes again in in[1, n); n when it does not.
size_t Later(const DVMergeKey& key, const DVMergeKey* in, size_t n) {
    for (size_t i = 1; i < n; ++i)
        if (DVMergeSameKey(key, in[i])) return i;
    return n;
}

// Frame count of a time code (hours, minutes, seconds, frames compare in that order).
int64_t Ordinal(const DVMergeKey& k) {
    return ((k.timecode >> 24) & 0xFF) * 1000000LL + ((k.timecode >> 16) & 0xFF) * 10000 +
           ((k.timecode >> 8) & 0xFF) * 100 + (k.timecode & 0xFF);
}

}  // namespace

DVMergeStep DVMergeDecide(const DVMergeKey* ref, size_t nRef, const DVMergeKey* take, size_t nTake,
                          bool previousPaired) {
    if (nTake == 0) return DVMergeStep::kRefOnly;
    if (nRef == 0) return DVMergeStep::kTakeOnly;
    if (DVMergeSameKey(ref[0], take[0])) return DVMergeStep::kPair;
    // Both heads may come again on the other side (a reset brings values back): the
    // nearer one is the frame the other side lacks.
    const size_t inTake = Later(ref[0], take, nTake), inRef = Later(take[0], ref, nRef);
    if (inTake < nTake && (inRef == nRef || inTake <= inRef)) return DVMergeStep::kTakeOnly;
    if (inRef < nRef) return DVMergeStep::kRefOnly;
    if (previousPaired && nRef > 1 && nTake > 1 && DVMergeSameKey(ref[1], take[1])) return DVMergeStep::kPair;
    const DVMergeKey& r = ref[0];
    const DVMergeKey& t = take[0];
    const bool sameRecording = !r.recordingValid || !t.recordingValid || r.recording / 1000000 == t.recording / 1000000;
    if (r.timecodeValid && t.timecodeValid && sameRecording && Ordinal(t) < Ordinal(r)) return DVMergeStep::kTakeOnly;
    return DVMergeStep::kRefOnly;
}

}  // namespace difkit
