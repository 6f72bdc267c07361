/*
 * Measures the elementary lane functions against double-precision references and pins their
 * special values. Input generators pick floats by bit pattern, at random or evenly by value;
 * `evaluate` packs them into registers and unpacks the results. The sweeps keep only the worst
 * error, in ulps or absolute, and report where it occurred, while case lists compare each result
 * through `sameValue`, bit for bit unless a tolerance is given. The references come from the C
 * runtime, except that sines and cosines beyond 1e4 use a reduction written here, which has its
 * own test. The random generators have constant seeds.
 */
#include "base/simd_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::CORVANE_LEVEL::simd {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr double pi = 3.14159265358979323846;

using Unary = std::function<F(F)>;
using Binary = std::function<F(F, F)>;

// Inputs are packed a register to a call, so that neighbouring values share a call.
std::vector<float> evaluate(Unary const& f, std::vector<float> const& in) {
    std::vector<float> padded = in;
    // The last register is filled up with 1.0, and the filler's results are cut off again at the
    // end: 9 inputs at 8 lanes become 16 and return as 9.
    padded.resize((in.size() + lanes - 1) / lanes * lanes, 1.0f);
    std::vector<float> out(padded.size());
    for (std::size_t i = 0; i < padded.size(); i += lanes)
        store(&out[i], f(load(&padded[i])));
    out.resize(in.size());
    return out;
}
std::vector<float> evaluate(Binary const& f, std::vector<float> const& a,
                            std::vector<float> const& b) {
    std::vector<float> pa = a;
    std::vector<float> pb = b;
    pa.resize((a.size() + lanes - 1) / lanes * lanes, 1.0f);
    // `b` must be as long as `a`: a shorter one would be filled up with 1.0 here without notice.
    pb.resize(pa.size(), 1.0f);
    std::vector<float> out(pa.size());
    for (std::size_t i = 0; i < pa.size(); i += lanes)
        store(&out[i], f(load(&pa[i]), load(&pb[i])));
    out.resize(a.size());
    return out;
}

std::string show(float x) {
    std::ostringstream s;
    s << std::hexfloat << x << " (" << std::defaultfloat << x << ")";
    return s.str();
}

// Errors in ulps of the exact result: the float spacing at |exact| (2^-149 below 2^-126).
// An exact result that rounds past the largest float must come out as infinity.
double ulpError(float got, double exact) {
    // A NaN on one side only is an infinite error, which no finite tolerance admits.
    if (std::isnan(exact)) return std::isnan(got) ? 0.0 : inf;
    if (std::isnan(got)) return inf;
    // The halfway point between the largest float, 2^128 - 2^104, and 2^128, that is 2^128 -
    // 2^103. A tie there rounds to infinity, hence the >= below.
    double const overflow = std::ldexp(1.0 - std::ldexp(1.0, -25), 128);
    if (std::fabs(exact) >= overflow)
        return got == static_cast<float>(std::copysign(inf, exact)) ? 0.0 : inf;
    // From here on the exact result rounds to a finite float, so an infinity is wrong however
    // large that result is.
    if (std::isinf(got)) return inf;
    // ilogb of 0 is a huge negative int, so the lower limit also gives an exact zero the denormal
    // spacing 2^-149. For exact = 3 the exponent is 1 and one ulp is 2^-22.
    int const e = std::max(std::ilogb(exact), -126);
    return std::fabs(static_cast<double>(got) - exact) / std::ldexp(1.0, e - 23);
}
// Meant for finite exact results: two equal infinities would give inf - inf = NaN, which the
// sweeps count as a failure.
double absError(float got, double exact) {
    if (std::isnan(exact) || std::isnan(got))
        return std::isnan(exact) && std::isnan(got) ? 0.0 : inf;
    return std::fabs(static_cast<double>(got) - exact);
}

// Every `step`-th float bit pattern from `lo` to `hi` (bit patterns of non-negative floats).
std::vector<float> strided(float lo, float hi, std::uint32_t step) {
    // The patterns of non-negative floats rise with the value, and each power of two has 2^23 of
    // them, so a fixed step samples every normal exponent equally densely: about 2050 values per
    // power of two at a step of 4093. `hi` itself is included only when a step lands on it.
    std::vector<float> v;
    for (std::uint32_t b = std::bit_cast<std::uint32_t>(lo); b <= std::bit_cast<std::uint32_t>(hi);
         b += step) {
        v.push_back(std::bit_cast<float>(b));
        // Stops before b wraps past 2^32 to a small pattern, which would satisfy the loop
        // condition again.
        if (b > 0xffffffffu - step) break;
    }
    return v;
}
std::vector<float> withNegatives(std::vector<float> v) {
    // The size is fixed before the loop appends to the same vector; with v.size() in the condition
    // the loop would never end.
    std::size_t const n = v.size();
    for (std::size_t i = 0; i < n; ++i)
        v.push_back(-v[i]);
    return v;
}
// Random bit patterns that are finite floats.
std::vector<float> randomFinite(std::size_t count, unsigned seed) {
    // Uniform over patterns rather than values, so every exponent and both signs are equally
    // likely. The 1 in 256 patterns with the top exponent, infinities and NaN, are drawn again.
    std::mt19937 gen(seed);
    std::vector<float> v;
    while (v.size() < count) {
        float const x = std::bit_cast<float>(static_cast<std::uint32_t>(gen()));
        if (std::isfinite(x)) v.push_back(x);
    }
    return v;
}
// Spread evenly by value, unlike `strided` and `randomFinite`: about half of the draws from [-16,
// 16] have a magnitude of 8 or more, and very few come near zero.
std::vector<float> uniform(float lo, float hi, std::size_t count, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> v(count);
    for (float& x : v)
        x = d(gen);
    return v;
}
// Both ends belong to the range, and `outside` drops exactly what this keeps, so the two split a
// sweep without gap or overlap. -0.0 passes a lower bound of 0.0.
std::vector<float> within(std::vector<float> const& v, float lo, float hi) {
    std::vector<float> out;
    for (float x : v)
        if (x >= lo && x <= hi) out.push_back(x);
    return out;
}
std::vector<float> outside(std::vector<float> const& v, float lo, float hi) {
    std::vector<float> out;
    for (float x : v)
        if (!(x >= lo && x <= hi)) out.push_back(x);
    return out;
}

