// Keeps what the plug-in writes on the standard error stream out of sight for a while.
#pragma once

namespace corvane::tool {

// While it lives, the process's standard error (descriptor 2) goes to /dev/null; the destructor
// puts the old stream back. Anything else writing to descriptor 2 meanwhile is lost too, so keep
// the scope to one plug-in call. Does nothing when /dev/null cannot be opened.
class SilencedStderr {
public:
    SilencedStderr();
    ~SilencedStderr();
    SilencedStderr(SilencedStderr const&) = delete;
    SilencedStderr& operator=(SilencedStderr const&) = delete;

private:
    int saved_ = -1;
};

} // namespace corvane::tool
