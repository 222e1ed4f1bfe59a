// SPDX-License-Identifier: BSD-2-Clause
// Progress line.
#include "support/progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define DIFKIT_STDERR_IS_TERMINAL() (_isatty(_fileno(stderr)) != 0)
#else
#include <unistd.h>
#define DIFKIT_STDERR_IS_TERMINAL() (isatty(STDERR_FILENO) != 0)
#endif

namespace difkit_support {

Progress::Progress(std::string what, int64_t total, bool quiet)
    : what_(std::move(what)), total_(total), enabled_(!quiet && DIFKIT_STDERR_IS_TERMINAL()) {
    start_ = last_ = std::chrono::steady_clock::now();
}

Progress::~Progress() { Done(); }

void Progress::Update(int64_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    const double secs = std::chrono::duration<double>(now - start_).count();
    if (!shown_ && secs < 0.5) return;  // short runs show nothing
    const double fps = secs > 0 ? done / secs : 0;
    char line[160];
    if (total_ > 0 && done <= total_) {
        const int width = 24;
        const int fill = static_cast<int>(width * done / total_);
        std::string bar(static_cast<size_t>(fill), '=');
        bar.resize(width, ' ');
        const double left = fps > 0 ? (total_ - done) / fps : 0;
        std::snprintf(line, sizeof line, "\r%s [%s] %lld/%lld frames  %.1f fps  ETA %d:%02d ", what_.c_str(),
                      bar.c_str(), static_cast<long long>(done), static_cast<long long>(total_), fps,
                      static_cast<int>(left) / 60, static_cast<int>(left) % 60);
    } else {
        std::snprintf(line, sizeof line, "\r%s %lld frames  %.1f fps ", what_.c_str(), static_cast<long long>(done),
                      fps);
    }
    std::fputs(line, stderr);
    std::fflush(stderr);
    shown_ = true;
}

void Progress::Done() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace difkit_support
