/*
 * Points descriptor 2 at /dev/null and back, flushing stderr before each switch so buffered text
 * goes to the intended side.
 */
#include "tools/silenced_stderr.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace corvane::tool {

SilencedStderr::SilencedStderr() {
    std::fflush(stderr);
    int const null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0 && ::dup2(null, 2) < 0) {
        ::close(saved_);
        // Tells the destructor there is nothing to restore.
        saved_ = -1;
    }
    ::close(null);
}

SilencedStderr::~SilencedStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
}

} // namespace corvane::tool
