// Parameter reading, driven through the entry of the shell library linked into this test (the
// same code as the bundle's), so that the `Params` it returns can be looked at directly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "host/effect.h"
#include "host/host.h"
#include "host/keyframes.h"
#include "host/plugin.h"
#include "look/params.h"
#include "shell/entry.h"
#include "shell/instance.h"
#include "shell/read_params.h"
#include "shell/status_error.h"

namespace {

using corvane::Params;
using corvane::shell::StatusError;

constexpr const char* filter = "OfxImageEffectContextFilter";

class ReadParams : public ::testing::Test {
protected:
    void SetUp() override {
        plugin.setHost();
        ASSERT_EQ(plugin.load(), kOfxStatOK);
        ASSERT_EQ(plugin.describeInContext(filter), kOfxStatOK);
        OfxStatus status = kOfxStatFailed;
        effect = &plugin.createInstance(filter, status);
        ASSERT_EQ(status, kOfxStatOK);
    }
    void TearDown() override {
        host.clearFaults();
        EXPECT_EQ(plugin.action("OfxActionDestroyInstance", effect->handle()), kOfxStatOK);
    }

    Params read(double time = 0.0) {
        return corvane::shell::readParams(corvane::shell::instance(effect->handle()), time);
    }
    // The status readParams throws, or 0.
    OfxStatus readStatus(double time = 0.0) {
        try {
            read(time);
        } catch (const StatusError& e) {
            return e.status;
        }
        return kOfxStatOK;
    }
    corvane::host::Param& param(const char* name) { return effect->params().at(name); }
    void key(const char* name, std::vector<corvane::host::Key> keys) {
        keyframes.set(param(name), std::move(keys));
    }
    // What the host does after an edit: the end-of-change action.
    void endChange() {
        ASSERT_EQ(plugin.action("OfxActionEndInstanceChanged", effect->handle()), kOfxStatOK);
    }

