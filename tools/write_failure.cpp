/*
 * Rewords a failed write for the user, and checks a finished file by its last bytes. The rewording
 * combines the writer's text with a measurement of the free space, since either may reveal a full
 * disk. The check compares only the tail, so it costs little on large files but says nothing about
 * the data before it.
 */
#include "tools/write_failure.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <system_error>

#include "tools/platform.h"

namespace corvane::tool {

namespace {

constexpr std::uint64_t nearlyFull = std::uint64_t{1} << 20;

// The search resumes after the inserted text, so a `to` that contains `from` cannot loop forever.
void replaceAll(std::string& text, std::string const& from, std::string const& to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Opening at the end makes tellg give the file's size. `length` must not exceed the 16 bytes of
// `last`; the callers pass 12 and 2.
bool endsWith(std::string const& path, unsigned char const* tail, std::size_t length) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    std::streamoff const size = in.tellg();
    if (size < static_cast<std::streamoff>(length)) return false;
    in.seekg(size - static_cast<std::streamoff>(length));
    std::array<char, 16> last{};
    if (!in.read(last.data(), static_cast<std::streamsize>(length))) return false;
    return std::memcmp(last.data(), tail, length) == 0;
}

} // namespace

std::string writeFailureReason(std::string reason, std::string const& temporary,
                               std::string const& output, std::string const& folder) {
    replaceAll(reason, temporary, output);
    std::string const noSpace = std::error_code(ENOSPC, std::generic_category()).message();
    std::optional<std::uint64_t> const free = freeBytes(folder);
    // When the free space is unknown, only the text decides.
    bool const full = reason.find(noSpace) != std::string::npos || (free && *free < nearlyFull);
    if (!full) return reason;
    std::string text = "no space left on the disk of '" + folder + "'";
    if (free) text += " (" + std::to_string(*free / 1024) + " KiB free)";
    // The writer's reason is added only if it says something else: with 512000 bytes free, it
    // follows "(500 KiB free)".
    if (!reason.empty() && reason.find(noSpace) == std::string::npos) text += ": " + reason;
    return text;
}

bool endsComplete(std::string const& path, FileFormat format) {
    if (format == FileFormat::png) {
        static unsigned char const iend[] = {0,   0,   0,    0,    'I',  'E',
                                             'N', 'D', 0xAE, 0x42, 0x60, 0x82};
        return endsWith(path, iend, sizeof iend);
    }
    if (format == FileFormat::jpeg) {
        static unsigned char const eoi[] = {0xFF, 0xD9};
        return endsWith(path, eoi, sizeof eoi);
    }
    return true;
}

} // namespace corvane::tool
