// Cost of the lane elementary functions (base/simd_math.h) against the standard
// library's float functions called once per lane. Each benchmark maps 1024 inputs of the
// range the colour maths uses; the "per_register" counter is the time for one register of
// values (4 on SSE2, 8 on AVX2, 16 on AVX-512).
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/simd_math.h"

namespace {

namespace simd = corvane::CORVANE_LEVEL::simd;

// Must stay a multiple of simd::lanes, because the lane loops load and store whole registers and
// have no tail: 1024 / 16 is 64 full registers, while 1000 would run past the end of the vectors.
constexpr std::size_t count = 1024;

// The fixed seed gives the lane row and the library row of a function the same values, and repeats
// them from run to run with one standard library.
std::vector<float> inputs(float lo, float hi, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> v(count);
    for (float& x : v)
        x = d(random);
    return v;
}

void report(benchmark::State& state) {
    // The rate flag multiplies the value by the iteration count and divides by the elapsed time;
    // kInvert turns that into seconds per unit, so smaller is faster.
    state.counters["per_register"] = benchmark::Counter(
        static_cast<double>(count / 4),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Taking `f` as its own lambda type lets the compiler inline it into the loop. `x` must hold at
// least `count` values.
template <class Simd>
void runSimd(benchmark::State& state, std::vector<float> const& x, Simd f) {
    std::vector<float> out(count);
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; i += simd::lanes)
            simd::store(&out[i], f(simd::load(&x[i])));
        // `out` is never read, so without this escape and the memory clobber the stores, and the
        // maths behind them, could be removed.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(state);
}
template <class Scalar>
void runScalar(benchmark::State& state, std::vector<float> const& x, Scalar f) {
    std::vector<float> out(count);
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = f(x[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

// Linear light values as the encodings see them, and hue angles.
std::vector<float> const light = inputs(0.0f, 4.0f, 1);
std::vector<float> const exponents = inputs(-20.0f, 4.0f, 2);
// Spans more than a full turn, up to 14 / 2π or about 2.2 turns, so arguments outside -π to π are
// timed too.
std::vector<float> const angles = inputs(-7.0f, 14.0f, 3);
// Both signs occur, so the atan2 pairs fall in all four quadrants.
std::vector<float> const opponents = inputs(-0.4f, 0.4f, 4);

void simdCbrt(benchmark::State& s) {
    runSimd(s, light, [](simd::F x) { return simd::cbrt(x); });
}
void stdCbrt(benchmark::State& s) {
    runScalar(s, light, [](float x) { return std::cbrt(x); });
}
void simdLog2(benchmark::State& s) {
    runSimd(s, light, [](simd::F x) { return simd::log2(x); });
}
void stdLog2(benchmark::State& s) {
    runScalar(s, light, [](float x) { return std::log2(x); });
}
void simdExp2(benchmark::State& s) {
    runSimd(s, exponents, [](simd::F x) { return simd::exp2(x); });
}
void stdExp2(benchmark::State& s) {
    runScalar(s, exponents, [](float x) { return std::exp2(x); });
}
void simdExp(benchmark::State& s) {
    runSimd(s, exponents, [](simd::F x) { return simd::exp(x); });
}
void stdExp(benchmark::State& s) {
    runScalar(s, exponents, [](float x) { return std::exp(x); });
}
void simdPowGamma(benchmark::State& s) {
    runSimd(s, light, [](simd::F x) { return simd::pow(x, simd::splat(1.0f / 2.4f)); });
}
void stdPowGamma(benchmark::State& s) {
    runScalar(s, light, [](float x) { return std::pow(x, 1.0f / 2.4f); });
}
void simdAtan2(benchmark::State& s) {
    std::vector<float> out(count);
    for (auto _ : s) {
        // The second operand comes from the other half: i = 0 pairs with 512, and i = 512 wraps to
        // 0. Since 512 is also a multiple of the lane count, the wrap falls between registers and
        // no load crosses the end.
        for (std::size_t i = 0; i < count; i += simd::lanes)
            simd::store(&out[i], simd::atan2(simd::load(&opponents[i]),
                                             simd::load(&opponents[(i + 512) % count])));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(s);
}
void stdAtan2(benchmark::State& s) {
    std::vector<float> out(count);
    for (auto _ : s) {
        // Same pairing as in simdAtan2, so both rows compute the same quotients.
        for (std::size_t i = 0; i < count; ++i)
            out[i] = std::atan2(opponents[i], opponents[(i + 512) % count]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(s);
}
// Both of one angle, as a hue turns back into opponent coordinates.
void simdSinCos(benchmark::State& s) {
    runSimd(s, angles, [](simd::F x) {
        simd::F a, b;
        simd::sincos(x, a, b);
        // Summing uses both results, so neither can be dropped; stdSinCos does the same addition.
        return a + b;
    });
}
void stdSinCos(benchmark::State& s) {
    runScalar(s, angles, [](float x) { return std::sin(x) + std::cos(x); });
}

} // namespace

// Rows run in registration order by default, which puts each lane function next to its library
// counterpart.
BENCHMARK(simdCbrt);
BENCHMARK(stdCbrt);
BENCHMARK(simdLog2);
BENCHMARK(stdLog2);
BENCHMARK(simdExp2);
BENCHMARK(stdExp2);
BENCHMARK(simdExp);
BENCHMARK(stdExp);
BENCHMARK(simdPowGamma);
BENCHMARK(stdPowGamma);
BENCHMARK(simdAtan2);
BENCHMARK(stdAtan2);
BENCHMARK(simdSinCos);
BENCHMARK(stdSinCos);
