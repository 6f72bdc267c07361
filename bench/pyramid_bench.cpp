// Throughput of the pyramid filters on a 3840 x 2160 plane, in source pixels per second: on a
// plane with a value everywhere, and on a sparse one like an emission plane, +0 except for a
// few lit strips, where the blur writes most blocks as +0 without summing them.
#include "engine/parallel.h"
#include "engine/pyramid.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>

namespace {

using corvane::Plane3;

constexpr int frameWidth = 3840;
constexpr int frameHeight = 2160;

Plane3 uhdPlane() {
    Plane3 p;
    p.width = frameWidth;
    p.height = frameHeight;
    std::size_t const n = static_cast<std::size_t>(frameWidth) * frameHeight;
    p.c0.resize(n);
    p.c1.resize(n);
    p.c2.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        float const v = static_cast<float>(i % 1031) * (1.0f / 1031.0f);
        p.c0[i] = v;
        p.c1[i] = 1.0f - v;
        p.c2[i] = 0.5f * v;
    }
    return p;
}

// A width x height plane that is +0 except for six horizontal strips 1% of the height tall
// and up to half the width long, one vertical strip and four small squares.
Plane3 sparsePlane(int width, int height) {
    Plane3 p;
    p.width = width;
    p.height = height;
    std::size_t const n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    p.c0.assign(n, 0.0f);
    p.c1.assign(n, 0.0f);
    p.c2.assign(n, 0.0f);
    auto lit = [&](double u0, double u1, double v0, double v1, float value) {
        auto const x0 = static_cast<int>(u0 * width);
        auto const x1 = static_cast<int>(u1 * width);
        auto const y0 = static_cast<int>(v0 * height);
        auto const y1 = static_cast<int>(v1 * height);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                std::size_t const i =
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x);
                p.c0[i] = value;
                p.c1[i] = 0.5f * value;
                p.c2[i] = 0.25f * value;
            }
        }
    };
    for (int t = 0; t < 6; ++t)
        lit(0.05 + 0.1 * t, 0.45 + 0.08 * t, 0.295 + 0.1 * t, 0.305 + 0.1 * t, 3.0f);
    lit(0.897, 0.903, 0.25, 0.85, 2.0f);
    for (int l = 0; l < 4; ++l)
        lit(0.144 + 0.22 * l, 0.156 + 0.22 * l, 0.91, 0.93, 2.5f);
    return p;
}

void setPixelRate(benchmark::State& state, Plane3 const& source) {
    state.counters["pixels"] = benchmark::Counter(static_cast<double>(source.width) * source.height,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void runBlur(benchmark::State& state, Plane3 const& source, float sigma, float truncation,
             int boundary, corvane::PassThreads const& threads) {
    Plane3 target;
    Plane3 scratch;
    std::function<bool()> const abort = [] { return false; };
    for (auto _ : state) {
        corvane::blur(source, target, scratch, sigma, sigma, boundary, abort, truncation, threads);
        benchmark::DoNotOptimize(target.c0.data());
        benchmark::ClobberMemory();
    }
    setPixelRate(state, source);
}

// Arguments: sigma x 1000, truncation, boundary. The rim runs at sigma 2.5 with truncation 3;
// the level bands apply sigmas up to about 6.5 with truncation 4.
void blurUhd(benchmark::State& state) {
    runBlur(state, uhdPlane(), static_cast<float>(state.range(0)) / 1000.0f,
            static_cast<float>(state.range(1)), static_cast<int>(state.range(2)),
            corvane::PassThreads{std::thread::hardware_concurrency(), {}});
}
BENCHMARK(blurUhd)
    ->ArgNames({"sigma_milli", "truncation", "boundary"})
    ->Args({2500, 3, 0})
    ->Args({2500, 3, 1})
    ->Args({6524, 4, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The sparse plane at pyramid level 1 of a 3840 x 2160 frame (1920 x 1080), blurred as a level
// band is. Arguments: sigma x 1000, boundary, threads (1 runs the passes on the caller).
void blurSparseLevel1(benchmark::State& state) {
    runBlur(state, sparsePlane(frameWidth / 2, frameHeight / 2),
            static_cast<float>(state.range(0)) / 1000.0f, 4.0f, static_cast<int>(state.range(1)),
            corvane::PassThreads{static_cast<unsigned>(state.range(2)), {}});
}
BENCHMARK(blurSparseLevel1)
    ->ArgNames({"sigma_milli", "boundary", "threads"})
    ->Args({6524, 0, 1})
    ->Args({6524, 0, 8})
    ->Args({6524, 1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void downsampleOn(benchmark::State& state, Plane3 const& source, int boundary,
                  corvane::PassThreads const& threads) {
    Plane3 target;
    std::function<bool()> const abort = [] { return false; };
    for (auto _ : state) {
        corvane::downsample(source, target, boundary, abort, threads);
        benchmark::DoNotOptimize(target.c0.data());
        benchmark::ClobberMemory();
    }
    setPixelRate(state, source);
}

void downsampleUhd(benchmark::State& state) {
    downsampleOn(state, uhdPlane(), static_cast<int>(state.range(0)),
                 corvane::PassThreads{std::thread::hardware_concurrency(), {}});
}
BENCHMARK(downsampleUhd)
    ->ArgNames({"boundary"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The sparse plane at full size reduced to level 1. Argument: threads.
void downsampleSparseUhd(benchmark::State& state) {
    downsampleOn(state, sparsePlane(frameWidth, frameHeight), corvane::boundaryExtend,
                 corvane::PassThreads{static_cast<unsigned>(state.range(0)), {}});
}
BENCHMARK(downsampleSparseUhd)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
