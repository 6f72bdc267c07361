// Per-pixel cost of the light emission model and of compositing, for a typical mix of frame
// pixels (most of them leave `emission` early), for nearly neutral ones and for worst-case
// pixels that take every branch; each scalar row is followed by the lane row ("Lanes") on the
// same samples, as passes C and D run them. The "per_pixel" counter is the time per pixel.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/simd.h"
#include "encoding/transfer.h"
#include "look/composite.h"
#include "look/composite_lanes.h"
#include "look/light.h"
#include "look/light_lanes.h"
#include "look/look.h"
#include "look/measures.h"
#include "look/oklab.h"
#include "look/params.h"

namespace {

using corvane::Look;
using corvane::Pixel;
using corvane::V3;

constexpr std::size_t pixelCount = 4096;

// The inputs of one pixel as the engine's final pass hands them over.
struct Sample {
    Pixel src;
    Pixel lin;
    V3 light;
    V3 rim;
    V3 glow;
    V3 atmosphere;
    float context = 0.0f;
    float neutralShare = 0.0f;
    float position = 0.0f;
};

Pixel labPixel(float lightness, float chroma, float hueRadians) {
    V3 const c = corvane::fromOklab(
        V3{lightness, chroma * std::cos(hueRadians), chroma * std::sin(hueRadians)});
    return {std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f), 1.0f};
}

float brightnessOf(Pixel p) {
    return corvane::brightness(V3{p.r, p.g, p.b});
}

// A frame-like mix: mostly shadows and midtones about as bright as their surroundings, some
// highlights, a few isolated bright or saturated light sources.
std::vector<Sample> typicalSamples(Look const& look) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Sample> samples(pixelCount);
    for (Sample& s : samples) {
        float const kind = unit(random);
        float const hue = 6.2831855f * unit(random);
        if (kind < 0.75f) {
            s.lin = labPixel(0.1f + 0.6f * unit(random), 0.08f * unit(random), hue);
            s.context = brightnessOf(s.lin) * (0.7f + 0.6f * unit(random));
        } else if (kind < 0.9f) {
            s.lin = labPixel(0.9f + 0.4f * unit(random), 0.05f * unit(random), hue);
            s.context = brightnessOf(s.lin) * (0.5f + 0.5f * unit(random));
        } else {
            s.lin = labPixel(1.0f + 1.0f * unit(random), 0.3f * unit(random), hue);
            s.context = brightnessOf(s.lin) / (2.0f + 6.0f * unit(random));
        }
        s.src = s.lin;
        s.neutralShare = 0.1f * unit(random);
        s.light = corvane::emission(s.lin, s.context, s.neutralShare, look);
        s.rim = {0.05f * unit(random), 0.04f * unit(random), 0.03f * unit(random)};
        s.glow = {0.1f * unit(random), 0.08f * unit(random), 0.06f * unit(random)};
        s.atmosphere = {0.05f * unit(random), 0.05f * unit(random), 0.05f * unit(random)};
        s.position = unit(random);
    }
    return samples;
}

// Bright, saturated, isolated, non-skin light sources: every step of `emission` runs, and
// `composite` grades, recolours, adds every kind of light and rolls it off.
std::vector<Sample> worstSamples(Look const& look) {
    std::mt19937 random(12);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Sample> samples(pixelCount);
    for (Sample& s : samples) {
        float const hue = 2.0f + 3.5f * unit(random); // clear of the skin hues
        s.lin = labPixel(1.2f + 0.8f * unit(random), 0.3f + 0.1f * unit(random), hue);
        s.src = s.lin;
        s.context = brightnessOf(s.lin) / 8.0f;
        s.neutralShare = 0.0f;
        s.light = corvane::emission(s.lin, s.context, s.neutralShare, look);
        s.rim = {0.5f, 0.4f, 0.3f};
        s.glow = {1.0f, 0.8f, 0.6f};
        s.atmosphere = {0.3f, 0.2f, 0.4f};
        s.position = 0.9f;
    }
    return samples;
}

