// The shared frame description under the names the demuxer uses.
#pragma once

#include "support/frame_desc.h"

namespace difkit_cli {
using difkit_support::DescribeFrame;
using difkit_support::FrameDesc;
}  // namespace difkit_cli