// An ulp shrinks along with the result, so near a zero crossing an ulp bound becomes extremely
// strict; the absolute measure is for functions tested there.
enum class Measure { ulps, absolute };

struct Sweep {
    // Not owned: the text has to outlive the sweep.
    char const* what;
    std::vector<float> inputs;
    Measure measure;
    double tolerance;
};

// The largest error over the inputs, with the input where it occurred.
void expectAccurate(Unary const& f, std::function<double(double)> const& exact,
                    Sweep const& sweep) {
    // A sweep whose filter removed every input would otherwise pass without testing anything.
    ASSERT_FALSE(sweep.inputs.empty()) << sweep.what;
    std::vector<float> const out = evaluate(f, sweep.inputs);
    double worst = 0.0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double const ref = exact(static_cast<double>(sweep.inputs[i]));
        double const err =
            sweep.measure == Measure::ulps ? ulpError(out[i], ref) : absError(out[i], ref);
        // Written as a negated <= so that a NaN error counts as worse than any number; err > worst
        // would pass over it.
        if (!(err <= worst)) {
            worst = err;
            at = i;
            // No comparison with a NaN `worst` holds, so each later input would replace `at`;
            // leaving here keeps the first offender for the message.
            if (std::isnan(err)) break;
        }
    }
    EXPECT_LE(worst, sweep.tolerance)
        << sweep.what << ": at x = " << show(sweep.inputs[at]) << " got " << show(out[at])
        << ", exact " << exact(static_cast<double>(sweep.inputs[at]));
}

// The same bits, or both NaN; with a tolerance, finite values of the same sign within it.
bool sameValue(float got, float expected, Measure measure = Measure::ulps, double tolerance = 0.0) {
    if (std::isnan(got) || std::isnan(expected)) return std::isnan(got) && std::isnan(expected);
    if (std::bit_cast<std::uint32_t>(got) == std::bit_cast<std::uint32_t>(expected)) return true;
    // Opposite signs fail whatever the tolerance, so -0.0 never passes for 0.0, and an infinity
    // passes only through the bit comparison above.
    if (std::signbit(got) != std::signbit(expected) || std::isinf(got) || std::isinf(expected))
        return false;
    double const e = static_cast<double>(expected);
    return (measure == Measure::ulps ? ulpError(got, e) : absError(got, e)) <= tolerance;
}

struct Case {
    float x;
    float expected;
};
// All cases go through one `evaluate` call, so special values sit in registers beside ordinary
// ones, and special handling that leaks into a neighbouring lane shows as a failure there.
void expectCases(Unary const& f, std::vector<Case> const& cases) {
    std::vector<float> in;
    for (Case const& c : cases)
        in.push_back(c.x);
    std::vector<float> const out = evaluate(f, in);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(sameValue(out[i], cases[i].expected))
            << "x = " << show(cases[i].x) << ": got " << show(out[i]) << ", expected "
            << show(cases[i].expected);
}

// a and b stand in the order of the tested function's own arguments, so for atan2 a is y and b is
// x.
struct Case2 {
    float a;
    float b;
    float expected;
};
void expectCases(Binary const& f, std::vector<Case2> const& cases, Measure measure = Measure::ulps,
                 double tolerance = 0.0) {
    std::vector<float> a;
    std::vector<float> b;
    for (Case2 const& c : cases) {
        a.push_back(c.a);
        b.push_back(c.b);
    }
    std::vector<float> const out = evaluate(f, a, b);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(sameValue(out[i], cases[i].expected, measure, tolerance))
            << "(" << show(cases[i].a) << ", " << show(cases[i].b) << "): got " << show(out[i])
            << ", expected " << show(cases[i].expected);
}

float const denormMin = std::numeric_limits<float>::denorm_min();
float const floatMax = std::numeric_limits<float>::max();

// All finite non-negative floats, sparsely, from the smallest denormal up.
std::vector<float> allPositive(std::uint32_t step) {
    // Pattern 0 is +0.0, so zero is the first input of every such sweep; a step of 4093 gives
    // about 520,000 values.
    return strided(0.0f, floatMax, step);
}

