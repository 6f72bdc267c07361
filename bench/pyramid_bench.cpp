// Throughput of the pyramid filters on a 3840 x 2160 plane, in source pixels per second.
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

void setPixelRate(benchmark::State& state) {
    state.counters["pixels"] = benchmark::Counter(static_cast<double>(frameWidth) * frameHeight,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// Arguments: sigma x 1000, truncation, boundary. The rim runs at sigma 2.5 with truncation 3;
// the level bands apply sigmas up to about 6.5 with truncation 4.
void blurUhd(benchmark::State& state) {
    Plane3 const source = uhdPlane();
    Plane3 target;
    Plane3 scratch;
    float const sigma = static_cast<float>(state.range(0)) / 1000.0f;
    float const truncation = static_cast<float>(state.range(1));
    int const boundary = static_cast<int>(state.range(2));
    std::function<bool()> const abort = [] { return false; };
    for (auto _ : state) {
        corvane::blur(source, target, scratch, sigma, sigma, boundary, abort, truncation);
        benchmark::DoNotOptimize(target.c0.data());
        benchmark::ClobberMemory();
    }
    setPixelRate(state);
}
BENCHMARK(blurUhd)
    ->ArgNames({"sigma_milli", "truncation", "boundary"})
    ->Args({2500, 3, 0})
    ->Args({2500, 3, 1})
    ->Args({6524, 4, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void downsampleUhd(benchmark::State& state) {
    Plane3 const source = uhdPlane();
    Plane3 target;
    int const boundary = static_cast<int>(state.range(0));
    std::function<bool()> const abort = [] { return false; };
    for (auto _ : state) {
        corvane::downsample(source, target, boundary, abort);
        benchmark::DoNotOptimize(target.c0.data());
        benchmark::ClobberMemory();
    }
    setPixelRate(state);
}
BENCHMARK(downsampleUhd)
    ->ArgNames({"boundary"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
