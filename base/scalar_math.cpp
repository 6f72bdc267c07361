#include "base/scalar_math.h"

#include <bit>
#include <cstdint>
#include <limits>

namespace corvane::scalar {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double quietNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = 3.14159265358979311600;
constexpr double halfPi = 1.57079632679489655800;
constexpr double quarterPi = 0.78539816339744827900;
constexpr double inverseSqrtPi = 0.56418958354775628695; // 1 / sqrt(pi)
constexpr double inverseLn2 = 1.44269504088896338700;
constexpr double ln2High = 6.93147180369123816490e-01; // ln 2, the first 32 bits
constexpr double ln2Low = 1.90821492927058770002e-10;  // ln 2 - ln2High

bool isNaN(double x) noexcept {
    return x != x;
}

// 2^k for k in [-1022, 1023], exactly.
double pow2(int k) noexcept {
    return std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52);
}

// p * 2^n for n in [-2100, 2100] in three exact steps, so that the only rounding (to a denormal,
// to zero or to infinity) is the last one.
double scaled(double p, int n) noexcept {
    int const a = n / 3;
    int const b = (n - a) / 2;
    int const c = n - a - b;
    return p * pow2(a) * pow2(b) * pow2(c);
}

// The integer nearest to x, halves away from zero, for |x| < 2^31.
int nearest(double x) noexcept {
    return static_cast<int>(x < 0.0 ? x - 0.5 : x + 0.5);
}

// e^r for |r| <= 0.35: Taylor series to r^18 / 18!, which is below 1e-25 there.
double expReduced(double r) noexcept {
    double sum = 1.0;
    for (int k = 18; k >= 1; --k)
        sum = 1.0 + r * sum / k;
    return sum;
}

