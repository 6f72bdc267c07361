// Identity, regions, clip preferences and the output colourspace through the real bundle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effect_fixture.h"

namespace {

using corvane::host::PropertySet;
using corvane::test::StderrCapture;
using Doubles = std::vector<double>;
using Strings = std::vector<std::string>;

// Asks the plugin whether a render would only copy the source. Tests set parameters first and then
// call ask(). A kOfxStatOK reply names the clip and time to pass through, while
// kOfxStatReplyDefault asks for a real render and leaves the answer empty.
class Identity : public corvane::test::EffectTest {
protected:
    // The identity reply at `time`, with the answer left in `out`.
    OfxStatus ask(double time) {
        // A new set for each question, so that names() shows what this reply wrote and nothing
        // left by an earlier one.
        out = &host.makePropertySet();
        return act("OfxImageEffectActionIsIdentity", &timeArgs(time), out);
    }
    // Null until the first ask(), and afterwards the answer to the latest one only.
    PropertySet* out = nullptr;
};

TEST_F(Identity, ZeroMixPassesTheSourceOfTheSameTime) {
    setDouble("mix", 0.0);
    ASSERT_EQ(ask(12.5), kOfxStatOK);
    EXPECT_EQ(out->strings("OfxPropName"), Strings{"Source"});
    EXPECT_EQ(out->doubles("OfxPropTime"), Doubles{12.5});
    // The full list of names is compared, so an extra property in the reply fails the test too.
    EXPECT_EQ(out->names(), (Strings{"OfxPropName", "OfxPropTime"}));
}

// Parameter states and the reply, judged on the sanitised values the render would use.
TEST_F(Identity, FollowsTheSanitisedParameters) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* label;
        double mix, strength, grade;
        int view;
        OfxStatus reply;
    };
    // Mix 0 is an identity only in views 0 and 1, since the other views show something other than
    // the source. With a full mix, strength and grade must both be exactly 0: a grade of 0.01 or a
    // mix of 1e-9 already needs a render.
    const Case cases[] = {
        {"defaults", 1.0, 1.0, 0.6, 0, kOfxStatReplyDefault},
        {"mix 0", 0.0, 1.0, 0.6, 0, kOfxStatOK},
        {"mix 0, Compare", 0.0, 1.0, 0.6, 1, kOfxStatOK},
        {"mix 0, Light sources", 0.0, 1.0, 0.6, 2, kOfxStatReplyDefault},
        {"mix 0, Added light", 0.0, 1.0, 0.6, 3, kOfxStatReplyDefault},
        {"mix 0, Scene grade only", 0.0, 1.0, 0.6, 4, kOfxStatReplyDefault},
        {"no light, no grade", 1.0, 0.0, 0.0, 0, kOfxStatOK},
        {"no light, a little grade", 1.0, 0.0, 0.01, 0, kOfxStatReplyDefault},
        {"negative mix clamps to 0", -0.5, 1.0, 0.6, 0, kOfxStatOK},
        {"tiny mix", 1e-9, 1.0, 0.6, 0, kOfxStatReplyDefault},
        {"NaN mix becomes 1", nan, 1.0, 0.6, 0, kOfxStatReplyDefault},
        {"NaN mix, no light, no grade", nan, 0.0, 0.0, 0, kOfxStatOK},
    };
    for (const Case& c : cases) {
        // All four parameters are set in each pass, so no row inherits a value from the row before
        // it.
        setDouble("mix", c.mix);
        setDouble("strength", c.strength);
        setDouble("grade", c.grade);
        setInt("view", c.view);
        const OfxStatus reply = ask(3.0);
        EXPECT_EQ(reply, c.reply) << c.label;
        if (reply == kOfxStatReplyDefault) {
            EXPECT_TRUE(out->names().empty()) << c.label;
        }
    }
}

TEST_F(Identity, AKeyedMixIsAnIdentityOnlyWhereItIsZero) {
    // The mix is 0 up to the key at time 0 and leaves it right after, so 0.0 is an identity and
    // 0.001 is not.
    key("mix", {{0.0, 0.0}, {10.0, 1.0}});
    EXPECT_EQ(ask(-4.0), kOfxStatOK); // before the first key, its value holds
    EXPECT_EQ(out->doubles("OfxPropTime"), Doubles{-4.0});
    EXPECT_EQ(ask(0.0), kOfxStatOK);
    EXPECT_EQ(ask(0.001), kOfxStatReplyDefault);
    EXPECT_EQ(ask(5.0), kOfxStatReplyDefault);
    EXPECT_EQ(ask(10.0), kOfxStatReplyDefault);
}

