// A loaded bundle described in the filter context with one created effect instance, and short
// ways to set its parameters, key them and build action arguments.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bundle_fixture.h"
#include "host/effect.h"
#include "host/keyframes.h"
#include "host/param_set.h"
#include "host/property_set.h"

namespace corvane::test {

class EffectTest : public BundleTest {
protected:
    static constexpr const char* context = "OfxImageEffectContextFilter";

    void SetUp() override {
        loadPlugin();
        ASSERT_EQ(plugin.describeInContext(context), kOfxStatOK);
        OfxStatus status = kOfxStatFailed;
        effect = &plugin.createInstance(context, status);
        ASSERT_EQ(status, kOfxStatOK);
        host.clearCalls();
    }

    // Destroys the instance unless the test did, so that no record outlives the test.
    void TearDown() override {
        if (!effect || !effect->properties().pointer("OfxPropInstanceData")) return;
        host.clearFaults();
        EXPECT_EQ(act("OfxActionDestroyInstance", nullptr, nullptr), kOfxStatOK);
    }

    host::Param& param(const std::string& name) { return effect->params().at(name); }
    void setDouble(const std::string& name, double value) { param(name).doubles = {value}; }
    void setInt(const std::string& name, int value) { param(name).ints = {value}; }
    // Replaces the keys of a one-component parameter by (time, value) pairs; none removes them.
    void key(const std::string& name, const std::vector<std::pair<double, double>>& keys) {
        std::vector<host::Key> converted;
        for (const auto& [time, value] : keys)
            converted.push_back(host::Key{time, {value}});
        keyframes.set(param(name), converted);
    }

    // inArgs with "OfxPropTime" = `time`.
    host::PropertySet& timeArgs(double time) {
        host::PropertySet& args = host.makePropertySet();
        args.declare("OfxPropTime", time);
        return args;
    }

    OfxStatus act(const char* action, host::PropertySet* inArgs, host::PropertySet* outArgs) {
        return plugin.action(action, effect->handle(), inArgs, outArgs);
    }

    host::Clip& source() { return *effect->clip("Source"); }

    host::Keyframes keyframes{host};
    host::Effect* effect = nullptr;
};

} // namespace corvane::test
