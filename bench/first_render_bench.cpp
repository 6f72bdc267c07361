// The first render of a process against the renders that follow it: the first pays for fresh
// working memory and worker threads that later renders find cached or cheap to start. Run it
// as a process of its own with a filter that selects one row, for instance
//   corvane_first_render_bench --benchmark_filter='firstRender/w:3840/'
// since only the first row a process runs sees the process's first render. Counters: the first
// render's milliseconds, the median of the renders after it, and their ratio. Arguments: width,
// height, participants.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/image.h"
#include "engine/page_memory.h"
#include "engine/parallel.h"
#include "engine/render.h"
#include "look/params.h"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

// Gamma 2.4 code values of a dark street with a few bright tubes and lights.
std::vector<float> streetScene(int w, int h) {
    std::vector<float> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float const u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
            float const v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
            float const texture = 0.5f + 0.5f * std::sin(97.0f * u) * std::sin(61.0f * v);
            float r = 0.015f + 0.02f * texture;
            float g = 0.018f + 0.015f * texture;
            float b = 0.03f + 0.02f * texture;
            for (int t = 0; t < 6; ++t) {
                float const row = 0.3f + 0.1f * static_cast<float>(t);
                if (std::abs(v - row) < 0.004f && u > 0.05f + 0.1f * static_cast<float>(t) &&
                    u < 0.45f + 0.08f * static_cast<float>(t)) {
                    r = 0.2f + 3.8f * static_cast<float>(t % 2);
                    g = 0.2f + 3.8f * static_cast<float>((t / 2) % 2);
                    b = 4.0f;
                }
            }
            if (std::abs(u - 0.9f) < 0.003f && v > 0.25f && v < 0.85f) r = g = b = 3.0f;
            float* p = px.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                    static_cast<std::size_t>(x)) *
                                       4;
            p[0] = std::pow(r, 1.0f / 2.4f);
            p[1] = std::pow(g, 1.0f / 2.4f);
            p[2] = std::pow(b, 1.0f / 2.4f);
            p[3] = 1.0f;
        }
    }
    return px;
}

// Whether this process has rendered yet.
bool rendered = false;

void firstRender(benchmark::State& state) {
    int const w = static_cast<int>(state.range(0));
    int const h = static_cast<int>(state.range(1));
    std::vector<float> pixels = streetScene(w, h);
    std::vector<float> out(pixels.size(), 0.0f);
    Rect const frame{0, 0, w, h};
    Image const source{pixels.data(), frame, std::int64_t{w} * 16, 4};
    Image const output{out.data(), frame, std::int64_t{w} * 16, 4};
    Geometry geometry;
    geometry.frame = frame;
    PassThreads const threads{static_cast<unsigned>(state.range(2)), {}};

    bool const first = !rendered;
    std::vector<double> times;
    for (auto _ : state) {
        auto const start = Clock::now();
        renderCPU(source, output, frame, geometry, Params{}, {}, threads);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        rendered = true;
    }
    if (times.size() < 2) return;
    std::vector<double> steady(times.begin() + 1, times.end());
    std::sort(steady.begin(), steady.end());
    double const median = steady[steady.size() / 2];
    state.counters["first_ms"] = first ? times.front() : 0.0;
    state.counters["steady_ms"] = median;
    state.counters["first_x"] = first ? times.front() / median : 0.0;
    state.counters["cached_MiB"] =
        static_cast<double>(pageCacheState().cachedBytes) / (1024.0 * 1024.0);
}

BENCHMARK(firstRender)
    ->ArgNames({"w", "h", "threads"})
    ->Args({3840, 2160, 8})
    ->Args({1920, 1080, 8})
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace corvane