TEST_F(Identity, AHostThatOmitsTheTimeGetsTimeZero) {
    // This curve is 0 at time 0, so the empty arguments give an identity, and the answer must name
    // 0.0 as its time.
    key("mix", {{0.0, 0.0}, {10.0, 1.0}});
    auto& empty = host.makePropertySet();
    auto& answer = host.makePropertySet();
    ASSERT_EQ(act("OfxImageEffectActionIsIdentity", &empty, &answer), kOfxStatOK);
    EXPECT_EQ(answer.doubles("OfxPropTime"), Doubles{0.0});

    // The opposite curve is 1 at time 0. The same empty arguments now give the default reply,
    // which shows that the mix is read at the fallback time and that a host without a time is not
    // simply told "identity".
    key("mix", {{0.0, 1.0}, {10.0, 0.0}});
    EXPECT_EQ(act("OfxImageEffectActionIsIdentity", &empty, &host.makePropertySet()),
              kOfxStatReplyDefault);
}

TEST_F(Identity, AChoiceOutsideItsOptionsFailsWithBadValue) {
    struct Case {
        const char* name;
        int value;
        OfxStatus reply;
    };
    // The rows sit on the edges of the ranges: palette 14 and space 7 are the last valid choices,
    // 15 and 8 the first invalid ones. The two "bars" rows show that this parameter is not held to
    // a list of options.
    const Case cases[] = {
        {"palette", 15, kOfxStatErrValue},
        {"palette", -1, kOfxStatErrValue},
        {"palette", 14, kOfxStatOK},
        {"emitters", 3, kOfxStatErrValue},
        {"emitters", -2, kOfxStatErrValue},
        {"view", 5, kOfxStatErrValue},
        {"view", -1, kOfxStatErrValue},
        {"boundary", 2, kOfxStatErrValue},
        {"boundary", -1, kOfxStatErrValue},
        {"space", 8, kOfxStatErrValue},
        {"space", -1, kOfxStatErrValue},
        {"space", 7, kOfxStatOK},
        {"bars", 5, kOfxStatOK},
        {"bars", -3, kOfxStatOK},
    };
    // With mix 0 every valid state is an identity, so a failure can never hide as 14.
    setDouble("mix", 0.0);
    for (const Case& c : cases) {
        setInt(c.name, c.value);
        const OfxStatus reply = ask(0.0);
        EXPECT_EQ(reply, c.reply) << c.name << " " << c.value;
        if (reply != kOfxStatOK) {
            EXPECT_TRUE(out->names().empty()) << c.name;
        }
        // Puts a valid value back, or the bad one would also fail the following rows. The
        // std::string makes this a comparison of text; two plain char pointers would be compared
        // by address.
        setInt(c.name, c.name == std::string("emitters") ? 2 : 0);
    }
}

TEST_F(Identity, AnUnreadableParameterRepliesTheHostsStatus) {
    // The two injected statuses differ, so a reply that matches both times must come from the host
    // and not from a fixed error code.
    host.inject({"paramGetValueAtTime", "grade", kOfxStatErrUnsupported, 0});
    EXPECT_EQ(ask(0.0), kOfxStatErrUnsupported);
    // The first fault has to go, or the unreadable "grade" could still decide the second reply.
    host.clearFaults();
    host.inject({"paramGetValueAtTime", "bars", kOfxStatFailed, 0});
    EXPECT_EQ(ask(0.0), kOfxStatFailed);
    EXPECT_TRUE(out->names().empty());
}

class Regions : public corvane::test::EffectTest {
protected:
    // The base set-up comes first because the region is then placed on the Source clip it
    // prepares.
    void SetUp() override {
        EffectTest::SetUp();
        source().regionOfDefinition = {0.0, 0.0, 1920.0, 1080.0};
    }
};

