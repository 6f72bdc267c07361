// Parameter reading, driven through the entry of the shell library linked into this test (the
// same code as the bundle's), so that the `Params` it returns can be looked at directly.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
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

// Each test gets its own host, loaded plugin and live instance. Tests change values, keys or
// faults on the host side, then call readParams through the helpers below.
class ReadParams : public ::testing::Test {
protected:
    void SetUp() override {
        // The host has to be set before the load action, because OpenFX lets a plugin receive its
        // host ahead of other actions. Describing the context in turn precedes creating an
        // instance in it.
        plugin.setHost();
        ASSERT_EQ(plugin.load(), kOfxStatOK);
        ASSERT_EQ(plugin.describeInContext(filter), kOfxStatOK);
        // Starts as a failure, so the check below passes only if createInstance writes success
        // into it.
        OfxStatus status = kOfxStatFailed;
        effect = &plugin.createInstance(filter, status);
        ASSERT_EQ(status, kOfxStatOK);
    }
    void TearDown() override {
        // A fault that a test left injected could otherwise make the destroy action fail and be
        // reported here.
        host.clearFaults();
        EXPECT_EQ(plugin.action("OfxActionDestroyInstance", effect->handle()), kOfxStatOK);
    }

    // Calls readParams directly rather than through a plugin action, so a StatusError reaches the
    // test as an exception.
    Params read(double time = 0.0) {
        return corvane::shell::readParams(corvane::shell::instance(effect->handle()), time);
    }
    // The status readParams throws, or 0.
    OfxStatus readStatus(double time = 0.0) {
        // Only StatusError is turned into a status. Another exception type passes through and
        // fails the test.
        try {
            read(time);
        } catch (const StatusError& e) {
            return e.status;
        }
        return kOfxStatOK;
    }
    corvane::host::Param& param(const char* name) { return effect->params().at(name); }
    // Replaces the parameter's keys on the host side; an empty list removes them. The instance's
    // own record of whether the threshold is animated stays as it was until a refresh action.
    void key(const char* name, std::vector<corvane::host::Key> keys) {
        keyframes.set(param(name), std::move(keys));
    }
    // What the host does after an edit: the end-of-change action.
    void endChange() {
        ASSERT_EQ(plugin.action("OfxActionEndInstanceChanged", effect->handle()), kOfxStatOK);
    }

    // Declaration order matters: plugin is built from host and record, and keyframes from host, so
    // those must be constructed first.
    corvane::host::Host host;
    OfxPlugin record = corvane::shell::plugin;
    corvane::host::Plugin plugin{host, record};
    corvane::host::Keyframes keyframes{host};
    corvane::host::Effect* effect = nullptr;
};

// Every parameter but the groups and the page is cached under its exact name, with its own
// handle; any other name is a bad handle.
TEST_F(ReadParams, TheInstanceFindsEachParameterByItsExactName) {
    const corvane::shell::Instance& inst = corvane::shell::instance(effect->handle());
    const char* cached[] = {
        "strength",       "atmosphere",      "size",        "threshold", "range",
        "cores",          "grade",           "mix",         "split",     "shoulder",
        "shadows",        "lightTint",       "skinProtect", "palette",   "emitters",
        "view",           "boundary",        "bars",        "space",     "processing",
        "encodingStatus", "refreshEncoding", "details"};
    // The size check catches an extra entry in the cache, which the loop over the expected names
    // would not notice.
    EXPECT_EQ(inst.paramHandles.size(), std::size(cached));
    for (const char* name : cached)
        EXPECT_EQ(inst.at(name), param(name).handle()) << name;
    // "Strength" differs from a cached name only in case, so the lookup must be case sensitive.
    // The empty name is refused in the same way.
    for (const char* name : {"Strength", "look", "finish", "advanced", "controls", ""}) {
        // Starts as success, so a lookup that returns without throwing fails the comparison.
        OfxStatus status = kOfxStatOK;
        try {
            inst.at(name);
        } catch (const StatusError& e) {
            status = e.status;
        }
        EXPECT_EQ(status, kOfxStatErrBadHandle) << name;
    }
}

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

// Out-of-range input is handled by kind. Size 9.0 is clamped to 4.0 and skinProtect -1.0 to 0.0,
// while a NaN grade becomes its default 0.6. The switch bars turns -3 into 1 instead of throwing.
// Atmosphere and emitters are left alone and must keep their defaults.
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

