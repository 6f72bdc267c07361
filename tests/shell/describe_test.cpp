// The describe action through the real bundle: every property, the strengths of property
// setting, and the colour-management negotiation.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bundle_fixture.h"

namespace {

using corvane::host::Fault;
using corvane::host::PropertySet;
using corvane::test::StderrCapture;
using Strings = std::vector<std::string>;
using Ints = std::vector<int>;

// The version stands here, in OfxPropVersion and in OfxPropVersionLabel; all three have to change
// together, since the whole text is compared.
const char description[] =
    "Talvik Corvane 1.0.4. Palette-aware neon light emission, tight cores, multiscale glow and "
    "atmosphere, and a restrained scene grade, in linear light with ACES and DaVinci Wide Gamut "
    "support. It grades and spreads light that exists in the picture; it cannot create signs, "
    "reflections or geometry absent from the input.";

struct Expected {
    const char* name;
    PropertySet::Value value;
};

// The order matters: StrengthsOfPropertySetting walks this list and expects what follows a refused
// property to be unset. A new property belongs at the place where describe sets it.
const std::vector<Expected> describedProperties = {
    {"OfxPropVersion", Ints{1, 0, 4}},
    {"OfxPropVersionLabel", Strings{"1.0.4"}},
    {"OfxPropLabel", Strings{"Talvik Corvane"}},
    {"OfxImageEffectPluginPropGrouping", Strings{"Brannock"}},
    {"OfxPropPluginDescription", Strings{description}},
    {"OfxImageEffectPropSupportedContexts",
     Strings{"OfxImageEffectContextFilter", "OfxImageEffectContextGeneral"}},
    {"OfxImageEffectPropSupportedPixelDepths", Strings{"OfxBitDepthFloat"}},
    {"OfxImageEffectPluginRenderThreadSafety", Strings{"OfxImageEffectRenderFullySafe"}},
    {"OfxImageEffectPluginPropHostFrameThreading", Ints{0}},
    {"OfxImageEffectPropSupportsTiles", Ints{0}},
    {"OfxImageEffectPropSupportsMultiResolution", Ints{1}},
    {"OfxImageEffectPropTemporalClipAccess", Ints{0}},
    {"OfxImageEffectPropClipPreferencesSlaveParam", Strings{"space"}},
    {"OfxImageEffectPropMultipleClipDepths", Ints{0}},
    {"OfxImageEffectPropSupportsMultipleClipPARs", Ints{0}},
};

class Describe : public corvane::test::BundleTest {
protected:
    // Loads but does not describe, so that a test can first declare host properties or inject a
    // fault.
    void SetUp() override { loadPlugin(); }

    // Describes with the standard error stream captured into `log`.
    OfxStatus describe() {
        // The capture lives for this one call, which keeps other output out of `log`.
        StderrCapture capture;
        const OfxStatus status = plugin.describe();
        log = capture.text();
        return status;
    }
    const PropertySet& desc() { return plugin.descriptor().properties(); }

