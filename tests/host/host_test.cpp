// The host's own record, suite fetch, faults, call recording and messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/effect.h"
#include "host/host.h"

namespace {

using corvane::host::Call;
using corvane::host::Fault;
using corvane::host::Host;
using corvane::host::Role;

// Goes through the function pointer in the record and passes the record's own host handle, the way
// a plug-in asks for a suite.
const void* fetch(Host& host, const char* suite, int version) {
    OfxHost* record = host.record();
    return record->fetchSuite(record->host, suite, version);
}

TEST(HostRecord, ServesTheFourSuitesAtTheirVersionsOnly) {
    Host host;
    // The address is compared, not just checked for null: the plug-in receives the host's own
    // table, so a test that edits that table changes what the plug-in sees.
    EXPECT_EQ(fetch(host, "OfxPropertySuite", 1), &host.propertySuite());
    EXPECT_EQ(fetch(host, "OfxImageEffectSuite", 1), &host.imageEffectSuite());
    EXPECT_EQ(fetch(host, "OfxParameterSuite", 1), &host.parameterSuite());
    // The message suite is the one served at version 2; the other three are served at version 1.
    EXPECT_EQ(fetch(host, "OfxMessageSuite", 2), &host.messageSuite());
    // Versions must match exactly. Neither a newer nor an older number falls back to the version
    // that exists.
    EXPECT_EQ(fetch(host, "OfxPropertySuite", 2), nullptr);
    EXPECT_EQ(fetch(host, "OfxParameterSuite", 0), nullptr);
    EXPECT_EQ(fetch(host, "OfxMultiThreadSuite", 1), nullptr);
}

TEST(HostRecord, WithdrawnSuitesAreNotServed) {
    Host host;
    host.withdraw("OfxMessageSuite");
    EXPECT_EQ(fetch(host, "OfxMessageSuite", 2), nullptr);
    EXPECT_NE(fetch(host, "OfxPropertySuite", 1), nullptr);
}

TEST(HostRecord, FetchOnAnotherPropertySetGetsNothing) {
    Host host;
    OfxHost* record = host.record();
    // The handle belongs to a live property set of the same host, yet it is not the one in the
    // record, so being live is not enough.
    EXPECT_EQ(record->fetchSuite(host.makePropertySet().handle(), "OfxPropertySuite", 1), nullptr);
}

TEST(HostRecord, NulledFunctionsReachThePlugIn) {
    Host host;
    // The accessor returns a reference to the table itself, so this removes one function while its
    // neighbours stay in place.
    host.parameterSuite().paramGetNumKeys = nullptr;
    const auto* served =
        static_cast<const OfxParameterSuiteV1*>(fetch(host, "OfxParameterSuite", 1));
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(served->paramGetNumKeys, nullptr);
    EXPECT_NE(served->paramGetValue, nullptr);
}

TEST(HostRecord, HostPropertiesAreReadableThroughTheSuite) {
    Host host;
    char* name = nullptr;
    ASSERT_EQ(host.propertySuite().propGetString(host.record()->host, "OfxPropName", 0, &name),
              kOfxStatOK);
    EXPECT_STREQ(name, "corvane.host");
    char* style = nullptr;
    // An absent host property is reported as unknown rather than as an empty string, so a plug-in
    // can tell that the host does not offer it.
    EXPECT_EQ(host.propertySuite().propGetString(
                  host.record()->host, "OfxImageEffectPropColourManagementStyle", 0, &style),
              kOfxStatErrUnknown);
}

TEST(HostCalls, AreRecordedInOrderWithWhatTheyAreAbout) {
    Host host;
    OfxPropertySetHandle h = host.makePropertySet().handle();
    const OfxPropertySuiteV1& suite = host.propertySuite();
    // Creating the set and taking the suite reference above leave no record, so this fetch is the
    // first of exactly three calls.
    fetch(host, "OfxParameterSuite", 1);
    suite.propSetInt(h, "a", 0, 1);
    int value = 0;
    // Property b was not set, so this read fails, but it is recorded all the same.
    suite.propGetInt(h, "b", 0, &value);
    const std::vector<Call> calls = host.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].function, "fetchSuite");
    EXPECT_EQ(calls[0].name, "OfxParameterSuite");
    // For a fetch, the recorded number is the version asked for.
    EXPECT_EQ(calls[0].number, 1);
    EXPECT_EQ(calls[1].function, "propSetInt");
    EXPECT_EQ(calls[1].name, "a");
    EXPECT_EQ(calls[1].handle, h);
    EXPECT_EQ(calls[2].function, "propGetInt");
    EXPECT_EQ(calls[2].name, "b");
    host.clearCalls();
    EXPECT_TRUE(host.calls().empty());
}

