/*
 * Reads keyed parameters back through the host's own parameter suite, the route a plug-in takes.
 * The fixture defines four parameters on one host. A test then builds a Keyframes object over that
 * host, gives it keys, and queries the suite by time or index. Keys answer for as long as that
 * object lives, and once it is destroyed the suite reports the constant values again.
 */
#include "host/keyframes.h"

#include <gtest/gtest.h>

namespace corvane::host {
namespace {

class KeyframesTest : public ::testing::Test {
protected:
    Host host;
    // Declared after host, which it is built from, so it is destroyed first.
    ParamSet set{host};
    Param* mix = nullptr;
    Param* palette = nullptr;
    Param* flat = nullptr;
    Param* note = nullptr;

    void SetUp() override {
        ASSERT_EQ(set.define("OfxParamTypeDouble", "mix", mix), kOfxStatOK);
        ASSERT_EQ(set.define("OfxParamTypeChoice", "palette", palette), kOfxStatOK);
        ASSERT_EQ(set.define("OfxParamTypeDouble", "flat", flat), kOfxStatOK);
        ASSERT_EQ(set.define("OfxParamTypeString", "note", note), kOfxStatOK);
        flat->doubles = {0.25};
        note->text = "hi";
    }
    OfxParameterSuiteV1& suite() { return host.parameterSuite(); }
    double doubleAt(Param* p, double t) {
        // The start value differs from the results the tests expect, so a call that reports
        // success without writing shows up as -1.
        double v = -1.0;
        EXPECT_EQ(suite().paramGetValueAtTime(p->handle(), t, &v), kOfxStatOK);
        return v;
    }
    int intAt(Param* p, double t) {
        int v = -1;
        EXPECT_EQ(suite().paramGetValueAtTime(p->handle(), t, &v), kOfxStatOK);
        return v;
    }
};

TEST_F(KeyframesTest, KeyedDoublesInterpolateLinearlyAndHoldOutside) {
    Keyframes keyframes(host);
    // The keys are given out of time order on purpose. At 1.5 the result is 0 + (1.5 - 1) / (3 -
    // 1) * 1 = 0.25, and outside 1 to 3 the nearest key holds.
    keyframes.set(*mix, {{3.0, {1.0}}, {1.0, {0.0}}});
    EXPECT_EQ(doubleAt(mix, 0.0), 0.0);
    EXPECT_EQ(doubleAt(mix, 1.0), 0.0);
    EXPECT_EQ(doubleAt(mix, 1.5), 0.25);
    EXPECT_EQ(doubleAt(mix, 2.0), 0.5);
    EXPECT_EQ(doubleAt(mix, 9.0), 1.0);
    // Unkeyed parameters keep their constant value, text included.
    EXPECT_EQ(doubleAt(flat, 5.0), 0.25);
    char* text = nullptr;
    EXPECT_EQ(suite().paramGetValueAtTime(note->handle(), 5.0, &text), kOfxStatOK);
    EXPECT_STREQ(text, "hi");
}

TEST_F(KeyframesTest, KeyedChoicesHoldTheEarlierKey) {
    Keyframes keyframes(host);
    // An option index must not be blended: linear interpolation at 4.9 would give 6.875, an
    // unrelated option. The change comes exactly at the later key's time.
    keyframes.set(*palette, {{1.0, {2.0}}, {5.0, {7.0}}});
    EXPECT_EQ(intAt(palette, 1.0), 2);
    EXPECT_EQ(intAt(palette, 4.9), 2);
    EXPECT_EQ(intAt(palette, 5.0), 7);
}

TEST_F(KeyframesTest, KeyCountsTimesAndIndices) {
    Keyframes keyframes(host);
    keyframes.set(*mix, {{2.0, {0.5}}, {1.0, {0.0}}, {4.0, {1.0}}});
    unsigned int count = 0;
    EXPECT_EQ(suite().paramGetNumKeys(mix->handle(), &count), kOfxStatOK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(suite().paramGetNumKeys(flat->handle(), &count), kOfxStatOK);
    EXPECT_EQ(count, 0u);
    OfxTime time = 0.0;
    // Indices count from zero in time order, not in the order given: the times are 1, 2, 4, so
    // index 1 is 2.0 and index 3 is one past the end.
    EXPECT_EQ(suite().paramGetKeyTime(mix->handle(), 1, &time), kOfxStatOK);
    EXPECT_EQ(time, 2.0);
    EXPECT_EQ(suite().paramGetKeyTime(mix->handle(), 3, &time), kOfxStatErrBadIndex);
    int index = -1;
    EXPECT_EQ(suite().paramGetKeyIndex(mix->handle(), 2.0, 0, &index), kOfxStatOK);
    EXPECT_EQ(index, 1);
    // Direction 0 needs a key at exactly that time. Directions -1 and 1 look strictly before and
    // after, so 4.0 forward and 1.0 backward fail even though each is itself a key.
    EXPECT_EQ(suite().paramGetKeyIndex(mix->handle(), 2.5, 0, &index), kOfxStatFailed);
    EXPECT_EQ(suite().paramGetKeyIndex(mix->handle(), 3.0, -1, &index), kOfxStatOK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(suite().paramGetKeyIndex(mix->handle(), 3.0, 1, &index), kOfxStatOK);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(suite().paramGetKeyIndex(mix->handle(), 4.0, 1, &index), kOfxStatFailed);
    EXPECT_EQ(suite().paramGetKeyIndex(mix->handle(), 1.0, -1, &index), kOfxStatFailed);
}

TEST_F(KeyframesTest, FaultsAndRecordingApplyAndTheHostsOwnFunctionsReturn) {
    {
        Keyframes keyframes(host);
        EXPECT_THROW(Keyframes second(host), std::logic_error);
        keyframes.set(*mix, {{1.0, {0.5}}});
        // Empties the record so that the front entry checked below is the suite call made here.
        host.clearCalls();
        host.inject(Fault{"paramGetValueAtTime", "mix", kOfxStatErrValue, 0});
        double v = 0.0;
        EXPECT_EQ(suite().paramGetValueAtTime(mix->handle(), 1.0, &v), kOfxStatErrValue);
        host.clearFaults();
        ASSERT_FALSE(host.calls().empty());
        EXPECT_EQ(host.calls().front().function, "paramGetValueAtTime");
        EXPECT_EQ(host.calls().front().name, "mix");
        // Refused in turn: two keys at one time, two values for a one-value parameter, and keys on
        // a string.
        EXPECT_THROW(keyframes.set(*mix, {{1.0, {0.5}}, {1.0, {0.6}}}), std::invalid_argument);
        EXPECT_THROW(keyframes.set(*mix, {{1.0, {0.5, 0.6}}}), std::invalid_argument);
        EXPECT_THROW(keyframes.set(*note, {{1.0, {0.0}}}), std::invalid_argument);
    }
    // Starts at 9 so that the zero must have been written by the call.
    unsigned int count = 9;
    EXPECT_EQ(suite().paramGetNumKeys(mix->handle(), &count), kOfxStatOK);
    EXPECT_EQ(count, 0u);
    mix->doubles = {0.75};
    EXPECT_EQ(doubleAt(mix, 1.0), 0.75);
}

} // namespace
} // namespace corvane::host
