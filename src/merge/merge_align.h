// SPDX-License-Identifier: BSD-2-Clause
// Aligning a take with the reference frame by frame, on their keys (time code, recording
// date and time) within windows of the frames each has read ahead. The stream carries no
// absolute track number the takes could be aligned on (its bits are not readable
// reliably), so the keys and the pictures themselves are all there is.
//
// One step at a time, for the reference's next frame ref[0] and the take's next frame
// take[0]:
//   same key                     -> pair them;
//   ref[0]'s key later in take   -> take[0] is a frame the reference lacks;
//   take[0]'s key later in ref   -> ref[0] is a frame the take lacks (dropped);
//   (both: the nearer one decides, as values come back after a reset)
//   neither, but the frames after both agree and the previous step paired
//                                -> pair them (a damaged key between matching runs);
//   else by time code order within one recording: the one behind goes alone.
// Repeated time codes pair in order; a time code reset is found as a run of keys, since
// its values come back only after it. Nothing is ever reordered: each step consumes the
// first frame of one side or both.
#pragma once

#include <cstddef>

#include "merge/merge_copy.h"

namespace difkit {

enum class DVMergeStep {
    kPair,      // ref[0] and take[0] are the same frame
    kTakeOnly,  // take[0] has no partner in the reference
    kRefOnly,   // ref[0] has no partner in the take
};

// nRef / nTake frames of each side read ahead (either may be 0, not both).
DVMergeStep DVMergeDecide(const DVMergeKey* ref, size_t nRef, const DVMergeKey* take, size_t nTake,
                          bool previousPaired);

}  // namespace difkit
