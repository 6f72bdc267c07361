// The render action's arguments as a host passes them, and driving one render from a test.
#pragma once

#include <optional>
#include <string>

#include "host/effect.h"
#include "host/plugin.h"
#include "host/property_set.h"
#include "ofx/core.h"

namespace corvane::host {

// The inArgs of one "OfxImageEffectActionRender".
struct RenderArguments {
    double time = 0.0;
    OfxRectI window{0, 0, 0, 0};
    double scaleX = 1.0;
    double scaleY = 1.0;
    std::string field = "OfxImageFieldNone";
    // "OfxImageEffectPropMetalEnabled"; not declared unless set, as on a host without Metal.
    std::optional<int> metal;
};

// Declares in `args` what a host passes to a render: "OfxPropTime",
// "OfxImageEffectPropFieldToRender", "OfxImageEffectPropRenderWindow",
// "OfxImageEffectPropRenderScale", the sequential, interactive and draft flags (all 0), and the
// Metal flag when `arguments` has one. Tests may change or remove properties afterwards.
void declareRenderArguments(PropertySet& args, const RenderArguments& arguments);

// "OfxImageEffectActionRender" on `instance` with `arguments` in a property set of its own, so
// several threads may render at once; returns the entry's reply.
OfxStatus render(Plugin& plugin, Effect& instance, const RenderArguments& arguments);

} // namespace corvane::host
