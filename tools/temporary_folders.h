// The names of the private folders outputs are written in before they are renamed into place,
// and the removal of those a process left behind when it was killed outright.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane::tool {

// The mkdtemp template of a temporary folder in `folder`: "FOLDER/.crv-HOST-PID-XXXXXX", with
// this machine's host name (characters other than letters, digits, '.', '_' and '-' as '_') and
// this process's id, so that a leftover can be traced to the process that made it.
std::string temporaryFolderTemplate(std::string const& folder);

// Who made a temporary folder, read from its name (not a path); nothing for any other name,
// including the older ".crv-XXXXXX" form that carries no owner.
struct TemporaryOwner {
    std::string host;
    long pid = 0;
};
std::optional<TemporaryOwner> temporaryOwner(std::string const& name);

// Removes from `folder` the temporary folders made on this host by processes that have ended,
// with the files in them; returns their names. Folders of live processes, of other hosts, of
// unknown owners, links and folders holding anything but files are left alone. Never throws.
std::vector<std::string> sweepLeftovers(std::string const& folder) noexcept;

} // namespace corvane::tool
