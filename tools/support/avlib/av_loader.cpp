// SPDX-License-Identifier: BSD-2-Clause
#include "support/avlib/av_loader.h"

#include <dlfcn.h>
#include <cstring>

#include "support/failure.h"

namespace difkit_support {
namespace {

std::string SonameOf(const char* library, int major) {
#if defined(__APPLE__)
    return std::string("lib") + library + "." + std::to_string(major) + ".dylib";
#else
    return std::string("lib") + library + ".so." + std::to_string(major);
#endif
}

// The dynamic loader's message, without the soname it starts with when that is the one
// asked for (the caller names it).
std::string OpenError(const std::string& soname) {
    const char* e = dlerror();
    std::string why = e ? e : "cannot be opened";
    const std::string prefix = soname + ": ";
    if (why.compare(0, prefix.size(), prefix) == 0) why.erase(0, prefix.size());
    return soname + ": " + why;
}

}  // namespace

AvSonames BuiltAvSonames() {
    AvSonames s;
    s.name[kAvUtil] = SonameOf("avutil", LIBAVUTIL_VERSION_MAJOR);
    s.name[kAvCodec] = SonameOf("avcodec", LIBAVCODEC_VERSION_MAJOR);
    s.name[kAvFormat] = SonameOf("avformat", LIBAVFORMAT_VERSION_MAJOR);
    return s;
}

AvLoad LoadAvLibraries(const AvSonames& names) {
    AvLoad load;
    void* handle[kAvLibraryCount] = {};
    // Lazy binding inside the libraries, as when linked: the functions of the table are
    // all looked up below, the codecs' own calls only when made.
    for (int i = 0; i < kAvLibraryCount; ++i) {
        handle[i] = dlopen(names.name[i].c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!handle[i]) {
            load.error = OpenError(names.name[i]);
            return load;
        }
    }
    // The pointer types are the headers' declarations; dlsym gives an object pointer, which
    // POSIX lets a function pointer be copied from.
#define DIFKIT_AV_RESOLVE(library, function)                                                      \
    if (void* address = dlsym(handle[library], #function)) {                                      \
        static_assert(sizeof address == sizeof load.functions.function, "function pointer size"); \
        std::memcpy(&load.functions.function, &address, sizeof address);                          \
    } else {                                                                                      \
        load.error = names.name[library] + ": no function " #function;                            \
        return load;                                                                              \
    }
    DIFKIT_AV_FUNCTIONS(DIFKIT_AV_RESOLVE)
#undef DIFKIT_AV_RESOLVE
    return load;
}

const AvFunctions& AvLibraries(const std::string& what) {
    static const AvLoad load = LoadAvLibraries(BuiltAvSonames());
    if (!load.error.empty()) throw Failure(kExitFailure, what + " needs " + load.error);
    return load.functions;
}

}  // namespace difkit_support
