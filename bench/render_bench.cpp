// renderCPU on synthetic neon frames: the whole render at default parameters and at a few
// telling settings, its scaling over participants, one row per stage, and the copy floor that
// bounds any render from below. Every row reports the median milliseconds per frame over its
// iterations (ms_frame), nanoseconds per pixel (ns_px), the copy floor measured just before it
// on the same frame (copy_ms) and the ratio to it (x_copy); medians and same-run ratios,
// because the machine may be shared. The floor is a plain copy of the frame between two
// buffers written before timing, by 8 threads that each copy one contiguous eighth with
// memcpy, the threads started inside the timed region; median of 15.
//
// Arguments: width, height, participants (every row pass of the render, the pyramid filters'
// included, runs on that many threads; the floor always copies with 8). Before timing, each row
// runs its step once untimed, so no row pays for what the first render of a process sets up.
// The stage rows run their passes on one crew of workers kept for the row, as every pass of a
// render runs on the render's crew.
//
// The engine picks its instruction-set level once per process from what the processor
// reports; CORVANE_SIMD=sse2, avx2 or avx512 in the environment pins one, and the run's
// context line names the value this process saw. Built with OpenCV, the run also times
// cv::GaussianBlur on the same frames as a yardstick (opencv_blur_rows.cpp).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/image.h"
#include "base/simd_level.h"
#include "copy_floor.h"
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
#include "frame_rows.h"
#include "look/look.h"
#include "look/params.h"
#include "neon_frame.h"

namespace corvane::bench {
namespace {

int argWidth(benchmark::State const& state) {
    return static_cast<int>(state.range(0));
}
int argHeight(benchmark::State const& state) {
    return static_cast<int>(state.range(1));
}
PassThreads argThreads(benchmark::State const& state) {
    return PassThreads{static_cast<unsigned>(state.range(2)), {}};
}

double renderRow(benchmark::State& state, Params const& params) {
    NeonFrame frame(argWidth(state), argHeight(state));
    PassThreads const threads = argThreads(state);
    return measureFrame(state, frame, [&] {
        renderCPU(frame.source, frame.output, frame.frame, frame.geometry, params, {}, threads);
    });
}

// The whole render at default parameters.
void renderFrame(benchmark::State& state) {
    renderRow(state, Params{});
}

// The whole render at other settings: `params` differs from the defaults in one field.
void renderLook(benchmark::State& state, Params params) {
    renderRow(state, params);
}

Params withView(std::int32_t view) {
    Params p;
    p.view = view;
    return p;
}
// The frame's code values read as another encoding (the log ones reach far brighter light).
Params withSpace(std::int32_t space) {
    Params p;
    p.space = space;
    return p;
}

Params withGrade(float grade) {
    Params p;
    p.grade = grade;
    return p;
}
Params withSize(float size) {
    Params p;
    p.size = size;
    return p;
}

// The single-participant time of each frame size, kept by the scaling rows of this process.
std::map<std::pair<int, int>, double>& singleParticipantMs() {
    static std::map<std::pair<int, int>, double> times;
    return times;
}

// The default render at one participant count; adds `speedup` (the single-participant time
// over this one) once the single-participant row of the same size has run in this process.
void renderThreads(benchmark::State& state) {
    double const ms = renderRow(state, Params{});
    auto const size = std::make_pair(argWidth(state), argHeight(state));
    if (state.range(2) == 1) singleParticipantMs()[size] = ms;
    auto const single = singleParticipantMs().find(size);
    if (single != singleParticipantMs().end() && ms > 0.0)
        state.counters["speedup"] = single->second / ms;
}

// The floor itself, as a row: its ratio x_copy is 1 up to the spread between two medians.
void copyFloor(benchmark::State& state) {
    NeonFrame frame(argWidth(state), argHeight(state));
    measureFrame(state, frame,
                 [&] { parallelCopy(frame.pixels.data(), frame.out.data(), frame.bytes()); });
}

// The stages of the glow path, run in the order of renderCPU and kept for the next stage.
struct Stages {
    Stages(NeonFrame& f, PassThreads t)
        : frame(f), passThreads(std::move(t)),
          crew(passThreads), onCrew{passThreads.hardwareConcurrency, passThreads.startWorker,
                                    &crew},
          look(resolveLook(params)), plan(planGlow(f.geometry, params)),
          linear(static_cast<std::size_t>(f.pixelCount())) {}

    // Pass A with the context measurement.
    void decodeContext() {
        decodeAndMeasureContext(frame.source, frame.frame, frame.frame, look, plan.context, {},
                                threads(), linear.data(), contextField);
    }
    // Pass C with the pyramid levels it builds, as in a render.
    void emit() {
        levels.resize(static_cast<std::size_t>(early));
        emitFrame(linear.data(), contextField, frame.frame, frame.frame, look, emission, {},
                  threads(), levels.data(), early, look.boundary);
    }
    // The glow from the levels pass C built (a copy, as blurGlow takes them).
    void glowLevels() { given = levels; }
    void glow() { blurGlow(emission, plan, look, {}, layers, threads(), std::move(given), early); }
    void bands() { prepareBands(plan, frame.frame, frame.frame, {}, layers, threads()); }
    // The spread light of pass D alone, in the runs pass D uses, without compositing.
    void spread() {
        auto const rows = static_cast<int>(height(frame.frame));
        auto const w = static_cast<std::int32_t>(width(frame.frame));
        int const perRun = compositeRunRows(rows);
        parallel((rows + perRun - 1) / perRun,
                 [&](int q) {
                     int const first = q * perRun;
                     int const end = std::min(rows, first + perRun);
                     SpreadRows run(layers, emission, plan, frame.frame, frame.frame, first, end, 0,
                                    w);
                     SpreadBlock block;
                     for (int r = first; r < end; ++r)
                         for (std::int32_t c = 0; c < w; c += spreadBlockColumns)
                             run.block(r, c, std::min(spreadBlockColumns, w - c), block);
                     benchmark::DoNotOptimize(block);
                 },
                 {}, onCrew);
    }
    void composite() {
        CompositeInputs in;
        in.source = frame.source;
        in.frame = frame.frame;
        in.picture = frame.frame;
        in.window = frame.frame;
        in.linear = linear.data();
        in.context = &contextField;
        in.emission = &emission;
        in.glow = &layers;
        in.plan = &plan;
        in.look = &look;
        result.resize(linear.size());
        compositeWindow(in, result.data(), {}, threads());
    }

