// SPDX-License-Identifier: BSD-2-Clause
// The run-time loader of libavutil, libavcodec and libavformat (tools/support/avlib): the
// build's sonames give every function of the table, and the functions work; a library
// that cannot be opened, or one without the functions asked of it, gives one line naming
// the library.
#include <gtest/gtest.h>

#include <string>

#include "support/avlib/av_loader.h"

namespace {

using difkit_support::AvFunctions;
using difkit_support::AvLoad;
using difkit_support::AvSonames;
using difkit_support::BuiltAvSonames;
using difkit_support::LoadAvLibraries;

TEST(AvLoader, BuiltSonamesGiveWorkingFunctions) {
    const AvSonames names = BuiltAvSonames();
    EXPECT_EQ(names.name[difkit_support::kAvFormat], "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR));
    const AvLoad load = LoadAvLibraries(names);
    ASSERT_EQ(load.error, "");
    const AvFunctions& av = load.functions;
#define DIFKIT_AV_CHECK(library, function) EXPECT_NE(av.function, nullptr) << #function;
    DIFKIT_AV_FUNCTIONS(DIFKIT_AV_CHECK)
#undef DIFKIT_AV_CHECK
    // Calls into each library land in the right function.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ASSERT_EQ(av.av_strerror(AVERROR_EOF, text, sizeof text), 0);
    EXPECT_STREQ(text, "End of file");
    AVFormatContext* ctx = nullptr;
    ASSERT_GE(av.avformat_alloc_output_context2(&ctx, nullptr, "matroska", nullptr), 0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_STREQ(ctx->oformat->name, "matroska");
    AVPacket* packet = av.av_packet_alloc();
    ASSERT_NE(packet, nullptr);
    ASSERT_EQ(av.av_new_packet(packet, 100), 0);
    EXPECT_EQ(packet->size, 100);
    av.av_packet_free(&packet);
    EXPECT_EQ(packet, nullptr);
    av.avformat_free_context(ctx);
}

TEST(AvLoader, MissingLibraryOrFunctionIsNamed) {
    const AvSonames built = BuiltAvSonames();
    const std::string util = built.name[difkit_support::kAvUtil];
    struct Case {
        int library;
        std::string soname;  // put in the place of that library
        std::string error;   // what the message starts with
    } cases[] = {
        {difkit_support::kAvFormat, "libavformat.so.999", "libavformat.so.999: "},
        {difkit_support::kAvCodec, "libavcodec.so.999", "libavcodec.so.999: "},
        // Opens, but holds none of libavformat's functions: the first one asked is named.
        {difkit_support::kAvFormat, util, util + ": no function avformat_open_input"},
    };
    for (const Case& c : cases) {
        AvSonames names = built;
        names.name[c.library] = c.soname;
        const AvLoad load = LoadAvLibraries(names);
        EXPECT_EQ(load.error.compare(0, c.error.size(), c.error), 0) << c.soname << ": " << load.error;
        EXPECT_GT(load.error.size(), c.soname.size() + 2) << load.error;
        EXPECT_EQ(load.error.find('\n'), std::string::npos) << load.error;
    }
}

}  // namespace
