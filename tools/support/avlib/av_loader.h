// SPDX-License-Identifier: BSD-2-Clause
// libavutil, libavcodec and libavformat opened at run time, the first time a container is
// read or written: they bring in every codec and network library of the system's build,
// which a run on raw DV would otherwise load and relocate at every start.
#pragma once

#include <string>

#include "support/avlib/av_functions.h"

namespace difkit_support {

// One soname per library, indexed by AvLibrary.
struct AvSonames {
    std::string name[kAvLibraryCount];
};

// The sonames of the headers this build was compiled with ("libavformat.so.59": the
// major version fixes the structures' layout).
AvSonames BuiltAvSonames();

struct AvLoad {
    AvFunctions functions;  // every pointer set when `error` is empty
    std::string error;      // else one line: "libavformat.so.59: cannot open shared object file: ..."
};

// Opens the libraries `names` and looks up every function of the table. Libraries opened
// stay loaded (also on failure). Safe to call more than once.
AvLoad LoadAvLibraries(const AvSonames& names);

// The table of BuiltAvSonames(), loaded on the first call (once per process, safe from any
// thread). When a library or a function is missing, this and every later call throws
// Failure(kExitFailure, what + " needs " + error), `what` naming the file and the work:
// "clip.mov: reading AVI/MOV/MKV needs libavformat.so.59: cannot open shared object file".
const AvFunctions& AvLibraries(const std::string& what);

}  // namespace difkit_support
