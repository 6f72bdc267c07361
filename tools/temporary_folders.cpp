/*
 * Names temporary folders after the host and process that own them, and later removes those whose
 * owner has ended. temporaryFolderTemplate writes the name, temporaryOwner takes it apart again,
 * and sweepLeftovers uses the result to decide what to delete, so the layout must change in both
 * places together.
 */
#include "tools/temporary_folders.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "tools/platform.h"

namespace corvane::tool {

namespace {

constexpr char const* prefix = ".crv-";
constexpr std::size_t randomLength = 6;
constexpr std::size_t maxHostLength = 64;

std::string safeHostName() {
    std::string host = hostName().substr(0, maxHostLength);
    for (char& c : host) {
        unsigned char const u = static_cast<unsigned char>(c);
        // Bytes outside this set become '_', among them '/', which would split the folder name
        // into two path levels.
        if (!(u < 0x80 && (std::isalnum(u) || c == '.' || c == '_' || c == '-'))) c = '_';
    }
    return host.empty() ? std::string("localhost") : host;
}

// Removes a leftover folder whose entries are all files (or links, removed themselves).
bool removeLeftover(std::filesystem::path const& path) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::directory_iterator(path, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::filesystem::file_status const status = it->symlink_status(ec);
        // Nothing is deleted until the whole listing has passed, so a folder holding a subfolder
        // stays untouched.
        if (ec || std::filesystem::is_directory(status)) return false;
        files.push_back(it->path());
    }
    if (ec) return false;
    for (std::filesystem::path const& file : files)
        std::filesystem::remove(file, ec);
    return std::filesystem::remove(path, ec) && !ec;
}

} // namespace

std::string temporaryFolderTemplate(std::string const& folder) {
    std::string const name =
        prefix + safeHostName() + "-" + std::to_string(processId()) + "-" + "XXXXXX";
    return (std::filesystem::path(folder) / name).string();
}

std::optional<TemporaryOwner> temporaryOwner(std::string const& name) {
    std::string const start(prefix);
    // The 4 stands for the shortest middle part: one host character, a dash, one pid digit and a
    // dash.
    if (name.size() < start.size() + randomLength + 4 || name.compare(0, start.size(), start) != 0)
        return std::nullopt;
    // Read from the right, because a host name may contain dashes itself:
    // ".crv-my-host-812-abcdef" gives pid 812 and host "my-host".
    std::size_t const randomDash = name.size() - randomLength - 1;
    if (name[randomDash] != '-') return std::nullopt;
    std::size_t const pidDash = name.rfind('-', randomDash - 1);
    if (pidDash == std::string::npos || pidDash < start.size() + 1) return std::nullopt;
    TemporaryOwner owner;
    char const* first = name.data() + pidDash + 1;
    char const* last = name.data() + randomDash;
    auto const [end, ec] = std::from_chars(first, last, owner.pid);
    if (first == last || ec != std::errc() || end != last || owner.pid <= 0) return std::nullopt;
    owner.host = name.substr(start.size(), pidDash - start.size());
    return owner;
}

std::vector<std::string> sweepLeftovers(std::string const& folder) noexcept {
    std::vector<std::string> removed;
    try {
        std::string const host = safeHostName();
        long const self = processId();
        std::error_code ec;
        // Collected first and removed after the loop, so the folder is not changed while it is
        // being iterated.
        std::vector<std::filesystem::path> candidates;
        for (auto it = std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            std::string const name = it->path().filename().string();
            std::optional<TemporaryOwner> const owner = temporaryOwner(name);
            // A pid means something only on the machine that issued it, so folders of other hosts
            // on a shared disk are left alone.
            if (!owner || owner->host != host || owner->pid == self) continue;
            if (!std::filesystem::is_directory(it->symlink_status(ec)) || ec) continue;
            if (processEnded(owner->pid)) candidates.push_back(it->path());
        }
        for (std::filesystem::path const& path : candidates)
            if (removeLeftover(path)) removed.push_back(path.filename().string());
    } catch (...) {
    }
    return removed;
}

} // namespace corvane::tool