TEST_F(Regions, TheOutputHasTheSourcesRegionOfDefinition) {
    PropertySet& in = timeArgs(4.0);
    // A render scale of 0.5 must not change the answer: the region stays 1920 by 1080 and does not
    // become 960 by 540.
    in.declare("OfxImageEffectPropRenderScale", PropertySet::Value{Doubles{0.5, 0.5}});
    PropertySet& out = host.makePropertySet();
    ASSERT_EQ(act("OfxImageEffectActionGetRegionOfDefinition", &in, &out), kOfxStatOK);
    EXPECT_EQ(out.doubles("OfxImageEffectPropRegionOfDefinition"),
              (Doubles{0.0, 0.0, 1920.0, 1080.0}));

    // Negative and fractional edges come back as they are, neither rounded nor moved to the
    // origin. The answer set is reused, so the new values must replace the old.
    source().regionOfDefinition = {-10.5, 3.25, 2000.0, 1000.75};
    ASSERT_EQ(act("OfxImageEffectActionGetRegionOfDefinition", &in, &out), kOfxStatOK);
    EXPECT_EQ(out.doubles("OfxImageEffectPropRegionOfDefinition"),
              (Doubles{-10.5, 3.25, 2000.0, 1000.75}));
}

TEST_F(Regions, TheWholeSourceIsRequestedWhateverTheTile) {
    PropertySet& in = timeArgs(0.0);
    // A tile of 64 by 64 pixels. The glow works on the full frame, so the request must not shrink
    // to the tile.
    in.declare("OfxImageEffectPropRegionOfInterest",
               PropertySet::Value{Doubles{100.0, 100.0, 164.0, 164.0}});
    PropertySet& out = host.makePropertySet();
    ASSERT_EQ(act("OfxImageEffectActionGetRegionsOfInterest", &in, &out), kOfxStatOK);
    EXPECT_EQ(out.doubles("OfxImageClipPropRoI_Source"), (Doubles{0.0, 0.0, 1920.0, 1080.0}));
    EXPECT_EQ(out.names(), Strings{"OfxImageClipPropRoI_Source"});
}

// The region is asked for at the action's time, and at 0 when the host gives none.
double askedTime = -1.0;
// The host's own function, kept in a global because a plain function pointer in the suite cannot
// carry state. It must be set before recordingRegion is installed, which calls it unconditionally.
OfxStatus (*hostRegion)(OfxImageClipHandle, OfxTime, OfxRectD*) = nullptr;
OfxStatus recordingRegion(OfxImageClipHandle clip, OfxTime time, OfxRectD* bounds) {
    askedTime = time;
    return hostRegion(clip, time, bounds);
}

TEST_F(Regions, TheSourceRegionIsTakenAtTheActionsTime) {
    auto& suite = host.imageEffectSuite();
    hostRegion = suite.clipGetRegionOfDefinition;
    suite.clipGetRegionOfDefinition = recordingRegion;
    for (const char* action : {"OfxImageEffectActionGetRegionOfDefinition",
                               "OfxImageEffectActionGetRegionsOfInterest"}) {
        // No case expects -1, so an action that does not ask for the region at all fails the check
        // below.
        askedTime = -1.0;
        ASSERT_EQ(act(action, &timeArgs(17.5), &host.makePropertySet()), kOfxStatOK);
        EXPECT_EQ(askedTime, 17.5) << action;
        askedTime = -1.0;
        // Empty arguments hold no time, so the region must be asked for at 0.
        ASSERT_EQ(act(action, &host.makePropertySet(), &host.makePropertySet()), kOfxStatOK);
        EXPECT_EQ(askedTime, 0.0) << action;
    }
    // Gives the suite its own function back once both actions have been checked.
    suite.clipGetRegionOfDefinition = hostRegion;
}

TEST_F(Regions, HostFailuresReplyTheirStatusWithoutALine) {
    struct Case {
        const char* action;
        corvane::host::Fault fault;
    };
    // Each action fails once while reading the source region and once while writing its answer.
    // The four statuses differ, so each reply can be traced to its own fault.
    const Case cases[] = {
        {"OfxImageEffectActionGetRegionOfDefinition",
         {"clipGetRegionOfDefinition", "", kOfxStatFailed, 0}},
        {"OfxImageEffectActionGetRegionsOfInterest",
         {"clipGetRegionOfDefinition", "", kOfxStatErrBadHandle, 0}},
        {"OfxImageEffectActionGetRegionOfDefinition",
         {"propSetDoubleN", "OfxImageEffectPropRegionOfDefinition", kOfxStatErrUnknown, 0}},
        {"OfxImageEffectActionGetRegionsOfInterest",
         {"propSetDoubleN", "OfxImageClipPropRoI_Source", kOfxStatErrValue, 0}},
    };
    for (const Case& c : cases) {
        host.inject(c.fault);
        PropertySet& out = host.makePropertySet();
        // Starts after the fault is set and covers just the action, which must fail without
        // writing to stderr.
        StderrCapture capture;
        EXPECT_EQ(act(c.action, &timeArgs(0.0), &out), c.fault.status) << c.fault.function;
        EXPECT_EQ(capture.text(), "") << c.fault.function;
        EXPECT_TRUE(out.names().empty()) << c.fault.function;
        host.clearFaults();
    }
}