// A distinct in-range value for every parameter, so that a value read into another field (two
// parameters with equal defaults, say) shows.
TEST_F(ReadParams, EveryParameterFeedsItsOwnField) {
    // Threshold is negative on purpose here: -1.5 must come back unclamped, so its range reaches
    // below zero.
    const std::pair<const char*, double> reals[] = {
        {"strength", 3.5},     {"atmosphere", 0.11}, {"size", 2.25},    {"threshold", -1.5},
        {"range", 0.21},       {"cores", 0.31},      {"grade", 0.41},   {"mix", 0.51},
        {"split", 0.61},       {"shoulder", 0.71},   {"shadows", 0.81}, {"lightTint", 0.91},
        {"skinProtect", 0.05},
    };
    for (const auto& [name, value] : reals)
        param(name).doubles = {value};
    const std::pair<const char*, int> codes[] = {
        {"palette", 13}, {"emitters", 1}, {"view", 4}, {"boundary", 1}, {"bars", 1}, {"space", 5},
    };
    for (const auto& [name, value] : codes)
        param(name).ints = {value};
    const Params p = read();
    EXPECT_EQ(p.strength, 3.5f);
    EXPECT_EQ(p.atmosphere, 0.11f);
    EXPECT_EQ(p.size, 2.25f);
    EXPECT_EQ(p.threshold, -1.5f);
    EXPECT_EQ(p.range, 0.21f);
    EXPECT_EQ(p.cores, 0.31f);
    EXPECT_EQ(p.grade, 0.41f);
    EXPECT_EQ(p.mix, 0.51f);
    EXPECT_EQ(p.split, 0.61f);
    EXPECT_EQ(p.shoulder, 0.71f);
    EXPECT_EQ(p.shadows, 0.81f);
    EXPECT_EQ(p.lightTint, 0.91f);
    EXPECT_EQ(p.skinProtect, 0.05f);
    EXPECT_EQ(p.palette, 13);
    EXPECT_EQ(p.emitters, 1);
    EXPECT_EQ(p.view, 4);
    EXPECT_EQ(p.boundary, 1);
    EXPECT_EQ(p.bars, 1);
    EXPECT_EQ(p.space, 5);
    EXPECT_EQ(p.premultiplied, 0);
    EXPECT_EQ(p.thresholdSet, 1);
}

// The thirteen doubles in table order, then the six codes; nothing else is read.
TEST_F(ReadParams, ReadsEachValueOnceInOrderAtTheTime) {
    // Drops the calls recorded while the instance was set up, leaving only those of the read.
    host.clearCalls();
    read(7.0);
    std::vector<std::string> names;
    // The prefix also matches paramGetNumKeys, so the comparison proves that reading does not
    // count keys. The animation state comes from the instance instead.
    for (const auto& call : host.calls())
        if (call.function.rfind("paramGet", 0) == 0)
            names.push_back(call.function + " " + call.name);
    std::vector<std::string> expected;
    for (const char* name :
         {"strength", "atmosphere", "size", "threshold", "range", "cores", "grade", "mix", "split",
          "shoulder", "shadows", "lightTint", "skinProtect", "palette", "emitters", "view",
          "boundary", "bars", "space"})
        expected.push_back(std::string("paramGetValueAtTime ") + name);
    EXPECT_EQ(names, expected);
}

// Doubles beyond the float range narrow to infinities, which sanitising replaces by the
// defaults.
TEST_F(ReadParams, HugeValuesFallBackToTheDefaults) {
    param("strength").doubles = {1e300};
    param("size").doubles = {-1e300};
    param("mix").doubles = {std::numeric_limits<double>::infinity()};
    // Cores defaults to 0.5, so the expected 1.0 can only come from clamping. Size at -1e300
    // likewise becomes its default 1.0, not its lower bound.
    param("cores").doubles = {3.4e38}; // within the float range: clamped, not replaced
    const Params p = read();
    EXPECT_EQ(p.strength, 1.0f);
    EXPECT_EQ(p.size, 1.0f);
    EXPECT_EQ(p.mix, 1.0f);
    EXPECT_EQ(p.cores, 1.0f);
}

TEST_F(ReadParams, ValuesAreReadAtTheRequestedTime) {
    // Between the keys the value is linear: at 2.5 it is 2.0 * 2.5 / 10 = 0.5. Past the last key
    // it holds at 2.0.
    key("strength", {{0.0, {0.0}}, {10.0, {2.0}}});
    EXPECT_EQ(read(2.5).strength, 0.5f);
    EXPECT_EQ(read(10.0).strength, 2.0f);
    EXPECT_EQ(read(20.0).strength, 2.0f);
}