    corvane::host::Host host;
    OfxPlugin record = corvane::shell::plugin;
    corvane::host::Plugin plugin{host, record};
    corvane::host::Keyframes keyframes{host};
    corvane::host::Effect* effect = nullptr;
};

TEST_F(ReadParams, AFreshInstanceReadsTheDefaults) {
    const Params p = read();
    EXPECT_EQ(p.palette, 0);
    EXPECT_EQ(p.emitters, 2);
    EXPECT_EQ(p.view, 0);
    EXPECT_EQ(p.boundary, 0);
    EXPECT_EQ(p.bars, 0);
    EXPECT_EQ(p.space, 0);
    EXPECT_EQ(p.premultiplied, 0);
    EXPECT_EQ(p.strength, 1.0f);
    EXPECT_EQ(p.atmosphere, 0.5f);
    EXPECT_EQ(p.size, 1.0f);
    EXPECT_EQ(p.range, 0.5f);
    EXPECT_EQ(p.cores, 0.5f);
    EXPECT_EQ(p.grade, 0.6f);
    EXPECT_EQ(p.mix, 1.0f);
    EXPECT_EQ(p.shoulder, 0.8f);
    EXPECT_EQ(p.shadows, 0.3f);
    EXPECT_EQ(p.lightTint, 0.6f);
    EXPECT_EQ(p.skinProtect, 0.5f);
    EXPECT_EQ(p.split, 0.5f);
    EXPECT_EQ(p.threshold, 1.75f);
    EXPECT_EQ(p.thresholdSet, 0);
}

TEST_F(ReadParams, EachValueLandsInItsOwnFieldSanitised) {
    param("strength").doubles = {2.5};
    param("size").doubles = {9.0};
    param("grade").doubles = {std::numeric_limits<double>::quiet_NaN()};
    param("split").doubles = {0.25};
    param("skinProtect").doubles = {-1.0};
    param("palette").ints = {9};
    param("view").ints = {3};
    param("boundary").ints = {1};
    param("bars").ints = {-3};
    const Params p = read();
    EXPECT_EQ(p.strength, 2.5f);
    EXPECT_EQ(p.size, 4.0f);
    EXPECT_EQ(p.grade, 0.6f);
    EXPECT_EQ(p.split, 0.25f);
    EXPECT_EQ(p.skinProtect, 0.0f);
    EXPECT_EQ(p.atmosphere, 0.5f);
    EXPECT_EQ(p.palette, 9);
    EXPECT_EQ(p.view, 3);
    EXPECT_EQ(p.boundary, 1);
    EXPECT_EQ(p.bars, 1);
    EXPECT_EQ(p.emitters, 2);
}

// Doubles beyond the float range narrow to infinities, which sanitising replaces by the
// defaults.
TEST_F(ReadParams, HugeValuesFallBackToTheDefaults) {
    param("strength").doubles = {1e300};
    param("size").doubles = {-1e300};
    param("mix").doubles = {std::numeric_limits<double>::infinity()};
    param("cores").doubles = {3.4e38}; // within the float range: clamped, not replaced
    const Params p = read();
    EXPECT_EQ(p.strength, 1.0f);
    EXPECT_EQ(p.size, 1.0f);
    EXPECT_EQ(p.mix, 1.0f);
    EXPECT_EQ(p.cores, 1.0f);
}

TEST_F(ReadParams, ValuesAreReadAtTheRequestedTime) {
    key("strength", {{0.0, {0.0}}, {10.0, {2.0}}});
    EXPECT_EQ(read(2.5).strength, 0.5f);
    EXPECT_EQ(read(10.0).strength, 2.0f);
    EXPECT_EQ(read(20.0).strength, 2.0f);
}

TEST_F(ReadParams, AutoSurvivesSanitising) {
    param("space").ints = {7};
    EXPECT_EQ(read().space, 7);
    param("space").ints = {6};
    EXPECT_EQ(read().space, 6);
}

TEST_F(ReadParams, ChoicesOutsideTheirOptionsThrowBadValue) {
    param("palette").ints = {15};
    EXPECT_EQ(readStatus(), kOfxStatErrValue);
    param("palette").ints = {-1};
    EXPECT_EQ(readStatus(), kOfxStatErrValue);
    param("palette").ints = {0};
    EXPECT_EQ(readStatus(), kOfxStatOK);
}

TEST_F(ReadParams, ThresholdSetWhenMovedFromItsDefault) {
    struct Case {
        const char* label;
        double value;
        int expected;
    };
    const Case cases[] = {
        {"default", 1.75, 0},
        {"a hair above", 1.7500001, 1},
        {"a hair below", 1.7499999, 1},
        {"moved", 3.0, 1},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const Case& c : cases) {
        param("threshold").doubles = {c.value};
        const Params p = read();
        EXPECT_EQ(p.thresholdSet, c.expected) << c.label;
        EXPECT_TRUE(std::isfinite(p.threshold)) << c.label;
    }
}

// The instance learns of keys at its refreshes (here the end of a change).
TEST_F(ReadParams, ThresholdSetWhenKeyedEvenAtItsDefault) {
    key("threshold", {{0.0, {1.75}}, {50.0, {1.75}}});
    endChange();
    const Params p = read(25.0);
    EXPECT_EQ(p.threshold, 1.75f);
    EXPECT_EQ(p.thresholdSet, 1);
}

TEST_F(ReadParams, TheAnimationFlagFollowsTheKeysAtEachRefresh) {
    key("threshold", {{0.0, {1.75}}});
    // Not yet refreshed: the instance still knows the threshold as unanimated.
    EXPECT_EQ(read().thresholdSet, 0);
    ASSERT_EQ(plugin.action("OfxActionSyncPrivateData", effect->handle()), kOfxStatOK);
    EXPECT_EQ(read().thresholdSet, 1);
    key("threshold", {});
    ASSERT_EQ(plugin.action("OfxActionBeginInstanceEdit", effect->handle()), kOfxStatOK);
    EXPECT_EQ(read().thresholdSet, 0);
}

TEST_F(ReadParams, AHostWithoutKeyCountsNeverAnimatesTheThreshold) {
    key("threshold", {{0.0, {1.75}}});
    endChange();
    ASSERT_EQ(read().thresholdSet, 1);
    const auto numKeys = host.parameterSuite().paramGetNumKeys;
    host.parameterSuite().paramGetNumKeys = nullptr;
    endChange();
    EXPECT_EQ(read().thresholdSet, 0);
    host.parameterSuite().paramGetNumKeys = numKeys;
    host.inject({"paramGetNumKeys", "threshold", kOfxStatFailed, 0});
    endChange();
    EXPECT_EQ(read().thresholdSet, 0);
}

TEST_F(ReadParams, AFailedReadThrowsTheHostsStatus) {
    host.inject({"paramGetValueAtTime", "skinProtect", kOfxStatErrBadHandle, 0});
    EXPECT_EQ(readStatus(), kOfxStatErrBadHandle);
    host.clearFaults();
    host.inject({"paramGetValueAtTime", "space", kOfxStatErrMemory, 0});
    EXPECT_EQ(readStatus(), kOfxStatErrMemory);
}

} // namespace
