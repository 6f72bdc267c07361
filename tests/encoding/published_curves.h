// The encodings' curves and gamut matrices evaluated in double precision straight from their
// published formulas, written here without calling the code under test, and the dense sweeps
// the precision tests run them over. The curve constants are the 32-bit floats the encodings
// are defined with, taken exactly as doubles (the decimal 17.52 and 9.72 of ACEScct would move
// its top code values by 1.4e-6 by themselves); the matrices are the published decimals.
//
// Error measure: |got - want| / max(|want|, floor). Every curve but one is a product or a
// power where it passes through zero (x / 10.444268, 12.92 v, |x|^2.4...), so its rounding
// stays relative all the way down and its floor is the smallest normal float: only an exact 0
// is measured absolutely. The ACEScct encode's linear segment adds its offset 0.072905533 to
// 10.540237 v and passes through zero at v = -0.0069169, where the sum cancels: its rounding is
// relative to the offset there, which is its floor.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace corvane::test {

// A float constant of the formulas, exactly.
constexpr double c32(float x) {
    return static_cast<double>(x);
}

inline double odd(double magnitude, double sign) {
    return std::copysign(magnitude, sign);
}

// Rec.709 / Gamma 2.4 (pure power, odd).
inline double gammaDecode(double x) {
    return odd(std::pow(std::fabs(x), c32(2.4f)), x);
}
inline double gammaEncode(double v) {
    return odd(std::pow(std::fabs(v), c32(0.41666666f)), v);
}
inline double gammaEncodeSlope(double v) {
    double const a = std::fabs(v);
    return a == 0.0 ? std::numeric_limits<double>::infinity()
                    : c32(0.41666666f) * std::pow(a, c32(0.41666666f) - 1.0);
}

// IEC 61966-2-1 sRGB (odd).
inline double srgbDecode(double x) {
    double const a = std::fabs(x);
    return odd(a <= c32(0.04045f) ? a / c32(12.92f)
                                  : std::pow((a + c32(0.055f)) / c32(1.055f), c32(2.4f)),
               x);
}
inline double srgbEncode(double v) {
    double const a = std::fabs(v);
    return odd(a <= c32(0.0031308f) ? c32(12.92f) * a
                                    : c32(1.055f) * std::pow(a, c32(0.41666666f)) - c32(0.055f),
               v);
}
inline double srgbEncodeSlope(double v) {
    double const a = std::fabs(v);
    return a <= c32(0.0031308f)
               ? c32(12.92f)
               : c32(1.055f) * c32(0.41666666f) * std::pow(a, c32(0.41666666f) - 1.0);
}

// Blackmagic Design's DaVinci Intermediate, linear at and below its cuts.
inline double davinciDecode(double x) {
    if (x <= c32(0.02740668f)) return x / c32(10.444268f);
    return std::exp2(std::min(x / c32(0.07329248f) - 7.0, 80.0)) - c32(0.0075f);
}
inline double davinciEncode(double v) {
    if (v <= c32(0.00262409f)) return v * c32(10.444268f);
    return (std::log2(v + c32(0.0075f)) + 7.0) * c32(0.07329248f);
}
inline double davinciEncodeSlope(double v) {
    if (v <= c32(0.00262409f)) return c32(10.444268f);
    return c32(0.07329248f) / ((v + c32(0.0075f)) * std::log(2.0));
}

// ACEScct (Academy S-2016-001), linear at and below its cuts.
inline double acescctDecode(double x) {
    if (x <= c32(0.155251145f)) return (x - c32(0.072905533f)) / c32(10.540237f);
    return std::exp2(std::min(x * c32(17.52f) - c32(9.72f), 80.0));
}
inline double acescctEncode(double v) {
    if (v <= c32(0.0078125f)) return v * c32(10.540237f) + c32(0.072905533f);
    return (std::log2(v) + c32(9.72f)) / c32(17.52f);
}
inline double acescctEncodeSlope(double v) {
    if (v <= c32(0.0078125f)) return c32(10.540237f);
    return 1.0 / (c32(17.52f) * v * std::log(2.0));
}

inline double unchanged(double x) {
    return x;
}
inline double unitSlope(double) {
    return 1.0;
}

