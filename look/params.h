// The effect's parameter values for one render, with sanitising and the identity test.
#pragma once

#include <cstdint>

namespace corvane {

// Every effect parameter at one render time plus two flags the shell derives while reading
// them. 21 fields of 32 bits, in this order; the defaults are the parameters' defaults.
struct Params {
    std::int32_t palette = 0;  // palette index, 0 to 14
    std::int32_t emitters = 2; // 0 Luminance, 1 Color, 2 Luminance + color
    // 0 Result, 1 Compare, 2 Light sources, 3 Added light, 4 Scene grade only
    std::int32_t view = 0;
    std::int32_t boundary = 0;      // 0 extend edge pixels, 1 black outside the image
    std::int32_t bars = 0;          // protect black bars
    std::int32_t space = 0;         // source encoding code 0 to 6, or 7 for Auto (shell only)
    std::int32_t premultiplied = 0; // source colour carries premultiplied alpha (set from the clip)
    float strength = 1.0f;
    float atmosphere = 0.5f;
    float size = 1.0f;
    float range = 0.5f;
    float cores = 0.5f;
    float grade = 0.6f;
    float mix = 1.0f;
    float shoulder = 0.8f;
    float shadows = 0.3f;
    float lightTint = 0.6f;
    float skinProtect = 0.5f;
    float split = 0.5f;
    float threshold = 1.75f;
    std::int32_t thresholdSet = 0; // the threshold overrides the legacy range
};

// Returns a copy that is safe to render with: codes clamped into range, flags forced to 0 or 1,
// floats clamped, non-finite floats replaced by the field's default (never clamped).
// Idempotent; a `space` of 7 becomes 6.
Params sanitize(Params p);

// True when a render with these (already sanitised) values returns the source unchanged.
// Exact float comparisons: a NaN mix is never 0.
bool isIdentity(Params const& p);

} // namespace corvane
