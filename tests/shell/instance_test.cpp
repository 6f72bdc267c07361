// Instance creation and destruction through the real bundle, and how every instance action
// behaves on a handle that carries no instance record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bundle_fixture.h"
#include "effect_fixture.h"
#include "host/effect.h"

namespace {

using corvane::host::Effect;
using corvane::host::Fault;
using corvane::host::Role;

constexpr const char* filter = "OfxImageEffectContextFilter";

// The parameter handles an instance caches, in the order it fetches them.
const std::vector<std::string> cachedNames = {
    "strength",       "atmosphere",      "size",        "threshold", "range",
    "cores",          "grade",           "mix",         "split",     "shoulder",
    "shadows",        "lightTint",       "skinProtect", "palette",   "emitters",
    "view",           "boundary",        "bars",        "space",     "processing",
    "encodingStatus", "refreshEncoding", "details",
};

class Creation : public corvane::test::BundleTest {
protected:
    void SetUp() override {
        loadPlugin();
        ASSERT_EQ(plugin.describeInContext(filter), kOfxStatOK);
        host.clearCalls();
    }
    static void* instanceData(const Effect& e) {
        return e.properties().pointer("OfxPropInstanceData");
    }
};

TEST_F(Creation, CachesClipsParameterSetAndEveryParameterThenHangsOnTheInstance) {
    OfxStatus status = kOfxStatFailed;
    Effect& e = plugin.createInstance(filter, status);
    ASSERT_EQ(status, kOfxStatOK);
    EXPECT_NE(instanceData(e), nullptr);

    std::vector<std::string> clips, params;
    for (const auto& call : host.calls()) {
        if (call.function == "clipGetHandle") clips.push_back(call.name);
        if (call.function == "paramGetHandle") params.push_back(call.name);
    }
    EXPECT_EQ(clips, (std::vector<std::string>{"Source", "Output"}));
    EXPECT_EQ(params, cachedNames);

    // Handles are fetched once: later actions look nothing up again.
    host.clearCalls();
    auto& in = host.makePropertySet();
    in.declare("OfxPropTime", 0.0);
    auto& out = host.makePropertySet();
    plugin.action("OfxImageEffectActionIsIdentity", e.handle(), &in, &out);
    for (const auto& call : host.calls())
        EXPECT_NE(call.function, "paramGetHandle");

    EXPECT_EQ(plugin.destroyInstance(e), kOfxStatOK);
}

// A failing host call at each step of creation: its status is the reply, no record is left on
// the instance, and (under the address sanitizer) the half-built record does not leak.
TEST_F(Creation, AFailureAtAnyStepRepliesItsStatusAndLeavesNoRecord) {
    const Fault faults[] = {
        {"clipGetHandle", "Source", kOfxStatErrUnknown, 0},
        {"clipGetHandle", "Output", kOfxStatFailed, 0},
        {"clipGetHandle", "Output", kOfxStatErrMemory, 0},
        {"getParamSet", "", kOfxStatErrBadHandle, 0},
        {"paramGetHandle", "threshold", kOfxStatErrUnknown, 0},
        {"paramGetHandle", "details", kOfxStatFailed, 0},
        {"getPropertySet", "", kOfxStatErrBadHandle, 1},
        {"propSetPointer", "OfxPropInstanceData", kOfxStatErrUnsupported, 0},
    };
    for (const Fault& fault : faults) {
        host.inject(fault);
        OfxStatus status = kOfxStatOK;
        Effect& e = plugin.createInstance(filter, status);
        host.clearFaults();
        const std::string label = fault.function + " " + fault.name;
        EXPECT_EQ(status, fault.status) << label;
        EXPECT_EQ(instanceData(e), nullptr) << label;
        // Nothing to destroy: the action finds no record.
        EXPECT_EQ(plugin.destroyInstance(e), kOfxStatErrBadHandle) << label;
    }
}

TEST_F(Creation, DestroyFreesTheRecordClearsThePropertyAndCallsNothingElse) {
    OfxStatus status = kOfxStatFailed;
    Effect& e = plugin.createInstance(filter, status);
    ASSERT_EQ(status, kOfxStatOK);
    host.clearCalls();
    EXPECT_EQ(plugin.action("OfxActionDestroyInstance", e.handle()), kOfxStatOK);
    EXPECT_EQ(instanceData(e), nullptr);
    for (const auto& call : host.calls())
        EXPECT_TRUE(call.function == "getPropertySet" || call.function == "propGetPointer" ||
                    call.function == "propSetPointer")
            << call.function;
    // A second destroy finds nothing.
    EXPECT_EQ(plugin.action("OfxActionDestroyInstance", e.handle()), kOfxStatErrBadHandle);
    EXPECT_EQ(plugin.destroyInstance(e), kOfxStatErrBadHandle);
}

TEST_F(Creation, ADestroyWhoseClearingFailsStillFreesTheRecord) {
    OfxStatus status = kOfxStatFailed;
    Effect& e = plugin.createInstance(filter, status);
    ASSERT_EQ(status, kOfxStatOK);
    // The host refuses to clear the pointer; the status is ignored and the record is gone
    // (the address sanitizer reports a leak otherwise).
    host.inject({"propSetPointer", "OfxPropInstanceData", kOfxStatFailed, 0});
    EXPECT_EQ(plugin.action("OfxActionDestroyInstance", e.handle()), kOfxStatOK);
}

TEST_F(Creation, InstancesAreIndependent) {
    OfxStatus status = kOfxStatFailed;
    Effect& a = plugin.createInstance(filter, status);
    ASSERT_EQ(status, kOfxStatOK);
    Effect& b = plugin.createInstance(filter, status);
    ASSERT_EQ(status, kOfxStatOK);
    EXPECT_NE(instanceData(a), instanceData(b));
    EXPECT_EQ(plugin.destroyInstance(a), kOfxStatOK);
    EXPECT_NE(instanceData(b), nullptr);
    EXPECT_EQ(plugin.destroyInstance(b), kOfxStatOK);
}

// An instance the host made but never announced with the create action.
TEST_F(Creation, InstanceActionsWithoutARecordReplyBadHandle) {
    Effect& bare = host.makeEffect(Role::instance, filter);
    bare.instantiate(plugin.contextDescriptor(filter));
    auto& in = host.makePropertySet();
    in.declare("OfxPropTime", 0.0);
    for (const char* action :
         {"OfxActionSyncPrivateData", "OfxActionBeginInstanceEdit", "OfxActionDestroyInstance",
          "OfxImageEffectActionIsIdentity", "OfxImageEffectActionGetRegionOfDefinition",
          "OfxImageEffectActionGetRegionsOfInterest", "OfxImageEffectActionGetClipPreferences"}) {
        auto& out = host.makePropertySet();
        EXPECT_EQ(plugin.action(action, bare.handle(), &in, &out), kOfxStatErrBadHandle) << action;
        EXPECT_TRUE(out.names().empty()) << action;
    }
    host.clearCalls();
    EXPECT_EQ(plugin.action("OfxActionEndInstanceChanged", bare.handle(), &in, nullptr),
              kOfxStatReplyDefault);
    // It only looked for the record.
    for (const auto& call : host.calls())
        EXPECT_TRUE(call.function == "getPropertySet" || call.function == "propGetPointer")
            << call.function;
}

TEST_F(Creation, AnUnreadablePropertySetRepliesTheHostsStatus) {
    OfxStatus status = kOfxStatFailed;
    Effect& e = plugin.createInstance(filter, status);
    ASSERT_EQ(status, kOfxStatOK);
    host.inject({"getPropertySet", "", kOfxStatErrMemory, 0});
    for (const char* action :
         {"OfxImageEffectActionIsIdentity", "OfxImageEffectActionGetClipPreferences",
          "OfxActionDestroyInstance"})
        EXPECT_EQ(plugin.action(action, e.handle()), kOfxStatErrMemory) << action;
    host.clearFaults();
    // The failed destroy left the instance whole.
    EXPECT_NE(instanceData(e), nullptr);
    EXPECT_EQ(plugin.destroyInstance(e), kOfxStatOK);
}

} // namespace
