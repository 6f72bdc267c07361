// Property sets through the property suite, as a plug-in sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/host.h"
#include "host/property_set.h"

namespace {

using corvane::host::Host;
using corvane::host::PropertySet;

class PropertySuite : public ::testing::Test {
protected:
    // Must stay the first member: the set, its handle and the suite below are all obtained from
    // the host as the fixture is built.
    Host host;
    PropertySet& set = host.makePropertySet();
    OfxPropertySetHandle h = set.handle();
    const OfxPropertySuiteV1& suite = host.propertySuite();
};

TEST_F(PropertySuite, EachTypeRoundTripsAtIndexZero) {
    int marker = 0;
    ASSERT_EQ(suite.propSetString(h, "s", 0, "text"), kOfxStatOK);
    ASSERT_EQ(suite.propSetInt(h, "i", 0, -7), kOfxStatOK);
    ASSERT_EQ(suite.propSetDouble(h, "d", 0, 0.25), kOfxStatOK);
    // Only the address is stored, and the read below must return that same address.
    ASSERT_EQ(suite.propSetPointer(h, "p", 0, &marker), kOfxStatOK);

    char* s = nullptr;
    int i = 0;
    double d = 0.0;
    void* p = nullptr;
    ASSERT_EQ(suite.propGetString(h, "s", 0, &s), kOfxStatOK);
    ASSERT_EQ(suite.propGetInt(h, "i", 0, &i), kOfxStatOK);
    ASSERT_EQ(suite.propGetDouble(h, "d", 0, &d), kOfxStatOK);
    ASSERT_EQ(suite.propGetPointer(h, "p", 0, &p), kOfxStatOK);
    EXPECT_STREQ(s, "text");
    EXPECT_EQ(i, -7);
    EXPECT_EQ(d, 0.25);
    EXPECT_EQ(p, &marker);
}

TEST_F(PropertySuite, UnknownPropertyAnswersThreeAndLeavesTheOutputAlone) {
    // The starting values 42, null and 9 are markers: if a failed call wrote to its output, the
    // checks at the end would see them changed.
    int i = 42;
    char* s = nullptr;
    int dimension = 9;
    EXPECT_EQ(suite.propGetInt(h, "OfxPropLabel", 0, &i), kOfxStatErrUnknown);
    EXPECT_EQ(suite.propGetString(h, "OfxPropLabel", 0, &s), kOfxStatErrUnknown);
    EXPECT_EQ(suite.propGetDimension(h, "OfxPropLabel", &dimension), kOfxStatErrUnknown);
    // Resetting a property that does not exist fails too, rather than creating it.
    EXPECT_EQ(suite.propReset(h, "OfxPropLabel"), kOfxStatErrUnknown);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(dimension, 9);
}

TEST_F(PropertySuite, IndexedSetsGrowOneAtATimeAndReadBackInOrder) {
    ASSERT_EQ(suite.propSetString(h, "list", 0, "a"), kOfxStatOK);
    ASSERT_EQ(suite.propSetString(h, "list", 1, "b"), kOfxStatOK);
    // A set may overwrite an existing index or append at the current length. With two values,
    // index 2 would append, but 3 would leave a gap and is refused.
    EXPECT_EQ(suite.propSetString(h, "list", 3, "d"), kOfxStatErrBadIndex);
    EXPECT_EQ(suite.propSetString(h, "list", -1, "z"), kOfxStatErrBadIndex);
    // Overwrites in place, so the dimension below is still 2.
    ASSERT_EQ(suite.propSetString(h, "list", 0, "A"), kOfxStatOK);

    int dimension = 0;
    ASSERT_EQ(suite.propGetDimension(h, "list", &dimension), kOfxStatOK);
    EXPECT_EQ(dimension, 2);
    char* both[2] = {nullptr, nullptr};
    ASSERT_EQ(suite.propGetStringN(h, "list", 2, both), kOfxStatOK);
    EXPECT_STREQ(both[0], "A");
    EXPECT_STREQ(both[1], "b");
    char* third = nullptr;
    EXPECT_EQ(suite.propGetString(h, "list", 2, &third), kOfxStatErrBadIndex);
    char* three[3] = {};
    // Asking for three of two values fails as a whole instead of counting as a short read.
    EXPECT_EQ(suite.propGetStringN(h, "list", 3, three), kOfxStatErrBadIndex);
}

TEST_F(PropertySuite, SetNReplacesTheWholeValue) {
    const int first[] = {1, 2, 3, 4};
    const int second[] = {7, 8};
    ASSERT_EQ(suite.propSetIntN(h, "v", 4, first), kOfxStatOK);
    // Shorter than the value it replaces: the result is 7, 8 and not 7, 8, 3, 4.
    ASSERT_EQ(suite.propSetIntN(h, "v", 2, second), kOfxStatOK);
    EXPECT_EQ(set.ints("v"), (std::vector<int>{7, 8}));
    const double reals[] = {0.5, 1.5, 2.5};
    ASSERT_EQ(suite.propSetDoubleN(h, "r", 3, reals), kOfxStatOK);
    double out[3] = {};
    ASSERT_EQ(suite.propGetDoubleN(h, "r", 3, out), kOfxStatOK);
    EXPECT_EQ(out[2], 2.5);
    const char* names[] = {"x", "y"};
    ASSERT_EQ(suite.propSetStringN(h, "n", 2, names), kOfxStatOK);
    EXPECT_EQ(set.strings("n"), (std::vector<std::string>{"x", "y"}));
}

TEST_F(PropertySuite, TypeIsFixedByTheFirstSet) {
    ASSERT_EQ(suite.propSetInt(h, "flag", 0, 1), kOfxStatOK);
    // The first set made this an int property, so even 1.0, which an int could hold, is refused.
    EXPECT_EQ(suite.propSetDouble(h, "flag", 0, 1.0), kOfxStatErrValue);
    EXPECT_EQ(suite.propSetString(h, "flag", 0, "1"), kOfxStatErrValue);
    double d = -1.0;
    // Reads are checked against the type as well, and a refused read leaves the output at -1.
    EXPECT_EQ(suite.propGetDouble(h, "flag", 0, &d), kOfxStatErrValue);
    EXPECT_EQ(d, -1.0);
    // The refused writes did not disturb the stored int.
    EXPECT_EQ(set.integer("flag"), 1);
}

TEST_F(PropertySuite, StringsAreCopiedAndStayValidUntilChanged) {
    char buffer[] = "first";
    ASSERT_EQ(suite.propSetString(h, "s", 0, buffer), kOfxStatOK);
    // Overwrites the caller's buffer, so the stored text can survive only as a copy. Both words
    // have five letters, so the new one fits.
    std::strcpy(buffer, "other");
    char* stored = nullptr;
    ASSERT_EQ(suite.propGetString(h, "s", 0, &stored), kOfxStatOK);
    EXPECT_STREQ(stored, "first");
    // Adding another property must not move or free the text that a plug-in may still be pointing
    // at.
    ASSERT_EQ(suite.propSetInt(h, "unrelated", 0, 3), kOfxStatOK);
    EXPECT_STREQ(stored, "first");
}

TEST_F(PropertySuite, ResetRestoresTheDeclaredValue) {
    // Declaring sets both the current value and the one that a reset returns to: 1 becomes 0
    // through the suite, then 1 again.
    set.declare("OfxImageEffectPropSupportsTiles", 1);
    ASSERT_EQ(suite.propSetInt(h, "OfxImageEffectPropSupportsTiles", 0, 0), kOfxStatOK);
    ASSERT_EQ(suite.propReset(h, "OfxImageEffectPropSupportsTiles"), kOfxStatOK);
    EXPECT_EQ(set.integer("OfxImageEffectPropSupportsTiles"), 1);
}

TEST_F(PropertySuite, HandlesThatAreNotLivePropertySetsAnswerNine) {
    int i = 0;
    EXPECT_EQ(suite.propGetInt(nullptr, "x", 0, &i), kOfxStatErrBadHandle);
    auto& effect = host.makeEffect(corvane::host::Role::descriptor, "");
    // An effect handle is a different opaque type, so a cast is needed to pass it here. The object
    // is live but of the wrong kind, which the host has to notice.
    auto* wrongKind = reinterpret_cast<OfxPropertySetHandle>(effect.handle());
    EXPECT_EQ(suite.propSetInt(wrongKind, "x", 0, 1), kOfxStatErrBadHandle);
    OfxPropertySetHandle stale = nullptr;
    {
        // The inner scope destroys this host together with its property set, leaving a handle
        // whose object is gone.
        Host other;
        stale = other.makePropertySet().handle();
    }
    // The dangling handle is answered with a status, like the null one and the one of the wrong
    // kind.
    EXPECT_EQ(suite.propSetInt(stale, "x", 0, 1), kOfxStatErrBadHandle);
}

} // namespace
