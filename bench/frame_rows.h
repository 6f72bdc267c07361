// The counters every frame row of the render benchmark reports, measured the same way.
#pragma once

#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "copy_floor.h"
#include "neon_frame.h"
#include "timing.h"

namespace corvane::bench {

// Measures the copy floor of `frame`, calls `step` once untimed, then times one `step` per
// iteration, each after an untimed `prepare`. Sets the counters ms_frame (median milliseconds
// per step), ns_px (ms_frame per pixel of the frame, in nanoseconds), copy_ms (the floor) and
// x_copy (ms_frame / copy_ms). Returns ms_frame.
template <class Step, class Prepare>
double measureFrame(benchmark::State& state, NeonFrame& frame, Step&& step, Prepare&& prepare) {
    double const floorMs = copyFloorMs(frame.pixels.data(), frame.out.data(), frame.bytes());
    prepare();
    step();
    std::vector<double> times;
    for (auto _ : state) {
        prepare();
        times.push_back(timeMs(step));
    }
    double const ms = median(std::move(times));
    state.counters["ms_frame"] = ms;
    state.counters["ns_px"] = ms * 1e6 / frame.pixelCount();
    state.counters["copy_ms"] = floorMs;
    state.counters["x_copy"] = ms / floorMs;
    return ms;
}

template <class Step>
double measureFrame(benchmark::State& state, NeonFrame& frame, Step&& step) {
    return measureFrame(state, frame, std::forward<Step>(step), [] {});
}

} // namespace corvane::bench
