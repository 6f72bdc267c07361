// Image sequences on disk: file-name patterns with a frame-number field, frame lists given on the
// command line, and the frames of a pattern that exist in a folder.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::tool {

// A path with at most one frame-number field: a run of N '#' characters, or a printf field
// "%d" / "%0Nd". As in printf, "%%" is one literal '%' ("%%d.exr" names the file "%d.exr"); a
// lone '%' that starts no field is text too. Paths without a field name one file for every
// frame.
struct FramePattern {
    std::string prefix; // text before the field (the whole path when there is no field)
    std::string suffix; // text after the field
    int width = 0;      // minimum digits; the number is zero-padded to it
    bool hasField = false;
};

// Splits `path` into a pattern, with each "%%" of its text made one '%'. Throws
// std::invalid_argument when the path holds more than one frame field or a field wider than 18
// digits. A '#' run inside a folder name counts like any other.
FramePattern parsePattern(std::string const& path);

// The path of `frame`: the prefix, the number zero-padded to the width as printf "%0*d" does
// (a negative number keeps its sign in front: -5 at width 4 is "-005"), the suffix. A pattern
// without a field gives its path for every frame.
std::string framePath(FramePattern const& pattern, long frame);

// Parses a frame list: comma-separated items "N", "A-B" or "A-BxS" (every S-th frame from A),
// in the order given; A greater than B counts downwards. Numbers may be negative ("-5--1").
// Throws std::invalid_argument naming the bad item, for a step of 0, or when the list would hold
// more than 1,000,000 frames.
std::vector<long> parseFrames(std::string const& text);

// The frames whose files exist in the pattern's folder, in ascending order; a file counts when
// its path is exactly `framePath` of its number (so "0012" matches "####", "00012" does not).
std::vector<long> framesOnDisk(FramePattern const& pattern);

} // namespace corvane::tool
