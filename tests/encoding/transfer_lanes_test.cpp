#include "encoding/transfer_lanes.h"

#include "base/finite.h"
#include "encoding/curves.h"
#include "encoding/gamut.h"
#include "encoding/transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace corvane::CORVANE_LEVEL {
namespace {

using simd::C;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float largest = std::numeric_limits<float>::max();
constexpr float tiniest = std::numeric_limits<float>::denorm_min();

// The agreement asked of the lane curves where the scalar ones use powf, exp2f or log2f.
constexpr double relative = 4e-6;
constexpr double absolute = 1e-30;

// The codes the tests run: the seven encodings and codes on both sides of the range.
std::vector<int> const codes = {INT_MIN, -7, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 1000, INT_MAX};

// Which scalar curve a code uses in each direction, and where that curve is exact: its linear
// segments (plain multiplications and divisions, which the lanes repeat operation for
// operation), non-finite values (passed through or spread the same way) and zero for the
// gamma power. Codes without a curve are exact everywhere.
struct CurveOf {
    float (*decode)(float) = nullptr;
    float (*encode)(float) = nullptr;
    bool (*decodeExact)(float) = nullptr;
    bool (*encodeExact)(float) = nullptr;
    M3 const* toWorking = nullptr;
    M3 const* fromWorking = nullptr;
};

CurveOf curveOf(int code) {
    int const c = code < 0 ? encodingLinearRec709 : code > 6 ? encodingLinearRec2020 : code;
    CurveOf k;
    switch (c) {
    case encodingRec709Gamma24:
        k.decode = curves::gammaDecode;
        k.encode = curves::gammaEncode;
        k.decodeExact = [](float x) { return !isFinite(x) || x == 0.0f; };
        k.encodeExact = k.decodeExact;
        break;
    case encodingSrgb:
        k.decode = curves::srgbDecode;
        k.encode = curves::srgbEncode;
        k.decodeExact = [](float x) { return !isFinite(x) || std::fabs(x) <= 0.04045f; };
        k.encodeExact = [](float v) { return !isFinite(v) || std::fabs(v) <= 0.0031308f; };
        break;
    case encodingDavinciIntermediate:
        k.decode = curves::davinciDecode;
        k.encode = curves::davinciEncode;
        k.decodeExact = [](float x) { return !isFinite(x) || x <= 0.02740668f; };
        k.encodeExact = [](float v) { return !isFinite(v) || v <= 0.00262409f; };
        break;
    case encodingAcescct:
        k.decode = curves::acescctDecode;
        k.encode = curves::acescctEncode;
        k.decodeExact = [](float x) { return !isFinite(x) || x <= 0.155251145f; };
        k.encodeExact = [](float v) { return !isFinite(v) || v <= 0.0078125f; };
        break;
    default:
        break;
    }
    if (c <= encodingLinearRec709) {
        k.toWorking = &rec709ToWorking;
        k.fromWorking = &workingToRec709;
    } else if (c == encodingDavinciIntermediate) {
        k.toWorking = &davinciToWorking;
        k.fromWorking = &workingToDavinci;
    } else if (c <= encodingAcescg) {
        k.toWorking = &ap1ToWorking;
        k.fromWorking = &workingToAp1;
    }
    return k;
}

float channel(V3 c, int i) {
    return i == 0 ? c.r : i == 1 ? c.g : c.b;
}

std::uint32_t bitsOf(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The N colours in lanes 0 to N - 1, repeated over any further lanes.
template <std::size_t N>
C pack(V3 const (&c)[N]) {
    alignas(32) float r[simd::lanes];
    alignas(32) float g[simd::lanes];
    alignas(32) float b[simd::lanes];
    for (std::size_t i = 0; i < simd::lanes; ++i) {
        r[i] = c[i % N].r;
        g[i] = c[i % N].g;
        b[i] = c[i % N].b;
    }
    return C{simd::load(r), simd::load(g), simd::load(b)};
}

V3 laneOf(C c, int i) {
    return V3{simd::lane(c.r, i), simd::lane(c.g, i), simd::lane(c.b, i)};
}

// What one lane must satisfy for one channel: the scalar value and either bit equality (NaN
// for NaN) or a bound on the difference.
struct Expected {
    float value;
    bool exact;
    double scale; // the magnitude the relative bound refers to
};

bool agrees(float got, Expected const& want) {
    if (std::isnan(want.value)) return std::isnan(got);
    if (want.exact || !isFinite(want.value)) return bitsOf(got) == bitsOf(want.value);
    return std::fabs(double{got} - double{want.value}) <= relative * want.scale + absolute;
}

std::string describe(char const* direction, int code, V3 c) {
    char text[160];
    std::snprintf(text, sizeof text, "%s code %d of (%.9g, %.9g, %.9g)", direction, code,
                  static_cast<double>(c.r), static_cast<double>(c.g), static_cast<double>(c.b));
    return text;
}

// Decoding: the curve per channel, then the matrix. A matrix output channel is exact when
// all three curve values are; its error otherwise scales with the sum of the magnitudes the
// row adds up, since channels may cancel.
void expectDecodes(V3 in, V3 got, int code) {
    CurveOf const k = curveOf(code);
    V3 const want = toLinear(in, code);
    float curve[3];
    bool allExact = true;
    for (int i = 0; i < 3; ++i) {
        float const x = channel(in, i);
        curve[i] = k.decode != nullptr ? k.decode(x) : x;
        if (k.decodeExact != nullptr && !k.decodeExact(x)) allExact = false;
    }
    for (int i = 0; i < 3; ++i) {
        double scale = std::fabs(double{curve[i]});
        if (k.toWorking != nullptr) {
            scale = 0.0;
            for (int j = 0; j < 3; ++j)
                scale += std::fabs(double{k.toWorking->m[3 * i + j]} * double{curve[j]});
        }
        Expected const e{channel(want, i), allExact, scale};
        if (!agrees(channel(got, i), e))
            ADD_FAILURE() << describe("toLinear", code, in) << " channel " << i << ": got "
                          << channel(got, i) << " want " << e.value << (allExact ? " exactly" : "");
    }
}

// Encoding: the matrix (exact), then the curve per channel, exact on its linear segment.
void expectEncodes(V3 in, V3 got, int code) {
    CurveOf const k = curveOf(code);
    V3 const want = fromLinear(in, code);
    V3 const m = k.fromWorking != nullptr ? apply(*k.fromWorking, in) : in;
    for (int i = 0; i < 3; ++i) {
        float const v = channel(m, i);
        bool const exact = k.encodeExact == nullptr || k.encodeExact(v);
        float const w = channel(want, i);
        if (!agrees(channel(got, i), Expected{w, exact, std::fabs(double{w})}))
            ADD_FAILURE() << describe("fromLinear", code, in) << " channel " << i << ": got "
                          << channel(got, i) << " want " << w << (exact ? " exactly" : "");
    }
}

// Runs the colours a register at a time through both directions and checks every lane against
// the scalar functions. The last group is padded by repeating colours.
void expectAgreement(std::vector<V3> const& colours, int code, bool decode, bool encode) {
    constexpr std::size_t n = simd::lanes;
    for (std::size_t at = 0; at < colours.size(); at += n) {
        V3 group[n];
        for (std::size_t i = 0; i < n; ++i)
            group[i] = colours[std::min(at + i, colours.size() - 1)];
        C const in = pack(group);
        C const lin = toLinear(in, code);
        C const enc = fromLinear(in, code);
        for (int i = 0; i < static_cast<int>(n); ++i) {
            if (decode) expectDecodes(group[i], laneOf(lin, i), code);
            if (encode) expectEncodes(group[i], laneOf(enc, i), code);
        }
        if (::testing::Test::HasFailure()) return; // one broken group says enough
    }
}

// Code values and linear values around every cut, at the cuts and their neighbours, zeros,
// limits, infinities and NaN.
std::vector<float> specialValues() {
    std::vector<float> v = {0.0f,   -0.0f,   1.0f,     -1.0f,      0.5f,         -0.5f,
                            0.18f,  10.0f,   100.0f,   1e-20f,     1e20f,        1e38f,
                            -1e38f, largest, -largest, tiniest,    -tiniest,     1e-38f,
                            inf,    -inf,    nan,      0.4135884f, 0.072905533f, 3.0f};
    for (float cut : {0.04045f, 0.0031308f, 0.02740668f, 0.00262409f, 0.155251145f, 0.0078125f}) {
        for (float s : {1.0f, -1.0f}) {
            v.push_back(s * cut);
            v.push_back(std::nextafter(s * cut, inf));
            v.push_back(std::nextafter(s * cut, -inf));
        }
    }
    return v;
}

// Every pair of special values in two channels, the third channel cycling through them too.
std::vector<V3> specialColours() {
    std::vector<float> const v = specialValues();
    std::vector<V3> colours;
    for (std::size_t i = 0; i < v.size(); ++i)
        for (std::size_t j = 0; j < v.size(); ++j)
            colours.push_back(V3{v[i], v[j], v[(i + 3 * j + 1) % v.size()]});
    return colours;
}

TEST(TransferLanes, AgreesWithTheScalarFunctionsOnSpecialValues) {
    std::vector<V3> const colours = specialColours();
    for (int code : codes) {
        SCOPED_TRACE(code);
        expectAgreement(colours, code, true, true);
    }
}

// Dense sweeps over code and linear values across every cut, with the three channels spread
// apart so the matrices mix different curve values.
TEST(TransferLanes, AgreesWithTheScalarFunctionsOnDenseSweeps) {
    std::vector<V3> colours;
    for (int i = -8192; i <= 16384; ++i) {
        float const x = static_cast<float>(i) / 8192.0f; // -1 to 2 in steps of 2^-13
        colours.push_back(V3{x, 0.75f * x + 0.01f, 1.0f - x});
    }
    // Magnitudes from 2^-26 to 2^26 in quarter stops, both signs.
    for (int e = -104; e <= 104; ++e) {
        float const m = std::exp2(static_cast<float>(e) / 4.0f);
        colours.push_back(V3{m, -m, 0.5f * m});
        colours.push_back(V3{-m, 0.01f * m, m});
    }
    for (int code : codes) {
        SCOPED_TRACE(code);
        expectAgreement(colours, code, true, true);
    }
}

// Random finite bit patterns. The gamma decodes raise to 2.4, so their inputs stay within
// 2^-26 to 2^26 in magnitude, where the results are normal floats; every other curve takes
// any finite value (the log decodes stop at 2^80, the encodes' powers and logarithms shrink).
TEST(TransferLanes, AgreesWithTheScalarFunctionsOnRandomBitPatterns) {
    std::mt19937 random(20261219);
    auto finiteBits = [&](bool moderate) {
        for (;;) {
            std::uint32_t const b = static_cast<std::uint32_t>(random());
            float x;
            std::memcpy(&x, &b, sizeof x);
            if (!isFinite(x)) continue;
            float const a = std::fabs(x);
            if (moderate && a != 0.0f && (a < 0x1p-26f || a > 0x1p26f)) continue;
            return x;
        }
    };
    for (int code : codes) {
        SCOPED_TRACE(code);
        bool const gamma = code == encodingRec709Gamma24 || code == encodingSrgb;
        std::vector<V3> decodeColours;
        std::vector<V3> encodeColours;
        for (int i = 0; i < 20000; ++i) {
            decodeColours.push_back(V3{finiteBits(gamma), finiteBits(gamma), finiteBits(gamma)});
            encodeColours.push_back(V3{finiteBits(false), finiteBits(false), finiteBits(false)});
        }
        expectAgreement(decodeColours, code, true, false);
        expectAgreement(encodeColours, code, false, true);
    }
}

// Worked values, independent of the scalar functions: the lanes of one call are four
// different colours and each gets its own curve branch.
TEST(TransferLanes, DecodesEachLaneOnItsOwnBranch) {
    V3 const in[4] = {{0.5f, 0.5f, 0.5f},                    // ACEScct above the cut
                      {0.0f, 0.0f, 0.0f},                    // the linear segment below 0
                      {10.0f, 10.0f, 10.0f},                 // exponent 165.48 limited to 80
                      {0.4135884f, 0.4135884f, 0.4135884f}}; // mid grey 0.18
    C const out = toLinear(pack(in), encodingAcescct);
    double const above = std::exp2(0.5 * 17.52 - 9.72);
    double const below = (0.0 - 0.072905533) / 10.540237;
    double const limit = std::ldexp(1.0, 80);
    for (int i = 0; i < 3; ++i) {
        // AP1 rows sum to 1, so greys stay grey.
        EXPECT_NEAR(channel(laneOf(out, 0), i), above, 1e-5 * above);
        EXPECT_NEAR(channel(laneOf(out, 1), i), below, 1e-6 * std::fabs(below));
        EXPECT_NEAR(channel(laneOf(out, 2), i), limit, 1e-5 * limit);
        EXPECT_NEAR(channel(laneOf(out, 3), i), 0.18, 1e-5);
    }
    // Rec.709 gamma: 0.5^2.4 = 0.18946457, mirrored for -0.5; pure red lands on the first
    // BT.2087 column.
    V3 const g[4] = {{0.5f, 0.5f, 0.5f}, {-0.5f, -0.5f, -0.5f}, {1.0f, 0.0f, 0.0f}, {}};
    C const lin = toLinear(pack(g), encodingRec709Gamma24);
    EXPECT_NEAR(laneOf(lin, 0).g, 0.18946457f, 1e-6f);
    EXPECT_NEAR(laneOf(lin, 1).b, -0.18946457f, 1e-6f);
    EXPECT_NEAR(laneOf(lin, 2).r, 0.6274039f, 1e-6f);
    EXPECT_NEAR(laneOf(lin, 2).g, 0.06909729f, 1e-7f);
    EXPECT_EQ(laneOf(lin, 3).r, 0.0f);
}

TEST(TransferLanes, RoundTripsThroughTheLanes) {
    V3 const in[4] = {{0.9f, 0.4f, 0.05f},
                      {-0.2f, 0.5f, 0.8f},
                      {0.18f, 0.18f, 0.18f},
                      {0.0031308f, 0.04045f, 0.155251145f}};
    for (int code = 0; code < encodingCount; ++code) {
        bool const gamma = code == encodingRec709Gamma24 || code == encodingSrgb;
        C const back = fromLinear(toLinear(pack(in), code), code);
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c) {
                // The 1/2.4 power is steep near 0: small gamma channels keep less precision.
                float const x = channel(in[i], c);
                float const tolerance = gamma && std::fabs(x) < 0.1f ? 1e-3f : 2e-5f;
                EXPECT_NEAR(channel(laneOf(back, i), c), x, tolerance)
                    << "code " << code << " lane " << i << " channel " << c;
            }
    }
}

} // namespace
} // namespace corvane::CORVANE_LEVEL