TEST(SimdCbrt, WithinTwoUlpsForEveryFiniteValue) {
    Unary const f = [](F x) { return cbrt(x); };
    auto const exact = [](double x) { return std::cbrt(x); };
    // Since cbrt(8x) = 2 cbrt(x), the exact results repeat, but for scale, every three powers of
    // two; [1, 64) covers two such cycles densely.
    for (Sweep const& s : {
             Sweep{"all finite floats", withNegatives(allPositive(4093)), Measure::ulps, 2.0},
             Sweep{"random bits", randomFinite(400000, 1), Measure::ulps, 2.0},
             Sweep{"denormals", strided(denormMin, 0x1p-126f, 61), Measure::ulps, 2.0},
             Sweep{"[1, 64) densely", strided(1.0f, 64.0f, 61), Measure::ulps, 2.0},
         })
        expectAccurate(f, exact, s);
}

// -0.0 must keep its sign: the cases are compared bit for bit, and only a NaN is accepted in
// whatever form it comes.
TEST(SimdCbrt, KeepsZerosInfinitiesAndNaN) {
    Unary const f = [](F x) { return cbrt(x); };
    expectCases(f,
                {{0.0f, 0.0f}, {-0.0f, -0.0f}, {inf, inf}, {-inf, -inf}, {nan, nan}, {-nan, nan}});
}

TEST(SimdLog2, AbsoluteNearOneAndWithinTwoUlpsElsewhere) {
    Unary const f = [](F x) { return log2(x); };
    auto const exact = [](double x) { return std::log2(x); };
    std::vector<float> const all = allPositive(2039);
    // The logarithm passes through zero at 1: for the next float above 1 it is about 1.7e-7, where
    // an ulp is only 2^-46. At 0.5 and below, and at 2 and above, its magnitude is at least 1 and
    // ulps are a fair measure again. `all` begins with 0.0, whose exact value -inf must be met by
    // -inf.
    for (Sweep const& s : {
             Sweep{"[0.5, 2] densely", strided(0.5f, 2.0f, 17), Measure::absolute, 2e-7},
             Sweep{"all positive floats outside [0.5, 2]", outside(all, 0.5f, 2.0f), Measure::ulps,
                   2.0},
             Sweep{"random positive bits outside [0.5, 2]",
                   outside(within(randomFinite(600000, 2), 0.0f, floatMax), 0.5f, 2.0f),
                   Measure::ulps, 2.0},
             Sweep{"(0.25, 0.5) and (2, 4) densely", outside(strided(0.25f, 4.0f, 41), 0.5f, 2.0f),
                   Measure::ulps, 2.0},
             Sweep{"denormals", strided(denormMin, 0x1p-126f, 53), Measure::ulps, 2.0},
         })
        expectAccurate(f, exact, s);
}

TEST(SimdLog2, PowersOfTwoAreExactAndSpecialValuesAsTheLibrary) {
    Unary const f = [](F x) { return log2(x); };
    std::vector<Case> cases;
    // Runs through 277 powers, the denormal ones from 2^-149 to 2^-127 included. At k = 0 the
    // result must be +0.0, not -0.0.
    for (int k = -149; k <= 127; ++k)
        cases.push_back({std::ldexp(1.0f, k), static_cast<float>(k)});
    // The smallest negative denormal must give NaN although -0.0 gives -inf, so a denormal input
    // may not be taken for zero.
    for (Case const c : {Case{0.0f, -inf}, Case{-0.0f, -inf}, Case{inf, inf}, Case{-1.0f, nan},
                         Case{-denormMin, nan}, Case{-inf, nan}, Case{nan, nan}})
        cases.push_back(c);
    expectCases(f, cases);
}

TEST(SimdExp2, WithinTwoUlpsIncludingDenormalResults) {
    Unary const f = [](F x) { return exp2(x); };
    auto const exact = [](double x) { return std::exp2(x); };
    // Below -126 the results are denormal and `ulpError` counts in steps of 2^-149. The random
    // patterns also reach far past both limits, where the right answer is 0 or infinity, and an
    // expected infinity has to be met exactly.
    for (Sweep const& s : {
             Sweep{"[-152, 130] densely", withNegatives(strided(0.0f, 130.0f, 2039)), Measure::ulps,
                   2.0},
             Sweep{"[-1, 1] densely", withNegatives(strided(0.0f, 1.0f, 2039)), Measure::ulps, 2.0},
             Sweep{"denormal results", uniform(-152.0f, -126.0f, 200000, 3), Measure::ulps, 2.0},
             Sweep{"random bits", randomFinite(400000, 4), Measure::ulps, 2.0},
         })
        expectAccurate(f, exact, s);
}

TEST(SimdExp2, IntegersAreExactPowersAndLimitsAsTheLibrary) {
    Unary const f = [](F x) { return exp2(x); };
    std::vector<Case> cases;
    for (int k = -149; k <= 127; ++k)
        cases.push_back({static_cast<float>(k), std::ldexp(1.0f, k)});
    // 2^-150 lies halfway between 0 and the smallest denormal, 2^-149, and rounds to the even one,
    // 0. 128 is the first whole exponent whose power exceeds the float range.
    for (Case const c : {Case{128.0f, inf}, Case{1000.0f, inf}, Case{inf, inf}, Case{-150.0f, 0.0f},
                         Case{-1000.0f, 0.0f}, Case{-inf, 0.0f}, Case{nan, nan}, Case{-0.0f, 1.0f}})
        cases.push_back(c);
    expectCases(f, cases);
}

