// --quiet for what the libraries under the tool print themselves: OpenImageIO's debug lines,
// libpng's and libtiff's warnings go to the standard error stream behind the tool's back.
#pragma once

#include <iosfwd>
#include <memory>

namespace corvane::tool {

// While it lives, descriptor 2 goes to /dev/null, and `stream()` is where the tool's own
// messages go instead: `err` itself, or, when `err` is std::cerr, a stream onto the standard
// error as it was. The destructor puts descriptor 2 back. Make it before any thread starts.
class QuietStderr {
public:
    explicit QuietStderr(std::ostream& err);
    ~QuietStderr();
    QuietStderr(QuietStderr const&) = delete;
    QuietStderr& operator=(QuietStderr const&) = delete;

    std::ostream& stream() noexcept { return *stream_; }

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
    std::ostream* stream_;
};

} // namespace corvane::tool