// Both codes must come back unchanged; a fallback to the default would show as 0.
TEST_F(ReadParams, AutoSurvivesSanitising) {
    param("space").ints = {7};
    EXPECT_EQ(read().space, 7);
    param("space").ints = {6};
    EXPECT_EQ(read().space, 6);
}

// Bad choice codes throw, unlike out-of-range doubles, which are clamped. The last read, with 0,
// shows that an earlier failure leaves nothing behind.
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
    // Near 1.75 adjacent floats are about 1.2e-7 apart, so 1.75 + 1e-9 rounds to 1.75f and only a
    // comparison in double sees the move. NaN compares unequal to everything and so counts as set.
    const Case cases[] = {
        {"default", 1.75, 0},
        {"a hair above", 1.7500001, 1},
        {"a hair below", 1.7499999, 1},
        // Narrows to the float 1.75, but the double read is what is compared.
        {"below float precision", 1.75 + 1e-9, 1},
        {"moved", 3.0, 1},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const Case& c : cases) {
        param("threshold").doubles = {c.value};
        const Params p = read();
        EXPECT_EQ(p.thresholdSet, c.expected) << c.label;
        // The flag and the value are settled separately: NaN sets the flag, yet the stored
        // threshold is replaced by a finite number.
        EXPECT_TRUE(std::isfinite(p.threshold)) << c.label;
    }
}

// The instance learns of keys at its refreshes (here the end of a change).
TEST_F(ReadParams, ThresholdSetWhenKeyedEvenAtItsDefault) {
    // Both keys hold the default, so the value at 25 is still 1.75 and the flag can only come from
    // the animation.
    key("threshold", {{0.0, {1.75}}, {50.0, {1.75}}});
    endChange();
    const Params p = read(25.0);
    EXPECT_EQ(p.threshold, 1.75f);
    EXPECT_EQ(p.thresholdSet, 1);
}

TEST_F(ReadParams, TheAnimationFlagFollowsTheKeysAtEachRefresh) {
    // A single key is enough to count as animated, even though the value never changes.
    key("threshold", {{0.0, {1.75}}});
    // Not yet refreshed: the instance still knows the threshold as unanimated.
    EXPECT_EQ(read().thresholdSet, 0);
    ASSERT_EQ(plugin.action("OfxActionSyncPrivateData", effect->handle()), kOfxStatOK);
    EXPECT_EQ(read().thresholdSet, 1);
    // Removing the keys needs a refresh too, here through a different action, before the flag
    // drops.
    key("threshold", {});
    ASSERT_EQ(plugin.action("OfxActionBeginInstanceEdit", effect->handle()), kOfxStatOK);
    EXPECT_EQ(read().thresholdSet, 0);
}

TEST_F(ReadParams, AHostWithoutKeyCountsNeverAnimatesTheThreshold) {
    key("threshold", {{0.0, {1.75}}});
    endChange();
    // Establishes the flag as 1 first, so the later 0 shows that a refresh without a key count
    // clears it rather than keeping the old state.
    ASSERT_EQ(read().thresholdSet, 1);
    const auto numKeys = host.parameterSuite().paramGetNumKeys;
    host.parameterSuite().paramGetNumKeys = nullptr;
    endChange();
    EXPECT_EQ(read().thresholdSet, 0);
    // With the function restored, the next refresh reaches the injected failure instead of the
    // null pointer. The key is still there, and the end-of-change action must succeed in both
    // cases.
    host.parameterSuite().paramGetNumKeys = numKeys;
    host.inject({"paramGetNumKeys", "threshold", kOfxStatFailed, 0});
    endChange();
    EXPECT_EQ(read().thresholdSet, 0);
}

TEST_F(ReadParams, AFailedReadThrowsTheHostsStatus) {
    // skinProtect is the last double read and space the last code, so both groups are covered. Two
    // different statuses show that the host's own one is passed on.
    host.inject({"paramGetValueAtTime", "skinProtect", kOfxStatErrBadHandle, 0});
    EXPECT_EQ(readStatus(), kOfxStatErrBadHandle);
    // Otherwise the skinProtect fault would throw first and the read would never get as far as
    // space.
    host.clearFaults();
    host.inject({"paramGetValueAtTime", "space", kOfxStatErrMemory, 0});
    EXPECT_EQ(readStatus(), kOfxStatErrMemory);
}

} // namespace