// log2 of a positive finite x: x = 2^e m with m in [sqrt(1/2), sqrt(2)), and
// ln m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| <= 0.172: odd series to s^25, whose
// remainder is below 1e-19 of the sum.
double log2Positive(double x) noexcept {
    std::uint64_t const b = std::bit_cast<std::uint64_t>(x);
    int e = static_cast<int>(b >> 52) - 1023;
    double m = std::bit_cast<double>((b & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
    if (m > 1.4142135623730951) {
        m *= 0.5;
        ++e;
    }
    double const s = (m - 1.0) / (m + 1.0);
    double const s2 = s * s;
    double sum = 0.0;
    for (int k = 25; k >= 3; k -= 2)
        sum = s2 * (1.0 / k + sum);
    double const lnM = 2.0 * s * (1.0 + sum);
    return e + lnM * inverseLn2;
}

// sin r and cos r for |r| <= pi/4 (a little more): Taylor series to r^25 / 25!.
double sinReduced(double r) noexcept {
    double const r2 = r * r;
    double sum = 1.0;
    for (int k = 24; k >= 2; k -= 2)
        sum = 1.0 - r2 * sum / (k * (k + 1));
    return r * sum;
}
double cosReduced(double r) noexcept {
    double const r2 = r * r;
    double sum = 1.0;
    for (int k = 24; k >= 2; k -= 2)
        sum = 1.0 - r2 * sum / (k * (k - 1));
    return sum;
}

// 2/pi, its first 256 bits after the binary point.
constexpr std::uint32_t twoOverPi[8] = {0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0,
                                        0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561};

__extension__ typedef unsigned __int128 Wide;

// |x| = k pi/2 + r with |r| <= pi/4 and k taken modulo 4, for finite |x| >= 2^-10: x times 2/pi
// modulo 4, exactly where it matters. |x| = m 2^e with m a 24-bit integer; the bits of 2/pi whose
// products with m 2^e are multiples of 4 are skipped and the next 96 multiply m as integers.
void reduceExactly(float x, int& quadrant, double& r) noexcept {
    std::uint32_t const b = std::bit_cast<std::uint32_t>(x) & 0x7fffffffu;
    std::uint64_t const m = (b & 0x7fffffu) | 0x800000u;
    int const e = static_cast<int>(b >> 23) - 150;
    int const skipped = e > 2 ? e - 2 : 0;
    int const word = skipped / 32;
    int const shift = skipped % 32;
    Wide const bits = (Wide{twoOverPi[word]} << 96) | (Wide{twoOverPi[word + 1]} << 64) |
                      (Wide{twoOverPi[word + 2]} << 32) | Wide{twoOverPi[word + 3]};
    Wide const window = (bits << shift) >> 32; // 96 bits
    Wide const product = Wide{m} * window;     // below 2^120
    int const point = skipped + 96 - e;        // fraction bits of the product, 94 to 106
    quadrant = static_cast<int>(static_cast<unsigned>(product >> point) & 3u);
    Wide const fraction = product & ((Wide{1} << point) - 1);
    double f = static_cast<double>(static_cast<std::uint64_t>(fraction >> (point - 64))) * 0x1p-64;
    if (f >= 0.5) {
        f -= 1.0;
        quadrant = (quadrant + 1) & 3;
    }
    r = f * halfPi;
}

// sin x (cosine: false) or cos x of a float, in double precision.
double sineOrCosine(float x, bool cosine) noexcept {
    if (x - x != 0.0f) return quietNaN; // NaN and infinities
    double const ax = x < 0.0f ? -static_cast<double>(x) : static_cast<double>(x);
    int k = 0;
    double r = ax;
    if (ax > quarterPi) reduceExactly(x, k, r);
    if (cosine) ++k;
    double const s = sinReduced(r);
    double const c = cosReduced(r);
    double const value = (k & 3) == 0 ? s : (k & 3) == 1 ? c : (k & 3) == 2 ? -s : -c;
    return !cosine && x < 0.0f ? -value : value;
}

// atan t for 0 <= t <= 1: past tan(pi/8), atan t = pi/4 + atan((t - 1) / (t + 1)); then
// |u| <= 0.415 and the odd series to u^61.
double atanUnit(double t) noexcept {
    double base = 0.0;
    double u = t;
    if (t > 0.41421356237309503) {
        base = quarterPi;
        u = (t - 1.0) / (t + 1.0);
    }
    double const u2 = u * u;
    double sum = 0.0;
    for (int k = 61; k >= 3; k -= 2)
        sum = u2 * ((k % 4 == 1 ? 1.0 : -1.0) / k + sum);
    return base + u * (1.0 + sum);
}

// erf x for 0 <= x <= 2: 2 / sqrt(pi) e^(-x^2) sum 2^n x^(2n+1) / (1 3 5 ... (2n+1)), whose
// terms are all positive (no cancellation).
double erfSeries(double x) noexcept {
    double const twoX2 = 2.0 * x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n < 120; ++n) {
        term = term * twoX2 / (2 * n + 1);
        sum += term;
        if (term < sum * 1e-18) break;
    }
    return 2.0 * inverseSqrtPi * exp(-x * x) * sum;
}

// erfc x for x >= 2: e^(-x^2) / sqrt(pi) / (x + (1/2) / (x + 1 / (x + (3/2) / (x + ...)))),
// the continued fraction evaluated from 100 levels down, far past its convergence there.
double erfcFraction(double x) noexcept {
    double tail = x;
    for (int k = 100; k >= 1; --k)
        tail = x + (0.5 * k) / tail;
    return exp(-x * x) * inverseSqrtPi / tail;
}

} // namespace

double exp(double x) noexcept {
    if (isNaN(x)) return x;
    if (x > 709.8) return infinity;
    if (x < -745.2) return 0.0;
    int const n = nearest(x * inverseLn2);
    // x - n ln 2 with ln 2 in two parts; n times the first is exact.
    double const r = (x - n * ln2High) - n * ln2Low;
    return scaled(expReduced(r), n);
}