struct Matrix {
    double m[9];
};

inline constexpr Matrix identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
inline constexpr Matrix rec709ToWorking{{0.6274039, 0.32928303, 0.043313067, 0.06909729, 0.9195404,
                                         0.011362315, 0.01639144, 0.088013306, 0.89559525}};
inline constexpr Matrix workingToRec709{{1.660491, -0.5876411, -0.07284986, -0.12455048, 1.1328999,
                                         -0.008349422, -0.018150764, -0.1005789, 1.1187297}};
inline constexpr Matrix davinciToWorking{{1.1303022, -0.020392852, -0.109909326, -0.025547057,
                                          1.3108493, -0.28530225, -0.09259861, -0.16465302,
                                          1.2572516}};
inline constexpr Matrix workingToDavinci{{0.89211214, 0.024369176, 0.083518706, 0.0326166,
                                          0.7861375, 0.18124588, 0.06997705, 0.10474949,
                                          0.82527345}};
inline constexpr Matrix ap1ToWorking{{1.0258248, -0.020053191, -0.005771557, -0.0022343695,
                                      1.0045865, -0.0023521325, -0.0050133513, -0.025290072,
                                      1.0303035}};
inline constexpr Matrix workingToAp1{{0.974895, 0.019599108, 0.0055059134, 0.0021795628, 0.9955355,
                                      0.0022849683, 0.00479724, 0.024532016, 0.97067076}};

// One encoding as published: its curve both ways, where the formulas change (the cuts, and
// for the log decodes the code value whose exponent reaches the limit of 80), its primaries,
// and the floor of the error measure for its encode (see the top of this file).
struct Encoding {
    char const* name;
    int code;
    double (*decode)(double);
    double (*encode)(double);
    double (*encodeSlope)(double);
    std::vector<float> decodeCuts;
    std::vector<float> encodeCuts;
    Matrix const* toWorking;
    Matrix const* fromWorking;
    double encodeFloor;
};

inline constexpr double smallestNormal = static_cast<double>(std::numeric_limits<float>::min());

inline std::vector<Encoding> const& publishedEncodings() {
    static std::vector<Encoding> const all = {
        {"Rec.709 / Gamma 2.4",
         0,
         gammaDecode,
         gammaEncode,
         gammaEncodeSlope,
         {0.0f},
         {0.0f},
         &rec709ToWorking,
         &workingToRec709,
         smallestNormal},
        {"sRGB",
         1,
         srgbDecode,
         srgbEncode,
         srgbEncodeSlope,
         {0.04045f, -0.04045f},
         {0.0031308f, -0.0031308f},
         &rec709ToWorking,
         &workingToRec709,
         smallestNormal},
        {"Linear / Rec.709",
         2,
         unchanged,
         unchanged,
         unitSlope,
         {},
         {},
         &rec709ToWorking,
         &workingToRec709,
         smallestNormal},
        {"DaVinci Intermediate",
         3,
         davinciDecode,
         davinciEncode,
         davinciEncodeSlope,
         {0.02740668f, static_cast<float>(87.0 * c32(0.07329248f))}, // x / c - 7 = 80
         {0.00262409f},
         &davinciToWorking,
         &workingToDavinci,
         smallestNormal},
        {"ACEScct",
         4,
         acescctDecode,
         acescctEncode,
         acescctEncodeSlope,
         {0.155251145f, static_cast<float>((80.0 + c32(9.72f)) / c32(17.52f))}, // exponent 80
         {0.0078125f},
         &ap1ToWorking,
         &workingToAp1,
         c32(0.072905533f)},
        {"ACEScg",
         5,
         unchanged,
         unchanged,
         unitSlope,
         {},
         {},
         &ap1ToWorking,
         &workingToAp1,
         smallestNormal},
        {"Linear / Rec.2020",
         6,
         unchanged,
         unchanged,
         unitSlope,
         {},
         {},
         &identity,
         &identity,
         smallestNormal},
    };
    return all;
}

