// The lane curves and conversions of this level against a double-precision evaluation of the
// published formulas (published_curves.h), over every 16-bit code value, every finite half and
// the floats on either side of every cut, each value in a lane of its own: within a millionth
// of the formula, as the scalar functions are (the measure and its floors are described at the
// top of published_curves.h).
#include "encoding/transfer_lanes.h"
#include "published_curves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace corvane::CORVANE_LEVEL {
namespace {

using simd::C;
using simd::F;
using test::Colour;
using test::Encoding;
using test::publishedEncodings;

constexpr double bound = 1e-6;
constexpr std::size_t n = simd::lanes;

using Curve = F (*)(F);

// The lane curve of each encoding, decode and encode; the linear encodings have none.
std::pair<Curve, Curve> curveOf(int code) {
    switch (code) {
    case encodingRec709Gamma24:
        return {transfer::gammaDecode, transfer::gammaEncode};
    case encodingSrgb:
        return {transfer::srgbDecode, transfer::srgbEncode};
    case encodingDavinciIntermediate:
        return {transfer::davinciDecode, transfer::davinciEncode};
    case encodingAcescct:
        return {transfer::acescctDecode, transfer::acescctEncode};
    default:
        return {nullptr, nullptr};
    }
}

// The values `n` at a time through `curve`; the last register is padded with the last value.
auto everyValue(Curve curve) {
    return [curve](std::vector<float> const& in) {
        std::vector<float> out(in.size());
        alignas(64) float lanes[n];
        for (std::size_t at = 0; at < in.size(); at += n) {
            for (std::size_t i = 0; i < n; ++i)
                lanes[i] = in[std::min(at + i, in.size() - 1)];
            simd::store(lanes, curve(simd::load(lanes)));
            std::copy_n(lanes, std::min(n, in.size() - at), out.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return out;
    };
}

auto everyColour(C (*conversion)(C, int), int code) {
    return [conversion, code](std::vector<Colour> const& in) {
        std::vector<Colour> out(in.size());
        alignas(64) float r[n];
        alignas(64) float g[n];
        alignas(64) float b[n];
        for (std::size_t at = 0; at < in.size(); at += n) {
            for (std::size_t i = 0; i < n; ++i) {
                Colour const& c = in[std::min(at + i, in.size() - 1)];
                r[i] = c.r, g[i] = c.g, b[i] = c.b;
            }
            C const v = conversion(C{simd::load(r), simd::load(g), simd::load(b)}, code);
            simd::store(r, v.r);
            simd::store(g, v.g);
            simd::store(b, v.b);
            for (std::size_t i = 0; i < n && at + i < in.size(); ++i)
                out[at + i] = {r[i], g[i], b[i]};
        }
        return out;
    };
}

C decodeLanes(C c, int code) {
    return toLinear(c, code);
}
C encodeLanes(C c, int code) {
    return fromLinear(c, code);
}

TEST(CurvePrecisionLanes, EveryCurveIsWithinAMillionthOfItsFormula) {
    for (Encoding const& e : publishedEncodings()) {
        auto const [decode, encode] = curveOf(e.code);
        if (decode == nullptr) continue;
        SCOPED_TRACE(e.name);
        test::Worst const d = test::curveErrors(test::decodeSweep(e), everyValue(decode), e.decode,
                                                test::smallestNormal);
        EXPECT_LE(d.error, bound) << "decode " << d.describe();
        test::Worst const k =
            test::curveErrors(test::encodeSweep(e), everyValue(encode), e.encode, e.encodeFloor);
        EXPECT_LE(k.error, bound) << "encode " << k.describe();
    }
}

TEST(CurvePrecisionLanes, ToLinearAndFromLinearAreWithinAMillionthOfTheFormulas) {
    for (Encoding const& e : publishedEncodings()) {
        SCOPED_TRACE(e.name);
        test::ConversionErrors const d = test::toLinearErrors(e, everyColour(decodeLanes, e.code));
        EXPECT_LE(d.greys.error, bound) << "toLinear, greys " << d.greys.describe();
        EXPECT_LE(d.colours.error, bound) << "toLinear, colours " << d.colours.describe();
        test::ConversionErrors const k =
            test::fromLinearErrors(e, everyColour(encodeLanes, e.code));
        EXPECT_LE(k.greys.error, bound) << "fromLinear, greys " << k.greys.describe();
        EXPECT_LE(k.colours.error, bound) << "fromLinear, colours " << k.colours.describe();
    }
}

} // namespace
} // namespace corvane::CORVANE_LEVEL
