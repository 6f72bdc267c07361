// Names of the seven encodings, indexed by encoding code: the labels shown to the user and the
// OFX colour-management colourspace names the host negotiation matches. Immutable tables.
#pragma once

#include "encoding/transfer.h"

namespace corvane {

// "space" option labels for codes 0 to 6 ("Auto" is not an encoding and is not listed).
inline constexpr char const* encodingNames[encodingCount] = {
    "Rec.709 / Gamma 2.4", "sRGB",
    "Linear / Rec.709",    "DaVinci Wide Gamut / Intermediate",
    "ACEScct / AP1",       "ACEScg / linear AP1",
    "Linear / Rec.2020",
};

// OFX colourspace names for codes 0 to 6.
inline constexpr char const* encodingTokens[encodingCount] = {
    "rec1886_rec709_display",
    "srgb_display",
    "lin_rec709_srgb",
    "davinci_intermediate_widegamut",
    "ACEScct",
    "ACEScg",
    "lin_rec2020",
};

} // namespace corvane