TEST(HostFaults, MatchByFunctionNameAndOccurrence) {
    struct Case {
        Fault fault;
        // Plain status numbers: 0 is success, 1 failed, 3 unknown, 5 unsupported and 8 out of
        // memory.
        std::vector<OfxStatus> expected; // for: set a, set b, get a, set a
    };
    // An empty function or name matches anything. The first row names only a, so it hits both sets
    // and the get of a but not the set of b: 3, 0, 3, 3. The third row wants the second set of a,
    // which is the fourth call: 0, 0, 0, 1.
    const Case cases[] = {
        {{"", "a", kOfxStatErrUnknown, 0}, {3, 0, 3, 3}},
        {{"propSetInt", "", kOfxStatErrUnsupported, 0}, {5, 5, 0, 5}},
        {{"propSetInt", "a", kOfxStatFailed, 2}, {0, 0, 0, 1}},
        {{"propGetInt", "a", kOfxStatErrMemory, 1}, {0, 0, 8, 0}},
    };
    for (const Case& c : cases) {
        // A new host for each row keeps match counts and stored values from carrying over.
        Host host;
        OfxPropertySetHandle h = host.makePropertySet().handle();
        const OfxPropertySuiteV1& suite = host.propertySuite();
        // Runs before the fault is injected, so the later get has a value to read and this set
        // does not count as an occurrence.
        ASSERT_EQ(suite.propSetInt(h, "a", 0, 1), kOfxStatOK);
        host.inject(c.fault);
        int value = 0;
        // Braced initialisers are evaluated from left to right, so the calls run in the order that
        // the expected statuses list them.
        const std::vector<OfxStatus> got = {
            suite.propSetInt(h, "a", 0, 2), suite.propSetInt(h, "b", 0, 2),
            suite.propGetInt(h, "a", 0, &value), suite.propSetInt(h, "a", 0, 3)};
        EXPECT_EQ(got, c.expected) << c.fault.function << " " << c.fault.name;
    }
}

TEST(HostFaults, AFaultedCallChangesNothingAndClearingRestores) {
    Host host;
    auto& set = host.makePropertySet();
    host.inject({"propSetString", "OfxPropLabel", kOfxStatErrUnknown, 0});
    EXPECT_EQ(host.propertySuite().propSetString(set.handle(), "OfxPropLabel", 0, "x"),
              kOfxStatErrUnknown);
    // The fault answers instead of the real call: the property was not even created.
    EXPECT_FALSE(set.has("OfxPropLabel"));
    host.clearFaults();
    EXPECT_EQ(host.propertySuite().propSetString(set.handle(), "OfxPropLabel", 0, "x"), kOfxStatOK);
    EXPECT_EQ(set.string("OfxPropLabel"), "x");
}

TEST(HostFaults, AFaultedFetchAnswersNull) {
    Host host;
    host.inject({"fetchSuite", "OfxImageEffectSuite", kOfxStatFailed, 0});
    // A fetch returns a pointer and has no status to give, so the injected failure shows as null.
    EXPECT_EQ(fetch(host, "OfxImageEffectSuite", 1), nullptr);
    EXPECT_NE(fetch(host, "OfxPropertySuite", 1), nullptr);
}

TEST(HostMessages, AreFormattedAndKeptPerEffect) {
    Host host;
    auto& effect = host.makeEffect(Role::instance, "OfxImageEffectContextFilter");
    void* handle = effect.handle();
    const OfxMessageSuiteV2& suite = host.messageSuite();
    ASSERT_EQ(suite.message(handle, "OfxMessageWarning", "id.one", "status %d of %s", 6, "x"),
              kOfxStatOK);
    ASSERT_EQ(suite.setPersistentMessage(handle, "OfxMessageError", "id.two", "%s", "first"),
              kOfxStatOK);
    // An effect holds one persistent message at a time; this one takes the place of the first.
    ASSERT_EQ(suite.setPersistentMessage(handle, "OfxMessageError", "id.two", "%s", "second"),
              kOfxStatOK);

    const auto posted = host.messages();
    // Three messages were sent, but the two persistent ones are kept apart from the posted list.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].handle, handle);
    EXPECT_EQ(posted[0].type, "OfxMessageWarning");
    EXPECT_EQ(posted[0].id, "id.one");
    EXPECT_EQ(posted[0].text, "status 6 of x");
    const auto persistent = host.persistent(handle);
    ASSERT_TRUE(persistent.has_value());
    EXPECT_EQ(persistent->text, "second");

    ASSERT_EQ(suite.clearPersistentMessage(handle), kOfxStatOK);
    EXPECT_FALSE(host.persistent(handle).has_value());
}

TEST(HostMessages, NeedALiveEffectHandle) {
    Host host;
    auto& set = host.makePropertySet();
    // The handle is live but names a property set, so the call is refused and nothing is posted.
    EXPECT_EQ(host.messageSuite().message(set.handle(), "OfxMessageError", "id", "x"),
              kOfxStatErrBadHandle);
    EXPECT_TRUE(host.messages().empty());
}

} // namespace
