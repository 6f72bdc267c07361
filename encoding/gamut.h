// The gamut matrices between the encodings' primaries and the working space (Rec.2020, D65).
// Each row sums to 1 (neutrals stay neutral); each pair is mutually inverse to float precision.
#pragma once

#include "base/image.h"

namespace corvane {

// Row-major 3 x 3 matrix acting on the column vector (r, g, b); rows give r, g, b out.
struct M3 {
    float m[9];
};

// Rec.709 primaries to the working space (the ITU-R BT.2087 matrix) and back.
inline constexpr M3 rec709ToWorking{{0.6274039f, 0.32928303f, 0.043313067f, //
                                     0.06909729f, 0.9195404f, 0.011362315f, //
                                     0.01639144f, 0.088013306f, 0.89559525f}};
inline constexpr M3 workingToRec709{{1.660491f, -0.5876411f, -0.07284986f,    //
                                     -0.12455048f, 1.1328999f, -0.008349422f, //
                                     -0.018150764f, -0.1005789f, 1.1187297f}};

// DaVinci Wide Gamut to the working space and back.
inline constexpr M3 davinciToWorking{{1.1303022f, -0.020392852f, -0.109909326f, //
                                      -0.025547057f, 1.3108493f, -0.28530225f,  //
                                      -0.09259861f, -0.16465302f, 1.2572516f}};
inline constexpr M3 workingToDavinci{{0.89211214f, 0.024369176f, 0.083518706f, //
                                      0.0326166f, 0.7861375f, 0.18124588f,     //
                                      0.06997705f, 0.10474949f, 0.82527345f}};

// ACES AP1 (D60 white) to the working space including the D60 to D65 adaptation, and back.
inline constexpr M3 ap1ToWorking{{1.0258248f, -0.020053191f, -0.005771557f,   //
                                  -0.0022343695f, 1.0045865f, -0.0023521325f, //
                                  -0.0050133513f, -0.025290072f, 1.0303035f}};
inline constexpr M3 workingToAp1{{0.974895f, 0.019599108f, 0.0055059134f,   //
                                  0.0021795628f, 0.9955355f, 0.0022849683f, //
                                  0.00479724f, 0.024532016f, 0.97067076f}};

// The matrix times the colour, in 32-bit floats. Pure.
inline V3 apply(M3 const& k, V3 c) noexcept {
    return V3{k.m[0] * c.r + k.m[1] * c.g + k.m[2] * c.b,
              k.m[3] * c.r + k.m[4] * c.g + k.m[5] * c.b,
              k.m[6] * c.r + k.m[7] * c.g + k.m[8] * c.b};
}

} // namespace corvane