    RenderThreads threads() const { return RenderThreads{&onCrew}; }

    NeonFrame& frame;
    PassThreads passThreads;
    // Every pass of the stages runs on one crew, started by the first and kept between
    // iterations, as the passes of one render share a crew.
    WorkerCrew crew;
    PassThreads onCrew;
    Params params;
    Look look;
    GlowPlan plan;
    std::vector<Pixel> linear;
    ContextField contextField;
    Plane3 emission;
    std::int32_t early = std::min(plan.maxLevel, emissionPassLevels);
    std::vector<Plane3> levels;
    std::vector<Plane3> given;
    GlowLayers layers;
    std::vector<Pixel> result;
};

enum class Stage { decodeContext, emission, glow, bands, spread, composite };

void stage(benchmark::State& state, Stage which) {
    NeonFrame frame(argWidth(state), argHeight(state));
    Stages s(frame, argThreads(state));
    s.decodeContext();
    s.emit();
    s.glowLevels();
    s.glow();
    s.bands();
    switch (which) {
    case Stage::decodeContext:
        measureFrame(state, frame, [&] { s.decodeContext(); });
        break;
    case Stage::emission:
        measureFrame(state, frame, [&] { s.emit(); });
        break;
    case Stage::glow:
        measureFrame(
            state, frame, [&] { s.glow(); }, [&] { s.glowLevels(); });
        break;
    case Stage::bands:
        measureFrame(state, frame, [&] { s.bands(); });
        break;
    case Stage::spread:
        measureFrame(state, frame, [&] { s.spread(); });
        break;
    case Stage::composite:
        measureFrame(state, frame, [&] { s.composite(); });
        break;
    }
}

void rowUnits(benchmark::internal::Benchmark* b) {
    b->ArgNames({"w", "h", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// 1080p and 4K at 8 and at 1 participant.
void sizes(benchmark::internal::Benchmark* b) {
    rowUnits(b);
    for (long threads : {8L, 1L}) {
        b->Args({1920, 1080, threads});
        b->Args({3840, 2160, threads});
    }
}

// 1080p and 4K at 8 participants.
void sizesAtEight(benchmark::internal::Benchmark* b) {
    rowUnits(b);
    b->Args({1920, 1080, 8});
    b->Args({3840, 2160, 8});
}

// 1080p and 4K, for the copy floor, which always copies with 8 threads.
void floorSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond)->UseRealTime();
    b->Args({1920, 1080});
    b->Args({3840, 2160});
}

// 4K at 1, 2, 4 and 8 participants, the single one first.
void scaling(benchmark::internal::Benchmark* b) {
    rowUnits(b);
    for (long threads : {1L, 2L, 4L, 8L})
        b->Args({3840, 2160, threads});
}

BENCHMARK(renderFrame)->Apply(sizes);
BENCHMARK(copyFloor)->Apply(floorSizes);
BENCHMARK_CAPTURE(renderLook, addedLight, withView(3))->Apply(sizesAtEight);
BENCHMARK_CAPTURE(renderLook, grade0, withGrade(0.0f))->Apply(sizesAtEight);
BENCHMARK_CAPTURE(renderLook, davinciIntermediate, withSpace(3))->Apply(sizes);
BENCHMARK_CAPTURE(renderLook, acescct, withSpace(4))->Apply(sizes);
BENCHMARK_CAPTURE(renderLook, size4, withSize(4.0f))->Apply(sizesAtEight);
BENCHMARK_CAPTURE(renderLook, size0_25, withSize(0.25f))->Apply(sizesAtEight);
BENCHMARK(renderThreads)->Apply(scaling);
BENCHMARK_CAPTURE(stage, decodeContext, Stage::decodeContext)->Apply(sizes);
BENCHMARK_CAPTURE(stage, emission, Stage::emission)->Apply(sizes);
BENCHMARK_CAPTURE(stage, glow, Stage::glow)->Apply(sizes);
BENCHMARK_CAPTURE(stage, bands, Stage::bands)->Apply(sizes);
BENCHMARK_CAPTURE(stage, spread, Stage::spread)->Apply(sizes);
BENCHMARK_CAPTURE(stage, composite, Stage::composite)->Apply(sizes);

} // namespace
} // namespace corvane::bench

int main(int argc, char** argv) {
    char const* simd = std::getenv("CORVANE_SIMD");
    benchmark::AddCustomContext("CORVANE_SIMD", simd ? simd : "(unset: best available)");
    benchmark::AddCustomContext("instruction-set level",
                                corvane::simdLevelName(corvane::processSimdLevel()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