// Grey surroundings (walls, asphalt, overcast sky): nearly colourless pixels over many
// stops, as bright as their surroundings, with a little spread light on them.
std::vector<Sample> neutralSamples(Look const& look) {
    std::mt19937 random(13);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Sample> samples(pixelCount);
    for (Sample& s : samples) {
        float const lightness = 0.05f + 0.8f * unit(random);
        s.lin = labPixel(lightness, 0.02f * lightness * unit(random), 6.2831855f * unit(random));
        s.src = s.lin;
        s.context = brightnessOf(s.lin) * (0.8f + 0.4f * unit(random));
        s.neutralShare = 0.1f * unit(random);
        s.light = corvane::emission(s.lin, s.context, s.neutralShare, look);
        s.rim = {};
        s.glow = {0.05f * unit(random), 0.04f * unit(random), 0.03f * unit(random)};
        s.atmosphere = {0.03f * unit(random), 0.03f * unit(random), 0.03f * unit(random)};
        s.position = unit(random);
    }
    return samples;
}

Look benchLook(int space) {
    corvane::Params p;
    p.space = space;
    p.grade = 1.0f;
    return corvane::resolveLook(p);
}

// Encodes the stored source pixels in the look's encoding.
void encodeSources(std::vector<Sample>& samples, Look const& look) {
    for (Sample& s : samples) {
        V3 const e = corvane::fromLinear(V3{s.lin.r, s.lin.g, s.lin.b}, look.space);
        s.src = {e.r, e.g, e.b, s.lin.a};
    }
}