double exp2(double x) noexcept {
    if (isNaN(x)) return x;
    if (x > 1024.5) return infinity;
    if (x < -1075.5) return 0.0;
    int const n = nearest(x);
    double const f = x - n; // exact, in [-1/2, 1/2]
    return scaled(expReduced(f * ln2High + f * ln2Low), n);
}

double log2(double x) noexcept {
    if (isNaN(x) || x == infinity) return x;
    if (x == 0.0) return -infinity;
    if (x < 0.0) return quietNaN;
    if (x < 0x1p-1022) return log2Positive(x * 0x1p54) - 54.0; // denormals
    return log2Positive(x);
}

double erf(double x) noexcept {
    if (isNaN(x)) return x;
    if (x < 0.0) return -erf(-x);
    if (x <= 2.0) return erfSeries(x);
    return 1.0 - erfcFraction(x);
}

double erfc(double x) noexcept {
    if (isNaN(x)) return x;
    if (x < 0.0) return 2.0 - erfc(-x);
    if (x <= 2.0) return 1.0 - erfSeries(x);
    return erfcFraction(x);
}

float exp(float x) noexcept {
    return static_cast<float>(exp(static_cast<double>(x)));
}

float exp2(float x) noexcept {
    return static_cast<float>(exp2(static_cast<double>(x)));
}

float log2(float x) noexcept {
    return static_cast<float>(log2(static_cast<double>(x)));
}

float cbrt(float x) noexcept {
    double const v = x;
    if (isNaN(v) || v == 0.0 || v == infinity || v == -infinity) return x;
    double const a = v < 0.0 ? -v : v;
    // A first guess within 4 percent from the exponent bits divided by 3, then three Halley
    // steps, each tripling the correct digits: 4e-2, 1e-5, 1e-15, then the double's rounding.
    std::uint64_t const bits = std::bit_cast<std::uint64_t>(a);
    double c = std::bit_cast<double>(bits / 3 + 0x2a9f7893782da1ceull);
    for (int step = 0; step < 3; ++step) {
        double const c3 = c * c * c;
        c = c * (c3 + 2.0 * a) / (2.0 * c3 + a);
    }
    return static_cast<float>(v < 0.0 ? -c : c);
}

float pow(float x, float y) noexcept {
    double const b = x;
    double const p = y;
    if (p == 0.0 || b == 1.0) return 1.0f;
    if (isNaN(b) || isNaN(p) || b < 0.0) return std::numeric_limits<float>::quiet_NaN();
    // log2 of 0 and of +infinity are -infinity and +infinity; y times them, then 2^that, gives
    // the special values, as does an infinite y.
    double const l = b == 0.0 ? -infinity : b == infinity ? infinity : log2Positive(b);
    return static_cast<float>(exp2(p * l));
}

float sin(float x) noexcept {
    return static_cast<float>(sineOrCosine(x, false));
}

float cos(float x) noexcept {
    return static_cast<float>(sineOrCosine(x, true));
}

float farSin(float x) noexcept {
    return sin(x);
}

float farCos(float x) noexcept {
    return cos(x);
}

float atan2(float y, float x) noexcept {
    double const dy = y;
    double const dx = x;
    if (isNaN(dx) || isNaN(dy)) return x + y;
    double const ax = dx < 0.0 ? -dx : dx;
    double const ay = dy < 0.0 ? -dy : dy;
    double a = 0.0;
    if (ax == infinity && ay == infinity)
        a = quarterPi;
    else if (ay > ax)
        a = halfPi - atanUnit(ax / ay);
    else if (ax > 0.0)
        a = atanUnit(ay / ax);
    if (std::bit_cast<std::uint32_t>(x) >> 31) a = pi - a; // x < 0 or x = -0
    return static_cast<float>(std::bit_cast<std::uint32_t>(y) >> 31 ? -a : a);
}

} // namespace corvane::scalar