// The value of a half-precision bit pattern.
inline float halfValue(std::uint16_t h) {
    int const exponent = (h >> 10) & 31;
    float const mantissa = static_cast<float>(h & 1023);
    float magnitude = 0.0f;
    if (exponent == 0)
        magnitude = std::ldexp(mantissa, -24);
    else if (exponent == 31)
        magnitude = mantissa != 0.0f ? std::numeric_limits<float>::quiet_NaN()
                                     : std::numeric_limits<float>::infinity();
    else
        magnitude = std::ldexp(mantissa + 1024.0f, exponent - 25);
    return (h & 0x8000) != 0 ? -magnitude : magnitude;
}

// Every finite half-precision value: -65504 to 65504, the denormals down to 2^-24 included.
inline std::vector<float> everyFiniteHalf() {
    std::vector<float> v;
    for (std::uint32_t h = 0; h < 65536; ++h) {
        float const x = halfValue(static_cast<std::uint16_t>(h));
        if (std::isfinite(x)) v.push_back(x);
    }
    return v;
}

// Every code value of a 16-bit range: k / 65535 for k = 0 to 65535.
inline std::vector<float> everySixteenBitCode() {
    std::vector<float> v;
    for (int k = 0; k <= 65535; ++k)
        v.push_back(static_cast<float>(k) / 65535.0f);
    return v;
}

// Each cut and the `n` floats on either side of it.
inline std::vector<float> aroundCuts(std::vector<float> const& cuts, int n = 64) {
    std::vector<float> v;
    for (float const cut : cuts) {
        v.push_back(cut);
        float up = cut;
        float down = cut;
        for (int i = 0; i < n; ++i) {
            up = std::nextafter(up, std::numeric_limits<float>::infinity());
            down = std::nextafter(down, -std::numeric_limits<float>::infinity());
            v.push_back(up);
            v.push_back(down);
        }
    }
    return v;
}

// The code values a decode is swept over: every 16-bit code, every finite half, the cuts.
inline std::vector<float> decodeSweep(Encoding const& e) {
    std::vector<float> v = everySixteenBitCode();
    std::vector<float> const halves = everyFiniteHalf();
    std::vector<float> const cuts = aroundCuts(e.decodeCuts);
    v.insert(v.end(), halves.begin(), halves.end());
    v.insert(v.end(), cuts.begin(), cuts.end());
    return v;
}

// The linear values an encode is swept over: every finite half, the published decode of every
// 16-bit code (so that every code value's light is encoded), the cuts.
inline std::vector<float> encodeSweep(Encoding const& e) {
    std::vector<float> v = everyFiniteHalf();
    for (float const x : everySixteenBitCode())
        v.push_back(static_cast<float>(e.decode(x)));
    std::vector<float> const cuts = aroundCuts(e.encodeCuts);
    v.insert(v.end(), cuts.begin(), cuts.end());
    return v;
}

// The largest error of a sweep and where it was.
struct Worst {
    double error = 0.0;
    float at = 0.0f;
    double want = 0.0;
    float got = 0.0f;
    std::size_t count = 0;

    // Takes one result; a non-finite result for a finite reference counts as infinitely wrong.
    void take(float input, float result, double reference, double floor) {
        ++count;
        double const e = std::isfinite(result)
                             ? std::fabs(static_cast<double>(result) - reference) /
                                   std::max(std::fabs(reference), floor)
                             : std::numeric_limits<double>::infinity();
        if (e > error || count == 1) {
            error = e;
            at = input;
            want = reference;
            got = result;
        }
    }

    std::string describe() const {
        char text[200];
        std::snprintf(text, sizeof text, "worst %.3g at %.9g: got %.9g, want %.12g (of %zu values)",
                      error, static_cast<double>(at), static_cast<double>(got), want, count);
        return text;
    }
};

// The row `i` of `k` times (a, b, c), and the sum of the magnitudes it adds up.
inline double row(Matrix const& k, int i, double a, double b, double c) {
    return k.m[3 * i] * a + k.m[3 * i + 1] * b + k.m[3 * i + 2] * c;
}
inline double rowMagnitude(Matrix const& k, int i, double a, double b, double c) {
    return std::fabs(k.m[3 * i] * a) + std::fabs(k.m[3 * i + 1] * b) +
           std::fabs(k.m[3 * i + 2] * c);
}

