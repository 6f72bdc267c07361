// Checking rendered frames after a run: every frame of a sequence exists and reads in full.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace corvane::tool {

// Reads every frame of `pattern` (the frames of `frames`, the --frames text, when given; else
// every frame found on disk; a path without a frame field is one file) in full, pixels
// included. Each missing or unreadable frame is named on `err`, one a line, then a summary;
// with `quiet` only the failures are named. Returns 0 when every frame read, 1 otherwise (also
// when a sequence has no frame on disk at all). Throws UsageError for a bad pattern or list.
int verifyFrames(std::string const& pattern, std::optional<std::string> const& frames, bool quiet,
                 std::ostream& out, std::ostream& err);

} // namespace corvane::tool