TEST(SimdExp, WithinTwoUlpsIncludingDenormalResults) {
    Unary const f = [](F x) { return exp(x); };
    auto const exact = [](double x) { return std::exp(x); };
    // e^x drops below the smallest normal float, 2^-126, at about x = -87.34 and starts to round
    // to zero near -103.97, so the range from -104 to -87 takes in the whole run of denormal
    // results.
    for (Sweep const& s : {
             Sweep{"[-105, 90] densely", withNegatives(strided(0.0f, 105.0f, 2039)), Measure::ulps,
                   2.0},
             Sweep{"[-1, 1] densely", withNegatives(strided(0.0f, 1.0f, 2039)), Measure::ulps, 2.0},
             Sweep{"denormal results", uniform(-104.0f, -87.0f, 200000, 5), Measure::ulps, 2.0},
             Sweep{"random bits", randomFinite(400000, 6), Measure::ulps, 2.0},
         })
        expectAccurate(f, exact, s);
}

// 2^(x k + c) over its whole domain for the log decodes' constants (x / 0.07329248 - 7 of
// DaVinci Intermediate, 17.52 x - 9.72 of ACEScct) and others of several sizes and signs: x
// from 0 to where x k reaches 2^22 or x k + c reaches 200, with denormal and zero results.
// The exact power of the double x k + c is the reference, so an exponent rounded to a float
// on the way (up to 7.6e-6 at 200) would show.
TEST(SimdExp2Affine, WithinThreeUlpsWithoutRoundingTheExponent) {
    struct Constants {
        double k, c;
    };
    for (Constants const q : {Constants{1.0 / static_cast<double>(0.07329248f), -7.0},
                              Constants{static_cast<double>(17.52f), static_cast<double>(-9.72f)},
                              Constants{1.0, 0.0}, Constants{3.0, -160.0}, Constants{0.001, 0.37},
                              Constants{1.4426950408889634, -0.5}, Constants{100.0, 12.75}}) {
        // The end of the domain; k must be positive, as all seven are. For 17.52 x - 9.72 it is
        // 209.72 / 17.52, about 11.97. With these constants the limit of 200 is the nearer one
        // each time.
        double const top = std::min(0x1p22 / q.k, (200.0 - q.c) / q.k);
        Unary const f = [q](F x) { return exp2Affine(x, q.k, q.c); };
        auto const exact = [q](double x) { return std::exp2(x * q.k + q.c); };
        std::vector<float> xs = strided(0.0f, static_cast<float>(top), 4093);
        // `strided` may stop short of its upper end, where the exponent is largest, so the end is
        // added by hand.
        xs.push_back(static_cast<float>(top));
        // Held in a local because the sweep keeps only a pointer to the text; it lives until
        // expectAccurate has returned.
        std::string const what = "k = " + std::to_string(q.k) + ", c = " + std::to_string(q.c);
        expectAccurate(f, exact, Sweep{what.c_str(), xs, Measure::ulps, 3.0});
    }
}

TEST(SimdExp, LimitsAsTheLibrary) {
    Unary const f = [](F x) { return exp(x); };
    // e^89 is about 4.5e38, beyond the largest float of 3.4e38. e^-104 is about 6.8e-46, just
    // under half the smallest denormal (7.0e-46), and so rounds to 0.
    expectCases(f, {{0.0f, 1.0f},
                    {-0.0f, 1.0f},
                    {89.0f, inf},
                    {1e30f, inf},
                    {inf, inf},
                    {-104.0f, 0.0f},
                    {-1e30f, 0.0f},
                    {-inf, 0.0f},
                    {nan, nan}});
}

// Pairs (x, y) with a normal float result and |y log2 x| <= 64.
struct PowPairs {
    std::vector<float> x;
    std::vector<float> y;
    void add(float a, float b) {
        // The base-2 exponent of the result. For x = 0 it is infinite, so zero is dropped; 1e6 ^
        // 2.4 has about 47.8 and stays, 1e-30 ^ 2.4 has about -239 and goes.
        double const z = static_cast<double>(b) * std::log2(static_cast<double>(a));
        double const r = std::pow(static_cast<double>(a), static_cast<double>(b));
        if (std::fabs(z) <= 64.0 && r >= 0x1p-126 && r <= static_cast<double>(floatMax)) {
            x.push_back(a);
            y.push_back(b);
        }
    }
};

void expectPowAccurate(PowPairs const& p, char const* what) {
    // `add` drops pairs silently, so this makes sure that some are left.
    ASSERT_FALSE(p.x.empty()) << what;
    Binary const f = [](F a, F b) { return pow(a, b); };
    std::vector<float> const out = evaluate(f, p.x, p.y);
    double worst = 0.0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double const err =
            ulpError(out[i], std::pow(static_cast<double>(p.x[i]), static_cast<double>(p.y[i])));
        // `ulpError` answers a wrong NaN with infinity, not NaN, so the first such pair stays in
        // `at` and the loop needs no early exit.
        if (!(err <= worst)) {
            worst = err;
            at = i;
        }
    }
    EXPECT_LE(worst, 4.0) << what << ": at x = " << show(p.x[at]) << ", y = " << show(p.y[at])
                          << " got " << show(out[at]);
}

