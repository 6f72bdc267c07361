// The load action: the host record, the four suites fetched in order, and what is required.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bundle_fixture.h"
#include "process_facts.h"

namespace {

using corvane::host::Call;
using corvane::test::BundleTest;

// Loads the plugin against a test host and checks two things: the status it replies and the calls
// the host recorded. Suite fetches are picked out of that log as name and number pairs, so one
// comparison covers order and numbers alike. Tests that vary the host by case build a new Host and
// Plugin each time, because the log keeps growing with each call. The first test opens the bundle
// itself, as it needs a library that has seen no host record yet.
std::vector<std::pair<std::string, int>> fetches(const std::vector<Call>& calls) {
    std::vector<std::pair<std::string, int>> result;
    for (const Call& c : calls)
        if (c.function == "fetchSuite") result.emplace_back(c.name, c.number);
    return result;
}

// Compared as a whole vector, so a repeated, missing or extra fetch fails just as a swapped pair
// does.
const std::vector<std::pair<std::string, int>> allFour = {
    {"OfxPropertySuite", 1},
    {"OfxImageEffectSuite", 1},
    {"OfxParameterSuite", 1},
    {"OfxMessageSuite", 2},
};

TEST(LoadFresh, BeforeSetHostRepliesMissingHostFeature) {
    // The library must not be in the process yet, or its host record could be a stale one.
    ASSERT_FALSE(corvane::test::libraryLoaded(CORVANE_BUNDLE_PATH));
    corvane::host::Bundle bundle(CORVANE_BUNDLE_PATH);
    corvane::host::Host host;
    corvane::host::Plugin plugin(host, *bundle.plugin(0));
    EXPECT_EQ(plugin.load(), kOfxStatErrMissingHostFeature);
    // No action but load and unload runs before a successful load.
    plugin.setHost();
    EXPECT_EQ(plugin.describe(), kOfxStatErrMissingHostFeature);
    // With no host record there is nothing to call through, so both refusals must come without one
    // recorded call.
    EXPECT_TRUE(host.calls().empty());
}

using Load = BundleTest;

TEST_F(Load, FetchesTheFourSuitesInOrderFromTheHostRecord) {
    plugin.setHost();
    ASSERT_EQ(plugin.load(), kOfxStatOK);
    EXPECT_EQ(fetches(host.calls()), allFour);
    for (const Call& c : host.calls())
        EXPECT_EQ(c.handle, host.record()->host);
}

TEST_F(Load, ANullHostRecordRepliesMissingHostFeature) {
    plugin.record().setHost(nullptr);
    EXPECT_EQ(plugin.load(), kOfxStatErrMissingHostFeature);
}

TEST_F(Load, AMissingRequiredSuiteRepliesMissingHostFeatureAfterAllFourFetches) {
    for (const char* suite : {"OfxPropertySuite", "OfxImageEffectSuite", "OfxParameterSuite"}) {
        // A new host for each suite keeps the log down to one load, which the comparison with
        // allFour needs.
        corvane::host::Host lacking;
        lacking.withdraw(suite);
        corvane::host::Plugin p(lacking, *bundle.plugin(0));
        p.setHost();
        EXPECT_EQ(p.load(), kOfxStatErrMissingHostFeature) << suite;
        // A load that stopped at the first missing suite would show one fetch for
        // OfxPropertySuite, not four.
        EXPECT_EQ(fetches(lacking.calls()), allFour) << suite;
        // Nothing but load works after a failed load.
        EXPECT_EQ(p.describe(), kOfxStatErrMissingHostFeature) << suite;
    }
}

TEST_F(Load, WithoutAMessageSuiteStillLoadsAndDescribes) {
    host.withdraw("OfxMessageSuite");
    plugin.setHost();
    EXPECT_EQ(plugin.load(), kOfxStatOK);
    EXPECT_EQ(plugin.describe(), kOfxStatOK);
    EXPECT_EQ(plugin.descriptor().properties().string("OfxPropLabel"), "Talvik Corvane");
}

TEST_F(Load, AHostLackingAFunctionTheShellCallsIsRefused) {
    struct Case {
        const char* what;
        // A plain function pointer suffices because the lambdas capture nothing; their auto&
        // becomes Host&.
        void (*remove)(corvane::host::Host&);
        OfxStatus expected;
    };
    const Case cases[] = {
        {"propGetString", [](auto& h) { h.propertySuite().propGetString = nullptr; },
         kOfxStatErrMissingHostFeature},
        {"propSetIntN", [](auto& h) { h.propertySuite().propSetIntN = nullptr; },
         kOfxStatErrMissingHostFeature},
        {"getPropertySet", [](auto& h) { h.imageEffectSuite().getPropertySet = nullptr; },
         kOfxStatErrMissingHostFeature},
        {"abort", [](auto& h) { h.imageEffectSuite().abort = nullptr; },
         kOfxStatErrMissingHostFeature},
        {"paramSetValue", [](auto& h) { h.parameterSuite().paramSetValue = nullptr; },
         kOfxStatErrMissingHostFeature},
        // Optional: the shell tests these where it uses them.
        {"paramGetNumKeys", [](auto& h) { h.parameterSuite().paramGetNumKeys = nullptr; },
         kOfxStatOK},
        {"paramGetPropertySet", [](auto& h) { h.parameterSuite().paramGetPropertySet = nullptr; },
         kOfxStatOK},
        {"message", [](auto& h) { h.messageSuite().message = nullptr; }, kOfxStatOK},
        {"imageMemoryAlloc", [](auto& h) { h.imageEffectSuite().imageMemoryAlloc = nullptr; },
         kOfxStatOK},
    };
    for (const Case& c : cases) {
        corvane::host::Host lacking;
        // The entry must be cleared before load, which is where the refusal is expected.
        c.remove(lacking);
        corvane::host::Plugin p(lacking, *bundle.plugin(0));
        p.setHost();
        EXPECT_EQ(p.load(), c.expected) << c.what;
    }
}

TEST_F(Load, ASecondLoadFetchesAgain) {
    loadPlugin();
    ASSERT_EQ(plugin.load(), kOfxStatOK);
    // Four entries, not eight: this relies on loadPlugin leaving none of the first load's calls in
    // the log.
    EXPECT_EQ(fetches(host.calls()), allFour);
}

TEST_F(Load, UnloadRepliesOkAndCallsNothing) {
    loadPlugin();
    EXPECT_EQ(plugin.unload(), kOfxStatOK);
    EXPECT_TRUE(host.calls().empty());
}

} // namespace
