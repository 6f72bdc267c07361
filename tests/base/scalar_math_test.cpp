// The scalar elementary functions: documented values, exact cases, special values, and sweeps
// against the C runtime's double functions where every runtime computes those accurately.
#include "base/scalar_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace corvane::scalar {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr double dinf = std::numeric_limits<double>::infinity();

TEST(ScalarMath, TheErrorFunctionAtTabulatedPoints) {
    // Python's math.erf and math.erfc readings (which agree with Abramowitz and Stegun's table
    // 7.1 to its 15 places).
    struct Point {
        double x, erf;
    };
    for (Point const p : {Point{0.5, 0.5204998778130465}, Point{1.0, 0.8427007929497149},
                          Point{1.5, 0.9661051464753108}, Point{2.0, 0.9953222650189527},
                          Point{2.5, 0.9995930479825550}}) {
        EXPECT_NEAR(erf(p.x), p.erf, 2e-15) << p.x;
        EXPECT_NEAR(erf(-p.x), -p.erf, 2e-15) << p.x;
        EXPECT_NEAR(erfc(p.x), 1.0 - p.erf, 2e-15) << p.x;
        EXPECT_NEAR(erfc(-p.x), 1.0 + p.erf, 2e-15) << p.x;
    }
    EXPECT_NEAR(erfc(3.0) / 2.2090496998585438e-05, 1.0, 1e-12);
    EXPECT_NEAR(erfc(6.0) / 2.1519736712498916e-17, 1.0, 1e-12);
    EXPECT_EQ(erf(0.0), 0.0);
    EXPECT_EQ(erf(dinf), 1.0);
    EXPECT_EQ(erf(-dinf), -1.0);
    EXPECT_EQ(erfc(dinf), 0.0);
    EXPECT_EQ(erfc(-dinf), 2.0);
    EXPECT_TRUE(std::isnan(erf(std::nan(""))));
    EXPECT_TRUE(std::isnan(erfc(std::nan(""))));
}

TEST(ScalarMath, ExponentialsAreExactWhereTheResultIsAPowerOfTwo) {
    for (int n = -1074; n <= 1023; n += 7)
        EXPECT_EQ(exp2(static_cast<double>(n)), std::ldexp(1.0, n)) << n;
    for (int n = -149; n <= 127; ++n) {
        EXPECT_EQ(exp2(static_cast<float>(n)), std::ldexp(1.0f, n)) << n;
        EXPECT_EQ(log2(std::ldexp(1.0f, n)), static_cast<float>(n)) << n;
    }
    EXPECT_NEAR(exp(1.0), 2.718281828459045, 5e-16);
    EXPECT_EQ(exp(0.0f), 1.0f);
    EXPECT_EQ(exp(1000.0), dinf);
    EXPECT_EQ(exp(-1000.0), 0.0);
    EXPECT_EQ(exp2(200.0f), inf);
    EXPECT_EQ(exp2(-200.0f), 0.0f);
    EXPECT_EQ(log2(0.0f), -inf);
    EXPECT_EQ(log2(inf), inf);
    EXPECT_TRUE(std::isnan(log2(-1.0f)));
    EXPECT_TRUE(std::isnan(exp(nan)));
}

TEST(ScalarMath, CubeRootsOfCubesAreExact) {
    for (int k = -200; k <= 200; ++k) {
        float const c = static_cast<float>(k);
        EXPECT_EQ(cbrt(c * c * c), c) << k;
    }
    EXPECT_EQ(std::bit_cast<std::uint32_t>(cbrt(-0.0f)), std::bit_cast<std::uint32_t>(-0.0f));
    EXPECT_EQ(cbrt(-inf), -inf);
    EXPECT_EQ(cbrt(0x1p-147f), 0x1p-49f);
}

TEST(ScalarMath, PowerSpecialValuesAreStdPows) {
    struct Case {
        float x, y, want;
    };
    for (Case const c :
         {Case{2.0f, 10.0f, 1024.0f}, Case{4.0f, 0.5f, 2.0f}, Case{9.0f, -0.5f, 1.0f / 3.0f},
          Case{0.0f, 2.4f, 0.0f}, Case{0.0f, -1.0f, inf}, Case{inf, 0.5f, inf},
          Case{inf, -0.5f, 0.0f}, Case{0.5f, inf, 0.0f}, Case{2.0f, inf, inf},
          Case{1.0f, nan, 1.0f}, Case{nan, 0.0f, 1.0f}, Case{0.3f, -0.0f, 1.0f}})
        EXPECT_EQ(pow(c.x, c.y), c.want) << c.x << " ^ " << c.y;
    EXPECT_TRUE(std::isnan(pow(-2.0f, 2.0f)));
    EXPECT_TRUE(std::isnan(pow(nan, 2.0f)));
}