    std::string log;
};

TEST_F(Describe, SetsEveryPropertyWithItsValueAndNothingElse) {
    ASSERT_EQ(describe(), kOfxStatOK);
    EXPECT_EQ(log, "");
    std::set<std::string> names = {"OfxPropType"}; // the host's own
    for (const Expected& e : describedProperties) {
        names.insert(e.name);
        const PropertySet::Value* value = desc().find(e.name);
        // Must be an ASSERT, because the next check dereferences the pointer.
        ASSERT_NE(value, nullptr) << e.name;
        EXPECT_TRUE(*value == e.value) << e.name;
    }
    const Strings actual = desc().names();
    // The loop above finds missing or wrong properties; comparing the sets of names also catches
    // an extra one that the list does not hold.
    EXPECT_EQ(std::set<std::string>(actual.begin(), actual.end()), names);
}

TEST_F(Describe, SetsTheVersionInOneCall) {
    ASSERT_EQ(describe(), kOfxStatOK);
    int versionCalls = 0;
    // Filtered by property name and not by function, so setting the three numbers one at a time
    // through another call would be counted and fail the test.
    for (const auto& c : host.calls())
        if (c.name == "OfxPropVersion") {
            ++versionCalls;
            EXPECT_EQ(c.function, "propSetIntN");
            EXPECT_EQ(c.number, 3);
        }
    EXPECT_EQ(versionCalls, 1);
}

TEST_F(Describe, ColourManagementStyleNegotiation) {
    struct Case {
        const char* hostStyle; // null: the host has no style property
        bool declared;
    };
    // Basic, Core, Full and OCIO lead to the same declaration, Full with the native configuration.
    // A trailing space or a shortened name makes the style unknown, and then neither property is
    // set.
    const Case cases[] = {
        {nullptr, false},
        {"OfxImageEffectColourManagementNone", false},
        {"OfxImageEffectColourManagementBasic", true},
        {"OfxImageEffectColourManagementCore", true},
        {"OfxImageEffectColourManagementFull", true},
        {"OfxImageEffectColourManagementOCIO", true},
        {"OfxImageEffectColourManagementFull ", false},
        {"OfxImageEffectColourManagement", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // A host and plugin of its own for each case, so that no style or descriptor is carried
        // over from the one before.
        corvane::host::Host other;
        corvane::host::Plugin p(other, *bundle.plugin(0));
        if (c.hostStyle)
            other.properties().declare("OfxImageEffectPropColourManagementStyle", c.hostStyle);
        // The style has to be declared by now, and the host handed over before load, as OFX
        // requires.
        p.setHost();
        ASSERT_EQ(p.load(), kOfxStatOK);
        ASSERT_EQ(p.describe(), kOfxStatOK);
        const PropertySet& d = p.descriptor().properties();
        const std::string label = c.hostStyle ? c.hostStyle : "(none)";
        if (!c.declared) {
            EXPECT_FALSE(d.has("OfxImageEffectPropColourManagementStyle")) << label;
            EXPECT_FALSE(d.has("OfxImageEffectPropColourManagementAvailableConfigs")) << label;
            continue;
        }
        EXPECT_EQ(d.strings("OfxImageEffectPropColourManagementStyle"),
                  Strings{"OfxImageEffectColourManagementFull"})
            << label;
        EXPECT_EQ(d.strings("OfxImageEffectPropColourManagementAvailableConfigs"),
                  Strings{"ofx-native-v1.5_aces-v1.3_ocio-v2.3"})
            << label;
    }
}

TEST_F(Describe, AFailedStyleReadCountsAsNoStyle) {
    host.properties().declare("OfxImageEffectPropColourManagementStyle",
                              "OfxImageEffectColourManagementFull");
    // The host does offer Full, which would normally bring the declaration. Refusing the read
    // leaves the property out without failing describe or logging a line.
    host.inject({"propGetString", "OfxImageEffectPropColourManagementStyle", kOfxStatFailed, 0});
    ASSERT_EQ(describe(), kOfxStatOK);
    EXPECT_EQ(log, "");
    EXPECT_FALSE(desc().has("OfxImageEffectPropColourManagementStyle"));
}

// One refused property call per case: the reply, the standard-error lines, and how far the
// description got.
TEST_F(Describe, StrengthsOfPropertySetting) {
    struct Case {
        Fault fault;
        OfxStatus reply;
        std::string log;
        const char* lastSet; // the last property that must be set; null when describe completes
    };
    // Three strengths are told apart by reply and log. Status 3 on the description is logged and
    // passed over, on the label it is logged twice and ends the action, and on the version label
    // it leaves no trace.
    const Case cases[] = {
        // Tolerant: 3 and 5 are success after the "OFX property" line; other statuses fail
        // without a line of their own.
        {{"propSetString", "OfxPropPluginDescription", kOfxStatErrUnknown, 0},
         kOfxStatOK,
         "OFX property OfxPropPluginDescription returned 3\n",
         nullptr},
        {{"propSetString", "OfxPropPluginDescription", kOfxStatErrUnsupported, 0},
         kOfxStatOK,
         "OFX property OfxPropPluginDescription returned 5\n",
         nullptr},
        {{"propSetString", "OfxPropPluginDescription", kOfxStatFailed, 0},
         kOfxStatFailed,
         "",
         "OfxImageEffectPluginPropGrouping"},
        // Required: both lines for 3 and 5, the second line alone otherwise.
        {{"propSetString", "OfxPropLabel", kOfxStatErrUnknown, 0},
         kOfxStatErrUnknown,
         "OFX property OfxPropLabel returned 3\nTalvik Corvane property OfxPropLabel returned 3\n",
         "OfxPropVersionLabel"},
        {{"propSetInt", "OfxImageEffectPropSupportsTiles", kOfxStatFailed, 0},
         kOfxStatFailed,
         "Talvik Corvane property OfxImageEffectPropSupportsTiles returned 1\n",
         "OfxImageEffectPluginPropHostFrameThreading"},
        {{"propSetString", "OfxImageEffectPropSupportedContexts", kOfxStatErrUnsupported, 2},
         kOfxStatErrUnsupported,
         "OFX property OfxImageEffectPropSupportedContexts returned 5\n"
         "Talvik Corvane property OfxImageEffectPropSupportedContexts returned 5\n",
         "OfxImageEffectPropSupportedContexts"},
        {{"propSetInt", "OfxImageEffectPropSupportsMultipleClipPARs", kOfxStatErrMemory, 0},
         kOfxStatErrMemory,
         "Talvik Corvane property OfxImageEffectPropSupportsMultipleClipPARs returned 8\n",
         "OfxImageEffectPropMultipleClipDepths"},
        // Ignored: the status is not looked at.
        {{"propSetIntN", "OfxPropVersion", kOfxStatFailed, 0}, kOfxStatOK, "", nullptr},
        {{"propSetString", "OfxPropVersionLabel", kOfxStatErrUnknown, 0}, kOfxStatOK, "", nullptr},
        // The descriptor itself: its status, no line.
        {{"getPropertySet", "", kOfxStatErrBadHandle, 0}, kOfxStatErrBadHandle, "", ""},
    };
    for (const Case& c : cases) {
        corvane::host::Host other;
        corvane::host::Plugin p(other, *bundle.plugin(0));
        p.setHost();
        ASSERT_EQ(p.load(), kOfxStatOK);
        // Injected after load, so that the fault meets a call made by describe and not one made
        // while loading.
        other.inject(c.fault);
        StderrCapture capture;
        const OfxStatus reply = p.describe();
        const std::string text = capture.text();
        const std::string label = c.fault.function + " " + c.fault.name;
        EXPECT_EQ(reply, c.reply) << label;
        EXPECT_EQ(text, c.log) << label;

        const PropertySet& d = p.descriptor().properties();
        if (!c.lastSet) {
            // The last property of the list being there shows that describe ran to its end.
            EXPECT_TRUE(d.has("OfxImageEffectPropSupportsMultipleClipPARs")) << label;
            continue;
        }
        // Properties after the refused one stay unset: the action ends at the failure.
        bool reached = std::string(c.lastSet).empty();
        // For a refused OfxPropLabel, the version label must be set and turns `reached` on, the
        // label itself is skipped, and everything from the grouping onwards must be absent. An
        // empty lastSet starts with `reached` on, so none of the list may be set.
        for (const Expected& e : describedProperties) {
            // Tested before `reached` is turned on below, or the last set property would itself be
            // required to be absent. The refused one is exempt because it may be partly set, as
            // when only the second context is refused.
            if (reached && e.name != std::string(c.fault.name)) {
                EXPECT_FALSE(d.has(e.name)) << label << ": " << e.name;
            }
            // One side is made a std::string so that the names are compared by content; two char
            // pointers would be compared by address.
            if (e.name == std::string(c.lastSet)) {
                EXPECT_TRUE(d.has(e.name)) << label << ": " << e.name;
                reached = true;
            }
        }
    }
}

TEST_F(Describe, ARefusedContextLeavesTheFirstInPlace) {
    // Contexts are set one value at a time, so refusing the second call fails the action but does
    // not take back the first.
    host.inject({"propSetString", "OfxImageEffectPropSupportedContexts", kOfxStatFailed, 2});
    EXPECT_EQ(describe(), kOfxStatFailed);
    EXPECT_EQ(desc().strings("OfxImageEffectPropSupportedContexts"),
              Strings{"OfxImageEffectContextFilter"});
}

} // namespace
