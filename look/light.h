// The light emission model: which pixels of the linear source are light sources, and the
// palette light colour they emit. Every function is pure, reads only its arguments and the
// immutable `Look`, allocates nothing and may be called from any number of threads at once.
// Colours are linear working-space (Rec.2020, D65) values; hues are OKLab hue angles in radians.
#pragma once

#include <algorithm>

#include "base/image.h"
#include "look/look.h"

namespace corvane {

// OKLab saturation: chroma over lightness, the lightness held at 0.08 or more.
inline float saturation(float lightness, float chroma) noexcept {
    return chroma / std::max(lightness, 0.08f);
}

// How much a pixel is a bright, colourless light, in [0, 1]: the exposure ramp around
// `neutralGate` times the lack of saturation times alpha (clamped to 1). 0 for black or
// transparent pixels. `p` is a straight linear pixel; negative channels count as 0.
float neutralBright(Pixel p, Look const& look) noexcept;

// The light a pixel emits: its own brightness e = min(brightness, 1e6) carried by its palette
// light colour and scaled by how clearly it qualifies, so the result has brightness
// e * w * alpha with w in [0, 1]. (0, 0, 0) for black, transparent, below-gate and
// not-brighter-than-surroundings pixels, which leave before any OKLab work. `p` is a straight
// linear pixel with alpha in [0, 1]; `contextBrightness` is the alpha-weighted mean
// brightness around it and `neutralShare` the local share of neutral bright light.
V3 emission(Pixel p, float contextBrightness, float neutralShare, Look const& look) noexcept;

// The palette light colour of a pixel whose OKLab lightness is `lab.r` (the other channels
// are not read), chroma `chroma` and hue `hue`. Neutral pixels take the tinted white light,
// coloured ones a hue pulled toward the palette's zones, kept displayable in Rec.709 and
// drawn toward the zone colours. The result always has brightness 1.
V3 lightColor(V3 lab, float chroma, float hue, Look const& look) noexcept;

// The blend of the zone colours in use, weighted by a Gaussian of the hue distance to each
// anchor (width `unifySigma`), normalised to brightness 1. The first zone colour when there
// are no zones or all weights vanish.
V3 unifyTarget(float hue, Look const& look) noexcept;

// The hue pull: a hue inside a zone moves toward the zone's anchor by an amount that grows
// with `snap` times the zone's strength (clamped to [0, 1]); the zone edges and the anchor
// stay fixed, so the mapping is continuous around the circle. Hues outside every zone, and
// every hue when there are no zones, come back unchanged. The result may lie outside
// [-pi, pi); it is meant for cos, sin and `unifyTarget`.
float pullHue(float hue, float snap, Look const& look) noexcept;

// How much an OKLab colour (lightness, chroma, hue in radians) looks like skin, in [0, 1]:
// 1 within 18 degrees of hue 48 at moderate saturation, fading out by 48 degrees away and
// for very pale or strongly saturated colours. 0 when the chroma is 1e-10 or less.
// Equal to skinSaturationWeight(lightness, chroma) * skinHueWeight(hue), bit for bit.
float skinLikeness(float lightness, float chroma, float hue) noexcept;

// The factor of `skinLikeness` that depends on lightness and chroma only, in [0, 1]; 0 when
// the chroma is 1e-10 or less or the saturation is far from that of skin. Where it is 0 no
// hue is skin-like, so callers need not compute the hue for the skin test.
float skinSaturationWeight(float lightness, float chroma) noexcept;

// The factor of `skinLikeness` that depends on the hue (radians) only, in [0, 1].
float skinHueWeight(float hue) noexcept;

// How far a source of OKLab saturation `saturation` takes a coloured light colour rather than
// the white light, in [0, 1] (`lightColor` reads the hue only where this is above 0).
float lightColorWeight(float saturation) noexcept;

} // namespace corvane
