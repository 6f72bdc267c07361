/*
 * Settles the list of frames first, then tries each one and counts the failures, so that one bad
 * frame does not keep the rest from being checked. A pattern or list that does not parse leaves as
 * UsageError before any image is read. The failure count alone then decides the summary and the
 * return value.
 */
#include "tools/verify_frames.h"

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "tools/image_io.h"
#include "tools/options.h"
#include "tools/sequence.h"

namespace corvane::tool {

int verifyFrames(std::string const& pattern, std::optional<std::string> const& frames, bool quiet,
                 std::ostream& out, std::ostream& err) {
    FramePattern parsed;
    std::vector<long> list;
    try {
        parsed = parsePattern(pattern);
        if (frames) list = parseFrames(*frames);
    } catch (std::invalid_argument const& e) {
        throw UsageError(e.what());
    }
    // A path without a field gets the single entry 0, so the loop runs once and its messages carry
    // no frame number.
    if (!frames) list = parsed.hasField ? framesOnDisk(parsed) : std::vector<long>{0};
    if (list.empty()) {
        err << "corvane-render: no frames of '" << pattern << "' found\n";
        return 1;
    }
    std::size_t failed = 0;
    for (long const frame : list) {
        std::string const path = framePath(parsed, frame);
        std::string const name = parsed.hasField ? "frame " + std::to_string(frame) + ": " : "";
        std::error_code ec;
        // With `ec` passed, a path that cannot be examined gives false instead of throwing, and
        // counts as missing.
        if (!std::filesystem::exists(path, ec)) {
            ++failed;
            err << "corvane-render: " << name << "'" << path << "' is missing\n";
            continue;
        }
        try {
            // The image is dropped; only whether reading throws matters.
            readImage(path);
        } catch (std::exception const& e) {
            ++failed;
            err << "corvane-render: " << name << "'" << path << "' does not read: " << e.what()
                << "\n";
        }
    }
    if (failed > 0) {
        err << "corvane-render: " << failed << " of " << list.size()
            << (list.size() == 1 ? " frame" : " frames") << " of '" << pattern
            << "' missing or unreadable\n";
        return 1;
    }
    if (!quiet)
        out << "verified " << list.size() << (list.size() == 1 ? " frame" : " frames") << " of '"
            << pattern << "'\n";
    return 0;
}

} // namespace corvane::tool
