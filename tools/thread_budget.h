// How many threads corvane-render's own work and OpenImageIO may use.
#pragma once

#include <optional>

namespace corvane::tool {

// The tool's share of the processors: OpenImageIO's pool and OpenEXR's are `pool` threads each,
// and with `overlap` the next frame is read and the previous one written on a thread of its own
// while a frame renders (without it the calling thread reads, renders and writes in turn).
struct ThreadBudget {
    int pool = 1;
    bool overlap = false;
};

// The budget for `usable` processors (the affinity mask's count), capped by --threads when
// given: `pool` is the smaller of the two, at least 1; `overlap` holds from 2 upwards.
ThreadBudget threadBudget(unsigned usable, std::optional<int> cap) noexcept;

} // namespace corvane::tool