// The colours the whole conversions are swept over: every value of `values` as a grey, and as
// the red of a colour whose green and blue are other values of the sweep. Denormal values are
// left out: the matrices multiply in floats, whose spacing below 2^-126 is an absolute 2^-149
// (the curves alone take them, in the curve sweeps).
struct Colour {
    float r, g, b;
};
inline std::vector<Colour> greysAndColours(std::vector<float> const& sweep) {
    std::vector<float> values;
    for (float const x : sweep)
        if (x == 0.0f || std::fabs(x) >= std::numeric_limits<float>::min()) values.push_back(x);
    std::vector<Colour> c;
    std::size_t const n = values.size();
    for (std::size_t i = 0; i < n; ++i) {
        c.push_back({values[i], values[i], values[i]});
        c.push_back({values[i], values[(7 * i + n / 3) % n], values[(13 * i + n / 2) % n]});
    }
    return c;
}

// The largest error of a curve over `inputs`; `apply` maps the inputs to the code's results.
template <class Apply>
Worst curveErrors(std::vector<float> const& inputs, Apply apply, double (*reference)(double),
                  double floor) {
    std::vector<float> const got = apply(inputs);
    Worst worst;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        worst.take(inputs[i], got[i], reference(inputs[i]), floor);
    return worst;
}

struct ConversionErrors {
    Worst greys;
    Worst colours;
};

// Decoding: the curve per channel, then the matrix. A grey keeps its value through every
// matrix (the rows sum to 1), so it is measured against its own value; a colour's channel adds
// terms that may cancel, and float rounding is relative to what it adds up, the row's sum of
// magnitudes, which is what a colour's error is measured against. `apply` maps colours to the
// code's decoded colours.
template <class Apply>
ConversionErrors toLinearErrors(Encoding const& e, Apply apply) {
    std::vector<Colour> const in = greysAndColours(decodeSweep(e));
    std::vector<Colour> const got = apply(in);
    ConversionErrors errors;
    for (std::size_t k = 0; k < in.size(); ++k) {
        Colour const& c = in[k];
        double const d[3] = {e.decode(c.r), e.decode(c.g), e.decode(c.b)};
        float const out[3] = {got[k].r, got[k].g, got[k].b};
        bool const grey = c.r == c.g && c.g == c.b;
        for (int i = 0; i < 3; ++i) {
            double const want = row(*e.toWorking, i, d[0], d[1], d[2]);
            if (grey)
                errors.greys.take(c.r, out[i], want, smallestNormal);
            else
                errors.colours.take(
                    c.r, out[i], want,
                    std::max(rowMagnitude(*e.toWorking, i, d[0], d[1], d[2]), smallestNormal));
        }
    }
    return errors;
}

// Encoding: the matrix, then the curve per channel. A colour's matrix rounding (relative to the
// row's sum of magnitudes) reaches the code value through the curve's slope there, so a colour
// is measured against its code value plus that slope times the row's magnitudes. `apply` maps
// colours to the code's encoded colours.
template <class Apply>
ConversionErrors fromLinearErrors(Encoding const& e, Apply apply) {
    std::vector<Colour> const in = greysAndColours(encodeSweep(e));
    std::vector<Colour> const got = apply(in);
    ConversionErrors errors;
    for (std::size_t k = 0; k < in.size(); ++k) {
        Colour const& c = in[k];
        double const v[3] = {c.r, c.g, c.b};
        float const out[3] = {got[k].r, got[k].g, got[k].b};
        bool const grey = c.r == c.g && c.g == c.b;
        for (int i = 0; i < 3; ++i) {
            double const u = row(*e.fromWorking, i, v[0], v[1], v[2]);
            double const want = e.encode(u);
            if (grey) {
                errors.greys.take(c.r, out[i], want, e.encodeFloor);
            } else {
                double const magnitude = rowMagnitude(*e.fromWorking, i, v[0], v[1], v[2]);
                double const spread = magnitude > 0.0 ? e.encodeSlope(u) * magnitude : 0.0;
                errors.colours.take(c.r, out[i], want,
                                    std::max(std::fabs(want), e.encodeFloor) + spread);
            }
        }
    }
    return errors;
}

} // namespace corvane::test
