// SPDX-License-Identifier: BSD-2-Clause
#include "output/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/failure.h"

namespace difkit_cli {

using namespace difkit_support;

namespace {

// Permissions of a newly created file under the process's umask (mkstemp gives 0600).
mode_t CreationMode() {
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// A new file "DIR/.NAME.XXXXXX" beside `name`; its path in `temp`. Null with errno set on failure.
FILE* CreateBeside(const std::string& name, std::string* temp) {
    const size_t slash = name.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string pattern = dir + "." + base + ".XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int fd = mkstemp(path.data());
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        const int e = errno;
        close(fd);
        unlink(path.data());
        errno = e;
        return nullptr;
    }
    fchmod(fd, CreationMode());
    *temp = path.data();
    return f;
}

// The file a name replaces: the name, or the file a symbolic link names. True when that
// is written in place rather than replaced through a temporary file: standard output, an
// existing name that is not a regular file or a directory, a dangling symbolic link.
bool WrittenInPlace(const std::string& name, std::string* target) {
    *target = name;
    if (name.empty() || name == "-") return true;
    struct stat st;
    if (lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(name.c_str(), nullptr)) {
            *target = real;
            std::free(real);
        }
    }
    const bool special = stat(target->c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    const bool dangling = *target == name && lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    return special || dangling;
}

}  // namespace

bool OutputFile::Replaces(const std::string& name) {
    std::string target;
    return !WrittenInPlace(name, &target);
}

OutputFile::OutputFile(const std::string& name, bool binary) : name_(name) {
    if (name.empty() || name == "-") {
        if (binary && isatty(STDOUT_FILENO))
            throw Failure(kExitUsage, "refusing to write binary data to a terminal; redirect standard output");
        f_ = stdout;
        name_ = "<stdout>";
        return;
    }
    // A symbolic link is written through: the file it names is the one replaced.
    f_ = WrittenInPlace(name, &target_) ? std::fopen(name.c_str(), "wb") : CreateBeside(target_, &temp_);
    if (!f_) throw Failure(kExitFailure, name + ": cannot create: " + std::strerror(errno));
}

OutputFile::~OutputFile() {
    if (f_ && f_ != stdout) std::fclose(f_);
    if (!temp_.empty()) unlink(temp_.c_str());
}

void OutputFile::Write(const void* data, size_t bytes) {
    if (std::fwrite(data, 1, bytes, f_) != bytes)
        throw Failure(kExitFailure, name_ + ": write error: " + std::strerror(errno));
}

void OutputFile::Close() {
    if (!f_ || f_ == stdout) return;
    FILE* f = f_;
    f_ = nullptr;
    // glibc can report a failed earlier flush through ferror() only, with fclose() succeeding.
    const bool failedBefore = std::ferror(f) != 0;
    const bool failedNow = std::fclose(f) != 0;
    if (failedNow || failedBefore) {
        const int e = failedNow ? errno : EIO;
        if (!temp_.empty()) unlink(temp_.c_str());
        temp_.clear();
        throw Failure(kExitFailure, name_ + ": write error: " + std::strerror(e));
    }
}

void OutputFile::Commit() {
    if (f_ == stdout) {
        if (std::fflush(f_) != 0) throw Failure(kExitFailure, name_ + ": write error: " + std::strerror(errno));
        return;
    }
    Close();
    if (temp_.empty()) return;
    const std::string temp = std::move(temp_);
    temp_.clear();
    if (std::rename(temp.c_str(), target_.c_str()) != 0) {
        const int e = errno;
        unlink(temp.c_str());
        throw Failure(kExitFailure, name_ + ": cannot create: " + std::strerror(e));
    }
}

bool HasExtension(const std::string& name, const char* extension) {
    const size_t n = std::strlen(extension);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != extension[i]) return false;
    return true;
}

void RefuseOutputName(const std::string& name, const std::string& known) {
    throw Failure(kExitUsage, "cannot tell the output kind of '" + name + "'; known: " + known);
}

}  // namespace difkit_cli
