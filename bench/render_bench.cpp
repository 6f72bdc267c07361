// renderCPU on synthetic neon frames with default parameters, one row per stage, and the
// plain parallel copy of the frame that bounds any render from below. Every row reports the
// median milliseconds per frame over its iterations, nanoseconds per pixel, the median copy
// floor measured in the same run and the ratio to it (medians, because the machine may be
// shared). Arguments: width, height, participants (every row pass of the render, the pyramid
// filters' included, runs on that many threads).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/image.h"
#include "engine/composite_pass.h"
#include "engine/context_pass.h"
#include "engine/emission_pass.h"
#include "engine/glow_layers.h"
#include "engine/parallel.h"
#include "engine/plan.h"
#include "engine/pyramid.h"
#include "engine/render.h"
#include "engine/row_pass.h"
#include "engine/spread_rows.h"
#include "look/look.h"
#include "look/params.h"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

float gamma24(float linear) {
    return std::pow(linear, 1.0f / 2.4f);
}

// A night street in Rec.709 / Gamma 2.4 code values, laid out in fractions of the frame:
// dark textured walls and floor, a grid of saturated tubes up to 4.0 linear, white lights and
// a skin-toned patch.
std::vector<float> neonScene(int w, int h) {
    std::vector<float> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float const u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
            float const v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
            float const texture = 0.5f + 0.5f * std::sin(97.0f * u) * std::sin(61.0f * v);
            float r = 0.015f + 0.02f * texture;
            float g = 0.018f + 0.015f * texture;
            float b = 0.03f + 0.02f * texture;
            if (v < 0.2f) r = g = b = 0.05f + 0.04f * texture; // wet floor
            for (int t = 0; t < 6; ++t) {
                float const row = 0.3f + 0.1f * static_cast<float>(t);
                if (std::abs(v - row) < 0.004f && u > 0.05f + 0.1f * static_cast<float>(t) &&
                    u < 0.45f + 0.08f * static_cast<float>(t)) {
                    float const hue = static_cast<float>(t) / 6.0f;
                    r = 0.2f + 3.8f * std::max(0.0f, std::cos(6.2831855f * hue));
                    g = 0.2f + 3.8f * std::max(0.0f, std::cos(6.2831855f * (hue - 0.33f)));
                    b = 0.2f + 3.8f * std::max(0.0f, std::cos(6.2831855f * (hue - 0.67f)));
                }
            }
            if (std::abs(u - 0.9f) < 0.003f && v > 0.25f && v < 0.85f) {
                r = 0.1f;
                g = 1.5f;
                b = 4.0f;
            }
            for (int l = 0; l < 4; ++l) {
                float const cx = 0.15f + 0.22f * static_cast<float>(l);
                if (std::abs(u - cx) < 0.006f && std::abs(v - 0.92f) < 0.01f) r = g = b = 3.0f;
            }
            if (std::abs(u - 0.62f) < 0.03f && std::abs(v - 0.45f) < 0.06f) {
                r = 0.45f;
                g = 0.3f;
                b = 0.22f;
            }
            float* p = px.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                    static_cast<std::size_t>(x)) *
                                       4;
            p[0] = gamma24(r);
            p[1] = gamma24(g);
            p[2] = gamma24(b);
            p[3] = 1.0f;
        }
    }
    return px;
}

// One frame's images and threads, shared by every row of one size.
struct Bench {
    Bench(int w, int h, unsigned participants)
        : pixels(neonScene(w, h)),
          out(pixels.size(), 0.0f), frame{0, 0, w, h}, threads{participants, {}} {
        source = Image{pixels.data(), frame, std::int64_t{w} * 16, 4};
        output = Image{out.data(), frame, std::int64_t{w} * 16, 4};
        geometry.frame = frame;
    }

    double pixelCount() const { return static_cast<double>(width(frame) * height(frame)); }

    // The plain parallel copy of the frame: every row of the source into the output.
    void copy() {
        auto const rowBytes = static_cast<std::size_t>(width(frame)) * 16;
        parallel(
            static_cast<int>(height(frame)),
            [&](int y) {
                std::memcpy(pixelAddress(output, 0, y), pixelAddress(source, 0, y), rowBytes);
            },
            {}, threads);
    }

