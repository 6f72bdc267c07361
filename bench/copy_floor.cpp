/*
 * Times a plain memcpy split over threads; every timed sample starts and joins its own set, and
 * the median damps outliers.
 */
#include "copy_floor.h"

#include <array>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "timing.h"

namespace corvane::bench {

void parallelCopy(void const* from, void* to, std::size_t bytes) {
    auto const* src = static_cast<unsigned char const*>(from);
    auto* dst = static_cast<unsigned char*>(to);
    std::array<std::thread, copyFloorThreads> threads;
    for (std::size_t t = 0; t < threads.size(); ++t) {
        // Multiplying before dividing makes neighbouring shares meet exactly and the last end at
        // `bytes`: 100 bytes split at 12, 25, 37, 50, 62, 75, 87.
        std::size_t const begin = bytes * t / threads.size();
        std::size_t const end = bytes * (t + 1) / threads.size();
        threads[t] = std::thread([=] { std::memcpy(dst + begin, src + begin, end - begin); });
    }
    for (std::thread& thread : threads)
        thread.join();
}

double copyFloorMs(void const* from, void* to, std::size_t bytes) {
    std::vector<double> times;
    for (int i = 0; i < 15; ++i)
        times.push_back(timeMs([&] { parallelCopy(from, to, bytes); }));
    return median(std::move(times));
}

} // namespace corvane::bench
