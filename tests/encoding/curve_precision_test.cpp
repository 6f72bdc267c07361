// The scalar curves and conversions against a double-precision evaluation of the published
// formulas (published_curves.h), over every 16-bit code value, every finite half and the floats
// on either side of every cut: within a millionth of the formula (the measure and its floors
// are described at the top of published_curves.h).
#include "encoding/curves.h"
#include "encoding/transfer.h"
#include "published_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace corvane {
namespace {

using test::Colour;
using test::Encoding;
using test::publishedEncodings;

constexpr double bound = 1e-6;

using Curve = float (*)(float);

// The code's curve of each encoding, decode and encode; the linear encodings have none.
std::pair<Curve, Curve> curveOf(int code) {
    switch (code) {
    case encodingRec709Gamma24:
        return {curves::gammaDecode, curves::gammaEncode};
    case encodingSrgb:
        return {curves::srgbDecode, curves::srgbEncode};
    case encodingDavinciIntermediate:
        return {curves::davinciDecode, curves::davinciEncode};
    case encodingAcescct:
        return {curves::acescctDecode, curves::acescctEncode};
    default:
        return {nullptr, nullptr};
    }
}

auto everyValue(Curve curve) {
    return [curve](std::vector<float> const& in) {
        std::vector<float> out;
        for (float const x : in)
            out.push_back(curve(x));
        return out;
    };
}

auto everyColour(V3 (*conversion)(V3, int), int code) {
    return [conversion, code](std::vector<Colour> const& in) {
        std::vector<Colour> out;
        for (Colour const& c : in) {
            V3 const v = conversion(V3{c.r, c.g, c.b}, code);
            out.push_back({v.r, v.g, v.b});
        }
        return out;
    };
}

TEST(CurvePrecision, EveryCurveIsWithinAMillionthOfItsFormula) {
    for (Encoding const& e : publishedEncodings()) {
        auto const [decode, encode] = curveOf(e.code);
        if (decode == nullptr) continue;
        SCOPED_TRACE(e.name);
        test::Worst const d = test::curveErrors(test::decodeSweep(e), everyValue(decode), e.decode,
                                                test::smallestNormal);
        EXPECT_LE(d.error, bound) << "decode " << d.describe();
        test::Worst const n =
            test::curveErrors(test::encodeSweep(e), everyValue(encode), e.encode, e.encodeFloor);
        EXPECT_LE(n.error, bound) << "encode " << n.describe();
    }
}

TEST(CurvePrecision, ToLinearAndFromLinearAreWithinAMillionthOfTheFormulas) {
    for (Encoding const& e : publishedEncodings()) {
        SCOPED_TRACE(e.name);
        test::ConversionErrors const d = test::toLinearErrors(e, everyColour(toLinear, e.code));
        EXPECT_LE(d.greys.error, bound) << "toLinear, greys " << d.greys.describe();
        EXPECT_LE(d.colours.error, bound) << "toLinear, colours " << d.colours.describe();
        test::ConversionErrors const n = test::fromLinearErrors(e, everyColour(fromLinear, e.code));
        EXPECT_LE(n.greys.error, bound) << "fromLinear, greys " << n.greys.describe();
        EXPECT_LE(n.colours.error, bound) << "fromLinear, colours " << n.colours.describe();
    }
}

// The published curves themselves have no kink worth the name: at every cut, the formula of
// the segment above, taken at the next float, is within a millionth of the segment below at
// the cut (at most 7.3e-7, the sRGB decode, where IEC 61966-2-1's rounded constants do not
// quite meet; 1.3e-7 and 2.9e-8 for the DaVinci Intermediate decode and encode). So a render's
// difference near a cut cannot come from the curves.
TEST(CurvePrecision, ThePublishedCurvesMeetAtTheirCuts) {
    for (Encoding const& e : publishedEncodings()) {
        SCOPED_TRACE(e.name);
        std::pair<std::vector<float> const*, double (*)(double)> const sides[] = {
            {&e.decodeCuts, e.decode}, {&e.encodeCuts, e.encode}};
        for (auto const& [cuts, curve] : sides) {
            for (float const cut : *cuts) {
                if (cut <= 0.0f) continue; // zero and the mirrored cuts of the odd curves
                double const below = curve(cut);
                if (below >= 0x1p79) continue; // the exponent limit: constant beyond it
                double const above = curve(std::nextafter(cut, 2.0f * cut));
                EXPECT_LE(std::fabs(above - below), bound * std::fabs(below)) << "cut " << cut;
            }
        }
    }
    // The code takes both sides as its formula does; the DaVinci Intermediate decode by hand:
    // 0.02740668 / 10.444268 at the cut, 2^(x / 0.07329248 - 7) - 0.0075 at the next float.
    float const cut = 0.02740668f;
    EXPECT_NEAR(curves::davinciDecode(cut), 0.0026240880521, 3e-10);
    EXPECT_NEAR(curves::davinciDecode(std::nextafter(cut, 1.0f)), 0.0026240883884, 3e-10);
}

} // namespace
} // namespace corvane