    // Median of several timed copies, in milliseconds.
    double copyFloorMs() {
        std::vector<double> times;
        for (int i = 0; i < 15; ++i) {
            auto const start = Clock::now();
            copy();
            times.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

    std::vector<float> pixels;
    std::vector<float> out;
    Rect frame;
    PassThreads threads;
    Image source;
    Image output;
    Geometry geometry;
};

// Times `step` once per iteration, after an untimed `prepare`, and reports the median
// per-frame and per-pixel cost and the ratio to the median copy floor measured just before.
template <class Step, class Prepare>
void measure(benchmark::State& state, Bench& bench, Step&& step, Prepare&& prepare) {
    double const floorMs = bench.copyFloorMs();
    std::vector<double> times;
    for (auto _ : state) {
        prepare();
        auto const start = Clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    double const ms = times.empty() ? 0.0 : times[times.size() / 2];
    state.counters["ms_frame"] = ms;
    state.counters["ns_px"] = ms * 1e6 / bench.pixelCount();
    state.counters["copy_ms"] = floorMs;
    state.counters["x_copy"] = ms / floorMs;
}

template <class Step>
void measure(benchmark::State& state, Bench& bench, Step&& step) {
    measure(state, bench, step, [] {});
}

Bench makeBench(benchmark::State const& state) {
    return Bench(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                 static_cast<unsigned>(state.range(2)));
}

// The stages of the glow path, run in the order of renderCPU and kept for the next stage.
struct Stages {
    explicit Stages(Bench& b)
        : bench(b), look(resolveLook(params)), plan(planGlow(b.geometry, params)),
          linear(static_cast<std::size_t>(b.pixelCount())) {}

    // Pass A with the context measurement.
    void decodeContext() {
        decodeAndMeasureContext(bench.source, bench.frame, bench.frame, look, plan.context, {},
                                threads(), linear.data(), contextField);
    }
    void emit() {
        emitFrame(linear.data(), contextField, bench.frame, bench.frame, look, emission, {},
                  threads());
    }
    void glow() { blurGlow(emission, plan, look, {}, layers, threads()); }
    void bands() { prepareBands(plan, bench.frame, bench.frame, {}, layers, threads()); }
    // The spread light of pass D alone, in the runs pass D uses, without compositing.
    void spread() {
        auto const rows = static_cast<int>(height(bench.frame));
        auto const w = static_cast<std::int32_t>(width(bench.frame));
        int const perRun = compositeRunRows(rows);
        parallel((rows + perRun - 1) / perRun,
                 [&](int q) {
                     int const first = q * perRun;
                     int const end = std::min(rows, first + perRun);
                     SpreadRows run(layers, emission, plan, bench.frame, bench.frame, first, end, 0,
                                    w);
                     SpreadBlock block;
                     for (int r = first; r < end; ++r)
                         for (std::int32_t c = 0; c < w; c += spreadBlockColumns)
                             run.block(r, c, std::min(spreadBlockColumns, w - c), block);
                     benchmark::DoNotOptimize(block);
                 },
                 {}, bench.threads);
    }
    void composite() {
        CompositeInputs in;
        in.source = bench.source;
        in.frame = bench.frame;
        in.picture = bench.frame;
        in.window = bench.frame;
        in.linear = linear.data();
        in.context = &contextField;
        in.emission = &emission;
        in.glow = &layers;
        in.plan = &plan;
        in.look = &look;
        result.resize(linear.size());
        compositeWindow(in, result.data(), {}, threads());
    }

    RenderThreads threads() const { return RenderThreads{&bench.threads}; }

    Bench& bench;
    Params params;
    Look look;
    GlowPlan plan;
    std::vector<Pixel> linear;
    ContextField contextField;
    Plane3 emission;
    GlowLayers layers;
    std::vector<Pixel> result;
};

void renderFrame(benchmark::State& state) {
    Bench bench = makeBench(state);
    measure(state, bench, [&] {
        renderCPU(bench.source, bench.output, bench.frame, bench.geometry, Params{}, {},
                  bench.threads);
    });
}

void copyFloor(benchmark::State& state) {
    Bench bench = makeBench(state);
    measure(state, bench, [&] { bench.copy(); });
}

enum class Stage { decodeContext, emission, glow, bands, spread, composite };

void stage(benchmark::State& state, Stage which) {
    Bench bench = makeBench(state);
    Stages s(bench);
    s.decodeContext();
    s.emit();
    s.glow();
    s.bands();
    switch (which) {
    case Stage::decodeContext:
        measure(state, bench, [&] { s.decodeContext(); });
        break;
    case Stage::emission:
        measure(state, bench, [&] { s.emit(); });
        break;
    case Stage::glow:
        measure(state, bench, [&] { s.glow(); });
        break;
    case Stage::bands:
        measure(state, bench, [&] { s.bands(); });
        break;
    case Stage::spread:
        measure(state, bench, [&] { s.spread(); });
        break;
    case Stage::composite:
        measure(state, bench, [&] { s.composite(); });
        break;
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"w", "h", "threads"});
    for (long threads : {8L, 1L}) {
        b->Args({1920, 1080, threads});
        b->Args({3840, 2160, threads});
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}

BENCHMARK(renderFrame)->Apply(sizes);
BENCHMARK(copyFloor)->Apply(sizes);
BENCHMARK_CAPTURE(stage, decodeContext, Stage::decodeContext)->Apply(sizes);
BENCHMARK_CAPTURE(stage, emission, Stage::emission)->Apply(sizes);
BENCHMARK_CAPTURE(stage, glow, Stage::glow)->Apply(sizes);
BENCHMARK_CAPTURE(stage, bands, Stage::bands)->Apply(sizes);
BENCHMARK_CAPTURE(stage, spread, Stage::spread)->Apply(sizes);
BENCHMARK_CAPTURE(stage, composite, Stage::composite)->Apply(sizes);

} // namespace
} // namespace corvane
