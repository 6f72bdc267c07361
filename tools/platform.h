// What the tool asks of the operating system about processes and file systems: the host's name,
// the process's id, whether another process has ended, its environment, and the free space of a
// folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::tool {

// The machine's host name as the system reports it, or "localhost" when it reports none.
std::string hostName();

// This process's id.
long processId() noexcept;

// True only when no process with id `pid` exists on this machine (a process of another user
// counts as existing). Never signals the process.
bool processEnded(long pid) noexcept;

// Sets the environment variable `name` of this process to `value`. Call while no other thread
// reads the environment.
void setEnvironment(std::string const& name, std::string const& value) noexcept;

// The bytes this process may still write into the file system holding `folder`, or nothing
// when the system cannot tell.
std::optional<std::uint64_t> freeBytes(std::string const& folder) noexcept;

} // namespace corvane::tool