TEST(SimdPow, WithinFourUlpsForTheEncodingExponents) {
    PowPairs p;
    // About 61,600 values of x, each paired with ten exponents; `add` drops the pairs whose result
    // leaves the range from 2^-64 to 2^64.
    std::vector<float> const xs = strided(0.0f, 1e6f, 20011);
    for (float y : {2.4f, 1.0f / 2.4f, 1.0f, 1.25f, 1.5f, 2.0f, 2.2f, 2.6f, 0.5f, 3.0f})
        for (float x : xs)
            p.add(x, y);
    expectPowAccurate(p, "encoding exponents");
}

TEST(SimdPow, WithinFourUlpsWhereTheExponentOfTheResultIsUpTo64) {
    PowPairs p;
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> z(-64.0, 64.0);
    for (float x : within(randomFinite(300000, 8), 0x1p-149f, floatMax)) {
        double const l = std::log2(static_cast<double>(x));
        // Dividing a target exponent z by log2 x makes y log2 x come out as z: x = 8 with z = 30
        // gives y = 10 and the result 2^30. The results thus spread evenly over the exponents
        // whatever x is. x = 1 has the logarithm 0 and is left out.
        if (l != 0.0) p.add(x, static_cast<float>(z(gen) / l));
    }
    // Near 1, where large exponents meet a logarithm close to zero.
    for (int k = -4000; k <= 4000; ++k) {
        // Steps by bit pattern through the 8001 floats around 1. For the next float above 1 the
        // logarithm is about 1.7e-7 and y can reach about 3.7e8, so a logarithm off by 1e-7 would
        // shift the result's exponent by dozens. The absolute bound that the log2 test sets near 1
        // would not be enough inside pow.
        float const x = std::bit_cast<float>(
            static_cast<std::uint32_t>(static_cast<int>(std::bit_cast<std::uint32_t>(1.0f)) + k));
        double const l = std::log2(static_cast<double>(x));
        if (l != 0.0) p.add(x, static_cast<float>(z(gen) / l));
    }
    expectPowAccurate(p, "random pairs");
}

TEST(SimdPow, SpecialValuesAsTheLibrary) {
    Binary const f = [](F x, F y) { return pow(x, y); };
    // A negative base gives NaN even with a whole exponent, where std::pow(-2, 2) is 4. NaN ^ 0
    // and 1 ^ NaN are 1, so those two rules have to win over the spreading of NaN.
    expectCases(
        f, {{0.0f, 2.4f, 0.0f},  {0.0f, 1e-30f, 0.0f},  {-0.0f, 2.4f, 0.0f}, {0.0f, -1.0f, inf},
            {0.0f, 0.0f, 1.0f},  {0.0f, nan, nan},      {5.0f, 0.0f, 1.0f},  {5.0f, -0.0f, 1.0f},
            {nan, 0.0f, 1.0f},   {inf, 0.0f, 1.0f},     {1.0f, nan, 1.0f},   {1.0f, inf, 1.0f},
            {1.0f, 1e30f, 1.0f}, {nan, 2.4f, nan},      {0.5f, nan, nan},    {inf, 2.4f, inf},
            {inf, 1e-30f, inf},  {inf, -2.4f, 0.0f},    {0.5f, inf, 0.0f},   {0.5f, -inf, inf},
            {2.0f, inf, inf},    {2.0f, -inf, 0.0f},    {-2.0f, 2.0f, nan},  {-inf, 2.0f, nan},
            {2.0f, 128.0f, inf}, {2.0f, -151.0f, 0.0f}, {1e6f, 1e6f, inf},   {1e-6f, 1e6f, 0.0f}});
    // Results that are exact by hand, denormal ones included.
    expectCases(f,
                {{2.0f, 10.0f, 1024.0f},
                 {4.0f, 0.5f, 2.0f},
                 {0.25f, 1.5f, 0.125f},
                 {2.0f, -149.0f, denormMin},
                 {0x1p-100f, 1.4f, 0x1p-140f},
                 {1e6f, 2.4f, static_cast<float>(std::pow(1e6, static_cast<double>(2.4f)))}},
                Measure::ulps, 4.0);
}

// powConstant(x, y) over every `step`-th non-negative finite float x, against the double
// precision power: the largest error in ulps of the result (of 2^-149 for denormal results).
double powConstantWorst(float y, std::uint32_t step, float& worstX) {
    std::vector<float> const xs = allPositive(step);
    Unary const f = [y](F x) { return powConstant(x, y); };
    std::vector<float> const out = evaluate(f, xs);
    double worst = 0.0;
    // An output for the caller's message; it stays 0 when no result has an error.
    worstX = 0.0f;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // Zero is the first input and its exact power is 0, so a finite nonzero result there is
        // counted in steps of 2^-149.
        double const err =
            ulpError(out[i], std::pow(static_cast<double>(xs[i]), static_cast<double>(y)));
        if (!(err <= worst)) {
            worst = err;
            worstX = xs[i];
        }
    }
    return worst;
}

