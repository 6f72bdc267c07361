/*
 * Redirects descriptor 2 to /dev/null and keeps a duplicate of the old one for the tool's own
 * messages. A saved descriptor of -1 means nothing was redirected: stream() is then the caller's
 * stream and the destructor does nothing.
 */
#include "tools/quiet_stderr.h"

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <streambuf>
#include <unistd.h>

namespace corvane::tool {

namespace {

// An unbuffered stream buffer onto a descriptor: every write reaches it at once.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) {}

protected:
    int_type overflow(int_type c) override {
        // An eof argument carries no character, so it reports success without writing.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        char const byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(char const* text, std::streamsize count) override {
        std::streamsize done = 0;
        while (done < count) {
            // write may take only part of the text, so the loop sends the rest; an error leaves a
            // short count.
            ssize_t const n = ::write(fd_, text + done, static_cast<std::size_t>(count - done));
            if (n <= 0) break;
            done += n;
        }
        return done;
    }

private:
    int fd_;
};

} // namespace

struct QuietStderr::Saved {
    int fd = -1;
    DescriptorBuffer buffer{-1};
    std::ostream stream{nullptr};
};

QuietStderr::QuietStderr(std::ostream& err) : saved_(std::make_unique<Saved>()), stream_(&err) {
    std::cerr.flush();
    std::fflush(stderr);
    int const null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    // Starting at 3 keeps the duplicate clear of the standard descriptors.
    saved_->fd = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved_->fd >= 0 && ::dup2(null, 2) < 0) {
        ::close(saved_->fd);
        saved_->fd = -1;
    }
    ::close(null);
    if (saved_->fd < 0 || err.rdbuf() != std::cerr.rdbuf()) return;
    saved_->buffer = DescriptorBuffer(saved_->fd);
    // Built without a buffer, the stream starts in a bad state, which rdbuf clears.
    saved_->stream.rdbuf(&saved_->buffer);
    stream_ = &saved_->stream;
}

QuietStderr::~QuietStderr() {
    if (saved_->fd < 0) return;
    // Text still buffered must go to /dev/null before descriptor 2 is restored.
    std::fflush(stderr);
    ::dup2(saved_->fd, 2);
    ::close(saved_->fd);
}

} // namespace corvane::tool
