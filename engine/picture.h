// The active picture inside baked-in black bars (letterbox or pillarbox).
#pragma once

#include "base/image.h"

namespace corvane {

// Validates `image`, then returns `area` less the symmetric black bars along its edges. A pixel
// is bar when a raw float is not finite, or when its colour (unpremultiplied if `premultiplied`
// is non-zero) decoded with `encoding` is not finite or has all magnitudes at most 1e-6.
// Bars narrower than max(2, size / 100) are kept; an entirely black area is returned whole,
// as is an empty one. The result is never empty for a non-empty area. Pure, reentrant.
Rect activePicture(Image const& image, Rect area, int encoding, int premultiplied);

} // namespace corvane
