// SPDX-License-Identifier: BSD-2-Clause
// The libavformat, libavcodec and libavutil functions the container reader and writer
// call, as one table of pointers that the loader (av_loader.h) fills at run time. Each
// pointer has the type the library's own header declares, so a call through the table is
// checked as a direct call would be; the structures (AVFormatContext, AVPacket, ...) are
// the headers' too, which is why the loader opens the sonames of the headers' major
// versions. Nothing here links the libraries.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

namespace difkit_support {

// The three libraries, in the order they are opened (each needs the ones before it).
enum AvLibrary { kAvUtil, kAvCodec, kAvFormat, kAvLibraryCount };

// X(library, function) for every function of the table.
#define DIFKIT_AV_FUNCTIONS(X)                   \
    X(kAvUtil, av_log_set_level)                 \
    X(kAvUtil, av_strerror)                      \
    X(kAvUtil, av_malloc)                        \
    X(kAvUtil, av_free)                          \
    X(kAvUtil, av_freep)                         \
    X(kAvUtil, av_dict_set)                      \
    X(kAvUtil, av_channel_layout_default)        \
    X(kAvCodec, av_packet_alloc)                 \
    X(kAvCodec, av_packet_free)                  \
    X(kAvCodec, av_packet_unref)                 \
    X(kAvCodec, av_new_packet)                   \
    X(kAvCodec, av_packet_rescale_ts)            \
    X(kAvFormat, avformat_open_input)            \
    X(kAvFormat, avformat_close_input)           \
    X(kAvFormat, avformat_find_stream_info)      \
    X(kAvFormat, av_read_frame)                  \
    X(kAvFormat, avformat_alloc_output_context2) \
    X(kAvFormat, avformat_free_context)          \
    X(kAvFormat, avformat_new_stream)            \
    X(kAvFormat, avformat_write_header)          \
    X(kAvFormat, av_interleaved_write_frame)     \
    X(kAvFormat, av_write_trailer)               \
    X(kAvFormat, avio_alloc_context)             \
    X(kAvFormat, avio_context_free)              \
    X(kAvFormat, avio_flush)

// Called as av.avformat_open_input(...) where the code would call avformat_open_input(...).
struct AvFunctions {
#define DIFKIT_AV_MEMBER(library, function) decltype(&::function) function = nullptr;
    DIFKIT_AV_FUNCTIONS(DIFKIT_AV_MEMBER)
#undef DIFKIT_AV_MEMBER
};

}  // namespace difkit_support
