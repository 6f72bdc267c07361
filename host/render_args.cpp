/*
 * Builds the argument set for a render action and runs that action on one instance. The set is a
 * local of `render`, so its handle serves only while the action runs.
 */
#include "host/render_args.h"

#include <vector>

namespace corvane::host {

void declareRenderArguments(PropertySet& args, const RenderArguments& arguments) {
    const OfxRectI& w = arguments.window;
    args.declare("OfxPropTime", arguments.time);
    args.declare("OfxImageEffectPropFieldToRender", arguments.field.c_str());
    // Corner order is x1, y1, x2, y2, in one property of dimension 4.
    args.declare("OfxImageEffectPropRenderWindow",
                 PropertySet::Value{std::vector<int>{w.x1, w.y1, w.x2, w.y2}});
    args.declare("OfxImageEffectPropRenderScale",
                 PropertySet::Value{std::vector<double>{arguments.scaleX, arguments.scaleY}});
    args.declare("OfxImageEffectPropSequentialRenderStatus", 0);
    args.declare("OfxImageEffectPropInteractiveRenderStatus", 0);
    args.declare("OfxImageEffectPropRenderQualityDraft", 0);
    // Tests for presence, not value: a `metal` of 0 is still declared, as 0.
    if (arguments.metal) args.declare("OfxImageEffectPropMetalEnabled", *arguments.metal);
}

OfxStatus render(Plugin& plugin, Effect& instance, const RenderArguments& arguments) {
    PropertySet args(plugin.host());
    declareRenderArguments(args, arguments);
    return plugin.action("OfxImageEffectActionRender", instance.handle(), &args);
}

} // namespace corvane::host
