// One created instance of the real bundle in the filter context, with helpers to change its
// parameters the way a host does and to look at what the plug-in did to it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bundle_fixture.h"
#include "host/effect.h"
#include "host/param_set.h"

namespace corvane::test {

inline constexpr const char* filterContext = "OfxImageEffectContextFilter";

class InstanceTest : public BundleTest {
protected:
    void SetUp() override { start(); }
    // Destroys the instance unless the test did, so that no record outlives the test.
    void TearDown() override {
        if (!effect) return;
        host.clearFaults();
        if (effect->properties().pointer("OfxPropInstanceData")) plugin.destroyInstance(*effect);
    }

    // Loads, describes and creates the instance; the calls made so far are forgotten.
    void start() {
        loadPlugin();
        ASSERT_EQ(plugin.describe(), kOfxStatOK);
        ASSERT_EQ(plugin.describeInContext(filterContext), kOfxStatOK);
        OfxStatus status = kOfxStatFailed;
        host::Effect& created = plugin.createInstance(filterContext, status);
        ASSERT_EQ(status, kOfxStatOK);
        effect = &created;
        host.clearCalls();
    }

    host::Param& param(const std::string& name) { return effect->params().at(name); }
    void setDouble(const std::string& name, double value) { param(name).doubles = {value}; }
    void setInt(const std::string& name, int value) { param(name).ints = {value}; }
    host::Clip& source() { return *effect->clip("Source"); }
    const void* handle() { return effect->handle(); }

    int secret(const char* name) { return param(name).properties().integer("OfxParamPropSecret"); }
    int enabled(const char* name) {
        return param(name).properties().integer("OfxParamPropEnabled");
    }
    std::string text(const char* name) { return param(name).text; }

    // "OfxActionInstanceChanged" for the parameter or clip `name` (the value already stored).
    OfxStatus changed(const char* name, const char* reason = "OfxChangeUserEdited") {
        host::PropertySet& in = host.makePropertySet();
        const bool clip = effect->clip(name) != nullptr;
        in.declare("OfxPropType", clip ? "OfxTypeClip" : "OfxTypeParameter");
        in.declare("OfxPropName", name);
        in.declare("OfxPropChangeReason", reason);
        in.declare("OfxPropTime", 0.0);
        in.declare("OfxImageEffectPropRenderScale",
                   host::PropertySet::Value{std::vector<double>{1.0, 1.0}});
        return plugin.action("OfxActionInstanceChanged", handle(), &in);
    }
    // An instance action without arguments, such as "OfxActionEndInstanceChanged".
    OfxStatus instanceAction(const char* action) { return plugin.action(action, handle()); }

    // The recorded calls of `function` about `name` since the last clearCalls.
    std::vector<host::Call> recordedCalls(const std::string& function, const std::string& name) {
        std::vector<host::Call> found;
        for (const host::Call& c : host.calls())
            if (c.function == function && c.name == name) found.push_back(c);
        return found;
    }

    host::Effect* effect = nullptr;
};

} // namespace corvane::test