void perPixel(benchmark::State& state) {
    state.counters["per_pixel"] = benchmark::Counter(static_cast<double>(pixelCount),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void emissionBench(benchmark::State& state, std::vector<Sample> const& samples, Look const& look) {
    for (auto _ : state) {
        for (Sample const& s : samples) {
            V3 e = corvane::emission(s.lin, s.context, s.neutralShare, look);
            benchmark::DoNotOptimize(e);
        }
    }
    perPixel(state);
}

void compositeBench(benchmark::State& state, std::vector<Sample> const& samples, Look const& look) {
    for (auto _ : state) {
        for (Sample const& s : samples) {
            Pixel out = corvane::composite(s.src, s.lin, s.light, s.rim, s.glow, s.atmosphere,
                                           s.context, s.position, look);
            benchmark::DoNotOptimize(out);
        }
    }
    perPixel(state);
}

namespace lanes = corvane::CORVANE_LEVEL;
constexpr std::size_t n = lanes::simd::lanes;

// The samples in groups of one register as passes C and D hand them to the lane functions:
// pixels one after another, each other input channel by channel in lanes.
struct Group {
    Pixel src[n];
    Pixel lin[n];
    float light[3][n];
    float rim[3][n];
    float glow[3][n];
    float atmosphere[3][n];
    float context[n];
    float neutralShare[n];
    float position[n];
};

std::vector<Group> groupsOf(std::vector<Sample> const& samples) {
    std::vector<Group> groups(samples.size() / n);
    for (std::size_t i = 0; i < groups.size() * n; ++i) {
        Sample const& s = samples[i];
        Group& g = groups[i / n];
        std::size_t const lane = i % n;
        g.src[lane] = s.src;
        g.lin[lane] = s.lin;
        auto put = [lane](float(&to)[3][n], V3 v) {
            to[0][lane] = v.r;
            to[1][lane] = v.g;
            to[2][lane] = v.b;
        };
        put(g.light, s.light);
        put(g.rim, s.rim);
        put(g.glow, s.glow);
        put(g.atmosphere, s.atmosphere);
        g.context[lane] = s.context;
        g.neutralShare[lane] = s.neutralShare;
        g.position[lane] = s.position;
    }
    return groups;
}

lanes::simd::C channels(float const (&c)[3][n]) {
    return {lanes::simd::load(c[0]), lanes::simd::load(c[1]), lanes::simd::load(c[2])};
}

void emissionLanesBench(benchmark::State& state, std::vector<Sample> const& samples,
                        Look const& look) {
    std::vector<Group> const groups = groupsOf(samples);
    for (auto _ : state) {
        for (Group const& g : groups) {
            lanes::simd::C colour;
            lanes::simd::F alpha;
            lanes::simd::loadPixels(&g.lin[0].r, colour.r, colour.g, colour.b, alpha);
            lanes::simd::C e = lanes::emission(colour, alpha, lanes::simd::load(g.context),
                                               lanes::simd::load(g.neutralShare), look);
            benchmark::DoNotOptimize(e);
        }
    }
    perPixel(state);
}

void compositeLanesBench(benchmark::State& state, std::vector<Sample> const& samples,
                         Look const& look) {
    std::vector<Group> const groups = groupsOf(samples);
    for (auto _ : state) {
        for (Group const& g : groups) {
            alignas(32) Pixel out[n];
            lanes::compositeLanes(&g.src[0].r, &g.lin[0].r, channels(g.light), channels(g.rim),
                                  channels(g.glow), channels(g.atmosphere),
                                  lanes::simd::load(g.context), lanes::simd::load(g.position), look,
                                  &out[0].r);
            benchmark::DoNotOptimize(out);
        }
    }
    perPixel(state);
}

// One way of running a function over the samples: the scalar call per pixel, or the
// lane call per group of one register.
using Run = void (*)(benchmark::State&, std::vector<Sample> const&, Look const&);

template <Run run>
void BM_EmissionTypical(benchmark::State& state) {
    Look const look = benchLook(4);
    run(state, typicalSamples(look), look);
}

template <Run run>
void BM_EmissionWorst(benchmark::State& state) {
    Look const look = benchLook(4);
    run(state, worstSamples(look), look);
}

template <Run run>
void BM_EmissionNeutral(benchmark::State& state) {
    Look const look = benchLook(4);
    run(state, neutralSamples(look), look);
}

void BM_NeutralBrightTypical(benchmark::State& state) {
    Look const look = benchLook(4);
    std::vector<Sample> const samples = typicalSamples(look);
    for (auto _ : state) {
        for (Sample const& s : samples) {
            float bright = corvane::neutralBright(s.lin, look);
            benchmark::DoNotOptimize(bright);
        }
    }
    perPixel(state);
}

// Result view of an ACEScct source (log encode per pixel).
template <Run run>
void BM_CompositeTypical(benchmark::State& state) {
    Look const look = benchLook(4);
    std::vector<Sample> samples = typicalSamples(look);
    encodeSources(samples, look);
    run(state, samples, look);
}

// Result view of a DaVinci Intermediate source, every pixel a recoloured light source.
template <Run run>
void BM_CompositeWorst(benchmark::State& state) {
    Look const look = benchLook(3);
    std::vector<Sample> samples = worstSamples(look);
    encodeSources(samples, look);
    run(state, samples, look);
}

// Result view of an ACEScct source of nearly neutral pixels.
template <Run run>
void BM_CompositeNeutral(benchmark::State& state) {
    Look const look = benchLook(4);
    std::vector<Sample> samples = neutralSamples(look);
    encodeSources(samples, look);
    run(state, samples, look);
}

// A linear source with grade 0: no scene grade, only light added.
template <Run run>
void BM_CompositeLightOnly(benchmark::State& state) {
    corvane::Params p;
    p.space = 6;
    p.grade = 0.0f;
    Look const look = corvane::resolveLook(p);
    std::vector<Sample> samples = typicalSamples(look);
    encodeSources(samples, look);
    run(state, samples, look);
}

} // namespace

BENCHMARK_TEMPLATE(BM_EmissionTypical, emissionBench);
BENCHMARK_TEMPLATE(BM_EmissionTypical, emissionLanesBench);
BENCHMARK_TEMPLATE(BM_EmissionWorst, emissionBench);
BENCHMARK_TEMPLATE(BM_EmissionWorst, emissionLanesBench);
BENCHMARK_TEMPLATE(BM_EmissionNeutral, emissionBench);
BENCHMARK_TEMPLATE(BM_EmissionNeutral, emissionLanesBench);
BENCHMARK(BM_NeutralBrightTypical);
BENCHMARK_TEMPLATE(BM_CompositeTypical, compositeBench);
BENCHMARK_TEMPLATE(BM_CompositeTypical, compositeLanesBench);
BENCHMARK_TEMPLATE(BM_CompositeWorst, compositeBench);
BENCHMARK_TEMPLATE(BM_CompositeWorst, compositeLanesBench);
BENCHMARK_TEMPLATE(BM_CompositeNeutral, compositeBench);
BENCHMARK_TEMPLATE(BM_CompositeNeutral, compositeLanesBench);
BENCHMARK_TEMPLATE(BM_CompositeLightOnly, compositeBench);
BENCHMARK_TEMPLATE(BM_CompositeLightOnly, compositeLanesBench);