// The gamma exponents of the encodings over all finite floats, denormal inputs and results
// and overflow to infinity included, and exponents of other sizes.
TEST(SimdPowConstant, WithinFiveUlpsForEveryFiniteValue) {
    // The exponents reach both ends of the range: 4.0 overflows from x = 2^32 on, 3.0 gives
    // denormal or zero results for x below 2^-42, and 1e-3 squeezes every positive x into about
    // 0.90 to 1.09.
    for (float y : {2.4f, 0.41666666f, 1.0f, 0.5f, 2.2f, 1.0f / 2.2f, 3.0f, 1e-3f, 3.9f, 4.0f}) {
        float x = 0.0f;
        double const worst = powConstantWorst(y, 4093, x);
        EXPECT_LE(worst, 5.0) << "y = " << show(y) << ": at x = " << show(x);
    }
}

// The same against random exponents in (0, 4], on random finite x.
TEST(SimdPowConstant, WithinFiveUlpsForRandomExponents) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> ys(0.0f, 4.0f);
    // `within` keeps the non-negative half, about 2048 values, so the 64 exponents make some
    // 130,000 comparisons.
    std::vector<float> const xs = within(randomFinite(4096, 12), 0.0f, floatMax);
    for (int k = 0; k < 64; ++k) {
        // The distribution may return 0 itself; the lower limit keeps y positive.
        float const y = std::max(ys(gen), 1e-6f);
        Unary const f = [y](F x) { return powConstant(x, y); };
        std::vector<float> const out = evaluate(f, xs);
        for (std::size_t i = 0; i < xs.size(); ++i) {
            double const err =
                ulpError(out[i], std::pow(static_cast<double>(xs[i]), static_cast<double>(y)));
            // ASSERT ends the test at the first miss, so one bad exponent does not print a message
            // for each x.
            ASSERT_LE(err, 5.0) << "x = " << show(xs[i]) << ", y = " << show(y) << " got "
                                << show(out[i]);
        }
    }
}

TEST(SimdPowConstant, SpecialValues) {
    for (float y : {2.4f, 0.41666666f, 1e-3f, 64.0f}) {
        Unary const f = [y](F x) { return powConstant(x, y); };
        // -0.0 keeps its sign here, while pow(-0.0, 2.4) is expected to give +0.0, so the two
        // functions are not interchangeable at zero. Other negative inputs give NaN, down to the
        // smallest denormal.
        expectCases(f, {{0.0f, 0.0f},
                        {-0.0f, -0.0f},
                        {1.0f, 1.0f},
                        {inf, inf},
                        {nan, nan},
                        {-1.0f, nan},
                        {-inf, nan},
                        {-denormMin, nan}});
    }
    // Exact by hand: powers of two to integer and half-integer exponents.
    expectCases([](F x) { return powConstant(x, 2.0f); },
                {{4.0f, 16.0f}, {0x1p-70f, 0x1p-140f}, {0x1p64f, inf}, {0x1p-75f, 0.0f}});
    // 2^-148 is denormal but its root 2^-74 is normal, so an error in reading a denormal's
    // exponent would show at full size. In the squares above, (2^-75)^2 = 2^-150 is a tie between
    // 0 and the smallest denormal and goes to 0.
    expectCases([](F x) { return powConstant(x, 0.5f); },
                {{4.0f, 2.0f}, {0x1p-148f, 0x1p-74f}, {0x1p126f, 0x1p63f}});
}

// floor gives std::floor bit for bit (signed zeros, halves, values beyond 2^23, infinities),
// whichever instructions the level rounds with.
TEST(SimdFloor, TheLibraryFloorBitForBit) {
    std::vector<float> xs = withNegatives(allPositive(40961));
    // Each value is tested with both signs and with the next float away from zero: -0.0 must stay
    // -0.0 while the negative denormal beside it gives -1. From 2^23 on every float is whole, and
    // 1e30 would not survive a detour through a 32-bit integer.
    for (float x : {0.0f, 0.5f, 1.0f, 1.5f, 0.99999994f, 8388607.5f, 8388608.0f, 16777217.0f, 1e30f,
                    inf, denormMin, 0x1p-126f})
        for (float v : {x, -x, std::nextafter(x, inf), std::nextafter(-x, -inf)})
            xs.push_back(v);
    std::vector<float> const out = evaluate([](F x) { return floor(x); }, xs);
    for (std::size_t i = 0; i < xs.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]),
                  std::bit_cast<std::uint32_t>(std::floor(xs[i])))
            << "x = " << show(xs[i]) << " got " << show(out[i]);
    // NaN is tested apart because the loop compares bits, and the payload of a NaN may differ.
    EXPECT_TRUE(std::isnan(evaluate([](F x) { return floor(x); }, {nan})[0]));
}