using ClipAnswers = corvane::test::EffectTest;

TEST_F(ClipAnswers, FloatRgbaFrameByFrameKeepingTheSourcesPremultiplication) {
    struct Case {
        const char* source; // null: the clip does not answer
        const char* output;
    };
    // The source's own state is repeated in the answer; a clip that gives none is taken as opaque.
    const Case cases[] = {
        {nullptr, "OfxImageOpaque"},
        {"OfxImageAlphaPremultiplied", "OfxImageAlphaPremultiplied"},
        {"OfxImageAlphaUnPremultiplied", "OfxImageAlphaUnPremultiplied"},
        {"OfxImageOpaque", "OfxImageOpaque"},
    };
    for (const Case& c : cases) {
        // The clip keeps its properties from row to row, so each row either declares the value or
        // removes it.
        if (c.source)
            source().properties().declare("OfxImageEffectPropPreMultiplication", c.source);
        else
            source().properties().remove("OfxImageEffectPropPreMultiplication");
        PropertySet& out = host.makePropertySet();
        ASSERT_EQ(act("OfxImageEffectActionGetClipPreferences", nullptr, &out), kOfxStatOK);
        EXPECT_EQ(out.ints("OfxImageEffectFrameVarying"), std::vector<int>{0});
        EXPECT_EQ(out.strings("OfxImageClipPropComponents_Output"),
                  Strings{"OfxImageComponentRGBA"});
        EXPECT_EQ(out.strings("OfxImageEffectPropPreMultiplication"), Strings{c.output});
        // A manual encoding asks for no colourspace, and nothing else is preferred.
        EXPECT_EQ(out.names(),
                  (Strings{"OfxImageClipPropComponents_Output", "OfxImageEffectFrameVarying",
                           "OfxImageEffectPropPreMultiplication"}));
    }
}

TEST_F(ClipAnswers, HostFailures) {
    // The Source clip's properties cannot be reached, and the action must fail before it writes
    // any preference.
    host.inject({"clipGetPropertySet", "", kOfxStatErrBadHandle, 0});
    PropertySet& out = host.makePropertySet();
    EXPECT_EQ(act("OfxImageEffectActionGetClipPreferences", nullptr, &out), kOfxStatErrBadHandle);
    EXPECT_TRUE(out.names().empty());
    host.clearFaults();

    host.inject({"propSetString", "OfxImageClipPropComponents_Output", kOfxStatErrUnknown, 0});
    // Created after the first failure, so the text compared below belongs to the second action
    // alone. A failed write is reported in two lines, both ending in the numeric value of
    // kOfxStatErrUnknown, 3.
    StderrCapture capture;
    EXPECT_EQ(act("OfxImageEffectActionGetClipPreferences", nullptr, &host.makePropertySet()),
              kOfxStatErrUnknown);
    EXPECT_EQ(capture.text(), "OFX property OfxImageClipPropComponents_Output returned 3\n"
                              "Talvik Corvane property OfxImageClipPropComponents_Output "
                              "returned 3\n");
}

TEST_F(ClipAnswers, TheOutputIsAlwaysInTheSourcesColourspace) {
    // Covers each valid choice, including 7, "Auto". The answer refers to the source clip by name,
    // so it does not depend on the encoding chosen.
    for (int space = 0; space <= 7; ++space) {
        setInt("space", space);
        PropertySet& out = host.makePropertySet();
        ASSERT_EQ(act("OfxImageEffectActionGetOutputColourspace", nullptr, &out), kOfxStatOK);
        EXPECT_EQ(out.strings("OfxImageClipPropColourspace"), Strings{"OfxColourspace_Source"})
            << space;
        EXPECT_EQ(out.names(), Strings{"OfxImageClipPropColourspace"});
    }
}

} // namespace
