/*
 * Wraps POSIX calls on processes, the environment and file systems in independent functions that
 * share no state.
 */
#include "tools/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/statvfs.h>
#include <unistd.h>

namespace corvane::tool {

std::string hostName() {
    // Zero filling and the spare last byte keep a truncated name terminated.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

long processId() noexcept {
    return static_cast<long>(::getpid());
}

bool processEnded(long pid) noexcept {
    // Zero and negative ids address process groups in kill, and the round trip rejects ids that
    // pid_t cannot hold.
    if (pid <= 0 || static_cast<long>(static_cast<pid_t>(pid)) != pid) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void setEnvironment(std::string const& name, std::string const& value) noexcept {
    ::setenv(name.c_str(), value.c_str(), 1);
}

std::optional<std::uint64_t> freeBytes(std::string const& folder) noexcept {
    struct statvfs info;
    if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
    // The blocks kept for the superuser are free to a process running as root.
    std::uint64_t const blocks = ::geteuid() == 0 ? info.f_bfree : info.f_bavail;
    // statvfs counts these blocks in units of f_frsize, not f_bsize.
    return blocks * std::uint64_t{info.f_frsize};
}

} // namespace corvane::tool
