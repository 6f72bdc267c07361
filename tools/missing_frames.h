// The gaps in a sequence found on disk, said the way --frames takes frame lists.
#pragma once

#include <string>
#include <vector>

namespace corvane::tool {

// The frames missing from `found` (ascending, no repeats) between its first and last frame,
// counted in the sequence's own step: the greatest common divisor of the distances between
// found frames, so that a sequence of every other frame misses nothing. `count` receives how
// many frames are missing; the text lists them as --frames would ("3,7-9,20-30x2"), empty when
// none is missing. At most `maxItems` items are listed; more end the text with ",...".
std::string missingFrames(std::vector<long> const& found, unsigned long long& count,
                          std::size_t maxItems = 20);

} // namespace corvane::tool
