/*
 * Converts one colour between an encoding and the linear working space: effectiveEncoding picks
 * the case, which pairs a matrix from gamut.h with a curve from curves.h, or uses the matrix alone
 * for the linear encodings. Decoding applies the curve first because the matrices hold only for
 * linear light; encoding undoes the two steps in reverse order, with the inverse matrix.
 */
#include "encoding/transfer.h"

#include "encoding/curves.h"
#include "encoding/gamut.h"

namespace corvane {
namespace {

template <class Curve>
inline V3 perChannel(V3 c, Curve curve) noexcept {
    return V3{curve(c.r), curve(c.g), curve(c.b)};
}

} // namespace

V3 toLinear(V3 encoded, int code) noexcept {
    switch (effectiveEncoding(code)) {
    case encodingRec709Gamma24:
        return apply(rec709ToWorking, perChannel(encoded, curves::gammaDecode));
    case encodingSrgb:
        return apply(rec709ToWorking, perChannel(encoded, curves::srgbDecode));
    case encodingLinearRec709:
        return apply(rec709ToWorking, encoded);
    case encodingDavinciIntermediate:
        return apply(davinciToWorking, perChannel(encoded, curves::davinciDecode));
    case encodingAcescct:
        return apply(ap1ToWorking, perChannel(encoded, curves::acescctDecode));
    case encodingAcescg:
        return apply(ap1ToWorking, encoded);
    // Only 6 arrives here, as effectiveEncoding confines codes to 0 to 6: code 9 becomes 6, whose
    // colours already are working-space values and need neither curve nor matrix.
    default:
        return encoded;
    }
}

V3 fromLinear(V3 linear, int code) noexcept {
    switch (effectiveEncoding(code)) {
    case encodingRec709Gamma24:
        return perChannel(apply(workingToRec709, linear), curves::gammaEncode);
    case encodingSrgb:
        return perChannel(apply(workingToRec709, linear), curves::srgbEncode);
    case encodingLinearRec709:
        return apply(workingToRec709, linear);
    case encodingDavinciIntermediate:
        return perChannel(apply(workingToDavinci, linear), curves::davinciEncode);
    case encodingAcescct:
        return perChannel(apply(workingToAp1, linear), curves::acescctEncode);
    case encodingAcescg:
        return apply(workingToAp1, linear);
    default:
        return linear;
    }
}

} // namespace corvane