TEST(SimdAtan2, WithinTwoTenMillionthsOfARadianInEveryQuadrant) {
    Binary const f = [](F y, F x) { return atan2(y, x); };
    std::vector<float> ys;
    std::vector<float> xs;
    // Dense angles on circles of many radii, the axes and diagonals included.
    for (float radius : {1e-40f, 1e-20f, 1e-3f, 0.7f, 1.0f, 3.0f, 1e5f, 1e30f})
        for (int i = 0; i < 40000; ++i) {
            // The angle runs from -pi to just under pi; i = 20000 is 0 and i = 25000 is pi / 4. At
            // the radius 1e-40 both coordinates are denormal or zero.
            double const a = -pi + 2.0 * pi * i / 40000.0;
            ys.push_back(static_cast<float>(radius * std::sin(a)));
            xs.push_back(static_cast<float>(radius * std::cos(a)));
        }
    // Independent patterns make quotients y / x that leave the float range in both directions, and
    // the angle must come out right there too.
    std::vector<float> const ry = randomFinite(300000, 9);
    std::vector<float> const rx = randomFinite(300000, 10);
    ys.insert(ys.end(), ry.begin(), ry.end());
    xs.insert(xs.end(), rx.begin(), rx.end());
    // Near the diagonals, where the reduction switches, and the negative x axis.
    for (float t : strided(0.999f, 1.001f, 3))
        for (float sx : {1.0f, -1.0f})
            for (float sy : {1.0f, -1.0f}) {
                ys.push_back(sy * t);
                xs.push_back(sx);
                // Beside the negative x axis the angle is about 3.1406 or -3.1406, and the sign of
                // y alone decides which.
                ys.push_back(sy * 1e-3f * t);
                xs.push_back(-1.0f);
            }
    std::vector<float> const out = evaluate(f, ys, xs);
    double worst = 0.0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The reference takes the stored floats, not the angle they were made from, so the
        // rounding of the coordinates is not counted as an error.
        double const err =
            absError(out[i], std::atan2(static_cast<double>(ys[i]), static_cast<double>(xs[i])));
        if (!(err <= worst)) {
            worst = err;
            at = i;
        }
    }
    // Half a float step near pi is about 1.2e-7, so correct rounding alone can use up more than
    // half of this tolerance.
    EXPECT_LE(worst, 2e-7) << "at y = " << show(ys[at]) << ", x = " << show(xs[at]) << " got "
                           << show(out[at]);
}

TEST(SimdAtan2, ZerosInfinitiesAndNaNAsTheLibrary) {
    Binary const f = [](F y, F x) { return atan2(y, x); };
    float const p = static_cast<float>(pi);
    float const h = static_cast<float>(pi / 2);
    float const q = static_cast<float>(pi / 4);
    float const q3 = static_cast<float>(3 * pi / 4);
    // The tolerance serves the nonzero angles; a zero must also have the right sign, since
    // `sameValue` rejects differing signs. x = -0.0 counts as the negative side, so (0.0, -0.0)
    // gives pi.
    expectCases(f, {{0.0f, 0.0f, 0.0f}, {-0.0f, 0.0f, -0.0f}, {0.0f, -0.0f, p}, {-0.0f, -0.0f, -p},
                    {0.0f, 5.0f, 0.0f}, {-0.0f, 5.0f, -0.0f}, {0.0f, -5.0f, p}, {-0.0f, -5.0f, -p},
                    {5.0f, 0.0f, h},    {-5.0f, -0.0f, -h},   {inf, inf, q},    {inf, -inf, q3},
                    {-inf, inf, -q},    {-inf, -inf, -q3},    {inf, 3.0f, h},   {-inf, -3.0f, -h},
                    {3.0f, inf, 0.0f},  {-3.0f, inf, -0.0f},  {3.0f, -inf, p},  {-3.0f, -inf, -p},
                    {nan, 1.0f, nan},   {1.0f, nan, nan},     {nan, inf, nan},  {inf, nan, nan},
                    {1.0f, 1.0f, q},    {-2.0f, -2.0f, -q3},  {1.0f, -1.0f, q3}},
                Measure::absolute, 2e-7);
}

// Floats within a few ulps of multiples of pi/2 up to 1e4, where the reduction cancels most.
std::vector<float> nearQuarterTurns() {
    std::vector<float> v;
    // 6366 quarter turns are about 9999.7, just inside 1e4. A step of 7 leaves 3 modulo 4, so
    // successive multiples pass through all four quadrants. It also misses k = 0, whose bit
    // pattern could not be moved down by d.
    for (int k = -6366; k <= 6366; k += 7) {
        float const c = static_cast<float>(k * pi / 2);
        std::uint32_t const b = std::bit_cast<std::uint32_t>(c);
        // Moving the pattern by d moves the float by d ulps in magnitude, for negative c as well,
        // so each multiple brings seven neighbouring floats.
        for (int d = -3; d <= 3; ++d)
            v.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(static_cast<int>(b) + d)));
    }
    return v;
}

