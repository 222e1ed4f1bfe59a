// SPDX-License-Identifier: BSD-2-Clause
// What every decoding thread runs on its share of a frame: the video segments of one
// slot, from compressed macroblocks to decoded blocks handed to the output sink.
#pragma once

#include "driver/thread_slot.h"

namespace difkit {

// Decodes the segments the slot claims from its queue and adds the damaged
// macroblocks it meets to slot->damaged. Reads nothing outside frame[0, frameSize): a
// segment whose DIF blocks do not all lie inside counts its macroblocks as damaged.
void DVDecodeSegments(DVThreadSlot* slot);

}  // namespace difkit
