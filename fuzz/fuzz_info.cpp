// SPDX-License-Identifier: BSD-2-Clause
// Information queries: any bytes as a frame, record sizes from the input's tail.
#include <cstring>

#include "fuzz_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t* tail = data + size - 4;
    const size_t frameSize = size - 4;
    std::vector<uint8_t> frame(data, data + frameSize);

    DVVideoInfo video;
    DVAudioInfo audio;
    int32_t hasAudio = 0;
    DVGetInfo(frame.data(), static_cast<int32_t>(frameSize), &video, (tail[0] & 1) ? &audio : nullptr, &hasAudio);

    // Size-prefixed records in buffers of exactly the declared size.
    int32_t videoSize = tail[1] % 80;
    int32_t audioSize = (tail[2] | (tail[3] << 8)) % 330;
    std::vector<uint8_t> vbuf(static_cast<size_t>(videoSize < 4 ? 4 : videoSize), 0);
    std::vector<uint8_t> abuf(static_cast<size_t>(audioSize < 4 ? 4 : audioSize), 0);
    std::memcpy(vbuf.data(), &videoSize, 4);
    std::memcpy(abuf.data(), &audioSize, 4);
    DVGetInfoEx(frame.data(), static_cast<int32_t>(frameSize), reinterpret_cast<DVVideoInfoEx*>(vbuf.data()),
                (tail[0] & 2) ? reinterpret_cast<DVAudioInfoEx*>(abuf.data()) : nullptr,
                (tail[0] & 4) ? &hasAudio : nullptr);
    return 0;
}
