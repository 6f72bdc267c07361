// Wall-clock timing helpers shared by the benchmark programs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace corvane::bench {

// Wall-clock milliseconds one call of `f` takes.
template <class F>
double timeMs(F&& f) {
    auto const start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The median of `times` (the upper one of the middle two for an even count); 0 when empty.
inline double median(std::vector<double> times) {
    if (times.empty()) return 0.0;
    auto const middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    return *middle;
}

} // namespace corvane::bench