TEST(ScalarMath, AnglesKeepStdAtan2sSignedZerosAndInfinities) {
    float const pi = 3.14159265358979f;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(atan2(-0.0f, 1.0f)),
              std::bit_cast<std::uint32_t>(-0.0f));
    EXPECT_EQ(atan2(0.0f, -0.0f), pi);
    EXPECT_EQ(atan2(-0.0f, -0.0f), -pi);
    EXPECT_EQ(atan2(inf, inf), pi / 4);
    EXPECT_EQ(atan2(-inf, -inf), -3 * pi / 4);
    EXPECT_EQ(atan2(1.0f, 0.0f), pi / 2);
    EXPECT_TRUE(std::isnan(atan2(nan, 1.0f)));
    EXPECT_TRUE(std::isnan(sin(inf)));
    EXPECT_TRUE(std::isnan(cos(nan)));
}

// The C runtime's double functions are accurate to well under a float ulp in these ranges on
// every platform; rounded to float they are the reference.
TEST(ScalarMath, FloatFunctionsAreCorrectlyRoundedAcrossModerateRanges) {
    int misses = 0;
    for (std::uint32_t b = 0x30000000u; b < 0x46000000u; b += 4093u)
        for (float const x : {std::bit_cast<float>(b), -std::bit_cast<float>(b)}) {
            double const d = x;
            float const y = std::fabs(x) < 8.0f ? std::fabs(x) : 1.0f / std::fabs(x);
            misses += exp(x) != static_cast<float>(std::exp(d));
            misses += exp2(x) != static_cast<float>(std::exp2(d));
            misses += cbrt(x) != static_cast<float>(std::cbrt(d));
            misses += sin(x) != static_cast<float>(std::sin(d));
            misses += cos(x) != static_cast<float>(std::cos(d));
            misses += atan2(x, y) != static_cast<float>(std::atan2(d, static_cast<double>(y)));
            if (x > 0.0f) {
                misses += log2(x) != static_cast<float>(std::log2(d));
                misses += pow(x, y) != static_cast<float>(std::pow(d, static_cast<double>(y)));
            }
        }
    // A double result within a float rounding boundary may round either way; a handful at most.
    EXPECT_LE(misses, 4);
}

// The double logarithm against the C runtime's, which every runtime computes to within an ulp
// or so: within 1e-15 relative over the whole double range (denormals too), and 5e-16
// absolute near 1, where the result is small; exact at powers of two; the special values.
TEST(ScalarMath, DoubleLogarithmOverTheWholeRange) {
    double relative = 0.0;
    double absolute = 0.0;
    for (std::uint64_t b = 1; b < 0x7ff0000000000000ull; b += 0x0000123456789abcull) {
        double const x = std::bit_cast<double>(b);
        double const want = std::log2(x);
        double const error = std::fabs(log2(x) - want);
        if (std::fabs(want) >= 1.0)
            relative = std::max(relative, error / std::fabs(want));
        else
            absolute = std::max(absolute, error);
    }
    for (double x = 0.5; x < 2.0; x += 0.000123)
        absolute = std::max(absolute, std::fabs(log2(x) - std::log2(x)));
    EXPECT_LE(relative, 1e-15);
    EXPECT_LE(absolute, 5e-16);
    for (int n = -1074; n <= 1023; n += 3)
        EXPECT_EQ(log2(std::ldexp(1.0, n)), static_cast<double>(n)) << n;
    EXPECT_EQ(log2(0.0), -dinf);
    EXPECT_EQ(log2(-0.0), -dinf);
    EXPECT_EQ(log2(dinf), dinf);
    EXPECT_TRUE(std::isnan(log2(-1e-300)));
    EXPECT_TRUE(std::isnan(log2(std::nan(""))));
}

TEST(ScalarMath, FarSinesAndCosinesMatchExactReadings) {
    // Python's math.sin and math.cos (glibc, whose reduction is exact) of three huge floats.
    struct Huge {
        float x;
        double sine, cosine;
    };
    for (Huge const h : {Huge{0x1.6849cep+77f, -0.9999961435606259, 0.0027772043273876883},
                         Huge{0x1.fffffep+127f, -0.5218765233336585, 0.8530210398303042},
                         Huge{-0x1.921fb6p+100f, -0.9790245317468287, 0.2037424016691243}}) {
        EXPECT_EQ(farSin(h.x), static_cast<float>(h.sine)) << h.x;
        EXPECT_EQ(farCos(h.x), static_cast<float>(h.cosine)) << h.x;
    }
}

} // namespace
} // namespace corvane::scalar