// sin x and cos x of a float x, as references: the C runtime's double functions on x reduced by
// pi/2 in the test's own way, for runtimes (MinGW-w64's among them) whose reduction of huge
// arguments is inexact. x (2/pi) modulo 4 is the sum of x times each 24-bit piece of 2/pi,
// each product exact and taken modulo 4 exactly by fmod; 12 pieces reach 2^-288.
double reducedReference(double x, bool cosine) {
    // Up to 1e4 the runtime's functions are the reference as they are; the reduction below serves
    // only larger arguments.
    if (std::fabs(x) <= 1e4) return cosine ? std::cos(x) : std::sin(x);
    constexpr double pieces[12] = {0xa2f983, 0x6e4e44, 0x1529fc, 0x2757d1, 0xf534dd, 0xc0db62,
                                   0x95993c, 0x439041, 0xfe5163, 0xabdebb, 0xc561b7, 0x246e3a};
    double const ax = std::fabs(x);
    double turns = 0.0; // quarter turns modulo 4
    // The pieces leave out a tail of 2/pi below 2^-288. Times the largest float, which is under
    // 2^128, that is less than 2^-160 of a quarter turn.
    for (int i = 0; i < 12; ++i)
        turns =
            std::fmod(turns + std::fmod(ax * pieces[i] * std::ldexp(1.0, -24 * (i + 1)), 4.0), 4.0);
    // The nearest whole quarter turn, so that r lies within pi/4 of zero: turns = 2.7 gives whole
    // = 3 and r = -0.3 * pi/2, about -0.471.
    double const whole = std::floor(turns + 0.5);
    double const r = (turns - whole) * (pi / 2);
    // cos x = sin(x + pi/2), so a cosine is the sine one quadrant on. `whole` can be 4 (from turns
    // = 3.6) and so can this sum, which is why the modulo is taken here and again below.
    int const quadrant = static_cast<int>(whole) % 4 + (cosine ? 1 : 0);
    double const s = std::sin(r);
    double const c = std::cos(r);
    // For turns = 2.7 the sine is in quadrant 3 and becomes -cos(-0.471), about -0.891.
    double const value = quadrant % 4 == 0   ? s
                         : quadrant % 4 == 1 ? c
                         : quadrant % 4 == 2 ? -s
                                             : -c;
    // The reduction worked on |x|. Sine is odd and takes the sign of x back; cosine is even and
    // does not.
    return !cosine && x < 0.0 ? -value : value;
}

TEST(SimdSinCos, TheReferenceReducesHugeArgumentsExactly) {
    // Python's math.sin and math.cos (glibc, whose reduction is exact) of three huge floats.
    struct Huge {
        float x;
        double sine, cosine;
    };
    // All three lie beyond 1e4 and so take the reduction by pieces; the negative one also checks
    // that the sine gets its sign back.
    for (Huge const& c : {Huge{0x1.6849cep+77f, -0.9999961435606259, 0.0027772043273876883},
                          Huge{0x1.fffffep+127f, -0.5218765233336585, 0.8530210398303042},
                          Huge{-0x1.921fb6p+100f, -0.9790245317468287, 0.2037424016691243}}) {
        EXPECT_NEAR(reducedReference(c.x, false), c.sine, 1e-15) << c.x;
        EXPECT_NEAR(reducedReference(c.x, true), c.cosine, 1e-15) << c.x;
    }
}

TEST(SimdSinCos, WithinTwoTenMillionthsUpToTenThousand) {
    // Errors are absolute in all seven sweeps, because sine and cosine pass through zero again and
    // again.
    std::vector<Sweep> const sweeps = {
        Sweep{"[-16, 16] by bit patterns", withNegatives(strided(0.0f, 16.0f, 8191)),
              Measure::absolute, 2e-7},
        Sweep{"[-16, 16] uniformly", uniform(-16.0f, 16.0f, 300000, 16), Measure::absolute, 2e-7},
        Sweep{"random in [-1e4, 1e4]", uniform(-1e4f, 1e4f, 400000, 11), Measure::absolute, 2e-7},
        Sweep{"hue angles", uniform(-7.0f, 14.0f, 200000, 12), Measure::absolute, 2e-7},
        Sweep{"near multiples of pi/2", nearQuarterTurns(), Measure::absolute, 2e-7},
        Sweep{"beyond 1e4, mixed with small values",
              [] {
                  // After the insertion one far value stands first, then the 40,000 small ones,
                  // then the other far ones. So a register mixes far and small arguments at each
                  // junction, and the handling of a far lane must not spoil its neighbours.
                  std::vector<float> v = uniform(-1e7f, 1e7f, 40000, 13);
                  std::vector<float> const small = uniform(-4.0f, 4.0f, 40000, 14);
                  v.insert(v.begin() + 1, small.begin(), small.end());
                  return v;
              }(),
              Measure::absolute, 2e-7},
        Sweep{"random bits", randomFinite(200000, 15), Measure::absolute, 2e-7},
    };
    // `evaluate` takes a function with one result, so sincos is wrapped twice: here for its first
    // output, the sine, and below for its second, the cosine.
    Unary const s = [](F x) {
        F a, b;
        sincos(x, a, b);
        return a;
    };
    Unary const c = [](F x) {
        F a, b;
        sincos(x, a, b);
        return b;
    };
    auto const exactSin = [](double x) { return reducedReference(x, false); };
    auto const exactCos = [](double x) { return reducedReference(x, true); };
    for (Sweep const& sw : sweeps) {
        expectAccurate(s, exactSin, sw);
        expectAccurate(c, exactCos, sw);
    }
}

TEST(SimdSinCos, NaNAndInfinitiesGiveNaN) {
    // The two outputs are checked separately, so a NaN in one cannot hide a finite value in the
    // other.
    for (Unary const& f : {Unary{[](F x) {
                               F a, b;
                               sincos(x, a, b);
                               return a;
                           }},
                           Unary{[](F x) {
                               F a, b;
                               sincos(x, a, b);
                               return b;
                           }}})
        expectCases(f, {{nan, nan}, {inf, nan}, {-inf, nan}, {-nan, nan}});
}

} // namespace
} // namespace corvane::CORVANE_LEVEL::simd
