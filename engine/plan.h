// The glow plan: how wide each blur of a render is and at which pyramid level it runs, and the
// Gaussian kernels the blurs apply.
#pragma once

#include "base/image.h"
#include "look/params.h"

#include <array>
#include <cstdint>
#include <vector>

namespace corvane {

// What a band contributes to.
enum class BandKind : std::int32_t { glow = 0, atmosphere = 1, context = 2 };

// One blur of the plan. Radii are the wanted Gaussian sigmas in pixels of the current render;
// sigmas are the ones actually applied at `level`, in level pixels (the image is halved `level`
// times along each axis first; 0 is full resolution).
struct GlowBand {
    float radiusX = 0.0f;
    float radiusY = 0.0f;
    float weight = 0.0f;
    BandKind kind = BandKind::glow;
    std::int32_t level = 0;
    float sigmaX = 0.0f;
    float sigmaY = 0.0f;
};

// The blurs of one render: the rim, the context measurement and up to four glow and
// atmosphere bands (the first `bandCount` entries of `bands`, the rest zero).
struct GlowPlan {
    GlowBand rim;
    GlowBand context;
    std::array<GlowBand, 4> bands{};
    std::int32_t bandCount = 0;
    std::int32_t maxLevel = 0; // highest level among the used `bands`, 0 when there are none
    bool glowOn = false;       // the sanitised strength is above 0
};

// Plans the blurs for a frame from its geometry and the sanitised size, atmosphere and
// strength (the function sanitises its own copy of `params`). Radii scale with the frame's
// full-resolution width so the look does not change with resolution or render scale. No band
// runs above the level cap (both sides keep 4 samples) unless its kernel there would exceed
// the tap limit; such a band, found only on frames with a very short side, runs at the lowest
// level where its kernels fit.
// Computed in double precision, stored as float. Throws std::invalid_argument
// "Invalid image geometry" unless both render scales and the pixel aspect are finite and
// positive and the frame is not empty. Pure; safe to call from any thread.
GlowPlan planGlow(Geometry const& geometry, Params const& params);

// The centre tap and one side of a normalised Gaussian kernel of the given sigma (in pixels),
// reaching ceil(truncation x sigma + 0.5) pixels to each side: element i is the exact integral
// of the normal density over the pixel at distance i, divided so the full symmetric kernel sums
// to 1. A sigma below 0.001 gives the single tap {1}. Throws std::invalid_argument
// "Invalid glow scale" for a negative or non-finite sigma or a truncation not above 0, and
// std::runtime_error "Requested glow is too large for this prototype. Reduce Size." for more
// than 4096 taps per side. Pure; safe to call from any thread.
std::vector<float> gaussianTaps(float sigma, float truncation);

} // namespace corvane
