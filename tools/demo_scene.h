// The synthetic neon test scene: a dark brick wall with saturated neon tubes (up to 4.0 linear),
// white bulbs and a lit window, a skin-toned face patch, inside 2.39:1 letterbox bars.
#pragma once

#include <cstdint>

#include "tools/float_image.h"

namespace corvane::tool {

// The picture area between the letterbox bars of a width x height frame: full width, height
// round(width / 2.39) centred (the whole frame when that is not shorter). Pure.
Rect demoPictureArea(std::int32_t width, std::int32_t height) noexcept;

// Renders the scene at width x height (each at least 16), bounds (0, 0, width, height), in
// linear light with Rec.709 primaries, alpha 1 everywhere. The bars are exact black. No channel
// exceeds 4.0. Deterministic: the same size always gives the same pixels. Pure.
FloatImage demoScene(std::int32_t width, std::int32_t height);

// Where the scene puts its parts, in pixels of a width x height frame, for checks and labels.
struct DemoLandmarks {
    Rect face;          // bounding box of the skin patch
    Rect window;        // the lit window
    std::int32_t bulbX; // centre of the first white bulb
    std::int32_t bulbY;
};
DemoLandmarks demoLandmarks(std::int32_t width, std::int32_t height) noexcept;

} // namespace corvane::tool
